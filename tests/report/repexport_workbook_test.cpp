// Exports through the real client and the program's own spreadsheet: the workbook's file, its
// pictures and what a failure says.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "model/pricelist.h"
#include "model/report.h"
#include "model/resource.h"
#include "platform/cp1251.h"
#include "platform/spreadsheet.h"
#include "platform/tempdir.h"
#include "report/repexport.h"
#include "tests/report/report_support.h"
#include "tests/support/model_support.h"
#include "tests/support/picture_support.h"
#include "tests/support/platform_fakes.h"
#include "tests/support/processes.h"
#include "tests/support/test_paths.h"

namespace {

// Through the real client and the program's own spreadsheet: an offer whose workbook cannot
// be written ends the export by its error path with the one message that names the file and
// the reason. Nothing is left in the folder, and the spreadsheet keeps no workbook of it.
TEST(ReportExport, AWorkbookThatCannotBeWrittenEndsTheExportSayingWhereAndWhy) {
  ScratchFolder scratch;
  RecordingShell shell;
  // The user's documents folder, named in Chinese, has gone.
  shell.Documents = scratch.File("\xE6\x96\x87\xE6\xA1\xA3");
  TSpreadsheetService& spreadsheet = ProgramSpreadsheet();
  const auto today = spreadsheet.Today;
  spreadsheet.Today = [] { return std::chrono::year_month_day(std::chrono::year(2026) / 12 / 10); };
  const std::size_t booksBefore = spreadsheet.Workbooks().size();
  const auto templ = OfferTemplate({{.Code = "A1", .Name = "Bolt", .Price = 4}});
  templ->PriceList()->Products(0)->Quantity = 2;
  TSpecReport* report = templ->AddReport();
  report->SetName("Offer");
  report->AddColumn()->Width = 80;
  SetText(report->BandAt(bkReportDetail)->AddRow()->Cells(0), "{name}");
  std::vector<std::string> values;
  TSpecReportExporter exporter(templ->PriceList(), report);
  exporter.VariableValues = &values;
  try {
    exporter.Export();
    ADD_FAILURE() << "the export went through";
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetMessage(), "Unable to save \"" + Utf8ToCp1251(scratch.Path().string()) +
                                  "/?\?/Offer 2026-12-10.xlsx\": No such file or directory");
    // The file reaches the error window whole.
    EXPECT_EQ(e.FilePath(), shell.Documents + "/Offer 2026-12-10.xlsx");
  }
  spreadsheet.Today = today;
  EXPECT_EQ(exporter.Excel, nullptr);
  EXPECT_EQ(spreadsheet.Workbooks().size(), booksBefore);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
  EXPECT_TRUE(shell.Opened.empty());
}

// An offer of one product whose detail row shows the picture resource "photo", a BMP, exported
// through the program's own spreadsheet as offer.xlsx.
struct PhotoOffer {
  PhotoOffer() {
    Template->PriceList()->Products(0)->Quantity = 1;
    Photo->Extension = "bmp";
    Photo->Kind = rkPicture;
    Report->AddColumn();
    TSpecReportCell* cell = Report->BandAt(bkReportDetail)->AddRow()->Cells(0);
    cell->Content = ccPicture;
    cell->ImageResource = "photo";
  }
  void SetPhoto(const std::string& bytes) { Photo->SetData({bytes.begin(), bytes.end()}); }
  void Export() const {
    TSpecReportExporter exporter(Template->PriceList(), Report);
    exporter.VariableValues = &Values;
    exporter.OutputFileName = "offer.xlsx";
    exporter.Export();
  }

  std::unique_ptr<TSpecTemplate> Template =
      OfferTemplate({{.Code = "A1", .Name = "Bolt", .Price = 4}});
  TSpecResource* Photo = Template->AddResource("photo");
  TSpecReport* Report = Template->AddReport();
  std::vector<std::string> Values;
};

