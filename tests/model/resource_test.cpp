/*
 * These tests check the resource type of a template. They cover renaming against the other names
 * in the template, the dependency list, and collecting linked names through dependencies. They
 * also cover the text and file-name forms, extracting data to a per-user folder under a settable
 * root, and reading records and links from a stream. ResourceTest gives each test a fresh
 * TSpecTemplate, and resources are added through it so that name clashes are checked across the
 * whole template. ExtractionTest points the process-wide extraction root at a scratch folder for
 * each test. Records are read with LoadFromStream first and links with LoadLinks after, because
 * link names resolve against resources that already exist.
 */
#include "model/resource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "model/core.h"
#include "model/saver.h"
#include "platform/files.h"
#include "platform/tempdir.h"
#include "tests/support/model_support.h"
#include "tests/support/test_paths.h"
#include "tools/resourcewriter.h"
#include "tools/templatewriter.h"

namespace fs = std::filesystem;

namespace {

// Copies each char into a byte, so an embedded zero byte survives because std::string carries its
// own length; used both to set data and to compare it.
std::vector<unsigned char> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Builds a record for the writer helpers; the defaults give an informational text with no
// extension, no data and no links.
ResourceRecord Record(const std::string& name, const std::string& extension = "",
                      std::uint8_t kind = rkInformationalText, const std::string& data = "") {
  ResourceRecord record;
  record.Name = name;
  record.Extension = extension;
  record.Kind = kind;
  record.Data = data;
  return record;
}

// The name list decides what counts as a repeat, so the result reflects both the traversal order
// and the list's case rule, which ignores case by default.
std::vector<std::string> Collect(const TSpecResource& resource, bool ignoreCase = true) {
  TSpecNameList names(ignoreCase);
  resource.CollectLinkedNames(names);
  return names.Names();
}

// Adding through the template makes SetName and AddResource check uniqueness against every other
// resource in the same template.
class ResourceTest : public ::testing::Test {
 protected:
  TSpecResource* Add(const std::string& name) { return Template.AddResource(name); }

  TSpecTemplate Template;
};

TEST_F(ResourceTest, NameChecks) {
  TSpecResource* logo = Add("Logo");
  Add("Manual");
  struct Case {
    const char* name;
    std::string newName;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"own name in other Latin case", "LOGO", ""},
      {"another resource's name in other case", "manual", kResourceAlreadyExists},
      {"colon", "a:b", kResourceNameNotFileName},
      {"slash", "a/b", kResourceNameNotFileName},
      {"backslash", "a\\b", kResourceNameNotFileName},
      {"asterisk and question mark pass", "what*?", ""},
      {"empty name passes", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from "Logo", so an accepted name such as the empty one does not carry
    // into the next case, and a refused case is compared against a known name.
    logo->SetName("Logo");
    if (c.error.empty()) {
      logo->SetName(c.newName);
      EXPECT_EQ(logo->Name(), c.newName);
    } else {
      EXPECT_RAISES_WHAT(logo->SetName(c.newName), c.error);
      EXPECT_EQ(logo->Name(), "Logo") << "a refused name leaves the old one";
    }
  }
  logo->SetName("Logo");
  // Renaming to "LOGO" was accepted because the only match is the resource itself, but a second
  // resource with that name clashes with "Logo" when case is ignored.
  EXPECT_RAISES_WHAT(Add("LOGO"), kResourceAlreadyExists);
}

TEST_F(ResourceTest, DependencyListKeepsDuplicatesAndRemovesTheLastReference) {
  TSpecResource* a = Add("A");
  TSpecResource* b = Add("B");
  TSpecResource* c = Add("C");
  // After B, C, B the list is [B, C, B]; IndexOfDependency finds the last B at 2, and
  // RemoveDependency drops that one, which leaves [B, C].
  a->AddDependency(b);
  a->AddDependency(c);
  a->AddDependency(b);
  EXPECT_EQ(a->IndexOfDependency(b), 2);
  a->RemoveDependency(b);
  ASSERT_EQ(a->DependencyCount(), 2);
  EXPECT_EQ(a->Dependencies(0), b);
  EXPECT_EQ(a->Dependencies(1), c);
  EXPECT_EQ(a->IndexOfDependency(a), -1);
  EXPECT_THROW(a->Dependencies(2), EListError);
  EXPECT_THROW(a->Dependencies(-1), EListError);
}

// Collection from A lists each reached name once, in pre-order. In the shared case A leads to B, B
// to D, and D to E, then C follows; C's link to D is skipped along with everything below D, which
// gives B, D, E, C. A appears only when some link reaches it.
TEST_F(ResourceTest, CollectsLinkedNamesInPreOrderOnce) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // from, to
    std::vector<std::string> expected;                       // collected from A
  };
  const Case cases[] = {
      {"chain and branch", {{"A", "B"}, {"A", "C"}, {"B", "D"}}, {"B", "D", "C"}},
      {"cycle stops", {{"A", "B"}, {"B", "A"}}, {"B", "A"}},
      {"self link", {{"A", "A"}}, {"A"}},
      {"same dependency twice", {{"A", "B"}, {"A", "B"}, {"B", "C"}}, {"B", "C"}},
      {"shared dependency is skipped with its own links",
       {{"A", "B"}, {"A", "C"}, {"B", "D"}, {"C", "D"}, {"D", "E"}},
       {"B", "D", "E", "C"}},
      {"longer cycle back to the start",
       {{"A", "B"}, {"B", "C"}, {"C", "A"}, {"C", "D"}},
       {"B", "C", "A", "D"}},
      {"no dependencies", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSpecTemplate templ;
    for (const char* name : {"A", "B", "C", "D", "E"}) templ.AddResource(name);
    // Every linked name is one of A to E, so IndexOfResource never returns -1 here.
    auto find = [&](const std::string& name) {
      return templ.Resources(templ.IndexOfResource(name));
    };
    for (const auto& [from, to] : c.links) find(from)->AddDependency(find(to));
    EXPECT_EQ(Collect(*find("A")), c.expected);
  }
}

