/*
 * Tests the resource pop-up and DM's ShowResourceAt, which finds a resource by name and writes the
 * files it needs to the extraction folder. It then shows a text or picture in the pop-up, or opens
 * a page or address through the shell, which RecordingShell records here. A showing in the pop-up
 * returns only once the pop-up is hidden. Each case therefore queues its checks in a Script before
 * calling Show; the steps run inside that wait and end with a key or click that hides the pop-up.
 * The full-disk case runs a child test inside a small tmpfs.
 */
#include "app/textres.h"

#include <sys/mount.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/HyperLinkView.h"
#include "app/data.h"
#include "app/runscreen.h"
#include "model/core.h"
#include "model/resource.h"
#include "model/saver.h"
#include "platform/files.h"
#include "platform/fonts_qt.h"
#include "platform/tempdir.h"
#include "tests/app/app_support.h"
#include "tests/app/gif_support.h"
#include "tests/support/model_support.h"
#include "tests/support/platform_fakes.h"
#include "tests/support/processes.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// Only a press, with no release. It is handled before sendEvent returns and goes straight to the
// widget, not through the window system.
void SendKey(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
}

// Runs the steps one after the other from the event loop, each once the previous one has run:
// a step may block in a nested wait while the next ones run inside it.
class Script {
 public:
  void Then(std::function<void()> step) { Steps.push_back(std::move(step)); }
  void Start() {
    QTimer::singleShot(0, &Context, [this] { Next(); });
  }
  // Counts the steps started, not finished, so a step still blocked in its own wait counts.
  int Done() const { return static_cast<int>(Index); }

 private:
  // Index moves on and the next step is posted before this step runs. If the step blocks in a
  // nested wait, that wait's event loop still runs the next step. Worked: in the picture case,
  // step 1 runs inside the text's wait and presses the link; step 2, already posted, runs inside
  // the picture's wait.
  void Next() {
    if (Index >= Steps.size()) return;
    std::function<void()> step = Steps[Index++];
    if (Index < Steps.size()) QTimer::singleShot(0, &Context, [this] { Next(); });
    step();
  }
  std::vector<std::function<void()>> Steps;
  std::size_t Index = 0;
  // Pending steps end with the script.
  QObject Context;
};

class PopupTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Each case extracts into its own scratch folder, so FilesWritten sees only that case's files.
    SetExtractionRoot(Scratch.Path().string());
    Form = std::make_unique<TTextResourceForm>();
    TextResourceForm = Form.get();
    DM = new TDM();
    // A case that fails to hide the pop-up would wait for ever: the watchdog hides it.
    Watchdog.setSingleShot(true);
    // Hiding the form ends the pop-up's wait, so a stuck case goes on and fails rather than
    // hanging.
    QObject::connect(&Watchdog, &QTimer::timeout, [this] {
      ADD_FAILURE() << "the pop-up was still shown after 10 s";
      Form->hide();
    });
    Watchdog.start(10000);
  }
  void TearDown() override {
    // Stopped first, so its handler cannot reach a form that is about to be destroyed.
    Watchdog.stop();
    delete DM;
    DM = nullptr;
    TextResourceForm = nullptr;
    Form.reset();
    SetExtractionRoot("");
    GuiTest::TearDown();
  }

  // Makes each of links a dependency in the order given, duplicates included.
  TSpecResource* Add(const std::string& name, const std::string& extension, std::uint8_t kind,
                     const std::string& data, const std::vector<TSpecResource*>& links = {}) {
    TSpecResource* resource = DM->Template->AddResource(name);
    resource->Extension = extension;
    resource->Kind = kind;
    resource->SetData({data.begin(), data.end()});
    for (TSpecResource* link : links) resource->AddDependency(link);
    return resource;
  }

  // The program's own extraction folder.
  fs::path Folder() const { return ExtractionFolder(); }
  std::string Written(const std::string& fileName) const {
    return ReadWholeFile((Folder() / fileName).string());
  }
  std::vector<std::string> FilesWritten() const {
    std::vector<std::string> names;
    // An empty list when nothing has made the folder yet. The names are sorted so cases can
    // compare against fixed lists.
    if (!fs::exists(Folder())) return names;
    for (const auto& entry : fs::directory_iterator(Folder()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A press on link i of the text in the pop-up.
  void PressPopupLink(int i) {
    SendClick(Form->TextView->viewport(), LinkPoint(*Form->TextView, i));
  }
  // As a press on a description link does.
  void Show(int x, int y, const std::string& name) { DM->ShowResourceAt(x, y, name); }
  const TSpecTemplate& Template() const { return *DM->Template; }

  ScratchFolder Scratch;
  std::unique_ptr<TTextResourceForm> Form;
  RecordingShell Shell;
  // A reference into Shell, which is declared first and so built first. Cases expect each opening
  // as "file <path>" or "url <address>".
  std::vector<std::string>& Opened = Shell.Opened;
  QTimer Watchdog;
};

std::vector<std::string> NamesOf(const TExtractionPlan& plan) {
  std::vector<std::string> names;
  for (const TSpecResource* resource : plan.Resources) names.push_back(resource->Name());
  return names;
}

TEST_F(PopupTest, HtmlPageWritesEachDependencyOnceThenItselfAndOpensOneFileUrl) {
  TSpecResource* b = Add("B", "css", rkInformationalText, "b");
  TSpecResource* c = Add("C", "gif", rkPicture, "c");
  // B and C depend on each other, and the page lists B twice. The plan must still hold each once,
  // and hold only the dependencies.
  b->AddDependency(c);
  c->AddDependency(b);
  // A name with characters a file URL must escape.
  Add("Page #1?", "htm", rkHtmlPage, "<html>", {b, c, b});

  // Resources(2) is the page, the third resource added.
  const TExtractionPlan plan = PlanExtraction(Template(), *Template().Resources(2));
  EXPECT_TRUE(plan.Complete);
  EXPECT_EQ(NamesOf(plan), (std::vector<std::string>{"B", "C"}));

  // Names match whatever their case: "page #1?" finds "Page #1?". A page opens through the shell
  // and leaves the pop-up hidden.
  Show(10, 10, "page #1?");
  EXPECT_EQ(Written("B.css"), "b");
  EXPECT_EQ(Written("C.gif"), "c");
  EXPECT_EQ(Written("Page #1?.htm"), "<html>");
  EXPECT_EQ(Opened, std::vector<std::string>{"file " + (Folder() / "Page #1?.htm").string()});
  EXPECT_FALSE(Form->isVisible());
}

TEST_F(PopupTest, WebResourceWritesItsDependencyAndOpensItsAddress) {
  TSpecResource* logo = Add("Logo", "gif", rkPicture, "gif bytes");
  Add("Vendor", "url", rkWebResource, "https://example.com/racks?id=1", {logo});
  Show(10, 10, "Vendor");
  // The dependency is written though the address itself is not, so only Logo.gif appears.
  EXPECT_EQ(FilesWritten(), std::vector<std::string>{"Logo.gif"});
  EXPECT_EQ(Opened, std::vector<std::string>{"url https://example.com/racks?id=1"});
}

TEST_F(PopupTest, UnknownNamesAndMissingDependenciesShowAndOpenNothing) {
  TSpecTemplate other;
  // Ghost belongs to another template, so it is missing from this one. The plan stops there, after
  // First.
  TSpecResource* ghost = other.AddResource("Ghost");
  TSpecResource* first = Add("First", "txt", rkInformationalText, "first");
  Add("Page", "htm", rkHtmlPage, "<html>", {first, ghost});
  Add("Text", "txt", rkInformationalText, "text", {ghost});

  const TExtractionPlan plan = PlanExtraction(Template(), *Template().Resources(1));
  EXPECT_FALSE(plan.Complete);
  EXPECT_EQ(NamesOf(plan), std::vector<std::string>{"First"});

  // An unknown name, an empty one, and both resources with a missing dependency show and open
  // nothing. The text is refused too, though a text is otherwise shown from memory.
  for (const std::string name : {"Nothing", "", "Page", "Text"}) {
    SCOPED_TRACE(name);
    Show(10, 10, name);
    EXPECT_TRUE(Opened.empty());
    EXPECT_FALSE(Form->isVisible());
  }
  // The dependencies before the missing one are written; the page itself is not.
  EXPECT_EQ(FilesWritten(), std::vector<std::string>{"First.txt"});
}

TEST_F(PopupTest, TextPopUpFitsItsTextAtThePointAndWaitsUntilEscape) {
  Add("Info", "txt", rkInformationalText, "Cabinets of <Door>19 inch</> width");
  Script script;
  QRect shown;
  bool visible = false;
  script.Then([&] {
    visible = Form->isVisible();
    shown = Form->geometry();
    EXPECT_EQ(Form->TextView->PlainText(), "Cabinets of 19 inch width");
    EXPECT_FALSE(Form->ImageView->isVisible());
    EXPECT_EQ(Form->TextView->width(), 330);
    EXPECT_EQ(Form->TextView->font().family(), StandInFamily(TDesignFace::Arial));
    EXPECT_EQ(Form->TextView->font().pixelSize(), 13);
    EXPECT_EQ(Form->font().family(), StandInFamily(TDesignFace::MsSansSerif));
    EXPECT_EQ(Form->font().pixelSize(), 11);
    EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(Form->windowType(), Qt::Popup);
    EXPECT_EQ(Form->TextView->height(), Form->TextView->PreferredHeight());
    // This key ends the wait, so Show below returns only after it.
    SendKey(Form.get(), Qt::Key_Escape);
  });
  script.Start();
  Show(120, 200, "INFO");
  EXPECT_EQ(script.Done(), 1) << "the showing returned before the pop-up was hidden";
  EXPECT_TRUE(visible);
  // Worked: the pop-up opens at the given point, (120, 200). Its width 340 is the 330-pixel text
  // view plus 5 on each side, with the view at (5, 6). Its height is the view's plus 10.
  EXPECT_EQ(shown.topLeft(), QPoint(120, 200));
  EXPECT_EQ(shown.size(), QSize(340, Form->TextView->height() + 10));
  EXPECT_EQ(Form->TextView->mapTo(Form.get(), QPoint(0, 0)), QPoint(5, 6));
  EXPECT_FALSE(Form->isVisible());
  EXPECT_TRUE(FilesWritten().empty()) << "a text is shown from memory";
}

TEST_F(PopupTest, LinkInATextReplacesItWithAPictureNearTheSamePlace) {
  Add("Door", "gif", rkPicture, PlainGif(40, 30));
  Add("Info", "txt", rkInformationalText, "The door: <Door>picture</>.");
  Script script;
  QRect text, picture;
  script.Then([&] {
    text = Form->geometry();
    PressPopupLink(0);
  });
  // Runs inside the wait of the picture's showing.
  script.Then([&] {
    picture = Form->geometry();
    EXPECT_TRUE(Form->ImageView->isVisible());
    EXPECT_FALSE(Form->TextView->isVisible());
    EXPECT_EQ(Form->ImageView->mapTo(Form.get(), QPoint(0, 0)), QPoint(1, 1));
    // A click on the picture hides the pop-up and ends both waits.
    SendClick(Form->ImageView, QPoint(5, 5));
  });
  script.Start();
  Show(300, 400, "Info");
  EXPECT_EQ(script.Done(), 2);
  EXPECT_EQ(text.topLeft(), QPoint(300, 400));
  // Worked: the 40 x 30 picture plus a one-pixel frame is 42 x 32. It opens one pixel below the
  // text's corner at (300, 400).
  EXPECT_EQ(picture, QRect(300, 401, 42, 32));
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(FilesWritten(), std::vector<std::string>{"Door.gif"});
}

TEST_F(PopupTest, PictureThatDoesNotDecodeLeavesTheFormAsItWas) {
  Add("Broken", "gif", rkPicture, "not a picture");
  // GIF bytes under a png extension, which the trace below calls an extension without a decoder.
  Add("Png", "png", rkPicture, PlainGif(4, 4));
  Add("Info", "txt", rkInformationalText, "<Broken>one</> <Png>two</>");

  // Alone: nothing is shown and nothing waits.
  Show(10, 10, "Broken");
  EXPECT_FALSE(Form->isVisible());

  // Each press waits, inside the wait of the text, until the pop-up is hidden.
  Script script;
  QRect before;
  // What each failed press must leave behind: the same place and size, the text still shown and
  // the picture view hidden.
  const auto unchanged = [&] {
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->geometry(), before);
    EXPECT_TRUE(Form->TextView->isVisible());
    EXPECT_FALSE(Form->ImageView->isVisible());
    EXPECT_EQ(Form->TextView->PlainText(), "one two");
  };
  script.Then([&] {
    before = Form->geometry();
    PressPopupLink(0);
  });
  script.Then([&] {
    SCOPED_TRACE("a picture that does not decode");
    unchanged();
    PressPopupLink(1);
  });
  script.Then([&] {
    SCOPED_TRACE("a picture of an extension without a decoder");
    unchanged();
    SendKey(Form.get(), Qt::Key_Return);
  });
  script.Start();
  Show(50, 60, "Info");
  EXPECT_EQ(script.Done(), 3);
  EXPECT_FALSE(Form->isVisible());
}

TEST_F(PopupTest, QueuedRequestIsShownByTheTimerHandler) {
  Add("Info", "txt", rkInformationalText, "queued");
  // Each entry holds x and y in five-character fields, then the name. "  120   45info" asks for
  // Info at (120, 45). One tick takes only the first entry.
  DM->ResourceQueue = {"  120   45info", "   10   10Info"};
  Script script;
  QPoint shownAt;
  script.Then([&] {
    shownAt = Form->pos();
    EXPECT_FALSE(DM->ResourceTimer->isActive()) << "the timer waits while the pop-up is shown";
    SendKey(Form.get(), Qt::Key_Escape);
  });
  script.Start();
  // Called by hand with the timer as sender. It blocks in the pop-up's wait while the timer is
  // stopped, and the timer is active again once it returns.
  DM->ResourceTimerTimer(DM->ResourceTimer);
  EXPECT_EQ(script.Done(), 1);
  EXPECT_EQ(shownAt, QPoint(120, 45));
  EXPECT_EQ(DM->ResourceQueue, std::vector<std::string>{"   10   10Info"});
  EXPECT_TRUE(DM->ResourceTimer->isActive());
}

TEST_F(PopupTest, OnAScreenThePopUpOpensBelowTheDescriptionAndTheScreenGetsInputAgain) {
  Add("Info", "txt", rkInformationalText, "About the cabinets.");
  auto screenOwner = std::make_unique<TExecScreenForm>();
  TExecScreenForm& screen = *screenOwner;
  // As the start-up binds the screen form to the data module.
  screen.ShowResourceAt = [](const QPoint& at, const std::string& id) {
    DM->ShowResourceAt(at.x(), at.y(), id);
  };
  screen.SetNextBtnCaption("Next >");
  screen.SetScreenDesc("Choose how the cabinet is installed. <Info>About the cabinets</>.");
  screen.AdjustScreenDescHeight();
  screen.FitPanelHeight(screen.TitlePanel());
  screen.SetNextBtnClick([&] { screen.SetModalResult(mrYes); });

  QWindow* window = nullptr;
  const auto pressLink = [&] {
    SendClick(screen.ScreenDesc->viewport(), LinkPoint(*screen.ScreenDesc, 0));
  };
  const auto clickAt = [&](QWidget* widget, QPoint at) {
    // Clicks go through the screen's window at points in the screen's coordinates, so the pop-up's
    // handling of window input is part of the test.
    QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(&screen, at));
  };
  // The next step may run inside a step's events: each notes what it saw.
  bool hiddenByEscape = false;
  bool hiddenByClick = false;
  Script script;
  script.Then([&] {
    // The first showing: inside the wait of the press.
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->parentWidget(), &screen);
    // Worked: the pop-up's corner is the description's bottom-left, (0, height) mapped to global
    // coordinates.
    EXPECT_EQ(Form->pos(), screen.ScreenDesc->mapToGlobal(QPoint(0, screen.ScreenDesc->height())));
    EXPECT_EQ(QApplication::activePopupWidget(), Form.get());
    // Escape reaches the pop-up, not the screen behind it.
    QTest::keyClick(window, Qt::Key_Escape);
    hiddenByEscape = !Form->isVisible();
  });
  // The second press shows the pop-up again and waits. Step 3, posted when this step began, runs
  // inside that wait.
  script.Then([&] { pressLink(); });
  script.Then([&] {
    EXPECT_TRUE(Form->isVisible());
    // A click on the screen's question area, outside the pop-up.
    clickAt(screen.QuestionsField, screen.QuestionsField->rect().bottomRight() - QPoint(20, 20));
    hiddenByClick = !Form->isVisible();
  });

  bool screenOpen = false;
  ModalRobot robot({[&](QWidget* modal) {
                      if (modal != &screen) return false;
                      window = screen.windowHandle();
                      script.Start();
                      pressLink();
                      return true;
                    },
                    [&](QWidget* modal) {
                      // mrNone means neither Escape nor the outside click closed the screen.
                      screenOpen = modal == &screen && screen.ModalResult() == mrNone;
                      // The screen takes input again: its Next button ends the showing.
                      clickAt(screen.NextBtn, QPoint(5, 5));
                      return true;
                    }});
  EXPECT_EQ(screen.ShowModal(), mrYes);
  EXPECT_TRUE(robot.Done());
  EXPECT_EQ(script.Done(), 3);
  EXPECT_TRUE(screenOpen);
  EXPECT_TRUE(hiddenByEscape);
  EXPECT_TRUE(hiddenByClick);
  EXPECT_FALSE(Form->isVisible());
  // The pop-up outlives the screen it was shown over.
  screenOwner.reset();
  EXPECT_EQ(Form->parentWidget(), nullptr);
}

