// Tags and variation settings.

#include <algorithm>
#include <string>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/text/font.hpp"
#include "selvo/library/text/tag.hpp"
#include "selvo/utils/grapheme.hpp"

namespace selvo::library {

// Characters are checked before length, so a short accented tag is reported for its character and
// not its size. Once past the loop the text is ASCII, and `text.size()` counts characters as well
// as bytes.
utils::Expected<Tag, TagError> parse_tag(std::string_view text) {
  for (std::string_view cluster : utils::grapheme::clusters(text)) {
    // Works for signed and unsigned `char`: bytes from 0x80 up are negative in the first case and
    // above 0x7E in the second.
    if (std::any_of(cluster.begin(), cluster.end(), [](char c) { return c < 0x20 || c > 0x7E; })) {
      return utils::Unexpected(TagError{"tag may contain only printable ASCII characters",
                                        "found invalid cluster `" + string_literal(cluster) + "`"});
    }
  }
  if (text.empty() || text.size() > 4) {
    return utils::Unexpected(TagError{"tag must be one to four characters in length",
                                      "found " + std::to_string(text.size()) + " characters"});
  }
  // Looks at the first space only: nothing but spaces may follow it. "ab " passes, "a b" and " ab"
  // fail, and so does a tag made of spaces alone.
  const std::size_t space = text.find(' ');
  if (space == 0 ||
      (space != std::string_view::npos && text.find_first_not_of(' ', space) != std::string_view::npos)) {
    return utils::Unexpected(TagError{"spaces may only appear as padding following a tag", ""});
  }
  std::array<std::uint8_t, 4> bytes{' ', ' ', ' ', ' '};
  // Fits because the length was limited to four above; "ab" keeps two of the padding spaces.
  std::copy(text.begin(), text.end(), bytes.begin());
  return Tag(bytes);
}

namespace {

// The last axis with the tag, as the face lists them.
const FontAxis* find_axis(const std::vector<FontAxis>& axes, Tag tag) {
  const FontAxis* found = nullptr;
  for (const FontAxis& axis : axes) {
    if (axis.tag == tag) found = &axis;
  }
  return found;
}

float clamp_to(const FontAxis& axis, float value) {
  if (value < axis.min) return axis.min;
  if (value > axis.max) return axis.max;
  return value;
}

}  // namespace

// Sets only axes the face has, each at most once, with values held to the axis range.
FontVariations FontVariations::resolve(const std::vector<FontAxis>& axes,
                                       const FontVariant& variant, Abs size) {
  const FontAxis* ital = find_axis(axes, Tag::from_bytes("ital"));
  const FontAxis* slnt = find_axis(axes, Tag::from_bytes("slnt"));
  const FontAxis* wdth = find_axis(axes, Tag::from_bytes("wdth"));
  const FontAxis* wght = find_axis(axes, Tag::from_bytes("wght"));
  const FontAxis* opsz = find_axis(axes, Tag::from_bytes("opsz"));

  FontVariations out;
  if (variant.style != FontStyle::Normal) {
    // Italic prefers the `ital` axis and falls back to `slnt`; oblique does the reverse, taking
    // `ital` only when there is no `slnt`.
    if (ital != nullptr && (variant.style == FontStyle::Italic || slnt == nullptr)) {
      out.push(ital->tag, clamp_to(*ital, 1.0f));
    } else if (slnt != nullptr) {
      // A negative slant leans right, as italic and oblique text does; an
      // axis that can only lean left (max > 0 alone) would tilt the text the
      // wrong way, so such a face stays upright.
      if (slnt->min < 0) out.push(slnt->tag, slnt->min);
    }
  }
  if (wdth != nullptr) {
    // A stretch of 750 thousandths becomes 75 percent; on an axis that starts at 80 it is then
    // raised to 80.
    const float percent = static_cast<float>(variant.stretch.thousandths) / 1000.0f * 100.0f;
    out.push(wdth->tag, clamp_to(*wdth, percent));
  }
  if (wght != nullptr) {
    out.push(wght->tag, clamp_to(*wght, static_cast<float>(variant.weight.number)));
  }
  if (opsz != nullptr) {
    out.push(opsz->tag, clamp_to(*opsz, static_cast<float>(size.to_pt())));
  }
  return out;
}

void FontVariations::push(Tag tag, AxisValue value) {
  if (size_ < kInline) {
    inline_[size_] = {tag, value};
  } else {
    // The first entry beyond the inline room moves all earlier ones to the heap, so the entries
    // always lie together in one place.
    if (size_ == kInline) heap_.assign(inline_.begin(), inline_.end());
    heap_.push_back({tag, value});
  }
  ++size_;
}

void FontVariations::truncate(std::size_t count) {
  if (count >= size_) return;
  // Shrinking to the inline size or below must copy the entries back before the heap is cleared,
  // since storage is chosen by count.
  if (!is_inline() && count <= kInline) {
    std::copy_n(heap_.begin(), count, inline_.begin());
    heap_.clear();
  } else if (!is_inline()) {
    heap_.resize(count);
  }
  size_ = count;
}

FontVariations FontVariations::chain(const FontVariations& other) const {
  FontVariations out = *this;
  if (out.size_ + other.size_ > kInline) out.heap_.reserve(out.size_ + other.size_);
  // The other settings go last, which lets them win over equal tags in `normalized`.
  for (const AxisSetting& entry : other.entries()) out.push(entry.tag, entry.value);
  return out;
}

FontVariations FontVariations::normalized() const {
  FontVariations out = *this;
  const std::span<AxisSetting> entries(out.data(), out.size_);
  // The sort must be stable: equal tags keep their order, so the last of a run is the one set
  // last.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const AxisSetting& a, const AxisSetting& b) { return a.tag < b.tag; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Skips an entry when the next has the same tag: `wght` 400 followed by `wght` 700 leaves 700.
    // `kept` never passes `i`, so writing in place overwrites nothing still to be read.
    if (i + 1 < entries.size() && entries[i + 1].tag == entries[i].tag) continue;
    entries[kept++] = entries[i];
  }
  out.truncate(kept);
  return out;
}

}  // namespace selvo::library
