// Arriving paths into gathered files: the unpacked-EPUB test, the sorted
// listing, the recursive walk with its options, depth and limits, merging
// several folders and loose files, the places map, and loading with its
// progress reports and cancellation.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "pilvar/engine/folder_list.hpp"
#include "pilvar/engine/intake/scan.hpp"
#include "support/scratch_folder.hpp"

namespace pilvar::engine {
namespace intake_scan_test {

namespace fs = std::filesystem;
using pilvar::test::ScratchFolder;
using render::EngineError;

// A reporter on a clock the test moves, recording every report.
struct Reports {
  std::vector<IntakeProgress> sent;
  ScanReporter::Clock::time_point at{};
  // Shared with the reporter, so a test can set it while a load is running and the load sees the
  // change.
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);

  // The callbacks hold a pointer to this object, so it must outlive the reporter and stay where it
  // is. The tests therefore declare it before the reporter.
  ScanReporter reporter() {
    ScanReporter reporter;
    reporter.sink = [this](const IntakeProgress& progress) { sent.push_back(progress); };
    reporter.cancel = cancel;
    // The clock is read at each call, so it stands still for as long as a test leaves the field
    // alone.
    reporter.now = [this] { return at; };
    return reporter;
  }
};

core::ScanOptions options(bool subfolders, bool skip_hidden = true) {
  core::ScanOptions scan;
  scan.subfolders = subfolders;
  scan.skip_hidden = skip_hidden;
  return scan;
}

// Gives the paths relative to the root, in the order found, so the order can be checked too.
// fs::relative resolves links on both sides, which lets a root given through a link be compared in
// the same way.
std::vector<std::string> names_of(const std::vector<intake::scan::Found>& found, const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& file : found) names.push_back(fs::relative(file.path, root).string());
  return names;
}

// Writes the two files that mark an unpacked EPUB. The folder's name is up to the caller, because
// the name is the other half of the test for a book.
void make_book(const ScratchFolder& scratch, const std::string& folder) {
  scratch.file(folder + "/mimetype", "application/epub+zip");
  scratch.file(folder + "/META-INF/container.xml", "<container/>");
}

TEST(FolderList, TellsUnpackedBooksFromFolders) {
  ScratchFolder scratch;
  make_book(scratch, "Book.EPUB");
  make_book(scratch, "plain");
  make_book(scratch, ".epub");
  make_book(scratch, "linked.epub");
  // The real mimetype has to go first, since a link can't be made over an existing file. The
  // link's target holds the right text, so being a link is the one thing that rules this folder
  // out.
  fs::remove(scratch.path() / "linked.epub" / "mimetype");
  scratch.file("elsewhere/mimetype", "application/epub+zip");
  scratch.link((scratch.path() / "elsewhere" / "mimetype").string(), "linked.epub/mimetype");
  scratch.file("file.epub", "not a folder");
  scratch.link((scratch.path() / "Book.EPUB").string(), "alias");

  struct Case {
    const char* path;
    bool book;
    bool folder;
  };
  // Book and folder are never both true: a book is treated as a file, so it must not be walked as
  // a folder. The row with the trailing slash matters because the last component of such a path is
  // empty and has no extension to look at.
  const Case cases[] = {
      {"Book.EPUB", true, false},
      {"Book.EPUB/", true, false},
      {"plain", false, true},           // no extension
      {".epub", false, true},           // the dot begins the name
      {"linked.epub", false, true},     // its mimetype is a symbolic link
      {"file.epub", false, false},      // a file travels on as a file
      {"missing", false, false},        // and so does a missing path
      {"alias", false, true},           // a link to a book has no book's name
  };
  for (const Case& c : cases) {
    const fs::path path = scratch.path() / c.path;
    EXPECT_EQ(folder_list::is_exploded_epub(path), c.book) << c.path;
    EXPECT_EQ(folder_list::is_folder(path), c.folder) << c.path;
  }
}

