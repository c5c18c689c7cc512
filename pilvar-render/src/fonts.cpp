#include "pilvar/render/fonts.hpp"

#include <glib.h>

#include <filesystem>

#include "selvo/kit/embedded_fonts.hpp"
#include "selvo/utils/timing.hpp"

namespace pilvar::render {

namespace lib = selvo::library;

namespace {

// The embedded faces, parsed once for both sets, which begin with them and
// share their handles.
const selvo::kit::EmbeddedBook& embedded_faces() {
  static const auto& embedded = *new selvo::kit::EmbeddedBook(selvo::kit::embedded_book());
  return embedded;
}

// Where the scan keeps what it learnt of the computer's faces between runs:
// the user's cache folder, under the program's identifier.
std::filesystem::path scan_cache_folder() {
  return std::filesystem::path(g_get_user_cache_dir()) / "com.pilvar.app";
}

}  // namespace

FontSet::FontSet(std::vector<selvo::kit::SystemFont> system) {
  const selvo::kit::EmbeddedBook& embedded = embedded_faces();
  lib::FontBook book = embedded.book;
  for (const lib::Font& font : embedded.fonts) {
    auto slot = std::make_unique<Slot>();
    std::call_once(slot->once, [&] { slot->font = font; });
    slots_.push_back(std::move(slot));
  }
  for (selvo::kit::SystemFont& face : system) {
    book.push(std::move(face.info));
    auto slot = std::make_unique<Slot>();
    slot->path = std::move(face.path);
    slots_.push_back(std::move(slot));
  }
  book_ = std::make_shared<const selvo::utils::LazyHash<lib::FontBook>>(std::move(book));
}

// Both sets live until the process ends: the memo caches hold faces and
// books of them until then.
std::shared_ptr<const FontSet> FontSet::full() {
  static const auto& set = *new std::shared_ptr<const FontSet>([] {
    std::vector<selvo::kit::SystemFont> system;
    {
      auto timing = selvo::utils::TimingScope::create("scan system fonts");
      system = selvo::kit::fonts::system(scan_cache_folder());
    }
    return std::make_shared<const FontSet>(std::move(system));
  }());
  return set;
}

std::shared_ptr<const FontSet> FontSet::embedded_only() {
  static const auto& set =
      *new std::shared_ptr<const FontSet>(std::make_shared<const FontSet>(std::vector<selvo::kit::SystemFont>{}));
  return set;
}

std::optional<lib::Font> FontSet::font(std::uint64_t index) const {
  if (index >= slots_.size()) return std::nullopt;
  const Slot& slot = *slots_[index];
  std::call_once(slot.once, [&] {
    if (!slot.path) return;
    auto timing = selvo::utils::TimingScope::create("load font");
    slot.font = slot.path->load();
  });
  return slot.font;
}

}  // namespace pilvar::render