// Two programs of the user export the same offer with a photo at the same time, each writing
// the photo into its private folder and placing it from there: every export of both places the
// whole photo. The workbooks themselves are not written, the race lies before.
TEST(ReportExport, TwoProgramsExportingTheSamePhotoAtOnceBothSucceed) {
  ScratchFolder scratch;
  SetExtractionRoot(scratch.Path().string());
  BmpPicture photo{.Width = 724, .Height = 724};
  photo.Pixels = BmpRows(photo.Width, photo.Height, photo.Bits);  // 1.5 MB
  PhotoOffer offer;
  offer.SetPhoto(photo.Bytes());
  ProgramSpreadsheet();
  constexpr int kExports = 100;
  pid_t children[2];
  for (pid_t& child : children) {
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child != 0) continue;
    int failures = 0;
    std::size_t placed = 0;
    ProgramSpreadsheet().SaveFile = [&placed](const TWorkbook& book, const std::string&) {
      for (const TSheetPicture& picture : book.Pictures)
        if (picture.Width == 724 && picture.Height == 724) ++placed;
      return true;
    };
    for (int round = 0; round < kExports; ++round) {
      try {
        offer.Export();
      } catch (const Exception&) {
        ++failures;
      }
    }
    ::_exit(failures == 0 && placed == kExports ? 0 : 1 + std::min(failures, 100));
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 + the failed exports of one program";
  }
  SetExtractionRoot("");
}

// A picture of one colour (its blue, green and red bytes) and of its own size.
std::string SolidBmp(std::int32_t width, std::int32_t height, const std::string& bgr) {
  BmpPicture picture{.Width = width, .Height = height};
  std::string row;
  for (std::int32_t x = 0; x < width; ++x) row += bgr;
  row.resize((row.size() + 3) / 4 * 4, '\0');
  for (std::int32_t y = 0; y < height; ++y) picture.Pixels += row;
  return picture.Bytes();
}

// The two programs' photos of one name: red 300 x 200 in one scheme, blue 200 x 300 in the
// other, told apart on the sheet by their sizes.
struct ProgramPhoto {
  const char* Colour;
  std::string Bgr;
  std::int32_t Width;
  std::int32_t Height;
};
const ProgramPhoto kProgramPhotos[] = {{"red", {'\0', '\0', '\xFF'}, 300, 200},
                                       {"blue", {'\xFF', '\0', '\0'}, 200, 300}};

// The inner half of ReportExport.TwoProgramsWithDifferentPicturesOfOneNameNeverTradeThem: one
// program exports its offer with its photo "photo" over and over, every workbook checked for
// the photo it placed. The extraction root, the colour and the number of exports come from the
// environment.
TEST(ReportExportInChild, ExportsItsOwnPhotoOverAndOver) {
  const char* root = std::getenv("QUORVANE_TEST_EXTRACTION_ROOT");
  const char* colour = std::getenv("QUORVANE_TEST_PHOTO");
  const char* exports = std::getenv("QUORVANE_TEST_EXPORTS");
  ASSERT_TRUE(root && colour && exports);
  const ProgramPhoto* own = nullptr;
  for (const ProgramPhoto& photo : kProgramPhotos)
    if (std::string(colour) == photo.Colour) own = &photo;
  ASSERT_NE(own, nullptr);
  SetExtractionRoot(root);
  PhotoOffer offer;
  offer.SetPhoto(SolidBmp(own->Width, own->Height, own->Bgr));
  int ownPlaced = 0;
  int traded = 0;
  ProgramSpreadsheet().SaveFile = [&](const TWorkbook& book, const std::string&) {
    for (const TSheetPicture& picture : book.Pictures) {
      if (static_cast<std::int32_t>(picture.Width) == own->Width &&
          static_cast<std::int32_t>(picture.Height) == own->Height)
        ++ownPlaced;
      else
        ++traded;
    }
    return true;
  };
  const int count = std::atoi(exports);
  int failed = 0;
  for (int round = 0; round < count; ++round) {
    try {
      offer.Export();
    } catch (const Exception& e) {
      if (++failed == 1) ADD_FAILURE() << e.what();
    }
  }
  EXPECT_EQ(traded, 0) << "workbooks with the other program's photo, of " << count;
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(ownPlaced, count);
}