TEST(ReadSorted, FilesFirstInNaturalOrderLinksLeftOut) {
  ScratchFolder scratch;
  for (const char* name : {"b.md", "a10.md", "a9.md", "A9.md"}) scratch.file(name);
  scratch.folder("a");
  make_book(scratch, "z.epub");
  scratch.link("b.md", "link.md");
  scratch.link("a", "link-folder");
  // A named pipe has an accepted extension but is neither a regular file nor a folder. Opening one
  // for reading can block until a writer appears, so the listing has to leave it out.
  ASSERT_EQ(::mkfifo((scratch.path() / "pipe.md").c_str(), 0600), 0);

  auto entries = intake::scan::read_sorted(scratch.path());
  ASSERT_TRUE(entries);
  std::vector<std::string> listed;
  for (const auto& entry : *entries) listed.push_back(entry.name + (entry.is_folder ? "/" : ""));
  // Digits compare as numbers, so a9 comes before a10, and names that differ just in case still
  // have a fixed order. The book is listed among the files although it is a folder on disk, while
  // the real folder comes last although "a" would sort first.
  EXPECT_EQ(listed, (std::vector<std::string>{"A9.md", "a9.md", "a10.md", "b.md", "z.epub", "a/"}));

  // A folder that can't be read is an error, not an empty list.
  EXPECT_FALSE(intake::scan::read_sorted(scratch.path() / "missing"));
}

TEST(ScanFolder, FollowsTheOptions) {
  ScratchFolder scratch;
  const fs::path root = scratch.path() / "root";
  scratch.file("root/top.md");
  scratch.file("root/.notes.md");
  scratch.file("root/picture.xyz");
  scratch.file("root/sub/inner.txt");
  scratch.file("root/.hidden/secret.md");
  // The folders build and node_modules have no leading dot but are left out together with the
  // hidden ones, and come back when skip_hidden is off.
  scratch.file("root/build/out.md");
  scratch.file("root/node_modules/pkg/readme.md");
  scratch.file("outside/far.md");
  // This link and the next lead out of the root. Neither target shows up in any row below, so
  // links inside the tree aren't followed whatever the options say.
  scratch.link((scratch.path() / "outside").string(), "root/sub/escape");
  scratch.link((scratch.path() / "outside" / "far.md").string(), "root/sub/far.md");
  // The book must appear as one entry, with its mimetype and container file not listed on their
  // own.
  make_book(scratch, "root/sub/Book.epub");

  struct Case {
    bool subfolders;
    bool skip_hidden;
    std::vector<std::string> found;
  };
  // Each folder gives its own files before its subfolders, so top.md comes ahead of
  // .hidden/secret.md in the last row. The file picture.xyz is in no row because its extension
  // isn't accepted.
  const Case cases[] = {
      {false, true, {"top.md"}},
      {true, true, {"top.md", "sub/Book.epub", "sub/inner.txt"}},
      {false, false, {".notes.md", "top.md"}},
      {true,
       false,
       {".notes.md", "top.md", ".hidden/secret.md", "build/out.md", "node_modules/pkg/readme.md", "sub/Book.epub",
        "sub/inner.txt"}},
  };
  for (const Case& c : cases) {
    // Each row gets fresh reports and a fresh reporter, so the last report belongs to this scan
    // and no earlier one holds it back.
    Reports reports;
    ScanReporter reporter = reports.reporter();
    auto scanned = intake::scan::scan_folder(root, options(c.subfolders, c.skip_hidden), 5000, reporter);
    ASSERT_TRUE(scanned) << scanned.error().code();
    EXPECT_EQ(names_of(scanned->found, root), c.found) << c.subfolders << c.skip_hidden;
    // The final count is always reported.
    ASSERT_FALSE(reports.sent.empty());
    EXPECT_EQ(reports.sent.back(),
              (IntakeProgress{IntakeProgress::Scanning{static_cast<std::uint32_t>(c.found.size())}}));
  }

  // A root given as a link to a folder is scanned as that folder.
  scratch.link(root.string(), "alias");
  Reports reports;
  ScanReporter reporter = reports.reporter();
  // The rule against links applies below the root and not to the root itself, which the user may
  // have picked through a link.
  auto through_link = intake::scan::scan_folder(scratch.path() / "alias", options(false), 5000, reporter);
  ASSERT_TRUE(through_link);
  EXPECT_EQ(names_of(through_link->found, scratch.path() / "alias"), (std::vector<std::string>{"top.md"}));
}