// The caller's list does the duplicate test. With case ignored, "PAGE" already covers "Page" and
// nothing is added. With case kept, "Page" is new and goes after the existing entry.
TEST_F(ResourceTest, CollectingSkipsNamesTheCallerAlreadyHasByItsOwnComparison) {
  TSpecResource* a = Add("A");
  TSpecResource* page = Add("Page");
  a->AddDependency(page);
  {
    TSpecNameList names(true);
    names.Add("PAGE");
    a->CollectLinkedNames(names);
    EXPECT_EQ(names.Names(), std::vector<std::string>{"PAGE"});
  }
  {
    TSpecNameList names(false);
    names.Add("PAGE");
    a->CollectLinkedNames(names);
    EXPECT_EQ(names.Names(), (std::vector<std::string>{"PAGE", "Page"}));
  }
}

TEST(ResourceChainTest, AVeryLongChainNeedsNoCallStack) {
  // Deep enough that one call frame per link would exhaust an 8 MiB stack.
  constexpr int kLength = 300000;
  std::vector<std::unique_ptr<TSpecResource>> chain;
  chain.reserve(kLength);
  for (int i = 0; i < kLength; ++i) {
    // These resources are made with no template, so no name checks apply.
    chain.push_back(std::make_unique<TSpecResource>(nullptr, "R" + std::to_string(i)));
    if (i > 0) chain[static_cast<std::size_t>(i - 1)]->AddDependency(chain.back().get());
  }
  // The chain R0 to R299999 closes back to R0. Collecting from R0 reaches every resource once, R1
  // first, and R0 last through the final link, which gives exactly kLength names.
  chain.back()->AddDependency(chain.front().get());
  std::vector<std::string> names = Collect(*chain.front());
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kLength));
  EXPECT_EQ(names.front(), "R1");
  EXPECT_EQ(names.back(), "R0");
}

