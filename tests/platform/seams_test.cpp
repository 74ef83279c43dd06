/*
 * Tests the seams between the code and its platform. Sleep goes through a replaceable sleeper, and
 * a RecordingSleeper records the calls instead of waiting while it lives, after which the earlier
 * sleeper is back. ShowError gives the error window both the message and any file path.
 * FakeFileSystem scripts refusals and failures that TSpecDataStream must see as it would see real
 * ones.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <stdexcept>

#include "model/saver.h"
#include "platform/errors.h"
#include "platform/errorwindow.h"
#include "platform/files.h"
#include "platform/sleep.h"
#include "tests/support/platform_fakes.h"

namespace {

// Only a lower bound is checked, since a sleep may run longer than asked.
TEST(SleepSeam, TheRealSleepBlocksForTheWholeTime) {
  const auto before = std::chrono::steady_clock::now();
  Sleep(30);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));
}

TEST(SleepSeam, ARecorderReplacesTheSleepWhileItLives) {
  ISleeper* real = &Sleeper();
  {
    RecordingSleeper recorder;
    const auto before = std::chrono::steady_clock::now();
    // A real 4000 ms sleep would break the 2 s check below, so the recorder must have taken the
    // call.
    Sleep(4000);
    Sleep(0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(recorder.Calls, (std::vector<std::uint32_t>{4000, 0}));
  }
  EXPECT_EQ(&Sleeper(), real);
}

// An error that names a file hands its path, whole, to the window beside the message, which
// can hold only what Windows-1251 writes.
TEST(ErrorWindowSeam, AnErrorNamingAFileGivesTheWindowItsPathWhole) {
  RecordingErrorWindow window;
  const std::string chinese = "/home/user/\xE6\x96\x87\xE6\xA1\xA3/Offer.xlsx";  // "文档"
  ShowError(ESaveError(chinese, "No space left on device"));
  // Errors naming no file give the window an empty path.
  ShowError(std::runtime_error("Read beyond the end."));
  ShowError(EInOutError("I/O error"));
  EXPECT_EQ(window.Shown,
            (std::vector<std::string>{
                "Unable to save \"/home/user/?\?/Offer.xlsx\": No space left on device",
                "Read beyond the end.", "I/O error"}));
  EXPECT_EQ(window.FilePaths, (std::vector<std::string>{chinese, "", ""}));
}

// The scripted file system behaves as the POSIX one does towards the stream.
TEST(FakeFileSystem, ScriptedFailuresReachTheStreamAsRealOnesDo) {
  FakeFileSystem files;
  files.Files["/scheme.qzs"] = std::string(10000, 'x');
  TSpecDataStream stream;

  EXPECT_FALSE(stream.LoadFromFile("/missing.qzs"));
  files.RefuseOpen.insert("/scheme.qzs");
  EXPECT_FALSE(stream.LoadFromFile("/scheme.qzs"));
  // A refused open leaves the stream empty.
  EXPECT_EQ(stream.Size(), 0u);

  files.RefuseOpen.clear();
  files.FailReadAfter["/scheme.qzs"] = 9000;
  // A read failing at 9000 of 10000 bytes throws rather than returning false, unlike a missing or
  // refused file.
  EXPECT_THROW(stream.LoadFromFile("/scheme.qzs"), EInOutError);
  files.FailReadAfter.clear();
  ASSERT_TRUE(stream.LoadFromFile("/scheme.qzs"));
  EXPECT_EQ(stream.Size(), 10000u);

  EXPECT_TRUE(stream.SaveToFile("/copy.qzs"));
  EXPECT_EQ(files.Files["/copy.qzs"], files.Files["/scheme.qzs"]);
  files.RefuseCreate.insert("/refused.qzs");
  EXPECT_FALSE(stream.SaveToFile("/refused.qzs"));
  files.FailClose.insert("/full.qzs");
  // A failing close throws, and the fake file stays empty.
  EXPECT_THROW(stream.SaveToFile("/full.qzs"), EInOutError);
  EXPECT_EQ(files.Files["/full.qzs"], "");
}

}  // namespace
