#pragma once
// The fonts a world offers: the embedded faces first, in table order, then
// (in the full set) the faces installed on the system, each loaded on first
// use. Two sets exist per process, each built once and shared.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "selvo/kit/fonts.hpp"
#include "selvo/library/text/font.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/utils/hash.hpp"

namespace pilvar::render {

class FontSet final {
 public:
  // The embedded faces and the system's (scanned once per process).
  static std::shared_ptr<const FontSet> full();
  // The embedded faces alone.
  static std::shared_ptr<const FontSet> embedded_only();

  // Built from the embedded faces and the given system faces.
  explicit FontSet(std::vector<selvo::kit::SystemFont> system);
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  const std::shared_ptr<const selvo::utils::LazyHash<selvo::library::FontBook>>& book() const { return book_; }
  std::size_t size() const { return slots_.size(); }
  // The face of a slot, loaded on first use; none past the end or when its
  // file cannot be read or parsed (the answer then stays none).
  std::optional<selvo::library::Font> font(std::uint64_t index) const;

 private:
  struct Slot {
    std::optional<selvo::kit::FontPath> path;  // none for an embedded face
    mutable std::once_flag once;
    mutable std::optional<selvo::library::Font> font;
  };

  std::shared_ptr<const selvo::utils::LazyHash<selvo::library::FontBook>> book_;
  std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace pilvar::render