TEST_F(PopupTest, AClickOutsideThePopUpHidesItAndActsWhereItLanded) {
  Add("Info", "txt", rkInformationalText, "About the cabinets.");
  Add("Other", "txt", rkInformationalText, "Other text.");
  auto screenOwner = std::make_unique<TExecScreenForm>();
  TExecScreenForm& screen = *screenOwner;
  screen.ShowResourceAt = [](const QPoint& at, const std::string& id) {
    DM->ShowResourceAt(at.x(), at.y(), id);
  };
  screen.SetScreenDesc("See <Info>the cabinets</> or <Other>the rest</>.");
  screen.AdjustScreenDescHeight();
  screen.FitPanelHeight(screen.TitlePanel());
  int nextClicks = 0;
  // Counts clicks, so the case can tell that the click hiding the pop-up also reaches Next exactly
  // once.
  screen.SetNextBtnClick([&] {
    ++nextClicks;
    screen.SetModalResult(mrYes);
  });

  QWindow* window = nullptr;
  // A click of the window system at a point of a widget of the screen.
  const auto clickAt = [&](QWidget* widget, QPoint at) {
    QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(&screen, at));
  };
  std::string firstShown;
  std::string shownByTheOtherLink;
  bool hiddenByTheClickOnNext = false;
  Script script;
  script.Then([&] {
    firstShown = Form->TextView->PlainText();
    // A click on the other link of the description while the pop-up is open.
    clickAt(screen.ScreenDesc->viewport(), LinkPoint(*screen.ScreenDesc, 1));
  });
  script.Then([&] {
    shownByTheOtherLink = Form->isVisible() ? Form->TextView->PlainText() : "";
    // A click on Next while the pop-up is open.
    clickAt(screen.NextBtn, QPoint(10, 10));
    hiddenByTheClickOnNext = !Form->isVisible();
  });

  ModalRobot robot({[&](QWidget* modal) {
    if (modal != &screen) return false;
    window = screen.windowHandle();
    script.Start();
    SendClick(screen.ScreenDesc->viewport(), LinkPoint(*screen.ScreenDesc, 0));
    return true;
  }});
  EXPECT_EQ(screen.ShowModal(), mrYes);
  EXPECT_EQ(script.Done(), 2);
  EXPECT_EQ(firstShown, "About the cabinets.");
  EXPECT_EQ(shownByTheOtherLink, "Other text.");
  EXPECT_TRUE(hiddenByTheClickOnNext);
  EXPECT_EQ(nextClicks, 1);
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(screen.NextBtn->isDown());
}