TEST(ScanFolder, RecordsSegmentsAndStopsBelowTheDepthLimit) {
  ScratchFolder scratch;
  std::string deep;
  // Makes one chain of nested folders with a file in each, one level deeper than the scan goes.
  // With the limit at 64, at65.md exists on disk but must not be found.
  for (std::size_t level = 1; level <= kMaxScanDepth + 1; ++level) {
    deep += "d" + std::to_string(level) + "/";
    scratch.file(deep + "at" + std::to_string(level) + ".md");
  }
  Reports reports;
  ScanReporter reporter = reports.reporter();
  auto scanned = intake::scan::scan_folder(scratch.path(), options(true), 5000, reporter);
  ASSERT_TRUE(scanned);
  // The root holds no file of its own, so the count equals the number of levels that were read.
  // Going below the limit isn't an error; the deeper part is left out.
  ASSERT_EQ(scanned->found.size(), kMaxScanDepth);
  const intake::scan::Found& deepest = scanned->found.back();
  EXPECT_EQ(deepest.path.filename(), "at64.md");
  // The segments are the folder names between the root and the file, without the file's own name:
  // d1 to d64 for at64.md.
  ASSERT_EQ(deepest.segments.size(), kMaxScanDepth);
  EXPECT_EQ(deepest.segments.front(), "d1");
  EXPECT_EQ(deepest.segments.back(), "d64");
}

TEST(ScanFolder, LimitNamesTheJobsMaximum) {
  ScratchFolder scratch;
  for (int i = 0; i < 3; ++i) scratch.file("f" + std::to_string(i) + ".md");
  Reports reports;
  ScanReporter reporter = reports.reporter();
  // Exactly as many files as the limit is still accepted; the fourth file added below is the first
  // one too many.
  EXPECT_TRUE(intake::scan::scan_folder(scratch.path(), options(false), 3, reporter));
  scratch.file("f3.md");
  auto over = intake::scan::scan_folder(scratch.path(), options(false), 3, reporter);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().code(), "engine.folder_too_many");
  // The limit passed in is 3, but the error names the most files a job can hold, which is the
  // number that means something to the user.
  EXPECT_EQ(over.error().max, kMaxJobFiles);
}

TEST(ScanFolder, UnreadableRootFailsAndUnreadableSubfolderIsListed) {
  ScratchFolder scratch;
  Reports reports;
  ScanReporter reporter = reports.reporter();
  auto missing = intake::scan::scan_folder(scratch.path() / "missing", options(true), 5000, reporter);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), "engine.folder_unreadable");

  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not keep root out of a folder";
  scratch.file("a.md");
  scratch.file("locked/b.md");
  // With no permissions the folder can still be seen in its parent but not listed. The scan must
  // go on and return a.md, and record this folder instead of failing as it does for an unreadable
  // root.
  fs::permissions(scratch.path() / "locked", fs::perms::none);
  auto scanned = intake::scan::scan_folder(scratch.path(), options(true), 5000, reporter);
  ASSERT_TRUE(scanned);
  EXPECT_EQ(scanned->found.size(), 1u);
  ASSERT_EQ(scanned->unread.size(), 1u);
  EXPECT_EQ(scanned->unread[0].path, scratch.path() / "locked");
  // The segments give the place of the folder's parent. The folder lies directly in the root, so
  // they are empty and its own name isn't among them.
  EXPECT_TRUE(scanned->unread[0].segments.empty());
  EXPECT_EQ(scanned->unread[0].error.code(), "engine.folder_unreadable");
}

TEST(ScanFolder, ReportsAtMostEveryHundredMilliseconds) {
  ScratchFolder scratch;
  for (int i = 0; i < 5; ++i) scratch.file("f" + std::to_string(i) + ".md");
  Reports reports;
  ScanReporter reporter = reports.reporter();
  // The clock stands still: the first file reports, the next ones are too
  // soon, and the total always goes out.
  auto scanned = intake::scan::scan_folder(scratch.path(), options(false), 5000, reporter);
  ASSERT_TRUE(scanned);
  // Five files would give at least five reports without the spacing. The first goes out at once
  // because nothing was sent before it, and the total ignores the spacing so that the page ends on
  // the right number.
  ASSERT_EQ(reports.sent.size(), 2u);
  EXPECT_EQ(reports.sent[0], (IntakeProgress{IntakeProgress::Scanning{1}}));
  EXPECT_EQ(reports.sent[1], (IntakeProgress{IntakeProgress::Scanning{5}}));
}

