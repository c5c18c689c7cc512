// Font discovery shared by every platform: the Adobe folders, the mapping
// of scanned files and the loading of a discovered face.

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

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

// The font files of a few faces, mapped read-only side by side into one
// reserved range of addresses that is unmapped at once. Unmapping a file
// the process has read interrupts every processor running one of its
// threads to drop the mapping from its cache of addresses: file by file,
// the hundreds of a scan interrupted the thread reading the input as often,
// and made it a third slower.
class MappedBatch final {
 public:
  explicit MappedBatch(std::span<const FontPath> faces) : files_(faces.size()) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<std::size_t> room(faces.size(), 0);
    for (std::size_t i = 0; i < faces.size(); ++i) {
      struct stat info {};
      if (::stat(faces[i].path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) continue;
      room[i] = (static_cast<std::size_t>(info.st_size) + page - 1) / page * page;
      size_ += room[i];
    }
    if (size_ == 0) return;
    void* base = ::mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
      size_ = 0;
      return;
    }
    base_ = static_cast<std::uint8_t*>(base);
    std::size_t at = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      if (room[i] == 0) continue;
      std::uint8_t* slot = base_ + at;
      at += room[i];
      const int fd = ::open(faces[i].path().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat info {};
      // The file may have changed since: at most its room is mapped, and
      // never past its end.
      if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const std::size_t size = std::min(static_cast<std::size_t>(info.st_size), room[i]);
        if (::mmap(slot, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED) {
          files_[i] = {slot, size};
        } else {
          // A failed mapping may leave a hole that another mapping of the
          // process takes: the range is then given back around it.
          holes_.push_back({static_cast<std::size_t>(slot - base_), room[i]});
        }
      }
      ::close(fd);
    }
  }
  ~MappedBatch() {
    std::size_t from = 0;
    for (const auto& [start, length] : holes_) {
      if (start > from) ::munmap(base_ + from, start - from);
      from = start + length;
    }
    if (size_ > from) ::munmap(base_ + from, size_ - from);
  }
  MappedBatch(const MappedBatch&) = delete;
  MappedBatch& operator=(const MappedBatch&) = delete;

  // Empty when the file could not be mapped.
  std::span<const std::uint8_t> bytes(std::size_t i) const { return files_[i]; }

 private:
  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
  std::vector<std::span<const std::uint8_t>> files_;
  std::vector<std::pair<std::size_t, std::size_t>> holes_;  // offset and length, in order
};

// Faces one task of the scan reads at most: each takes some tens of
// microseconds.
constexpr std::size_t kFacesPerTask = 16;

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
  const std::vector<FontPath>& faces = database.faces();
  std::vector<std::optional<library::FontInfo>> infos = describe_faces(faces);
  std::vector<SystemFont> out;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (infos[i]) out.push_back({faces[i], std::move(*infos[i])});
  }
  return out;
}

std::vector<std::optional<library::FontInfo>> describe_faces(std::span<const FontPath> faces) {
  // Each face is read on its own, so a computer's hundreds of them are read
  // on the pool, where they took most of the scan; the list keeps the scan's
  // order. Isolated: a thread waiting for its share takes no outside work.
  std::vector<std::optional<library::FontInfo>> infos(faces.size());
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, faces.size(), kFacesPerTask),
        [&](const tbb::blocked_range<std::size_t>& range) {
          const MappedBatch files{faces.subspan(range.begin(), range.size())};
          for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const std::span<const std::uint8_t> bytes = files.bytes(i - range.begin());
            if (!bytes.empty()) infos[i] = library::FontInfo::from_data(bytes, faces[i].index());
          }
        },
        tbb::simple_partitioner());
  });
  return infos;
}

}  // namespace fonts
}  // namespace selvo::kit
