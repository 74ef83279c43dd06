#pragma once

// The program's Open and Save dialogs: Qt's own file dialog, the same on every desktop.

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <string>

class QLineEdit;

// An Open or Save dialog made once and shown any number of times. It is one of the program's
// modal windows (resizable), lists its folder without reading any file's contents (icons and
// types come from the names alone: a special file such as /proc/kmsg may block whoever reads
// it), and keeps every text of its detail list whole. Each showing starts as the dialog was
// made, with the first name filter and the initial file name (none for an empty one),
// selected, whatever an earlier showing was left with; only the folder is the one last shown.
// Shown again by the window system within a showing (after a Minimize), it keeps what was
// typed, unselected.
// A name pattern typed into the file name field ("*.qvs") is a filter, never a file name:
// Return lists the files of the folder that match it and the dialog stays open.
class TQtFileDialog : public QFileDialog {
 public:
  TQtFileDialog(QWidget* owner, AcceptMode mode, const QString& title, const QStringList& filters,
                const QString& defaultSuffix, const QString& initialFileName = {});

  // Shows the dialog modally. True when a file was chosen: FileName is then its path in the
  // file system's encoding.
  bool Execute(std::string& FileName);

 protected:
  void accept() override;
  void done(int result) override;
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* FileNameField() const;
  // Back to the filter and the name the dialog was made with.
  void Restart();

  QString InitialFileName;
};