TEST_F(PopupTest, EveryLinkOfTheSampleSchemeShowsOrOpensItsResource) {
  TSpecDataStream stream;
  ASSERT_TRUE(stream.LoadFromFile(SampleSchemePath())) << SampleSchemePath();
  DM->Template->LoadFromStream(stream);

  // The text about the cabinets, and the picture its link opens in its place.
  Script script;
  QSize textSize, pictureSize;
  script.Then([&] {
    textSize = Form->size();
    PressPopupLink(0);
  });
  script.Then([&] {
    pictureSize = Form->ImageView->isVisible() ? Form->ImageView->size() : QSize();
    SendKey(Form.get(), Qt::Key_Escape);
  });
  script.Start();
  // Worked: RackInfo's text pop-up is 340 wide, and its link 0 replaces it with RackFront's JPEG
  // at 64 x 96.
  Show(100, 100, "RackInfo");
  EXPECT_EQ(script.Done(), 2);
  EXPECT_EQ(textSize.width(), 340);
  EXPECT_EQ(pictureSize, QSize(64, 96)) << "the JPEG of the rack front";

  Script door;
  QSize doorSize;
  door.Then([&] {
    doorSize = Form->ImageView->isVisible() ? Form->ImageView->size() : QSize();
    SendClick(Form->ImageView, QPoint(10, 10));
  });
  door.Start();
  Show(100, 100, "Door");
  EXPECT_EQ(doorSize, QSize(64, 48)) << "the GIF of the door";

  // A page and an address open through the shell and return at once, with no script.
  Show(100, 100, "Guide");
  Show(100, 100, "Vendor");
  EXPECT_EQ(Opened, (std::vector<std::string>{"file " + (Folder() / "Guide.html").string(),
                                              "url https://example.com/racks"}));
  // Only pictures and pages reach the folder. RackInfo, a text, is shown from memory and writes no
  // file.
  EXPECT_EQ(FilesWritten(), (std::vector<std::string>{"Door.gif", "Guide.html", "RackFront.jpg"}));
  EXPECT_FALSE(Form->isVisible());
}