// Two programs of the user whose schemes hold different photos of one name export at the same
// time, pinned to one core so that each runs between the other's extraction and placing: no
// workbook of either holds the other's photo. Their folders go with the next start.
TEST(ReportExport, TwoProgramsWithDifferentPicturesOfOneNameNeverTradeThem) {
  ScratchFolder scratch;
  const int cpu = FirstAllowedCpu();
  std::vector<TChildCase> programs;
  for (const ProgramPhoto& photo : kProgramPhotos) {
    programs.push_back({"ReportExportInChild.ExportsItsOwnPhotoOverAndOver",
                        {{"QUORVANE_TEST_EXTRACTION_ROOT", scratch.Path().string()},
                         {"QUORVANE_TEST_PHOTO", photo.Colour},
                         {"QUORVANE_TEST_EXPORTS", "300"}},
                        cpu});
  }
  for (const TChildOutcome& outcome : RunChildCases(programs)) {
    EXPECT_TRUE(outcome.Passed()) << outcome.Output;
  }
  SetExtractionRoot(scratch.Path().string());
  const std::string own = ExtractionFolder();
  std::vector<std::filesystem::path> folders;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path() / "quorvane"))
    folders.push_back(entry.path());
  EXPECT_EQ(folders, std::vector<std::filesystem::path>{own});
  SetExtractionRoot("");
}

// The extraction folder is full and holds the photo an earlier export wrote there: an export of
// another photo under that name fails, naming the picture and the reason, and places nothing;
// it never takes the older file for the photo.
TEST(ReportExport, AFailedExtractionNeverPlacesAnOlderFile) {
  ScratchFolder scratch;
  const std::string full = scratch.File("full");
  std::filesystem::create_directory(full);
  const std::optional<std::string> failure = InOwnMountNamespace([&]() -> std::string {
    if (::mount("tmpfs", full.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0)
      return "skip";
    SetExtractionRoot(full);
    PhotoOffer offer;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;
    ProgramSpreadsheet().SaveFile = [&placed](const TWorkbook& book, const std::string&) {
      for (const TSheetPicture& picture : book.Pictures)
        placed.emplace_back(picture.Width, picture.Height);
      return true;
    };
    const std::string red = SolidBmp(30, 20, {'\0', '\0', '\xFF'});
    offer.SetPhoto(red);
    offer.Export();
    FillFileSystem(full);
    offer.SetPhoto(SolidBmp(20, 30, {'\xFF', '\0', '\0'}));
    try {
      offer.Export();
      return "the export went through";
    } catch (const Exception& e) {
      if (e.GetMessage() !=
          std::string(kPictureNotWritten) + "\nPicture \"photo\": No space left on device")
        return std::string("the wrong message: ") + e.what();
    }
    if (placed != std::vector<std::pair<std::uint32_t, std::uint32_t>>{{30, 20}})
      return "placed " + std::to_string(placed.size()) + " pictures";
    if (ReadWholeFile(offer.Photo->TempFileName()) != red) return "the older file changed";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(ExtractionFolder()))
      left.push_back(entry.path().filename().string());
    if (left != std::vector<std::string>{"photo.bmp"}) return "a temporary left behind";
    return {};
  });
  if (!failure) GTEST_SKIP() << "no user and mount namespaces to mount a full file system in";
  EXPECT_EQ(*failure, "");
}