TEST(SplitPaths, DropsRepeatsAndKeepsArrivalOrder) {
  ScratchFolder scratch;
  scratch.folder("docs");
  scratch.file("a.md");
  make_book(scratch, "Book.epub");
  const fs::path docs = scratch.path() / "docs";
  // The folder arrives in three spellings, plain, with a trailing slash and with a doubled one,
  // and is kept once. The book and the missing path both go to the files: the book because it is
  // loaded as one, the missing path because it isn't a folder.
  const SplitPaths split = split_paths({scratch.path() / "a.md", docs, fs::path(docs.string() + "/"),
                                        fs::path(scratch.path().string() + "//docs"), scratch.path() / "Book.epub",
                                        scratch.path() / "missing.md", scratch.path() / "a.md"});
  EXPECT_EQ(split.folders, (std::vector<fs::path>{docs}));
  EXPECT_EQ(split.files, (std::vector<fs::path>{scratch.path() / "a.md", scratch.path() / "Book.epub",
                                                scratch.path() / "missing.md"}));
}

TEST(GatherPaths, EachFileOnceUnderTheFirstFolderThatFoundIt) {
  ScratchFolder scratch;
  scratch.file("A/top.md");
  scratch.file("A/sub/inner.md");
  scratch.file("loose.md");
  const fs::path a = scratch.path() / "A";
  Reports reports;
  ScanReporter reporter = reports.reporter();
  // The file inner.md can be reached in three ways: through A, through A/sub and as a loose file.
  // The 2 is the number given to the first folder, as when a job already has folders 0 and 1.
  auto gathered = gather_paths({a, a / "sub"}, 2, {a / "sub" / "inner.md", scratch.path() / "loose.md"}, 0,
                               options(true), reporter);
  ASSERT_TRUE(gathered);
  ASSERT_EQ(gathered->files.size(), 3u);
  EXPECT_EQ(gathered->files[0].path, a / "top.md");
  EXPECT_EQ(gathered->files[0].place, (TreePlace{2, {}}));
  EXPECT_EQ(gathered->files[1].path, a / "sub" / "inner.md");
  // A came first, so the file sits in its subfolder "sub" and not at the top of A/sub. Loose files
  // come after those from folders and have no place.
  EXPECT_EQ(gathered->files[1].place, (TreePlace{2, {"sub"}}));
  EXPECT_EQ(gathered->files[2].path, scratch.path() / "loose.md");
  EXPECT_FALSE(gathered->files[2].place);

  const Places places = places_of(*gathered);
  // Two entries for three files, because a file without a place isn't put in the map. Lookups must
  // go through path_key, which is how the entries are keyed.
  EXPECT_EQ(places.size(), 2u);
  EXPECT_EQ(places.at(path_key(a / "sub" / "inner.md")), (TreePlace{2, {"sub"}}));
  EXPECT_FALSE(places.contains(path_key(scratch.path() / "loose.md")));
}

TEST(GatherPaths, LimitsCountWhatTheJobAlreadyHolds) {
  ScratchFolder scratch;
  scratch.file("one/a.md");
  scratch.file("two/a.md");
  scratch.file("two/b.md");
  Reports reports;
  ScanReporter reporter = reports.reporter();
  // With one place left in the job, one file fills it exactly. The two files of the next folder go
  // past the maximum by one.
  EXPECT_TRUE(gather_paths({scratch.path() / "one"}, 0, {}, kMaxJobFiles - 1, options(false), reporter));
  auto over = gather_paths({scratch.path() / "two"}, 0, {}, kMaxJobFiles - 1, options(false), reporter);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().code(), "engine.folder_too_many");

  // Loose files need not exist to be counted.
  std::vector<fs::path> loose;
  // The loop runs up to and including the maximum, which makes one path too many; removing the
  // last one below leaves exactly the number allowed. Loose files have an error code of their own,
  // different from the one for folders.
  for (std::uint32_t i = 0; i <= kMaxJobFiles; ++i) loose.push_back(scratch.path() / ("f" + std::to_string(i)));
  auto too_many = gather_paths({}, 0, loose, 0, options(false), reporter);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().code(), "engine.too_many_files");
  loose.pop_back();
  EXPECT_TRUE(gather_paths({}, 0, loose, 0, options(false), reporter));
}

