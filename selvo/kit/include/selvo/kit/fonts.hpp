#pragma once
// Discovery of the fonts installed on the computer, and the lazily loading
// font source of a discovered face.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "selvo/library/text/font.hpp"

namespace selvo::kit {

// The loader of a font slot.
class FontSource {
 public:
  virtual ~FontSource() = default;
  virtual std::optional<library::Font> load() const = 0;
};

// A discovered face: a font file and the face's index within it.
class FontPath final : public FontSource {
 public:
  FontPath(std::string path, std::uint32_t index) : path_(std::move(path)), index_(index) {}
  const std::string& path() const { return path_; }
  std::uint32_t index() const { return index_; }
  // Reads the whole file and parses the face; none when either fails.
  std::optional<library::Font> load() const override;
  friend bool operator==(const FontPath& a, const FontPath& b) {
    return a.path_ == b.path_ && a.index_ == b.index_;
  }

 private:
  std::string path_;
  std::uint32_t index_ = 0;
};

struct SystemFont {
  FontPath path;
  library::FontInfo info;
};

namespace fonts {

// The faces of the font files a scan found, in scan order.
class FontDatabase final {
 public:
  // Adds every face of a font file; false when it cannot be read as one.
  bool load_font_file(const std::string& path);
  // Adds one face found by the platform's font scan.
  void add_face(std::string path, std::uint32_t index) { faces_.emplace_back(std::move(path), index); }
  const std::vector<FontPath>& faces() const { return faces_; }

 private:
  std::vector<FontPath> faces_;
};

// Adds the fonts of the Adobe font folders under the user's home folder.
void load_adobe_fonts(FontDatabase& database);

// Every face installed on the system with its information, in scan order.
// Unreadable folders, files and faces are skipped; never fails as a whole.
// With a cache folder, the descriptions of unchanged faces are taken from
// the last run's (selvo/kit/font_cache.hpp), and the file is written anew
// when any face changed; a folder that cannot be used only costs the time.
std::vector<SystemFont> system(const std::optional<std::filesystem::path>& cache_folder = std::nullopt);

// The information of the faces of a database, each built from a read-only
// mapping of its file; faces that do not parse are left out.
std::vector<SystemFont> describe(const FontDatabase& database);

// The same for any faces, each in place: none where it does not parse.
std::vector<std::optional<library::FontInfo>> describe_faces(std::span<const FontPath> faces);

// The system font scan's faces with a cache file in `folder` (see `system`).
std::vector<SystemFont> describe_with_cache(const FontDatabase& database, const std::filesystem::path& folder);

}  // namespace fonts
}  // namespace selvo::kit
