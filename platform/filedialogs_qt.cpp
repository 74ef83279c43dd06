#include "platform/filedialogs_qt.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "platform/windows_qt.h"

namespace {

// Icons and type names of the listed files, from their names alone. Qt's own provider asks
// the MIME database about the file, which reads the contents of any file whose name does not
// decide its type: on the window thread, and a file such as /proc/kmsg blocks its reader
// until the kernel has something to say.
class TNameOnlyIconProvider : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

  QIcon icon(const QFileInfo& info) const override {
    if (info.isDir()) return QFileIconProvider::icon(info);
    const QMimeType type = TypeOf(info);
    QIcon themed = QIcon::fromTheme(type.iconName());
    if (themed.isNull()) themed = QIcon::fromTheme(type.genericIconName());
    return themed.isNull() ? QFileIconProvider::icon(File) : themed;
  }

  QString type(const QFileInfo& info) const override {
    // Folders, links and drives are told apart by what the file system says of them.
    if (info.isDir() || info.isSymLink() || info.isRoot()) return QFileIconProvider::type(info);
    return TypeOf(info).comment();
  }

 private:
  QMimeType TypeOf(const QFileInfo& info) const {
    return Types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
  }

  QMimeDatabase Types;
};

// The one provider of every file dialog; made with the first dialog and never freed, since the
// dialogs' folder readers may still ask it while the dialogs go.
QAbstractFileIconProvider* NameOnlyIconProvider() {
  static auto* provider = new TNameOnlyIconProvider;
  return provider;
}

// The widths a column's texts and its title ask for.
int NeededWidth(QTreeView& list, int column) {
  // Qt's item views answer the width of their visible items through a protected member that
  // is public on the base class.
  const QAbstractItemView& view = list;
  return std::max(view.sizeHintForColumn(column), list.header()->sectionSizeHint(column));
}

// Fits the columns of one dialog's detail list; lives as the dialog's child.
class TFileColumnsFitter : public QObject {
 public:
  TFileColumnsFitter(QFileDialog& dialog, QTreeView& list) : QObject(&dialog), List(&list) {
    dialog.installEventFilter(this);
    if (auto* model = qobject_cast<QFileSystemModel*>(list.model())) {
      connect(model, &QFileSystemModel::directoryLoaded, this, [this] { Schedule(); });
    }
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) Schedule();
    return false;
  }

 private:
  // Once the events at hand are done: the model sorts and the list lays itself out first.
  void Schedule() {
    if (Pending) return;
    Pending = true;
    QTimer::singleShot(0, this, [this] {
      Pending = false;
      Fit();
    });
  }

  void Fit() {
    if (!List) return;
    QHeaderView* header = List->header();
    const int last = header->logicalIndex(header->count() - 1);
    int others = 0;
    for (int column = 1; column < header->count(); ++column) {
      if (header->isSectionHidden(column)) continue;
      const int needed = NeededWidth(*List, column);
      if (header->sectionSize(column) < needed) header->resizeSection(column, needed);
      // A stretched last column takes whatever is left; it needs only its texts.
      others +=
          column == last && header->stretchLastSection() ? needed : header->sectionSize(column);
    }
    // The names take the room that is left: at least their texts, and no more than the room
    // unless their texts need it.
    const int room = List->viewport()->width() - others;
    const int names = NeededWidth(*List, 0);
    const int width =
        std::clamp(header->sectionSize(0), std::min(names, room), std::max(names, room));
    if (width != header->sectionSize(0)) header->resizeSection(0, width);
  }

  QPointer<QTreeView> List;
  bool Pending = false;
};

// The patterns of a name filter: "All Files (*.*)" gives "*.*".
QStringList FilterPatterns(const QString& filter) {
  const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
  const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
  const QString patterns =
      open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
  return patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Keeps every text of the dialog's detail list whole: whenever the dialog is shown or has read
// a folder, the Size, Type and Date columns widen to their texts (Qt sizes them for
// "128.88 GB" and a short numeric date, and cuts "265 bytes" and "11 Dec 2026 14:45:20"), and
// the Name column takes the room left, at least its own texts: the list fits its width
// whenever its texts do.
void KeepFileColumnsWhole(QFileDialog& dialog) {
  // The detail list is the dialog's one tree view.
  if (auto* list = dialog.findChild<QTreeView*>()) new TFileColumnsFitter(dialog, *list);
}

}  // namespace

TQtFileDialog::TQtFileDialog(QWidget* owner, AcceptMode mode, const QString& title,
                             const QStringList& filters, const QString& defaultSuffix,
                             const QString& initialFileName)
    : QFileDialog(owner, title), InitialFileName(initialFileName) {
  MakeModalWindow(*this, TWindowSizing::Resizable);
  setOption(QFileDialog::DontUseNativeDialog);
  setIconProvider(NameOnlyIconProvider());
  setAcceptMode(mode);
  setNameFilters(filters);
  setDefaultSuffix(defaultSuffix);
  // Neither dialog insists on an existing file.
  setFileMode(QFileDialog::AnyFile);
  KeepFileColumnsWhole(*this);
  // "*.*" is every file, as users of file dialogs know it; Qt's patterns would leave out the
  // names without a dot. The dialog has set the folder's filters when it says so.
  connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) {
    auto* files = findChild<QFileSystemModel*>();
    if (files && FilterPatterns(filter).contains(QStringLiteral("*.*"))) {
      files->setNameFilters({QStringLiteral("*")});
    }
  });
  Restart();
}

bool TQtFileDialog::Execute(std::string& FileName) {
  Restart();
  if (exec() != QDialog::Accepted) return false;
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return false;
  FileName = QFile::encodeName(files.front()).toStdString();
  return true;
}

void TQtFileDialog::Restart() {
  // Also undoes a pattern typed last time, which filtered the folder's model itself.
  if (!nameFilters().isEmpty()) selectNameFilter(nameFilters().front());
  for (auto* view : findChildren<QAbstractItemView*>()) {
    if (view->selectionModel()) view->selectionModel()->clear();
  }
  if (QLineEdit* field = FileNameField()) field->setText(InitialFileName);
}

void TQtFileDialog::accept() {
  QLineEdit* field = FileNameField();
  const QString typed = field ? field->text().trimmed() : QString();
  if (!typed.contains(QLatin1Char('*')) && !typed.contains(QLatin1Char('?'))) {
    QFileDialog::accept();
    return;
  }
  const QFileInfo pattern(QDir(directory()).absoluteFilePath(typed));
  if (pattern.dir().exists()) setDirectory(pattern.dir());
  if (auto* files = findChild<QFileSystemModel*>()) {
    files->setNameFilters(pattern.fileName().split(QLatin1Char(';'), Qt::SkipEmptyParts));
  }
  field->setText(pattern.fileName());
  field->selectAll();
}

// The completion list of the file name field is a window of its own, which Return on the
// field leaves open: it closes with the dialog, so that nothing of the dialog stays over the
// window behind to take the next click.
void TQtFileDialog::done(int result) {
  for (QCompleter* completer : findChildren<QCompleter*>()) {
    if (completer->popup()->isVisible()) completer->popup()->hide();
  }
  QFileDialog::done(result);
}

// The file name field opens with its text selected: typing replaces it. A dialog shown again
// by the window system (after a Minimize, which it undoes at once) keeps what was typed and
// where: that show event is a spontaneous one.
void TQtFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  if (event->spontaneous()) return;
  if (QLineEdit* field = FileNameField()) field->selectAll();
}

QLineEdit* TQtFileDialog::FileNameField() const {
  return findChild<QLineEdit*>("fileNameEdit");
}
