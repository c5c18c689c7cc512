#pragma once
// Laid-out lines as the tests of what a thread keeps compare them: the
// frames' dump, and each text item whole (the dump leaves out the paint
// and the glyphs).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "selvo/layout/dump.hpp"
#include "selvo/layout/inline/text_run.hpp"

namespace selvo::layout::inline_::testing {

struct Laid {
  std::string dump;
  std::vector<std::pair<library::Point, library::TextItem>> items;

  friend bool operator==(const Laid&, const Laid&) = default;
};

inline void collect_items(const library::Frame& frame, library::Point at, Laid& out) {
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* ref = get_if<library::TextItemRef>(&item.v)) {
      const auto* payload = dynamic_cast<const TextItemPayload*>(ref->text.get());
      ASSERT_NE(payload, nullptr);
      out.items.emplace_back(at + pos, payload->item());
    } else if (const library::FrameGroup* group = item.group()) {
      collect_items(group->frame, at + pos, out);
    }
  }
}

// The lines of a layout; nothing for a failed one.
template <class Lines>
Laid laid_of(const Lines& lines) {
  Laid out;
  if (!lines.has_value()) return out;
  for (const library::Frame& frame : lines->frames()) {
    out.dump += dump_frame(frame);
    collect_items(frame, library::Point{}, out);
  }
  return out;
}

// Laid out on a thread of its own, which has kept nothing yet.
inline Laid laid_alone(const std::function<Laid()>& lay_out) {
  Laid out;
  std::thread([&] { out = lay_out(); }).join();
  return out;
}

}  // namespace selvo::layout::inline_::testing
