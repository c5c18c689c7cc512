/*
 * Tests a book source that reads from an unpacked folder. Opening it lists the files, and read()
 * then looks a name up in that listing before it goes to the disk. Each test fills a scratch
 * folder and opens it; some change the folder between listing and reading to see what a read does
 * with a stale entry. Successful reads add up in total_read(), and a read that matches a name in
 * another case leaves a note.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/epub/folder_source.hpp"
#include "support/scratch_folder.hpp"

namespace pilvar::emit::formats::epub::source {
namespace folder_source_test {

namespace fs = std::filesystem;
using Kind = FormatError::Kind;
using zipread::BookLimits;
using test::ScratchFolder;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The message is
// built just on failure, so error() is not called on a source that opened.
FolderSource open_ok(const fs::path& root, const BookLimits& limits = BookLimits::standard()) {
  auto source = FolderSource::open_with(root.string(), limits);
  EXPECT_TRUE(source.has_value()) << source.error().fmt();
  return std::move(source).value();
}

std::string text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The ASSERT ends this helper and not the calling test, which goes on with its next check.
void expect_error(const selvo::utils::Expected<Bytes, FormatError>& got, const FormatError& expected) {
  ASSERT_FALSE(got.has_value()) << "read " << got.value().size() << " bytes";
  EXPECT_EQ(got.error(), expected) << got.error().fmt();
}

// Sorting is by byte, so capitals come before small letters and the dot of .hidden before text. A
// .DS_Store is left out in any folder, but other dot files are kept. Links, the pipe and the empty
// folder are not listed.
TEST(FolderSource, ListsRegularFilesSortedAndReadsThem) {
  ScratchFolder book;
  book.file("mimetype", "application/epub+zip");
  book.file("META-INF/container.xml", "<container/>");
  book.file("OEBPS/text/ch1.xhtml", "one");
  book.file("OEBPS/.hidden", "kept");
  book.file(".DS_Store", "junk");
  book.file("OEBPS/text/.DS_Store", "junk");
  book.folder("empty");
  book.link("ch1.xhtml", "OEBPS/text/link.xhtml");
  book.link("../OEBPS", "META-INF/linked-folder");
  ASSERT_EQ(::mkfifo((book.path() / "pipe").c_str(), 0600), 0);

  FolderSource source = open_ok(book.path());
  EXPECT_EQ(source.root(), book.path().string());
  EXPECT_EQ(source.names(), (std::vector<std::string>{"META-INF/container.xml", "OEBPS/.hidden",
                                                      "OEBPS/text/ch1.xhtml", "mimetype"}));
  EXPECT_EQ(text(source.read("mimetype").value()), "application/epub+zip");
  // Backslashes count as separators, and the .. is resolved in the name itself, since no images
  // folder exists on disk.
  EXPECT_EQ(text(source.read("OEBPS\\images\\..\\text\\ch1.xhtml").value()), "one");
  EXPECT_EQ(text(source.read("./OEBPS/.hidden").value()), "kept");
  EXPECT_EQ(source.total_read(), 20u + 3u + 4u);

  expect_error(source.read("OEBPS/text/link.xhtml"), FormatError::zip_missing("OEBPS/text/link.xhtml"));
  expect_error(source.read(".DS_Store"), FormatError::zip_missing(".DS_Store"));
  expect_error(source.read("pipe"), FormatError::zip_missing("pipe"));
  // A name that leaves the root or starts at / is a bad path, a different error from a name that
  // is not listed.
  expect_error(source.read("../mimetype"), FormatError::zip_bad_path("../mimetype"));
  expect_error(source.read("/mimetype"), FormatError::zip_bad_path("/mimetype"));
  EXPECT_TRUE(source.notes().empty());
}

TEST(FolderSource, FallsBackToCaseInsensitiveMatchesWithANote) {
  ScratchFolder book;
  book.file("text/a.XHTML", "lower folder");
  book.file("Text/A.xhtml", "upper folder");
  FolderSource source = open_ok(book.path());
  EXPECT_EQ(source.names(), (std::vector<std::string>{"Text/A.xhtml", "text/a.XHTML"}));
  EXPECT_EQ(text(source.read("text/a.XHTML").value()), "lower folder");
  EXPECT_TRUE(source.notes().empty());

  EXPECT_TRUE(source.has_name("TEXT/A.XHTML"));
  EXPECT_TRUE(source.has_name("tExt/a.xhtml"));
  // has_name ignores case but does not resolve ./ as read does, and it leaves no note.
  EXPECT_FALSE(source.has_name("text/./a.xhtml"));
  EXPECT_TRUE(source.notes().empty());

  EXPECT_EQ(text(source.read("TEXT/a.xhtml").value()), "upper folder");
  EXPECT_EQ(source.notes(), (std::vector<FormatNote>{{FormatNote::NameCase{"TEXT/a.xhtml", "Text/A.xhtml"}}}));
}

TEST(FolderSource, CountsEveryEntryAgainstTheLimit) {
  ScratchFolder book;
  // 19,996 files, a folder holding one file, a link, a .DS_Store: 20,000.
  for (int i = 0; i < 19'996; ++i) book.file(std::to_string(i));
  book.file("sub/inner");
  book.link("0", "link");
  book.file(".DS_Store");
  // Exactly 20,000 entries pass. The link, the folder and the .DS_Store use up the limit without
  // being listed, so 19,997 names remain.
  EXPECT_EQ(open_ok(book.path()).names().size(), 19'997u);

  book.file("sub/one-more");
  auto over = FolderSource::open_with(book.path().string(), BookLimits::standard());
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), FormatError::zip_too_many_entries(20'000));
}

// Files below depth 32 are left out without an error: 34 levels are made, and 32 names plus the
// one in the root are expected.
TEST(FolderSource, ListsFoldersDownToDepthThirtyTwo) {
  ScratchFolder book;
  std::string deep;
  std::vector<std::string> expected = {"f"};
  book.file("f");
  for (int depth = 1; depth <= 34; ++depth) {
    deep += "d/";
    book.file(deep + "f");
    if (depth <= 32) expected.push_back(deep + "f");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(open_ok(book.path()).names(), expected);
}

// Both caps are inclusive: 1000 bytes pass and 1001 fail. The refused file adds nothing to the
// total, or exact.bin would no longer fit. Four parts of 250 bytes reach the total, and the fifth
// would make 1250.
TEST(FolderSource, CapsOneFileAndAllReads) {
  ScratchFolder book;
  book.file("exact.bin", std::string(1000, 'e'));
  book.file("over.bin", std::string(1001, 'o'));
  for (int i = 0; i < 5; ++i) book.file("part" + std::to_string(i), std::string(250, 'p'));
  BookLimits limits = BookLimits::standard();
  limits.max_entry = 1000;
  limits.max_total = 1000;
  // The ratio has no meaning for a folder.
  limits.max_ratio = 0;

  FolderSource sizes = open_ok(book.path(), limits);
  // The error gives the name found in the listing, not the spelling asked for.
  expect_error(sizes.read("OVER.BIN"), FormatError::zip_entry_too_large(1000, "over.bin"));
  EXPECT_EQ(sizes.read("exact.bin").value().size(), 1000u);
  EXPECT_EQ(sizes.total_read(), 1000u);

  FolderSource parts = open_ok(book.path(), limits);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(parts.read("part" + std::to_string(i)).has_value()) << i;
  expect_error(parts.read("part4"), FormatError::zip_too_large(1000));
  EXPECT_EQ(parts.total_read(), 1000u);
}

// The names are listed as regular files before the links replace them, so the read itself has to
// notice. One link stands in for the file, the other for its parent folder, where the last part of
// the path is still a regular file.
TEST(FolderSource, NeverFollowsLinksPlantedAfterListing) {
  ScratchFolder outside;
  outside.file("secret.txt", "secret");
  outside.file("OEBPS/ch1.xhtml", "outside");
  ScratchFolder book;
  book.file("secret.txt", "inside");
  book.file("OEBPS/ch1.xhtml", "inside");
  FolderSource source = open_ok(book.path());

  fs::remove(book.path() / "secret.txt");
  fs::create_symlink(outside.path() / "secret.txt", book.path() / "secret.txt");
  expect_error(source.read("secret.txt"), FormatError::zip_missing("secret.txt"));

  fs::remove_all(book.path() / "OEBPS");
  fs::create_symlink(outside.path() / "OEBPS", book.path() / "OEBPS");
  expect_error(source.read("OEBPS/ch1.xhtml"), FormatError::zip_missing("OEBPS/ch1.xhtml"));
  EXPECT_EQ(source.total_read(), 0u);
}

// A listed file that is gone counts as damage, while one replaced by a link is reported as
// missing.
TEST(FolderSource, ReportsFilesThatVanishedAsDamaged) {
  ScratchFolder book;
  book.file("gone.txt", "x");
  FolderSource source = open_ok(book.path());
  fs::remove(book.path() / "gone.txt");
  auto got = source.read("gone.txt");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind(), Kind::ZipDamaged);
  EXPECT_FALSE(got.error().detail().value_or("").empty());
}

TEST(FolderSource, RefusesARootThatCannotBeListed) {
  ScratchFolder book;
  book.file("plain.txt", "x");
  // The length of 11 is needed, as the literal would otherwise end at its leading null. The part
  // before the null is a folder that can be listed, so a root cut short there would open.
  const std::string with_nul = book.path().string() + std::string("\0/elsewhere", 11);
  for (const std::string& root : {(book.path() / "absent").string(), (book.path() / "plain.txt").string(),
                                  std::string(), with_nul}) {
    auto source = FolderSource::open_with(root, BookLimits::standard());
    ASSERT_FALSE(source.has_value()) << root;
    EXPECT_EQ(source.error().kind(), Kind::ZipDamaged);
    EXPECT_FALSE(source.error().detail().value_or("").empty());
  }
}

TEST(FolderSource, SkipsUnreadableFoldersSilently) {
  ScratchFolder book;
  book.file("open/a.txt");
  book.file("closed/b.txt");
  // Lets other users list the scratch root, which the child needs after it gives up its rights.
  fs::permissions(book.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(book.path() / "closed", fs::perms::none);

  // Permissions do not bind the superuser, so the listing runs in a child
  // that gives up its rights first.
  enum Outcome { AsExpected = 0, WrongResult = 1, CannotDropRights = 2, RootUnreadable = 3 };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because the right to do so is lost with the user id. _Exit ends
    // the child without running destructors or exit handlers that belong to the parent's test run.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(CannotDropRights);
    auto source = FolderSource::open_with(book.path().string(), BookLimits::standard());
    if (!source.has_value()) std::_Exit(RootUnreadable);
    std::_Exit(source->names() == std::vector<std::string>{"open/a.txt"} ? AsExpected : WrongResult);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const int outcome = WEXITSTATUS(status);
  if (outcome == CannotDropRights || outcome == RootUnreadable) {
    GTEST_SKIP() << "no unprivileged user can reach the scratch folder";
  }
  EXPECT_EQ(outcome, AsExpected);
}

// The byte \xff is not valid UTF-8. root() shows U+FFFD in its place, so it no longer names the
// folder on disk, yet reads still work. A file with such a name is left out of the listing.
TEST(FolderSource, SkipsNamesThatAreNotUtf8AndReadsUnderARootThatIsNot) {
  ScratchFolder scratch;
  const std::string odd_root = "book-\xff";
  scratch.file(odd_root + "/ok.txt", "fine");
  scratch.file(odd_root + "/bad-\xfe.txt", "skipped");
  FolderSource source = open_ok(scratch.path() / odd_root);
  EXPECT_EQ(source.root(), (scratch.path() / "book-\xEF\xBF\xBD").string());
  EXPECT_EQ(source.names(), std::vector<std::string>{"ok.txt"});
  EXPECT_EQ(text(source.read("ok.txt").value()), "fine");
}

}  // namespace folder_source_test
}  // namespace pilvar::emit::formats::epub::source