// An export that fails before its workbook is handed on closes that workbook unsaved: the
// program's spreadsheet keeps no workbook of it, however often it fails, and the error is the
// export's own.
TEST(ReportExport, AFailedExportFreesItsWorkbook) {
  struct Row {
    const char* Name;
    std::string Formula;
    std::uint8_t Type = cdAuto;
    bool ToAFile = false;  // saved under a name of its own, in a folder that has gone
    std::string Error;
  };
  ScratchFolder scratch;
  const Row rows[] = {
      {"a cell that fails", "{name}", cdNumeric, false, "Invalid typecast."},
      {"an unknown name", "{nosuchname}", cdAuto, false,
       "Invalid variable name: \"NOSUCHNAME\"\r\n1"},
      {"a save that fails", "x", cdAuto, true,
       "Unable to save \"" + Utf8ToCp1251(scratch.File("gone/offer.xlsx")) +
           "\": No such file or directory"},
  };
  TSpreadsheetService& spreadsheet = ProgramSpreadsheet();
  const std::size_t booksBefore = spreadsheet.Workbooks().size();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const auto templ = OfferTemplate({{.Code = "A1", .Name = "Bolt", .Price = 4}});
    templ->PriceList()->Products(0)->Quantity = 2;
    TSpecReport* report = templ->AddReport();
    report->AddColumn();
    SetText(report->BandAt(bkReportDetail)->AddRow()->Cells(0), row.Formula, row.Type);
    std::vector<std::string> values;
    for (int round = 0; round < 3; ++round) {
      TSpecReportExporter exporter(templ->PriceList(), report);
      exporter.VariableValues = &values;
      if (row.ToAFile) exporter.OutputFileName = Utf8ToCp1251(scratch.File("gone/offer.xlsx"));
      EXPECT_RAISES_WHAT(exporter.Export(), row.Error);
    }
    EXPECT_EQ(spreadsheet.Workbooks().size(), booksBefore);
  }
}

// An offer with a photo in every detail row, against the program's own spreadsheet: the
// workbook holds the photo once for all its rows. A photo the spreadsheet refuses ends the
// export with the refusal, the photo's name and the reason.
TEST(ReportExport, APhotoInEveryRowIsHeldOnceAndARefusedOneSaysWhy) {
  ScratchFolder scratch;
  SetExtractionRoot(scratch.Path().string());
  const auto templ = OfferTemplate({{.Code = "A1", .Name = "Bolt", .Price = 4},
                                    {.Code = "B2", .Name = "Nut", .Price = 1},
                                    {.Code = "C3", .Name = "Rack", .Price = 90}});
  for (int i = 0; i < 3; ++i) templ->PriceList()->Products(i)->Quantity = 1;
  TSpecReport* report = templ->AddReport();
  report->AddColumn()->Width = 80;
  TSpecReportCell* cell = report->BandAt(bkReportDetail)->AddRow()->Cells(0);
  cell->Content = ccPicture;
  cell->ImageResource = "photo";
  TSpecResource* photo = templ->AddResource("photo");
  photo->Extension = "jpg";
  const auto exportOffer = [&] { ExportOffer(*templ, report, scratch.File("offer.xlsx")); };
  std::optional<TWorkbook> saved;
  CatchSaves catchSaves(saved);

  const std::string jpeg = Jpeg(200, 150, {.Progressive = true, .Busy = true});
  photo->SetData({jpeg.begin(), jpeg.end()});
  exportOffer();
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->Pictures.size(), 3u);
  for (const TSheetPicture& placed : saved->Pictures) {
    EXPECT_EQ(placed.File, saved->Pictures[0].File);
    EXPECT_EQ(placed.Bytes, jpeg);
    EXPECT_EQ(placed.Width, 200u);
    EXPECT_EQ(placed.Height, 150u);
  }

  const std::string cut = jpeg.substr(0, jpeg.size() / 2);
  photo->SetData({cut.begin(), cut.end()});
  EXPECT_RAISES_WHAT(exportOffer(),
                     "\"[INSERT.PICTURE(\"" + Utf8ToCp1251(photo->TempFileName()) +
                         "\")]\" not accepted by Excel\nPicture \"photo\": cut short");
  SetExtractionRoot("");
}