// A picture or a page whose file cannot be written is not shown, nor is an older file of that
// name in its place: the pop-up says so, and waits until it is hidden. A text, shown from
// memory, is shown whatever became of its dependencies' files.
TEST_F(PopupTest, APictureOrPageWhoseFileCannotBeWrittenIsSaidNotShown) {
  const std::string door = PlainGif(40, 30);
  struct Row {
    const char* Name;
    std::string Shown;
    // What the pop-up says; empty: the text resource "Info" itself.
    std::string Says;
    bool FullDisk = false;
  };
  const Row rows[] = {
      {"a picture on a full disk", "Door", "Cannot show \"Door\": No space left on device", true},
      {"a page on a full disk", "Guide", "Cannot show \"Guide\": No space left on device", true},
      {"a page whose dependency's name is taken", "Guide",
       std::string("Cannot show \"Guide\": ") + TempDirText::kNameTaken},
      {"a name shown as it is", "<b>x", "Cannot show \"<b>x\": No space left on device", true},
      {"a text whose dependency cannot be written", "Info", "", true},
  };
  TSpecResource* logo = Add("Logo", "gif", rkPicture, PlainGif(4, 4));
  Add("Door", "gif", rkPicture, door);
  Add("Guide", "htm", rkHtmlPage, "<img src=Logo.gif>", {logo});
  Add("<b>x", "gif", rkPicture, door);
  Add("Info", "txt", rkInformationalText, "About the door.", {logo});
  // The older files, written by earlier showings.
  for (int i = 0; i < Template().ResourceCount(); ++i)
    ASSERT_EQ(Template().Resources(i)->ExtractToTempFile(), "");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    if (row.FullDisk) {
      // Every write through the file calls fails with ENOSPC until they are restored below.
      PosixFileCalls().Write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
      };
    } else {
      // A folder in Logo.gif's place, so the page's dependency cannot take that name and the
      // message ends with kNameTaken.
      fs::remove(Folder() / "Logo.gif");
      fs::create_directory(Folder() / "Logo.gif");
    }
    Script script;
    std::string said;
    bool picture = true;
    script.Then([&] {
      said = Form->TextView->PlainText();
      picture = Form->ImageView->isVisible();
      SendKey(Form.get(), Qt::Key_Escape);
    });
    script.Start();
    // Even a message waits until the step's Escape hides the pop-up.
    Show(10, 10, row.Shown);
    RestorePosixFileCalls();
    // Removes the file or, for the name-taken row, the empty folder, so the next row starts with
    // Logo.gif absent.
    fs::remove(Folder() / "Logo.gif");
    EXPECT_EQ(script.Done(), 1) << "the pop-up waited";
    EXPECT_EQ(said, row.Says.empty() ? "About the door." : row.Says);
    EXPECT_FALSE(picture);
    EXPECT_TRUE(Opened.empty());
    // The earlier Door.gif keeps its old bytes and is never shown in place of a failed write.
    EXPECT_EQ(Written("Door.gif"), door) << "the older file stays, unshown";
  }
}

