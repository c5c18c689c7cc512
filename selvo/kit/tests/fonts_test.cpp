/*
 * Checks font search, loading and description against font files written to a temporary home
 * folder. The fixture points HOME at a folder of its own for each test, and write_font fills it
 * with copies of embedded fonts. The tests register paths in a FontDatabase and compare what
 * fonts::describe returns, in number, order and family name. The final test leaves the fixture out
 * and scans the fonts of the machine itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "selvo/kit/embedded_fonts.hpp"
#include "selvo/kit/fonts.hpp"

namespace selvo::kit {
namespace fonts_test {

namespace fs = std::filesystem;

// A scratch home folder, restored on exit.
class ScratchHome : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes that run at once out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("pilvar-fonts-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Copied into a string because the setenv below may invalidate the pointer from getenv. When
    // HOME was unset, old_home_ stays empty and TearDown unsets it again.
    if (const char* home = std::getenv("HOME")) old_home_ = home;
    ::setenv("HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    if (old_home_) {
      ::setenv("HOME", old_home_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    fs::remove_all(root_);
  }
  fs::path adobe() const { return root_ / "Library/Application Support/Adobe"; }
  // `which` indexes embedded_fonts(), and expectations depend on it: 8 reads back as "JetBrains
  // Mono", 14 as "STIX Math". The stream closes on return, so the whole file is written before a
  // test loads it.
  void write_font(const fs::path& path, std::size_t which = 8) const {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    const auto data = embedded_fonts()[which].data;
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }

  fs::path root_;
  std::optional<std::string> old_home_;
};

TEST_F(ScratchHome, AdobeFoldersLoadRegularFilesOnly) {
  const fs::path first = adobe() / "CoreSync/plugins/livetype/.r";
  const fs::path second = adobe() / ".User Owned Fonts";
  write_font(first / "a.ttf");
  write_font(first / "sub" / "b.ttf");           // in a subfolder: skipped
  fs::create_symlink(first / "a.ttf", first / "link.ttf");  // a link: skipped
  write_font(second / "c.otf", 14);
  fonts::FontDatabase database;
  fonts::load_adobe_fonts(database);
  ASSERT_EQ(database.faces().size(), 2u);
  EXPECT_EQ(database.faces()[0], FontPath((first / "a.ttf").string(), 0));
  EXPECT_EQ(database.faces()[1], FontPath((second / "c.otf").string(), 0));

  const std::vector<SystemFont> described = fonts::describe(database);
  ASSERT_EQ(described.size(), 2u);
  EXPECT_EQ(described[0].info.family, "JetBrains Mono");
  EXPECT_EQ(described[1].info.family, "STIX Math");
}

// A loadable font waits in the second folder, yet the database must stay empty: without the
// livetype folder the visit ends before reaching it.
TEST_F(ScratchHome, MissingFirstAdobeFolderStopsTheVisit) {
  write_font(adobe() / ".User Owned Fonts" / "c.ttf");
  fonts::FontDatabase database;
  fonts::load_adobe_fonts(database);
  EXPECT_TRUE(database.faces().empty());
}

TEST_F(ScratchHome, CollectionFilesGiveOneFacePerIndex) {
  // A collection header over three copies of one face's directory.
  const auto face = embedded_fonts()[8].data;
  // The tag, version 1.0 and a count of 3 take 12 bytes. Three 4-byte offsets follow, so the font
  // starts at 12 + 3 * 4 = 24, and all three indices point there.
  std::vector<std::uint8_t> bytes = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 3};
  for (int i = 0; i < 3; ++i) bytes.insert(bytes.end(), {0, 0, 0, 24});
  bytes.insert(bytes.end(), face.begin(), face.end());
  // Table offsets in the copied directory count from the file start.
  const std::size_t tables = static_cast<std::size_t>(face[4] << 8 | face[5]);
  for (std::size_t i = 0; i < tables; ++i) {
    // Skips the 24 collection bytes, the font's own 12-byte header and i records of 16 bytes, then
    // 8 bytes into the record to its offset field: 44 for the first table.
    std::size_t at = 24 + 12 + i * 16 + 8;
    std::uint32_t offset = (std::uint32_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]) + 24;
    // Written back big-endian, highest byte first: b = 0 shifts by 24, b = 3 by 0.
    for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<std::uint8_t>(offset >> (24 - 8 * b));
  }
  const fs::path path = root_ / "three.ttc";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // load_font_file opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  fonts::FontDatabase database;
  ASSERT_TRUE(database.load_font_file(path.string()));
  ASSERT_EQ(database.faces().size(), 3u);
  const std::vector<SystemFont> described = fonts::describe(database);
  ASSERT_EQ(described.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(described[i].path.index(), i);
  EXPECT_TRUE(described[2].path.load().has_value());
}

// The faces are read in batches on the pool: each keeps its own file's
// bytes and its place in the scan, and files that cannot be read as fonts
// (missing, empty, not a font) drop out without moving the others.
TEST_F(ScratchHome, DescribesManyFacesInScanOrderSkippingUnreadableFiles) {
  const std::size_t kinds[] = {8, 14, 0, 4};  // faces of different families and sizes
  fonts::FontDatabase database;
  std::vector<std::string> expected;
  for (int i = 0; i < 70; ++i) {
    const fs::path path = root_ / ("f" + std::to_string(i) + ".ttf");
    // Remainders 0 and 2 write a real font, giving 28 readable files out of 70. The font itself
    // follows i % 4, so neighbours in the result differ: i = 0 takes font 8, i = 2 font 0, i = 5
    // font 14.
    switch (i % 5) {
      case 1: break;  // missing
      case 3: std::ofstream(path, std::ios::binary); break;  // empty
      case 4: std::ofstream(path, std::ios::binary) << "not a font at all"; break;
      default: {
        const std::size_t which = kinds[static_cast<std::size_t>(i) % std::size(kinds)];
        write_font(path, which);
        expected.push_back(path.string() + " " + library::FontInfo::from_data(embedded_fonts()[which].data, 0)->family);
      }
    }
    // Unreadable files are registered too, so dropping them is left to describe.
    database.add_face(path.string(), 0);
  }
  std::vector<std::string> described;
  for (const SystemFont& font : fonts::describe(database)) described.push_back(font.path.path() + " " + font.info.family);
  EXPECT_EQ(described, expected);
}

TEST_F(ScratchHome, DeletedFileLoadsNothing) {
  write_font(root_ / "gone.ttf");
  const FontPath path((root_ / "gone.ttf").string(), 0);
  EXPECT_TRUE(path.load().has_value());
  // The same FontPath object loaded a moment ago, so this shows that an earlier success is not
  // served once the file is gone.
  fs::remove(root_ / "gone.ttf");
  EXPECT_FALSE(path.load().has_value());
  EXPECT_FALSE(FontPath((root_ / "gone.ttf").string(), 0).load().has_value());
}

TEST(SystemFonts, ScanFindsInstalledFaces) {
  const std::vector<SystemFont> found = fonts::system();
  // The machine has the packaged fonts the build embeds.
  const bool has_mono = std::any_of(found.begin(), found.end(), [](const SystemFont& font) {
    return font.info.family == "JetBrains Mono";
  });
  EXPECT_TRUE(has_mono);
  // Equal neighbours are allowed, since faces of one collection share a path.
  for (std::size_t i = 1; i < found.size(); ++i) {
    EXPECT_LE(found[i - 1].path.path(), found[i].path.path());
  }
}

}  // namespace fonts_test
}  // namespace selvo::kit
