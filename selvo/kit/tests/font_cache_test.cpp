#include "selvo/kit/font_cache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "selvo/kit/embedded_fonts.hpp"
#include "selvo/kit/fonts.hpp"

namespace selvo::kit {
namespace font_cache_test {

namespace fs = std::filesystem;
using fonts::CachedFace;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every face this computer has, and the embedded ones, read back as written.
TEST(FontCache, EveryInstalledFaceReadsBackEqual) {
  std::vector<CachedFace> faces;
  for (SystemFont& found : fonts::system()) {
    faces.push_back({found.path.path(), found.path.index(), {1, 2, 3, 4}, std::move(found.info)});
  }
  for (const auto& font : embedded_fonts()) {
    faces.push_back({"embedded", 0, {}, library::FontInfo::from_data(font.data, 0)});
  }
  faces.push_back({"unreadable.ttf", 3, {9, -1, -2, 7}, std::nullopt});
  const auto back = fonts::decode_cache("build", fonts::encode_cache("build", faces));
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) EXPECT_EQ((*back)[i], faces[i]) << faces[i].path;
}

TEST(FontCache, DamagedOrForeignFilesAreSetAside) {
  std::vector<CachedFace> faces = {
      {"a.ttf", 0, {10, 20, 30, 40}, library::FontInfo::from_data(embedded_fonts()[0].data, 0)},
      {"b.ttf", 1, {11, 21, 31, 41}, std::nullopt},
  };
  ASSERT_TRUE(faces[0].info.has_value());
  const std::string good = fonts::encode_cache("b1", faces);
  ASSERT_TRUE(fonts::decode_cache("b1", good).has_value());

  struct Case {
    const char* name;
    std::string bytes;
    const char* build;
  };
  std::string wrong_magic = good;
  wrong_magic[0] = 'X';
  std::string bad_format = good;
  bad_format[4] = 9;
  const Case cases[] = {
      {"empty", "", "b1"},
      {"wrong magic", wrong_magic, "b1"},
      {"unknown format", bad_format, "b1"},
      {"another build", good, "b2"},
      {"a byte more", good + '\0', "b1"},
      {"cut after the header", good.substr(0, 12), "b1"},
      {"cut in the first face", good.substr(0, good.size() / 2), "b1"},
      {"cut before the last byte", good.substr(0, good.size() - 1), "b1"},
  };
  for (const Case& c : cases) EXPECT_FALSE(fonts::decode_cache(c.build, c.bytes).has_value()) << c.name;

  // Cut at every length: never read past the end, never a wrong file.
  for (std::size_t length = 0; length < good.size(); ++length) {
    EXPECT_FALSE(fonts::decode_cache("b1", good.substr(0, length)).has_value()) << length;
  }
}

// A scratch folder with two font files and the cache folder.
class ScanCache : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* scratch = std::getenv("TEST_TMPDIR");
    root_ = fs::path(scratch != nullptr ? scratch : fs::temp_directory_path().c_str()) /
            ("font-cache-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    write_font(root_ / "fonts/a.ttf", 8);
    write_font(root_ / "fonts/b.ttf", 14);
    write_file(root_ / "fonts/not-a-font.ttf", "plain text");
    for (const char* name : {"a.ttf", "b.ttf", "not-a-font.ttf"}) database_.add_face((root_ / "fonts" / name).string(), 0);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write_font(const fs::path& path, std::size_t which) const {
    const auto data = embedded_fonts()[which].data;
    write_file(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  fs::path cache_folder() const { return root_ / "cache"; }
  fs::path cache_file() const { return cache_folder() / ("fonts-" + *fonts::build_identity() + ".cache"); }

  std::vector<std::string> families() const {
    std::vector<std::string> out;
    for (const SystemFont& font : fonts::describe_with_cache(database_, cache_folder())) {
      out.push_back(font.info.family);
    }
    return out;
  }

  fs::path root_;
  fonts::FontDatabase database_;
};

TEST_F(ScanCache, UnchangedFacesComeFromTheFileAndChangedOnesAreReadAgain) {
  ASSERT_TRUE(fonts::build_identity().has_value());
  const std::vector<SystemFont> plain = fonts::describe(database_);
  ASSERT_EQ(plain.size(), 2u);
  const std::vector<std::string> expected = {plain[0].info.family, plain[1].info.family};

  // The first scan writes the file, with the face that does not parse.
  EXPECT_EQ(families(), expected);
  auto kept = fonts::decode_cache(*fonts::build_identity(), read_file(cache_file()));
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->size(), 3u);
  EXPECT_FALSE((*kept)[2].info.has_value());

  // A description in the file is taken as it stands while the file's stamp
  // holds, which shows the faces were not read again.
  (*kept)[0].info->family = "Kept";
  write_file(cache_file(), fonts::encode_cache(*fonts::build_identity(), *kept));
  EXPECT_EQ(families(), (std::vector<std::string>{"Kept", expected[1]}));

  // Rewritten, the file is read again, and the cache file follows.
  write_font(root_ / "fonts/a.ttf", 8);
  const auto later = fs::file_time_type::clock::now() + std::chrono::seconds(5);
  fs::last_write_time(root_ / "fonts/a.ttf", later);
  EXPECT_EQ(families(), expected);
  kept = fonts::decode_cache(*fonts::build_identity(), read_file(cache_file()));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ((*kept)[0].info->family, expected[0]);
}

TEST_F(ScanCache, ADamagedFileIsReplaced) {
  write_file(cache_file(), "SVFC damaged");
  const std::vector<SystemFont> plain = fonts::describe(database_);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(families(), (std::vector<std::string>{plain[0].info.family, plain[1].info.family}));
  EXPECT_TRUE(fonts::decode_cache(*fonts::build_identity(), read_file(cache_file())).has_value());
}

// What stands where the cache file goes is read like any outside file: a
// FIFO would block the scan for good and a link to an endless device would
// read until memory ran out. Each is set aside and a good file takes its place.
TEST_F(ScanCache, AFifoADeviceOrAnOversizedFileIsNotRead) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
      {"oversized",
       [](const fs::path& at) {
         write_file(at, "SVFC");
         fs::resize_file(at, std::uintmax_t{65} << 20);
       }},
  };
  const std::vector<SystemFont> plain = fonts::describe(database_);
  ASSERT_EQ(plain.size(), 2u);
  for (const Case& c : cases) {
    fs::remove_all(cache_folder());
    fs::create_directories(cache_folder());
    c.make(cache_file());
    EXPECT_EQ(families(), (std::vector<std::string>{plain[0].info.family, plain[1].info.family})) << c.name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cache_file()))) << c.name;
    EXPECT_TRUE(fonts::decode_cache(*fonts::build_identity(), read_file(cache_file())).has_value()) << c.name;
  }
}