TEST_F(ResourceTest, TextForm) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::string data;
    std::string expected;
  };
  // A picture shows "[Picture]" only when it has data, and an empty string when it has none. Every
  // other kind, including the unnamed kind 9, returns its raw bytes, zero byte included.
  const Case cases[] = {
      {"picture with data", rkPicture, "GIF89a", "[Picture]"},
      {"picture without data", rkPicture, "", ""},
      {"text with a zero byte", rkInformationalText, std::string("A\0B", 3),
       std::string("A\0B", 3)},
      {"web address", rkWebResource, "http://example.org/", "http://example.org/"},
      {"unknown kind is text", 9, "x", "x"},
  };
  TSpecResource* r = Add("R");
  // One resource is reused, and both the kind and the data are replaced in each case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r->Kind = c.kind;
    r->SetData(Bytes(c.data));
    EXPECT_EQ(r->AsText(), c.expected);
  }
  // After FreeData the size is zero and the text is empty, whatever the kind.
  r->FreeData();
  EXPECT_EQ(r->Size(), 0);
  EXPECT_EQ(r->AsText(), "");
}

TEST_F(ResourceTest, FileNameEndsWithTheDotWithoutExtension) {
  TSpecResource* r = Add("readme");
  // The dot is added even when the extension is empty, so "readme" becomes "readme." and not
  // "readme".
  EXPECT_EQ(r->FileName(), "readme.");
  r->Extension = "txt";
  EXPECT_EQ(r->FileName(), "readme.txt");
}

// --- Extraction ------------------------------------------------------------------------------

class ExtractionTest : public ResourceTest {
 protected:
  // The extraction root is process-wide state set by a free function, so TearDown clears it after
  // each test rather than leaving it pointing at a removed scratch folder.
  void SetUp() override { SetExtractionRoot(Scratch.Path().string()); }
  void TearDown() override { SetExtractionRoot(""); }

  // The program's own folder, in the user's folder in the root.
  fs::path Folder() const { return ExtractionFolder(); }
  fs::path UserFolder() const { return Scratch.Path() / "quorvane"; }

  ScratchFolder Scratch;
};

TEST_F(ExtractionTest, WritesPagesPicturesAndTextsButNoWebAddress) {
  TSpecResource* page = Add("Page");
  page->Extension = "htm";
  page->Kind = rkHtmlPage;
  page->SetData(Bytes("<html>"));
  TSpecResource* web = Add("Site");
  web->Extension = "url";
  web->Kind = rkWebResource;
  web->SetData(Bytes("http://example.org/"));

  // The temp name is the file name under Folder(), and repeated calls give the same path.
  EXPECT_EQ(page->TempFileName(), (Folder() / "Page.htm").string());
  EXPECT_EQ(page->TempFileName(), page->TempFileName());
  EXPECT_EQ(page->ExtractToTempFile(), "");
  // A web address reports success, an empty reason, yet no file is written for it.
  EXPECT_EQ(web->ExtractToTempFile(), "");
  EXPECT_EQ(ReadWholeFile(page->TempFileName()), "<html>");
  EXPECT_FALSE(fs::exists(web->TempFileName()));
}

TEST_F(ExtractionTest, RewritesTheFileOnEveryExtraction) {
  TSpecResource* r = Add("Big");
  r->Extension = "bin";
  // Markers at offsets 4095, 8191 and 9999 make the file differ from big if any part is lost or
  // shifted.
  std::string big(10000, 'x');
  big[4095] = 'a';
  big[8191] = 'b';
  big[9999] = 'c';
  r->SetData(Bytes(big));
  EXPECT_EQ(r->ExtractToTempFile(), "");
  EXPECT_EQ(ReadWholeFile(r->TempFileName()), big);
  // Shorter data must replace the whole file, leaving no tail of the earlier 10000 bytes.
  r->SetData(Bytes("short"));
  EXPECT_EQ(r->ExtractToTempFile(), "");
  EXPECT_EQ(ReadWholeFile(r->TempFileName()), "short");
  r->FreeData();
  // With no data, extraction still leaves a file, of length zero.
  EXPECT_EQ(r->ExtractToTempFile(), "");
  EXPECT_TRUE(fs::exists(r->TempFileName()));
  EXPECT_EQ(fs::file_size(r->TempFileName()), 0u);
}

