/*
 * Exercises the program's Qt file dialogs through TExecScreenForm. Each case builds a form, points
 * its Save or Open dialog at a ScratchFolder, and lets a ModalRobot act inside the dialog's modal
 * loop while ExecuteSaveDialog or ExecuteOpenDialog runs. Each robot step waits until the dialog
 * is the active modal widget and its folder has been read, then reads or changes the dialog's
 * widgets. It ends the loop with reject, or with accept where a pattern keeps the dialog open. The
 * checks cover column widths under the program's font, what a second showing of the same dialog
 * holds, minimizing, the file types listed, and the language of Qt's own texts.
 */
#include "platform/filedialogs_qt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <QTreeView>
#include <string>

#include "app/runscreen.h"
#include "platform/windows_qt.h"
#include "tests/app/app_support.h"
#include "tests/support/test_paths.h"

namespace {

// Runs under the program's application font, because the widths the columns need depend on it.
class FileDialogColumnsTest : public DesignFontGuiTest {};

// Whether the detail list shows the folder's entries and every text of them whole, within
// the list's width. False while the folder is being read.
bool EveryTextWhole(QTreeView& list, int entries, std::string& cut) {
  // The list is not ready, and the answer is false with cut left as it was, when the model is not
  // a QFileSystemModel or the root does not yet hold exactly entries rows.
  auto* model = qobject_cast<QFileSystemModel*>(list.model());
  if (!model || model->rowCount(list.rootIndex()) != entries) return false;
  // sizeHintForIndex is reached through the base view; it gives the width an item needs to show
  // its text and icon whole.
  const QAbstractItemView& view = list;
  QHeaderView* header = list.header();
  // Cleared before the cells are checked, so a cut text left from an earlier poll cannot fail a
  // list that now fits. An early false below therefore leaves cut empty.
  cut.clear();
  // Every cell of every column is checked. When several are cut, cut ends up naming the last one
  // found, which is enough for the failure message.
  for (int row = 0; row < entries; ++row) {
    for (int column = 0; column < header->count(); ++column) {
      const QModelIndex index = model->index(row, column, list.rootIndex());
      const QString text = index.data().toString();
      // Sizes and dates arrive after the names.
      if (column == 3 && text.isEmpty()) return false;
      // A cell is cut when the width it asks for exceeds its column's section; for example, a hint
      // of 130 pixels in a 120-pixel section.
      if (view.sizeHintForIndex(index).width() > header->sectionSize(column)) {
        cut = text.toStdString();
      }
    }
  }
  // Even when each section is wide enough, a header longer than the viewport means the columns
  // scroll out of view, and that fails too.
  if (header->length() > list.viewport()->width()) cut = "the list is wider than its view";
  return cut.empty();
}

// Each row shows a dialog on a folder of two saved runs and waits, inside the modal loop, for
// every text to fit. If the texts never fit, the robot's timeout fails the row.
TEST_F(FileDialogColumnsTest, SizeTypeAndDateOfSavedRunsShowWhole) {
  ScratchFolder folder;
  // Saved runs as the program writes them: the stamp, then binary values.
  folder.WriteFile("cabinet.qvs", std::string("\x34\x12\xED\x5E", 4) + std::string(261, '\0'));
  folder.WriteFile("rack 42U, perforated door.qvs",
                   std::string("\x34\x12\xED\x5E", 4) + std::string(1532, '\0'));
  // The row count EveryTextWhole waits for: the two files written above.
  const int entries = 2;
  struct Row {
    std::string name;
    bool save;
    int narrowedTo;  // 0: the widths the dialog comes with (Qt's, or those it kept last time)
  };
  const Row rows[] = {
      {"Save...", true, 0},
      {"Open...", false, 0},
      {"Open... with columns a user narrowed", false, 30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TExecScreenForm form;
    QFileDialog* dialog = row.save ? form.SaveDialog() : form.OpenDialog();
    dialog->setDirectory(QString::fromStdString(folder.Path().string()));
    auto* list = dialog->findChild<QTreeView*>();
    ASSERT_NE(list, nullptr);
    // Shrinks every section to narrowedTo pixels, as a user dragging the dividers would.
    // Stretching of the last section is off while resizing so that the last section takes the
    // narrow width too, then it is switched back on.
    if (row.narrowedTo) {
      list->header()->setStretchLastSection(false);
      for (int column = 0; column < list->header()->count(); ++column) {
        list->header()->resizeSection(column, row.narrowedTo);
      }
      list->header()->setStretchLastSection(true);
    }
    std::string cut;
    // Left waiting (and failed) when the texts never come to show whole.
    ModalRobot robot({[&](QWidget* modal) {
      // Until the dialog is the active modal widget and its texts fit, the step answers false and
      // is offered the dialog again on the next tick. The reject then ends the Execute call.
      if (modal != dialog || !EveryTextWhole(*list, entries, cut)) return false;
      dialog->reject();
      return true;
    }});
    std::string chosen;
    row.save ? form.ExecuteSaveDialog(chosen) : form.ExecuteOpenDialog(chosen);
    // Done is false only when the robot timed out. Then cut names a text that stayed cut, or is
    // empty if the folder's dates never arrived.
    EXPECT_TRUE(robot.Done()) << "cut: " << cut;
  }
}

class FileDialogTest : public GuiTest {};

// Shows the same form's dialog twice. The first showing gets a typed name and is cancelled; the
// second must again show the initial text, fully selected, with the saves' filter and only the
// saved run listed.
TEST_F(FileDialogTest, EachShowingStartsWithTheInitialNameWhateverTheLastOneWasLeftWith) {
  ScratchFolder folder;
  folder.WriteFile("run.qvs", "state");
  folder.WriteFile("notes.txt", "text");
  struct Row {
    std::string name;
    bool save;
    QString typed;
    // Return on the typed text before the dialog is cancelled (a pattern keeps it open).
    bool returnFirst = false;
  };
  const Row rows[] = {
      {"a name typed into Save, then cancelled", true, "draft"},
      {"a name typed into Open, then cancelled", false, "draft.qvs"},
      {"a pattern that filtered Open, then cancelled", false, "*.txt", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TExecScreenForm form;
    TQtFileDialog* dialog = row.save ? form.SaveDialog() : form.OpenDialog();
    dialog->setDirectory(QString::fromStdString(folder.Path().string()));
    QLineEdit* field = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(field, nullptr);
    // Save starts with an empty name; Open starts with the pattern of the saves' filter.
    const QString initial = row.save ? "" : "*.qvs";
    QString shown, selected;
    QStringList listed;
    ModalRobot robot({
        [&](QWidget* modal) {
          // The first step waits until the folder is listed before typing.
          if (modal != dialog || ListedFiles(*dialog).isEmpty()) return false;
          field->setText(row.typed);
          // accept is called by name through the meta-object system, directly on this thread, so
          // the filtering happens before the step returns.
          if (row.returnFirst) QMetaObject::invokeMethod(dialog, "accept");
          return true;
        },
        [&](QWidget* modal) {
          // Runs on a later tick, after any accept, so the cancel follows the filtering.
          if (modal != dialog) return false;
          dialog->reject();
          return true;
        },
        // The next showing.
        [&](QWidget* modal) {
          // Reached only in the second Execute call, because the first showing was ended by the
          // reject above.
          if (modal != dialog || ListedFiles(*dialog).isEmpty()) return false;
          shown = field->text();
          selected = field->selectedText();
          listed = ListedFiles(*dialog);
          dialog->reject();
          return true;
        },
    });
    std::string chosen;
    // Both showings are cancelled, so each Execute call must return false.
    for (int showing = 0; showing < 2; ++showing) {
      EXPECT_FALSE(row.save ? form.ExecuteSaveDialog(chosen) : form.ExecuteOpenDialog(chosen));
    }
    EXPECT_TRUE(robot.Done());
    EXPECT_EQ(shown, initial);
    EXPECT_EQ(selected, initial);
    // The filter must be back on the saves even after the *.txt row listed text files, and the
    // listing must no longer show notes.txt.
    EXPECT_EQ(dialog->selectedNameFilter(), "Quorvane Saves (*.qvs)");
    EXPECT_EQ(listed, QStringList({"run.qvs"}));
  }
}

// A window manager that offers Minimize on the dialog gets it back at once; the name typed so
// far stays, and the next keys go on after it instead of replacing it.
TEST_F(FileDialogTest, ANameTypedBeforeAMinimizeIsKeptWhenTheDialogComesBack) {
  // For each dialog kind, two keys are typed before a minimize and two after the dialog returns.
  // The field must then hold all four characters in order.
  ScratchFolder folder;
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "Save..." : "Open...");
    TExecScreenForm form;
    TQtFileDialog* dialog = save ? form.SaveDialog() : form.OpenDialog();
    dialog->setDirectory(QString::fromStdString(folder.Path().string()));
    QLineEdit* field = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(field, nullptr);
    QString typed;
    ModalRobot robot({
        [&](QWidget* modal) {
          if (modal != dialog) return false;
          QTest::keyClicks(field, "ab");
          // Minimizes as a window manager's button would; the dialog is expected to come back by
          // itself.
          dialog->setWindowState(Qt::WindowMinimized);
          return true;
        },
        [&](QWidget* modal) {
          // Polled until the dialog is visible and no longer minimized. If it never comes back,
          // the robot's timeout fails the case.
          if (modal != dialog || dialog->isMinimized() || !dialog->isVisible()) return false;
          QTest::keyClicks(field, "cd");
          typed = field->text();
          dialog->reject();
          return true;
        },
    });
    std::string chosen;
    save ? form.ExecuteSaveDialog(chosen) : form.ExecuteOpenDialog(chosen);
    EXPECT_TRUE(robot.Done());
    EXPECT_EQ(typed.toStdString(), "abcd");
  }
}

TEST_F(FileDialogTest, AllFilesListsTheNamesWithoutADotToo) {
  ScratchFolder folder;
  folder.WriteFile("run.qvs", "state");
  folder.WriteFile("README", "text");
  TExecScreenForm form;
  TQtFileDialog* dialog = form.OpenDialog();
  dialog->setDirectory(QString::fromStdString(folder.Path().string()));
  QStringList listed;
  ModalRobot robot({
      [&](QWidget* modal) {
        if (modal != dialog || ListedFiles(*dialog).isEmpty()) return false;
        // As the user picks it from the list of file types.
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        if (!types) return false;
        // Index 1 is the All Files entry the case is named for. setCurrentIndex alone emits
        // neither activated nor textActivated, which only a user's choice sends, so both are
        // emitted by hand for the dialog to switch its filter.
        types->setCurrentIndex(1);
        emit types->activated(1);
        emit types->textActivated(types->currentText());
        return true;
      },
      [&](QWidget* modal) {
        // Waits for at least two names, because the new filter shows only once the folder is
        // listed again.
        if (modal != dialog || ListedFiles(*dialog).size() < 2) return false;
        listed = ListedFiles(*dialog);
        dialog->reject();
        return true;
      },
  });
  std::string chosen;
  form.ExecuteOpenDialog(chosen);
  EXPECT_TRUE(robot.Done());
  // Sorted, so the comparison does not depend on the listing's order.
  listed.sort();
  EXPECT_EQ(listed, QStringList({"README", "run.qvs"}));
}

TEST_F(FileDialogTest, TheListedTypesComeFromTheNamesAndNoFileIsRead) {
  ScratchFolder folder;
  // A file whose name says nothing of its type and whose contents say PDF: only a reader of
  // the contents would call it a PDF document.
  const std::string sniffed = folder.WriteFile("report", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n");
  folder.WriteFile("cabinet.qvs", "state");
  const QMimeDatabase types;
  // QMimeDatabase's default match looks at the contents as well as the name, so this is the type a
  // reader of contents finds.
  const QString byContents = types.mimeTypeForFile(QString::fromStdString(sniffed)).comment();
  // MatchExtension judges by the name alone.
  const QString byName = types.mimeTypeForFile("report", QMimeDatabase::MatchExtension).comment();
  // Without a difference between the two, the final comparison would pass whatever the dialog did.
  ASSERT_NE(byContents, byName) << "the fixture does not tell a reader of contents apart";
  TExecScreenForm form;
  TQtFileDialog* dialog = form.OpenDialog();
  dialog->setDirectory(QString::fromStdString(folder.Path().string()));
  auto* list = dialog->findChild<QTreeView*>();
  ASSERT_NE(list, nullptr);
  QString listedType;
  ModalRobot robot({[&](QWidget* modal) {
                      if (modal != dialog) return false;
                      // Every file listed ("*.*" leaves out a name without a dot).
                      auto* model = qobject_cast<QFileSystemModel*>(list->model());
                      if (!model) return false;
                      model->setNameFilters({});
                      return true;
                    },
                    [&](QWidget* modal) {
                      auto* model = qobject_cast<QFileSystemModel*>(list->model());
                      if (modal != dialog || !model) return false;
                      // Column 2 of the model holds the type. It stays empty until the model fills
                      // it, so the step answers false and waits.
                      const QModelIndex file = model->index(QString::fromStdString(sniffed), 2);
                      if (!file.isValid() || file.data().toString().isEmpty()) return false;
                      listedType = file.data().toString();
                      dialog->reject();
                      return true;
                    }});
  std::string chosen;
  form.ExecuteOpenDialog(chosen);
  EXPECT_TRUE(robot.Done());
  EXPECT_EQ(listedType, byName);
  // Asked directly, as the dialog's folder reader asks it.
  const QFileInfo info(QString::fromStdString(sniffed));
  // The dialog's icon provider must also give the name-based type, while still returning an icon.
  EXPECT_EQ(dialog->iconProvider()->type(info), byName);
  EXPECT_FALSE(dialog->iconProvider()->icon(info).isNull());
}

TEST_F(FileDialogTest, QtsOwnTextsSpeakTheDesktopsLanguageAndTheProgramsStayAsTheyAre) {
  struct Row {
    std::string name;
    QString lookIn;
    QString cancel;
  };
  const Row rows[] = {
      {"de_DE", "Suchen in:", "Abbrechen"},
      {"ru_RU", "Перейти к:", "Отмена"},
      // English is Qt's own: there is nothing to load.
      {"en_US", "Look in:", "Cancel"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // German and Russian must load translations; en_US passes with nothing loaded.
    const auto texts = InstallQtTranslations(QLocale(QString::fromStdString(row.name)));
    if (row.name != "en_US" && !texts) {
      ADD_FAILURE() << "no Qt translation installed (Debian: qt6-translations-l10n)";
      continue;
    }
    TExecScreenForm form;
    TQtFileDialog* dialog = form.SaveDialog();
    auto* lookIn = dialog->findChild<QLabel*>("lookInLabel");
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(lookIn && buttons);
    EXPECT_EQ(lookIn->text(), row.lookIn);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), row.cancel);
    // The program's own title and filters must stay English in every locale; Qt's translations
    // change only Qt's texts.
    EXPECT_EQ(dialog->windowTitle(), "Save...");
    EXPECT_EQ(dialog->nameFilters(), QStringList({"Quorvane Saves (*.qvs)", "All Files (*.*)"}));
  }
  // Gone with the translations: the next dialog is English again.
  TExecScreenForm form;
  // Built after the last row's texts have gone out of scope, so Qt's English label is expected
  // again.
  EXPECT_EQ(form.OpenDialog()->findChild<QLabel*>("lookInLabel")->text(), "Look in:");
}

}  // namespace
