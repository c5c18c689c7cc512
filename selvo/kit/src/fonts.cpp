// Font discovery shared by every platform: the Adobe folders, the mapping
// of scanned files and the loading of a discovered face.

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "selvo/kit/fonts.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::kit {

namespace {

// A read-only mapping of a whole file, unmapped on destruction.
class MappedFile final {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      void* data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE,
                          fd, 0);
      if (data != MAP_FAILED) {
        data_ = static_cast<const std::uint8_t*>(data);
        size_ = static_cast<std::size_t>(info.st_size);
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return data_ != nullptr; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Faces one task of the scan reads: each takes some tens of microseconds.
constexpr std::size_t kFacesPerTask = 8;

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    return user->pw_dir;
  }
  return std::nullopt;
}

}  // namespace

std::optional<library::Font> FontPath::load() const {
  auto scope = utils::TimingScope::create("load font");
  std::ifstream file(path_, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return library::Font::make(library::Bytes(std::move(bytes)), index_);
}

namespace fonts {

bool FontDatabase::load_font_file(const std::string& path) {
  MappedFile file(path);
  if (!file.ok()) return false;
  const std::uint32_t count = library::face_count(file.bytes());
  for (std::uint32_t index = 0; index < count; ++index) add_face(path, index);
  return count > 0;
}

void load_adobe_fonts(FontDatabase& database) {
  const std::optional<std::filesystem::path> home = home_folder();
  if (!home) return;
  const std::filesystem::path adobe = *home / "Library/Application Support" / "Adobe";
  for (const char* sub : {"CoreSync/plugins/livetype/.r", ".User Owned Fonts"}) {
    std::error_code error;
    std::filesystem::directory_iterator entries(adobe / sub, error);
    // A missing first folder ends the visit: the second is not looked at.
    if (error) return;
    for (const auto& entry : entries) {
      std::error_code status_error;
      // Links and subfolders are skipped: the status is not followed.
      if (entry.symlink_status(status_error).type() != std::filesystem::file_type::regular) continue;
      database.load_font_file(entry.path().string());
    }
  }
}

std::vector<SystemFont> describe(const FontDatabase& database) {
  // Each face is read on its own, so a computer's hundreds of them are read
  // on the pool, where they took most of the scan; the list keeps the scan's
  // order. Isolated: a thread waiting for its share takes no outside work.
  const std::vector<FontPath>& faces = database.faces();
  std::vector<std::optional<library::FontInfo>> infos(faces.size());
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size(), kFacesPerTask),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t i = range.begin(); i != range.end(); ++i) {
                          MappedFile file(faces[i].path());
                          if (file.ok()) infos[i] = library::FontInfo::from_data(file.bytes(), faces[i].index());
                        }
                      });
  });
  std::vector<SystemFont> out;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (infos[i]) out.push_back({faces[i], std::move(*infos[i])});
  }
  return out;
}

}  // namespace fonts
}  // namespace selvo::kit