TEST_F(ExtractionTest, HostileNamesStayInsideTheFolder) {
  struct Case {
    const char* name;
    std::string resource;
    std::string extension;
    // Names that come out as "." or "..": the folder itself or the one above it.
    std::string reason = "";
  };
  // The file name is name, dot, extension. ".." with no extension gives "...", an ordinary name
  // that succeeds. "." with an empty extension gives "..", an empty name with an empty extension
  // gives ".", and a "." extension gives "..", so these three expect kNameTaken.
  const Case cases[] = {
      {"climbing extension", "", "/../../x"},
      {"climbing extension after a name", "a", "./../../../y"},
      {"absolute extension", "b", "/etc/passwd"},
      {"dot dot name", "..", ""},
      {"dot name", ".", "", TempDirText::kNameTaken},
      {"empty name and extension", "", "", TempDirText::kNameTaken},
      {"dot extension", "", ".", TempDirText::kNameTaken},
      {"zero byte", std::string("c\0", 2), std::string("\0/../z", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh template per case keeps names like "" or ".." from clashing with earlier cases.
    TSpecTemplate templ;
    TSpecResource* r = templ.AddResource(c.resource);
    r->Extension = c.extension;
    r->SetData(Bytes("payload"));
    EXPECT_EQ(r->ExtractToTempFile(), c.reason);
    std::string path = r->TempFileName();
    // Whatever separators or zero bytes the name and extension hold, the resulting path must sit
    // directly in Folder().
    EXPECT_EQ(fs::path(path).parent_path(), Folder()) << path;
  }
  // Only the folders themselves sit in the root, and nothing climbed out of the root.
  std::vector<fs::path> top;
  for (const auto& entry : fs::directory_iterator(Scratch.Path())) top.push_back(entry.path());
  EXPECT_EQ(top, std::vector<fs::path>{UserFolder()});
  std::vector<fs::path> programs;
  for (const auto& entry : fs::directory_iterator(UserFolder())) programs.push_back(entry.path());
  EXPECT_EQ(programs, std::vector<fs::path>{Folder()});
  for (const auto& entry : fs::directory_iterator(Folder())) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
  }
  EXPECT_FALSE(fs::exists(Scratch.Path().parent_path() / "x"));
}

TEST_F(ExtractionTest, DoesNotFollowALinkPlantedUnderTheFileName) {
  TSpecResource* r = Add("Pic");
  r->Extension = "gif";
  r->Kind = rkPicture;
  r->SetData(Bytes("GIF89a"));
  std::string target = Scratch.WriteFile("target", "keep");
  // The link is planted where the file would go. Extraction refuses with kNameTaken, and the
  // target keeps "keep", so it was not written through the link.
  fs::create_symlink(target, r->TempFileName());
  EXPECT_EQ(r->ExtractToTempFile(), TempDirText::kNameTaken);
  EXPECT_EQ(ReadWholeFile(target), "keep");
}

// An extraction that fails says why; the older file of that name stays what it was, and the
// caller knows not to take it for the resource.
TEST_F(ExtractionTest, AFailedExtractionSaysWhyAndLeavesTheOlderFile) {
  TSpecResource* r = Add("Photo");
  r->Extension = "jpg";
  r->Kind = rkPicture;
  r->SetData(Bytes("red"));
  ASSERT_EQ(r->ExtractToTempFile(), "");
  r->SetData(Bytes("blue"));
  // The write stub fails with ENOSPC, and the returned reason is that error's system message text.
  PosixFileCalls().Write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_EQ(r->ExtractToTempFile(), "No space left on device");
  // The real calls are put back right after the failing extraction, so the later calls in this
  // test use them.
  RestorePosixFileCalls();
  // The failed extraction leaves the earlier "red" content in place.
  EXPECT_EQ(ReadWholeFile(r->TempFileName()), "red");

  // A root whose folder does not exist makes extraction fail with the message for ENOENT.
  SetExtractionRoot((Scratch.Path() / "missing").string());
  EXPECT_EQ(r->ExtractToTempFile(), "No such file or directory") << "no private folder";
}

TEST_F(ExtractionTest, ConvertsTheNameToUtf8) {
  TSpecResource* r = Add("\xD1\xF5\xE5\xEC\xE0");  // "Схема" in Windows-1251
  r->Extension = "gif";
  r->SetData(Bytes("x"));
  EXPECT_EQ(r->ExtractToTempFile(), "");
  // The file on disk is expected under the UTF-8 form of the name, with ".gif" appended.
  EXPECT_EQ(ReadWholeFile((Folder() / "\xD0\xA1\xD1\x85\xD0\xB5\xD0\xBC\xD0\xB0.gif").string()),
            "x");
}

// --- Records of section A5 -------------------------------------------------------------------

TEST_F(ResourceTest, ReadsItsRecordFieldByField) {
  SchemeWriter w;
  // The data holds a zero byte and a 0xFF byte, which must come back unchanged, with a size of 5.
  WriteResource(w, Record("Logo", "gif", rkPicture, std::string("GIF\0\xFF", 5)));
  w.Byte(0x55);
  auto stream = StreamOf(w);
  // The resource starts with a free name, and the record's "Logo" then replaces it.
  TSpecResource* r = Add(Template.NewResourceName());
  r->LoadFromStream(*stream);
  EXPECT_EQ(r->Name(), "Logo");
  EXPECT_EQ(r->Extension, "gif");
  EXPECT_EQ(r->Kind, rkPicture);
  EXPECT_EQ(r->Data(), Bytes(std::string("GIF\0\xFF", 5)));
  EXPECT_EQ(r->Size(), 5);
  // The extra byte after the record is left unread, so LoadFromStream consumes exactly one record.
  EXPECT_EQ(stream->Remaining(), 1u);
}

TEST_F(ResourceTest, KeepsAnUnknownKindAsRead) {
  SchemeWriter w;
  WriteResource(w, Record("X", "", 200));
  TSpecResource* r = Add("Resource 1");
  r->LoadFromStream(*StreamOf(w));
  // Kind 200 is kept as read, not mapped to any known kind.
  EXPECT_EQ(r->Kind, 200);
}

TEST_F(ResourceTest, BrokenRecordsFailTheLoad) {
  Add("Taken");
  struct Case {
    const char* name;
    SchemeWriter bytes;
    // The first three cases use this default; each writes name, extension, kind byte and size by
    // hand, and then too few or no data bytes.
    std::string error = kReadBeyondEnd;
  };
  std::vector<Case> cases;
  {
    Case c{"negative size", {}};
    c.bytes.Str("N").Str("txt").Byte(0).Int(-1);
    cases.push_back(std::move(c));
  }
  {
    Case c{"size beyond the bytes left", {}};
    c.bytes.Str("N").Str("txt").Byte(0).Int(0x7FFFFFFF).Raw("abc", 3);
    cases.push_back(std::move(c));
  }
  {
    Case c{"size one beyond", {}};
    c.bytes.Str("N").Str("txt").Byte(0).Int(4).Raw("abc", 3);
    cases.push_back(std::move(c));
  }
  {
    Case c{"duplicate name", {}, kResourceAlreadyExists};
    // "TAKEN" clashes with the existing "Taken" because case is ignored.
    WriteResource(c.bytes, Record("TAKEN"));
    cases.push_back(std::move(c));
  }
  {
    Case c{"name with a colon", {}, kResourceNameNotFileName};
    WriteResource(c.bytes, Record("c:x"));
    cases.push_back(std::move(c));
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new resource, and that resource is deleted afterwards, so only "Taken"
    // stays in the template between cases.
    TSpecResource* r = Add(Template.NewResourceName());
    auto stream = StreamOf(c.bytes);
    EXPECT_RAISES_WHAT(r->LoadFromStream(*stream), c.error);
    Template.DeleteResource(r);
  }
}

TEST_F(ResourceTest, EveryTruncationOfARecordIsAReadError) {
  SchemeWriter full;
  WriteResource(full, Record("Page", "htm", rkHtmlPage, "<p>"));
  WriteResourceLinks(full, {"Page", "Other"});
  // Every prefix shorter than the record plus its links, from empty up to one byte short, must
  // fail with kReadBeyondEnd. The full length is not tried.
  for (std::size_t cut = 0; cut < full.Size(); ++cut) {
    SCOPED_TRACE(cut);
    TSpecTemplate templ;
    TSpecResource* r = templ.AddResource("Resource 1");
    auto stream = StreamOfPrefix(full, cut);
    EXPECT_RAISES_WHAT(
        {
          r->LoadFromStream(*stream);
          r->LoadLinks(*stream);
        },
        kReadBeyondEnd);
  }
}

TEST_F(ResourceTest, LinksResolveNamesAndSkipUnknownOnes) {
  TSpecResource* page = Add("Page");
  TSpecResource* pic = Add("Pic");
  SchemeWriter w;
  // Names resolve ignoring case: "pic" and "PIC" both give Pic, "Missing" is dropped, and "Page"
  // links the page to itself, which makes three dependencies.
  WriteResourceLinks(w, {"pic", "Missing", "PIC", "Page"});
  page->LoadLinks(*StreamOf(w));
  ASSERT_EQ(page->DependencyCount(), 3);
  EXPECT_EQ(page->Dependencies(0), pic);
  EXPECT_EQ(page->Dependencies(1), pic);
  EXPECT_EQ(page->Dependencies(2), page);
  // Pic is found first, then Page through the self link; the repeated Pic is listed once.
  EXPECT_EQ(Collect(*page), (std::vector<std::string>{"Pic", "Page"}));

  SchemeWriter none;
  // A negative link count reads as no links and raises no error.
  none.Int(-5);
  auto stream = StreamOf(none);
  pic->LoadLinks(*stream);
  EXPECT_EQ(pic->DependencyCount(), 0);

  SchemeWriter huge;
  huge.Int(1000).Str("Pic");
  EXPECT_RAISES_WHAT(pic->LoadLinks(*StreamOf(huge)), kReadBeyondEnd);
  EXPECT_EQ(pic->DependencyCount(), 0) << "the count is checked before any name is read";
}

TEST(ResourceSectionTest, DependenciesMayNameResourcesOfLaterRecords) {
  TemplateRecord record;
  ResourceRecord page = Record("Page", "htm", rkHtmlPage, "<img src=\"Pic.gif\">");
  // Page names Pic, which is read after it, and its resolved list [Pic, Page] shows that links
  // resolve only after every record of the section has been read. "Nowhere" is dropped.
  page.Links = {"Pic", "Nowhere", "Page"};
  ResourceRecord pic = Record("Pic", "gif", rkPicture, "GIF89a");
  pic.Links = {"page"};
  WriteResources(record.ResourceSection, {page, pic});
  SchemeWriter w;
  WriteTemplate(w, record);
  auto stream = StreamOf(w);
  TSpecTemplate templ;
  templ.LoadFromStream(*stream);
  // Reading the template consumes every byte that was written.
  EXPECT_EQ(stream->Remaining(), 0u);
  ASSERT_EQ(templ.ResourceCount(), 2);
  TSpecResource* loadedPage = templ.Resources(0);
  TSpecResource* loadedPic = templ.Resources(1);
  EXPECT_EQ(loadedPage->Name(), "Page");
  ASSERT_EQ(loadedPage->DependencyCount(), 2);
  EXPECT_EQ(loadedPage->Dependencies(0), loadedPic);
  EXPECT_EQ(loadedPage->Dependencies(1), loadedPage);
  // From Pic, "page" reaches Page, and Page's first link leads back to Pic, which gives Page, Pic.
  EXPECT_EQ(Collect(*loadedPic), (std::vector<std::string>{"Page", "Pic"}));
}

TEST(ResourceSectionTest, ARecordNamedLikeItsOwnTemporaryNameInOtherCaseLoads) {
  // The first resource is created as "Resource 1": the only match of its record's name is
  // the resource itself.
  TemplateRecord record;
  WriteResources(record.ResourceSection, {Record("RESOURCE 1"), Record("Resource 2")});
  SchemeWriter w;
  WriteTemplate(w, record);
  TSpecTemplate templ;
  templ.LoadFromStream(*StreamOf(w));
  ASSERT_EQ(templ.ResourceCount(), 2);
  // Both names are kept exactly as written, case included.
  EXPECT_EQ(templ.Resources(0)->Name(), "RESOURCE 1");
  EXPECT_EQ(templ.Resources(1)->Name(), "Resource 2");
}

}  // namespace
