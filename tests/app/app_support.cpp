/*
 * Support code for the GUI test cases. A global test environment creates one QApplication on first
 * use; on the offscreen platform it first points Qt at a pinned screen configuration, and it
 * destroys the application after the last case. GuiTest and DesignFontGuiTest make sure that
 * application exists and fail any case that leaves a top-level window open. Helpers read what a
 * file dialog lists, find the non-black area of an image, send clicks, locate characters and links
 * in a THyperLinkView, and pump events. Other helpers rerun a single case in a child process or
 * under a virtual X display. ModalRobot answers modal windows step by step from a timer, and
 * IdleScheme writes a small scheme stream, noting where each section ends.
 */
#include "tests/app/app_support.h"

#include <unistd.h>
#include <QFileDialog>
#include <QListView>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTextCursor>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/HyperLinkView.h"
#include "platform/fonts_qt.h"
#include "tools/graphwriter.h"
#include "tools/pricelistwriter.h"
#include "tools/templatewriter.h"

namespace {

// Writes the configuration of one offscreen screen, 1024 pixels wide and as high as
// QUORVANE_TEST_SCREEN_HEIGHT says (768 when unset), at 96 dpi and without window frames
// unless QUORVANE_TEST_WINDOW_FRAMES is set, and answers its path.
std::string WritePinnedScreen() {
  const char* asked = std::getenv("QUORVANE_TEST_SCREEN_HEIGHT");
  const int height = asked ? std::atoi(asked) : 768;
  const bool frames = std::getenv("QUORVANE_TEST_WINDOW_FRAMES") != nullptr;
  // The process id in the name keeps test processes that run at the same time from writing over
  // each other's file.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("quorvane-screen-" + std::to_string(getpid()) + ".json");
  std::ofstream out(path);
  out << R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": )"
      << (frames ? "true" : "false") << R"(, "screens": [)"
      << R"({"name": "pinned", "x": 0, "y": 0, "width": 1024, "height": )" << height
      << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  return path.string();
}

// Owns the application object and destroys it after the last case, so that Qt releases what
// it holds (fonts, the platform connection) before the process ends.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  QApplication& Get() {
    if (!Application) {
      const char* platform = std::getenv("QT_QPA_PLATFORM");
      // The offscreen platform gets a pinned screen, so sizes and positions are the same on
      // every machine.
      std::string screen;
      // Only an unset platform or a bare "offscreen" gets the pinned screen; any other platform,
      // or offscreen with options of its own, is left as it is.
      if (platform == nullptr || std::string(platform) == "offscreen") {
        screen = WritePinnedScreen();
        // QApplication reads QT_QPA_PLATFORM while it is constructed, so the variable has to be
        // set before the next line.
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
      }
      Application = std::make_unique<QApplication>(Argc, Argv);
      // The file is removed once the application exists, since the platform has been created by
      // then.
      if (!screen.empty()) std::filesystem::remove(screen);
    }
    return *Application;
  }
  void TearDown() override { Application.reset(); }

 private:
  // argc and argv are members because QApplication keeps references to them for as long as it
  // lives.
  int Argc = 1;
  char Name[10] = "app_tests";
  char* Argv[2] = {Name, nullptr};
  std::unique_ptr<QApplication> Application;
};

// Registration runs during static initialization. Google Test takes ownership of the environment
// and calls its TearDown after the last case.
ApplicationEnvironment* const environment = static_cast<ApplicationEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment));

}  // namespace

QApplication& TestApplication() {
  return environment->Get();
}

void GuiTest::SetUp() {
  TestApplication();
}

void GuiTest::TearDown() {
  // Widgets waiting on deleteLater are destroyed first, so only windows that are really left open
  // get reported.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QWidgetList left = QApplication::topLevelWidgets();
  for (QWidget* window : left) {
    ADD_FAILURE() << "top-level window left open: " << window->metaObject()->className() << " "
                  << window->objectName().toStdString();
  }
  // Leftover windows are deleted after being reported, so the next case starts with none.
  qDeleteAll(left);
}

void DesignFontGuiTest::SetUp() {
  GuiTest::SetUp();
  PreviousFont = QApplication::font();
  SetApplicationDesignFont();
}