// Two resources whose file names come out alike ("a.b" with the extension "jpg", "a" with
// "b.jpg") share their file in the extraction folder: each picture cell of every row shows its
// own resource's picture, and the workbook holds each picture once.
TEST(ReportExport, TwoPicturesWhoseFileNamesComeOutAlikeEachShowTheirOwn) {
  ScratchFolder scratch;
  SetExtractionRoot(scratch.Path().string());
  const auto templ = OfferTemplate(
      {{.Code = "A1", .Name = "Bolt", .Price = 4}, {.Code = "B2", .Name = "Nut", .Price = 1}});
  for (int i = 0; i < 2; ++i) templ->PriceList()->Products(i)->Quantity = 1;
  const struct {
    const char* Name;
    const char* Extension;
    std::string Bytes;
  } pictures[] = {{"a.b", "jpg", Jpeg(20, 10)}, {"a", "b.jpg", Jpeg(30, 20)}};
  TSpecReport* report = templ->AddReport();
  TSpecReportRow* row = report->BandAt(bkReportDetail)->AddRow();
  for (int i = 0; i < 2; ++i) {
    report->AddColumn();
    TSpecResource* resource = templ->AddResource(pictures[i].Name);
    resource->Kind = rkPicture;
    resource->Extension = pictures[i].Extension;
    resource->SetData({pictures[i].Bytes.begin(), pictures[i].Bytes.end()});
    row->Cells(i)->Content = ccPicture;
    row->Cells(i)->ImageResource = pictures[i].Name;
  }
  ASSERT_EQ(templ->Resources(0)->TempFileName(), templ->Resources(1)->TempFileName());
  std::optional<TWorkbook> saved;
  CatchSaves catchSaves(saved);
  ExportOffer(*templ, report, scratch.File("offer.xlsx"));
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->Pictures.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(saved->Pictures[i].Column, i % 2 + 1);
    EXPECT_EQ(saved->Pictures[i].Bytes, pictures[i % 2].Bytes);
    EXPECT_EQ(saved->Pictures[i].File, saved->Pictures[i % 2].File) << "held once";
  }
  SetExtractionRoot("");
}

// An export saved under a name of its own replaces that file as the spreadsheet's save does:
// whole, and only once the workbook is written. A save that fails keeps the file that was
// there and names the picture that failed it, a link stays a link to the file it names, and a
// file keeps its mode.
TEST(ReportExport, AnOutputFileIsReplacedOnlyByAWholeWorkbook) {
  struct Row {
    const char* Name;
    bool Link = false;
    mode_t Mode = 0644;
    bool Fails = false;  // a photo the workbook writer cannot store
  };
  const Row rows[] = {
      {"a save that fails", false, 0644, true},
      {"a link", true},
      {"a private file", false, 0600},
  };
  std::string odd = Jpeg(8, 6);
  odd.insert(2, 1, '\xFF');
  const std::string good = Jpeg(8, 6);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    ScratchFolder scratch;
    std::filesystem::create_directory(scratch.File("extracted"));
    SetExtractionRoot(scratch.File("extracted"));
    const auto templ = OfferTemplate({{.Code = "A1", .Name = "Bolt", .Price = 4}});
    templ->PriceList()->Products(0)->Quantity = 1;
    TSpecResource* photo = templ->AddResource("photo");
    photo->Kind = rkPicture;
    photo->Extension = "jpg";
    const std::string& bytes = row.Fails ? odd : good;
    photo->SetData({bytes.begin(), bytes.end()});
    TSpecReport* report = templ->AddReport();
    report->AddColumn();
    TSpecReportCell* cell = report->BandAt(bkReportDetail)->AddRow()->Cells(0);
    cell->Content = ccPicture;
    cell->ImageResource = "photo";
    const std::string file = scratch.WriteFile(row.Link ? "named.xlsx" : "offer.xlsx", "old");
    ::chmod(file.c_str(), row.Mode);
    const std::string output = scratch.File("offer.xlsx");
    if (row.Link) std::filesystem::create_symlink("named.xlsx", output);
    if (row.Fails) {
      EXPECT_RAISES_WHAT(ExportOffer(*templ, report, Utf8ToCp1251(output)),
                         "Unable to save \"" + Utf8ToCp1251(output) +
                             "\": Couldn't read image dimensions or DPI.\n"
                             "Picture \"photo\": Couldn't read image dimensions or DPI.");
      EXPECT_EQ(ReadWholeFile(file), "old");
    } else {
      ExportOffer(*templ, report, Utf8ToCp1251(output));
      EXPECT_EQ(ReadWholeFile(file).substr(0, 2), "PK");
    }
    EXPECT_EQ(std::filesystem::is_symlink(output), row.Link);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, row.Mode);
    std::filesystem::remove_all(scratch.File("extracted"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}),
              row.Link ? 2 : 1)
        << "nothing is left beside the workbook";
  }
  SetExtractionRoot("");
}

}  // namespace