// The inner half of PopUpOnAFullDisk.SaysItCannotShowAPictureAndShowsNoOlderFile, in a file
// system of its own whose folder the environment names: a picture shown once is shown no more
// once the disk is full and its file cannot be written again.
class PopupInChild : public PopupTest {};

TEST_F(PopupInChild, ShowsNoOlderPictureOnAFullDisk) {
  const char* root = std::getenv("QUORVANE_TEST_EXTRACTION_ROOT");
  ASSERT_NE(root, nullptr);
  // The parent case passes a tmpfs mounted only for this process.
  SetExtractionRoot(root);
  TSpecResource* door = Add("Door", "gif", rkPicture, PlainGif(40, 30));
  // What the pop-up shows: a picture of its size, or a text.
  const auto showDoor = [this] {
    Script script;
    std::string shown;
    script.Then([&] {
      if (Form->ImageView->isVisible()) {
        shown = "a picture of " + std::to_string(Form->ImageView->width()) + " x " +
                std::to_string(Form->ImageView->height());
      } else {
        shown = Form->TextView->PlainText();
      }
      SendKey(Form.get(), Qt::Key_Escape);
    });
    script.Start();
    Show(10, 10, "Door");
    EXPECT_EQ(script.Done(), 1);
    return shown;
  };
  EXPECT_EQ(showDoor(), "a picture of 40 x 30");
  FillFileSystem(root);
  const std::string other = PlainGif(20, 10);
  // New data, so the picture must be written again before it can be shown. On the full file system
  // that write fails, and the message is shown instead of the older file.
  door->SetData({other.begin(), other.end()});
  EXPECT_EQ(showDoor(), "Cannot show \"Door\": No space left on device");
}