void DesignFontGuiTest::TearDown() {
  // The font is restored before GuiTest::TearDown, which is the reverse of the order SetUp used.
  QApplication::setFont(PreviousFont);
  GuiTest::TearDown();
}

QStringList ListedFiles(QFileDialog& dialog) {
  QStringList names;
  // The list is looked up by its object name inside the dialog's own widgets. When it is missing,
  // for example with a native dialog, the result is empty.
  auto* view = dialog.findChild<QListView*>("listView");
  if (!view || !view->model()) return names;
  const QModelIndex folder = view->rootIndex();
  // Rows are read under the view's root index, which is the folder being shown, one name per row
  // from column 0.
  for (int r = 0; r < view->model()->rowCount(folder); ++r) {
    names << view->model()->index(r, 0, folder).data().toString();
  }
  return names;
}

QRect LitArea(const QImage& screen) {
  int left = screen.width(), top = screen.height(), right = -1, bottom = -1;
  for (int y = 0; y < screen.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
    for (int x = 0; x < screen.width(); ++x) {
      // The alpha byte is masked off, so a pixel counts as lit when any of its red, green or blue
      // parts is not zero.
      if ((line[x] & 0xFFFFFF) == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // QRect(QPoint, QPoint) includes both corners, so a single lit pixel at (5,7) gives a 1×1
  // rectangle at (5,7). An image with no lit pixel gives a null QRect.
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

void SendClick(QWidget* widget, const QPoint& at, Qt::MouseButton button) {
  const QPointF point(at);
  QMouseEvent press(QEvent::MouseButtonPress, point, widget->mapToGlobal(point), button, button,
                    Qt::NoModifier);
  // On release the buttons-held state is NoButton, as Qt reports it once the button is up.
  QMouseEvent release(QEvent::MouseButtonRelease, point, widget->mapToGlobal(point), button,
                      Qt::NoButton, Qt::NoModifier);
  // Both events go straight to the widget through sendEvent and are handled before this returns.
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendEvent(widget, &release);
}

QPoint CharacterPoint(THyperLinkView& view, int documentPos) {
  // LineCount is called only for its side effect: the layout has to exist before cursorRect gives
  // real positions.
  view.LineCount();  // lays the document out
  QTextCursor at(view.document());
  at.setPosition(documentPos);
  const QRect left = view.cursorRect(at);
  at.setPosition(documentPos + 1);
  const QRect right = view.cursorRect(at);
  // The point is midway between the cursor before and after the character, so a left of 10 and a
  // right of 18 give x = 14. When the next position starts a new line, x is the left edge plus 2
  // instead.
  const int x = right.top() == left.top() ? (left.left() + right.left()) / 2 : left.left() + 2;
  return {x, left.center().y()};
}

QPoint LinkPoint(THyperLinkView& view, int i) {
  return CharacterPoint(view, view.DocumentPosition(view.GetLink(i)->StartPos));
}

// Events are processed in slices of at most 20 ms until the time is up, so timers and posted
// events get to run.
void Settle(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool VirtualDisplayAvailable() {
  // Both are needed: the xvfb-run script starts the Xvfb server.
  return !QStandardPaths::findExecutable("xvfb-run").isEmpty() &&
         !QStandardPaths::findExecutable("Xvfb").isEmpty();
}

void RunCaseInVirtualDisplay(const std::string& caseName, const char* folderVariable,
                             const std::filesystem::path& folder) {
  // The folder is emptied and created again, then its path is handed to the case through the
  // variable named folderVariable.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert(folderVariable, QString::fromStdString(folder.string()));
  // Under the sanitizers, the X11 platform's D-Bus connection keeps a buffer to the end; the
  // offscreen cases check the program's own memory.
  const QString sanitizer = environment.value("ASAN_OPTIONS");
  // Existing sanitizer options are kept, and detect_leaks=0 is joined to them with a colon.
  environment.insert("ASAN_OPTIONS",
                     sanitizer + (sanitizer.isEmpty() ? "" : ":") + "detect_leaks=0");
  QProcess session;
  session.setProcessEnvironment(environment);
  session.setProcessChannelMode(QProcess::MergedChannels);
  // With -noreset the server stays as it is when a client leaves: a reset refuses the clients
  // that connect meanwhile (the window manager a case starts, say).
  session.start(QStandardPaths::findExecutable("xvfb-run"),
                {"-a", "-s", "-screen 0 1024x768x24 -br -nolisten tcp -noreset",
                 QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe")),
                 QString::fromStdString("--gtest_filter=" + caseName)});
  ASSERT_TRUE(session.waitForStarted());
  ASSERT_TRUE(session.waitForFinished(120000)) << "the virtual display session hung";
  const std::string output = QString::fromUtf8(session.readAll()).toStdString();
  ASSERT_EQ(session.exitCode(), 0) << output;
  // A filter that matches no case also fails here, because exactly one passed test is required.
  ASSERT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

void RunCaseInChildProcess(const std::string& caseName,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
  QProcess child;
  QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
  variables.insert("QT_QPA_PLATFORM", "offscreen");
  for (const auto& [name, value] : environment) {
    variables.insert(QString::fromStdString(name), QString::fromStdString(value));
  }
  child.setProcessEnvironment(variables);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The child gets the offscreen platform, then the given variables, which can override it.
  child.start("/proc/self/exe", {QString::fromStdString("--gtest_filter=" + caseName)});
  ASSERT_TRUE(child.waitForFinished(60000)) << "the child process hung";
  const std::string output = QString::fromUtf8(child.readAll()).toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

ModalRobot::ModalRobot(std::vector<Step> steps, int timeoutMs)
    : Steps(steps.begin(), steps.end()), StepCount(steps.size()), TimeoutMs(timeoutMs) {
  QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
  Timer.start(20);
  Waiting.start();
}

ModalRobot::~ModalRobot() {
  Timer.stop();
}

// Runs every 20 ms. Without a modal window it does nothing. A step that returns true is consumed
// and restarts the waiting clock; a step that returns false is tried again on the next tick.
void ModalRobot::Tick() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal) return;
  if (!Steps.empty()) {
    const Step step = Steps.front();
    if (step(modal)) {
      Steps.pop_front();
      Waiting.restart();
      return;
    }
  }
  if (Waiting.elapsed() > TimeoutMs) {
    const std::size_t done = StepCount - Steps.size();
    // With 3 steps and 1 done, the message reads "at step 2 of 3".
    ADD_FAILURE() << "a modal window was left waiting: " << modal->metaObject()->className() << " "
                  << modal->objectName().toStdString() << ", "
                  << (Steps.empty() ? "after the last step"
                                    : "at step " + std::to_string(done + 1) + " of " +
                                          std::to_string(StepCount));
    Waiting.restart();
    // The window is closed so the case can go on. Because the clock was restarted, the same window
    // is reported again only after another TimeoutMs.
    modal->close();
  }
}

IdleScheme::IdleScheme(std::int32_t stamp, bool startLinksToFinish) : Stamp(stamp) {
  SchemeWriter out;
  TemplateRecord templ;
  templ.Languages.Languages = {{0, "English"}};
  templ.Variables = {{"Units", 1, "0"}};
  // The template section has one language and one variable, "Units". The offset after each section
  // is stored so tests can cut the stream at section boundaries.
  WriteTemplate(out, templ);
  TemplateEnd = out.Size();

  GraphSection graph;
  const std::int32_t start = graph.Add({.Kind = gkStart, .Left = 10, .Top = 10});
  const std::int32_t finish = graph.Add({.Kind = gkFinish, .Left = 200, .Top = 10});
  // When the flag is set, port 0 of the start node is linked to port 0 of the finish node;
  // otherwise the two nodes are not joined.
  if (startLinksToFinish) graph.Link(start, 0, finish, 0);
  WriteGraph(out, graph);
  GraphEnd = out.Size();

  WriteSchemeStamp(out, stamp);
  StampEnd = out.Size();

  ProductRecord product;
  product.Code = "RACK-42";
  product.Name = {{"0", "Cabinet 42U"}};
  product.CategoryCode = "RACKS";
  product.Price = 1000;
  product.PriceWithTaxes = 1200;
  WritePriceList(out, {product}, {{"RACKS", {{"0", "Cabinets"}}}});
  Bytes = out.Bytes();
}

std::vector<std::uint8_t> IdleScheme::Prefix(std::size_t count) const {
  // Returns the first count bytes of the stream; count must not exceed Bytes.size().
  return {Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}
