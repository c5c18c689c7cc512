// The system font scan through fontconfig.

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <tuple>

#include "selvo/kit/fonts.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::kit::fonts {

namespace {

void scan_system_folders(FontDatabase& database) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  std::vector<FontPath> faces;
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      // Named instances of a variable face are listed with the instance in
      // the high bits; the face itself is listed once with them clear.
      if (index < 0 || (index >> 16) != 0) continue;
      faces.emplace_back(reinterpret_cast<const char*>(file), static_cast<std::uint32_t>(index));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  // The listing order depends on the cache; the book needs the same order
  // on every run.
  std::sort(faces.begin(), faces.end(), [](const FontPath& a, const FontPath& b) {
    return std::forward_as_tuple(a.path(), a.index()) < std::forward_as_tuple(b.path(), b.index());
  });
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  for (FontPath& face : faces) database.add_face(face.path(), face.index());
}

}  // namespace

std::vector<SystemFont> system(const std::optional<std::filesystem::path>& cache_folder) {
  auto scope = utils::TimingScope::create("scan system fonts");
  FontDatabase database;
  scan_system_folders(database);
  load_adobe_fonts(database);
  return cache_folder ? describe_with_cache(database, *cache_folder) : describe(database);
}

}  // namespace selvo::kit::fonts