TEST(PopUpOnAFullDisk, SaysItCannotShowAPictureAndShowsNoOlderFile) {
  ScratchFolder scratch;
  const std::string full = scratch.File("full");
  fs::create_directory(full);
  // InOwnMountNamespace makes user and mount namespaces for the callable. nullopt means they could
  // not be made.
  const std::optional<std::string> failure = InOwnMountNamespace([&]() -> std::string {
    if (::mount("tmpfs", full.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0)
      return "skip";
    // The child case runs on the offscreen Qt platform with the tmpfs as its extraction root. An
    // empty string means it passed; anything else is its output.
    const std::vector<TChildOutcome> outcomes = RunChildCases(
        {{"PopupInChild.ShowsNoOlderPictureOnAFullDisk",
          {{"QUORVANE_TEST_EXTRACTION_ROOT", full}, {"QT_QPA_PLATFORM", "offscreen"}}}});
    return outcomes[0].Passed() ? std::string() : outcomes[0].Output;
  });
  if (!failure) GTEST_SKIP() << "no user and mount namespaces to mount a full file system in";
  EXPECT_EQ(*failure, "");
}

TEST_F(PopupTest, EnterEscapeAndClicksOnThePanelOrPictureHideIt) {
  struct Row {
    std::string name;
    int key = 0;          // a key press, or else a click
    bool onText = false;  // the click lands on the text outside a link, else on the margin
    bool hides = true;
  };
  const Row rows[] = {
      {.name = "Return", .key = Qt::Key_Return},
      {.name = "keypad Enter", .key = Qt::Key_Enter},
      {.name = "Escape", .key = Qt::Key_Escape},
      {.name = "letter", .key = Qt::Key_A, .hides = false},
      {.name = "space", .key = Qt::Key_Space, .hides = false},
      {.name = "click on the panel's margin"},
      {.name = "click on the text", .onText = true, .hides = false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Called on the form itself, and the loop goes on straight after, so this case expects
    // ShowText to return without the wait that a showing through DM has.
    Form->ShowText(20, 20, "plain text, <x>a link</>");
    if (row.key) {
      SendKey(Form.get(), row.key);
    } else if (row.onText) {
      SendClick(Form->TextView->viewport(), QPoint(3, 3));
    } else {
      SendClick(Form->Panel1, QPoint(2, 2));
    }
    EXPECT_EQ(Form->isVisible(), !row.hides);
    // Hidden between rows, so each ShowText starts from a hidden form whatever the row did.
    Form->hide();
  }
}

}  // namespace