// The paths don't exist on disk. That is enough here because load_gathered reads through the
// function it is given.
Gathered gathered_of(std::size_t count) {
  Gathered gathered;
  for (std::size_t i = 0; i < count; ++i) gathered.files.push_back({"/f" + std::to_string(i) + ".md", std::nullopt});
  return gathered;
}

TEST(LoadGathered, CancelStopsAfterTheFileInHand) {
  Gathered gathered = gathered_of(132);
  Reports reports;
  ScanReporter reporter = reports.reporter();
  std::size_t calls = 0;
  auto loaded = load_gathered(gathered, {}, reporter, [&](const std::string& path) {
    // The flag is set in the middle of the 40th load. That load still finishes, and the flag is
    // seen before the 41st begins, so the count stays at 40 of 132. The read errors returned here
    // don't end the loading by themselves.
    if (++calls == 40) reports.cancel->store(true);
    return render::prepare::LoadResult(selvo::utils::unexpected(EngineError::of_read(path, {})));
  });
  // Cancelling gives up the whole load: the caller gets the error and not the entries loaded so
  // far.
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().code(), "engine.cancelled");
  EXPECT_EQ(calls, 40u);
}

TEST(LoadGathered, SkipsHeldFilesAndListsUnreadFoldersLast) {
  Gathered gathered = gathered_of(3);
  gathered.unread.push_back({"/locked", TreePlace{0, {}}, EngineError::of_folder_unreadable("/locked", {})});
  Reports reports;
  ScanReporter reporter = reports.reporter();
  std::vector<std::string> asked;
  // The second argument holds the keys of files the job already has. The file f1.md is passed over
  // before the loader is asked for it.
  auto loaded = load_gathered(gathered, {path_key("/f1.md")}, reporter, [&](const std::string& path) {
    asked.push_back(path);
    return render::prepare::LoadResult(selvo::utils::unexpected(EngineError::of_read(path, {})));
  });
  ASSERT_TRUE(loaded);
  EXPECT_EQ(asked, (std::vector<std::string>{"/f0.md", "/f2.md"}));
  // Two files and the unread folder make three entries. A file that failed to load keeps its entry
  // together with its error, so the job can list it with a reason.
  ASSERT_EQ(loaded->size(), 3u);
  EXPECT_EQ((*loaded)[2].first, "/locked");
  EXPECT_EQ((*loaded)[2].second.error().code(), "engine.folder_unreadable");
  // The total counts the files to be loaded: the held file and the unread folder are not in it,
  // which makes 2 and not 3 or 4.
  EXPECT_EQ(reports.sent.front(), (IntakeProgress{IntakeProgress::Opening{0, 2}}));
  EXPECT_EQ(reports.sent.back(), (IntakeProgress{IntakeProgress::Opening{2, 2}}));

  // Nothing new: a single report of 0 of 0.
  Reports again;
  ScanReporter quiet = again.reporter();
  auto none = load_gathered(gathered_of(1), {path_key("/f0.md")}, quiet, [](const std::string&) {
    // The loader must not be reached, since the one file is already held. It still has to return a
    // result because of its type.
    ADD_FAILURE() << "nothing to load";
    return render::prepare::LoadResult(selvo::utils::unexpected(EngineError::of_unknown()));
  });
  ASSERT_TRUE(none);
  EXPECT_EQ(again.sent, (std::vector<IntakeProgress>{{IntakeProgress::Opening{0, 0}}}));
}

// Doubled and trailing slashes don't change the key, but letter case does. The root keeps its
// slash instead of becoming empty, and a relative path stays relative.
TEST(PathKey, ComparesPathsComponentByComponent) {
  EXPECT_EQ(path_key("/a//b/"), path_key("/a/b"));
  EXPECT_EQ(path_key("/"), "/");
  EXPECT_EQ(path_key("//"), "/");
  EXPECT_NE(path_key("/a/b"), path_key("/a/B"));
  EXPECT_EQ(path_key("a"), "a");
}

}  // namespace intake_scan_test
}  // namespace pilvar::engine
