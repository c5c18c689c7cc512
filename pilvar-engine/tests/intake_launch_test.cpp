// Launch arguments and launch paths files: which arguments name paths, how
// a paths file's lines are read, which paths files are the program's own
// (and so removed), and the refusals.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pilvar/engine/intake/launch.hpp"
#include "support/scratch_folder.hpp"

namespace pilvar::engine::intake {
namespace intake_launch_test {

namespace fs = std::filesystem;
using pilvar::test::ScratchFolder;

// The first argument is the program itself and is dropped. Relative paths are joined to the
// working folder and absolute ones stay as given. The unknown option is ignored without swallowing
// its neighbour, so notes.md still counts as a path.
TEST(LaunchArgs, PathsFilesPathsAndIgnoredOptions) {
  const fs::path cwd = "/work/here";
  EXPECT_EQ(launch::parse_args({"/opt/pilvar", "--paths-file", "list.txt", "-psn_0_12345", "notes.md", "/abs/a.md"}, cwd),
            (std::vector<LaunchArg>{{LaunchArg::Kind::PathsFile, cwd / "list.txt"},
                                    {LaunchArg::Kind::Path, cwd / "notes.md"},
                                    {LaunchArg::Kind::Path, "/abs/a.md"}}));
  // An option at the end with no file after it gives nothing, rather than an error or a path named
  // after the option.
  EXPECT_TRUE(launch::parse_args({"/opt/pilvar", "--paths-file"}, cwd).empty());
  EXPECT_TRUE(launch::parse_args({"/opt/pilvar"}, cwd).empty());
}

TEST(PathsIn, OneUnchangedPathForEachLineThatIsNotBlank) {
  const fs::path base = "/work/here";
  // The literal is split after \xBF because a hex escape would otherwise take in the "a" of "a.md"
  // as one more digit. The byte order mark, the CR of each line end and the blank lines go, but
  // spaces inside a name's line stay, both leading and trailing.
  EXPECT_EQ(launch::paths_in("\xEF\xBB\xBF" "a.md\r\n\r\n   \r\n/abs/b c.md \r\n lead.md\nlast", base),
            (std::vector<fs::path>{base / "a.md", "/abs/b c.md ", base / " lead.md", base / "last"}));
  // The final newline ends the last line and doesn't begin an empty one, which would otherwise add
  // the base folder as a path.
  EXPECT_EQ(launch::paths_in("only\n", base), (std::vector<fs::path>{base / "only"}));
  EXPECT_TRUE(launch::paths_in("", base).empty());
}

TEST(IsOurs, OnlyPrefixedNamesDirectlyInTheTemporaryFolder) {
  ScratchFolder temp;
  temp.folder("inner");
  const fs::path folder = temp.path();
  struct Case {
    fs::path path;
    bool ours;
  };
  // None of these files is created, so a true result rests on the name and the folder, not on the
  // file being there. The row with ".." shows that the folder is resolved before it is compared.
  const Case cases[] = {
      {folder / "pilvar-paths-1.txt", true},
      {folder / "pilvar-paths-.txt", false},  // nothing between prefix and suffix
      {folder / "pilvar-paths-1.text", false},
      {folder / "other-paths-1.txt", false},
      {folder / "inner" / "pilvar-paths-1.txt", false},
      {folder / "inner" / ".." / "pilvar-paths-1.txt", true},
      {folder / "missing" / "pilvar-paths-1.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(launch::is_ours(c.path, folder), c.ours) << c.path;
}

TEST(ReadPathsFile, ReadsRemovesOursAndKeepsOthers) {
  ScratchFolder temp;
  temp.folder("elsewhere");
  temp.file("pilvar-paths-7.txt", "a.md\n/abs/b.md\n");
  // The same file name as above, one folder deeper, so the place alone decides that this one is
  // kept.
  temp.file("elsewhere/pilvar-paths-7.txt", "c.md\n");
  const fs::path base = "/base";

  auto ours = launch::read_paths_file(temp.path() / "pilvar-paths-7.txt", base, temp.path());
  ASSERT_TRUE(ours);
  EXPECT_EQ(*ours, (std::vector<fs::path>{base / "a.md", "/abs/b.md"}));
  EXPECT_FALSE(fs::exists(temp.path() / "pilvar-paths-7.txt"));

  auto kept = launch::read_paths_file(temp.path() / "elsewhere" / "pilvar-paths-7.txt", base, temp.path());
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (std::vector<fs::path>{base / "c.md"}));
  EXPECT_TRUE(fs::exists(temp.path() / "elsewhere" / "pilvar-paths-7.txt"));
}

TEST(ReadPathsFile, RefusalsStillRemoveOurFile) {
  ScratchFolder temp;
  {
    std::ofstream big(temp.path() / "pilvar-paths-big.txt", std::ios::binary);
    // Seeking to the limit and writing one byte makes a file of 16777216 + 1 bytes, the smallest
    // that is refused, without writing its content out.
    big.seekp(static_cast<std::streamoff>(launch::kMaxPathsFileBytes));
    big.put('x');
  }
  // The byte 0xFF can't occur anywhere in valid UTF-8.
  temp.file("pilvar-paths-bad.txt", "a\xFF.md\n");
  struct Case {
    fs::path path;
    PathsFileError::Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {temp.path() / "pilvar-paths-big.txt", PathsFileError::Kind::TooLarge,
       "the paths file is over 16777216 bytes"},
      {temp.path() / "pilvar-paths-bad.txt", PathsFileError::Kind::NotUtf8, "the paths file isn't UTF-8"},
      {temp.path() / "pilvar-paths-missing.txt", PathsFileError::Kind::Io, "the paths file can't be read: "},
  };
  for (const Case& c : cases) {
    auto read = launch::read_paths_file(c.path, "/base", temp.path());
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().kind, c.kind);
    // The text is compared by its beginning because the message for an unreadable file goes on
    // with a cause after the colon.
    EXPECT_TRUE(read.error().text().starts_with(c.text)) << read.error().text();
    EXPECT_FALSE(fs::exists(c.path));
  }
}

TEST(CollectPaths, PathsFilesInOrderAndFailuresContributeNothing) {
  ScratchFolder temp;
  temp.file("pilvar-paths-1.txt", "one.md\ntwo.md\n");
  const fs::path cwd = temp.path();
  // The lines of a paths file take the place of its option, so one.md and two.md land between
  // first.md and last.md. The missing list adds nothing and doesn't stop last.md from being read.
  const std::vector<fs::path> paths = launch::collect_paths(
      {"pilvar", "first.md", "--paths-file", (temp.path() / "pilvar-paths-1.txt").string(), "--paths-file",
       "missing.txt", "last.md"},
      cwd, temp.path());
  EXPECT_EQ(paths, (std::vector<fs::path>{cwd / "first.md", cwd / "one.md", cwd / "two.md", cwd / "last.md"}));
}

}  // namespace intake_launch_test
}  // namespace pilvar::engine::intake
