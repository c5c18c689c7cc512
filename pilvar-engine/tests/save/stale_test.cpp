// This program's stale temporaries: told by their exact names, removed only
// when older than the running process and held by no writer, and looked for
// when a save first writes into a folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pilvar/engine/save/flow.hpp"
#include "pilvar/engine/save/stale.hpp"
#include "support/scratch.hpp"

namespace pilvar::engine::save {
namespace stale_test {

namespace fs = std::filesystem;
using test::read_text;
using test::ScratchFolder;
using test::write_text;

void age(const fs::path& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
}

struct Name {
  const char* name;
  bool ours;
};

class TemporaryNames : public testing::TestWithParam<Name> {};

TEST_P(TemporaryNames, AreToldByTheirExactPattern) {
  EXPECT_EQ(stale::is_own_temporary(GetParam().name), GetParam().ours) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryNames,
    testing::Values(Name{".report.pdf.pilvar-0123456789abcdef.tmp", true},
                    Name{".last-crash.toml.pilvar-00000000ffffffff.tmp", true},
                    Name{".pilvar-probe-0123456789abcdef.tmp", true},
                    // 32 characters of the target's name, the most the writer keeps.
                    Name{".éééééééééééééééééééééééééééééééé.pilvar-0123456789abcdef.tmp", true},
                    Name{".ééééééééééééééééééééééééééééééééé.pilvar-0123456789abcdef.tmp", false},
                    Name{".pilvar-0123456789abcdef.tmp", false}, Name{"report.pdf.pilvar-0123456789abcdef.tmp", false},
                    Name{".report.pdf.pilvar-0123456789ABCDEF.tmp", false},
                    Name{".report.pdf.pilvar-0123456789abcde.tmp", false},
                    Name{".report.pdf.pilvar-0123456789abcdef0.tmp", false},
                    Name{".report.pdf.pilvar-0123456789abcdef.temp", false},
                    Name{".report.pdf.other-0123456789abcdef.tmp", false},
                    Name{".pilvar-probe-0123456789abcdef.tmp.x", false}, Name{".pilvar-probe-.tmp", false},
                    Name{".report.pdf.swp", false}, Name{"report.pdf", false}));

TEST(StaleTemporaries, OnlyOldUnheldRegularFilesOfOursGo) {
  const ScratchFolder folder;
  const fs::path old_ours = folder / ".a.pdf.pilvar-0123456789abcdef.tmp";
  const fs::path old_probe = folder / ".pilvar-probe-0123456789abcdef.tmp";
  const fs::path fresh = folder / ".b.pdf.pilvar-0123456789abcdef.tmp";
  const fs::path held = folder / ".c.pdf.pilvar-0123456789abcdef.tmp";
  const fs::path not_ours = folder / ".a.pdf.crdownload";
  const fs::path looks_ours_folder = folder / ".d.pdf.pilvar-0123456789abcdef.tmp";
  const fs::path linked = folder / ".e.pdf.pilvar-0123456789abcdef.tmp";
  const fs::path link_target = folder / "target.pdf";
  for (const fs::path& path : {old_ours, old_probe, fresh, held, not_ours, link_target}) write_text(path, "x");
  fs::create_directory(looks_ours_folder);
  fs::create_symlink(link_target, linked);
  for (const fs::path& path : {old_ours, old_probe, held, not_ours, looks_ours_folder, link_target}) age(path);
  // A writer still at work holds its temporary (a lock through another
  // open file counts, as another process's does).
  const int writer = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  EXPECT_EQ(stale::remove_stale_temporaries(folder.path()), 2u);
  ::close(writer);
  EXPECT_FALSE(fs::exists(old_ours));
  EXPECT_FALSE(fs::exists(old_probe));
  for (const fs::path& path : {fresh, held, not_ours, looks_ours_folder, link_target}) EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(fs::is_symlink(linked));
}

// The save that next writes into a folder takes this program's stale
// temporaries away; a file of the same look that is not ours stays.
TEST(StaleTemporaries, ASaveIntoTheFolderRemovesOurs) {
  const ScratchFolder folder;
  const fs::path ours = folder / ".report.pdf.pilvar-5a5a5a5a5a5a5a5a.tmp";
  const fs::path theirs = folder / ".report.pdf.tmp";
  write_text(ours, "%PDF half");
  write_text(theirs, "another program's");
  age(ours);
  age(theirs);
  OutputTarget target;
  target.folder = folder.path();
  target.name = "report";
  target.name_input = "report";
  const flow::Flowed flowed = flow::save_pdf("%PDF whole", target, std::nullopt, std::nullopt, core::Lang::En);
  ASSERT_TRUE(flowed.written);
  EXPECT_EQ(read_text(folder / "report.pdf"), "%PDF whole");
  EXPECT_FALSE(fs::exists(ours));
  EXPECT_EQ(read_text(theirs), "another program's");
}

}  // namespace stale_test
}  // namespace pilvar::engine::save