// A run killed while it wrote leaves its scratch file; the next write clears
// an old one and leaves a fresh one (another run may be writing it).
TEST_F(ScanCache, ScratchFilesOfKilledRunsAreRemoved) {
  const fs::path old_scratch = cache_folder() / ("fonts-" + *fonts::build_identity() + ".cache.new.1");
  const fs::path new_scratch = cache_folder() / ("fonts-" + *fonts::build_identity() + ".cache.new.2");
  const fs::path other = cache_folder() / "settings.json.new.1";
  for (const fs::path& path : {old_scratch, new_scratch, other}) write_file(path, "half");
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(old_scratch, hour_ago);
  fs::last_write_time(other, hour_ago);
  families();
  EXPECT_FALSE(fs::exists(old_scratch));
  EXPECT_TRUE(fs::exists(new_scratch));
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(ScanCache, AFolderThatCannotBeMadeOnlyCostsTheTime) {
  // A file where the folder would be.
  write_file(root_ / "blocked", "x");
  const std::vector<SystemFont> plain = fonts::describe(database_);
  std::vector<std::string> out;
  for (const SystemFont& font : fonts::describe_with_cache(database_, root_ / "blocked" / "cache")) {
    out.push_back(font.info.family);
  }
  EXPECT_EQ(out, (std::vector<std::string>{plain[0].info.family, plain[1].info.family}));
}

}  // namespace font_cache_test
}  // namespace selvo::kit
