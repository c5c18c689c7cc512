/*
 * Arranges the lines of a lyrics sheet into stanzas, in file order or in the order they are sung.
 * The sheet is first flattened into a sequence of timed lines, untimed lines, labels and breaks. A
 * single pass over that sequence then cuts it into stanzas at breaks, at labels and at long
 * pauses. The sung order repeats a line for each of its timestamps, so its size is estimated
 * first, and file order takes over when the estimate exceeds the budget.
 */
#include "pilvar/emit/formats/lyrics/order.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <variant>

namespace pilvar::emit::formats::lyrics::order {
namespace {

using parse::RawLine;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The sung order may hold this many bytes of text, or eight times the text
// of the sheet when that is more: ordinary sheets repeat a chorus a few
// times, far below either bound.
constexpr std::uint64_t kSungFloorBytes = 16 * 1024 * 1024;
constexpr std::uint64_t kSungFactor = 8;

// An empty span is how the rest of the code recognises a line without times.
std::span<const std::uint64_t> times_of(const RawLine& line) {
  if (const auto* lyric = std::get_if<RawLine::Lyric>(&line.value)) return lyric->times;
  if (const auto* pause = std::get_if<RawLine::TimedBlank>(&line.value)) return pause->times;
  return {};
}

std::uint64_t text_size(const RawLine& line) {
  return std::visit(
      [](const auto& l) -> std::uint64_t {
        // Chosen at compile time by whether the alternative has a member called text; renaming
        // that member would silently make its size count as zero.
        if constexpr (requires { l.text; }) {
          return l.text.size();
        } else {
          return 0;
        }
      },
      line.value);
}

// A line without times as an entry of the sequence.
Flat untimed(const RawLine& line) {
  if (const auto* text = std::get_if<RawLine::Text>(&line.value)) return {FlatKind::Untimed, 0, text->text};
  if (const auto* label = std::get_if<RawLine::Label>(&line.value)) return {FlatKind::Label, 0, label->text};
  return {FlatKind::Break, 0, {}};
}

// A line with times performed at the shown time `time`.
Flat performed(const RawLine& line, std::uint64_t time) {
  // A timed blank becomes a break. Its time decides where it falls in the sung order but is not
  // passed on.
  if (const auto* lyric = std::get_if<RawLine::Lyric>(&line.value)) return {FlatKind::Timed, time, lyric->text};
  return {FlatKind::Break, 0, {}};
}

// Collects items into stanzas.
class Stanzas final {
 public:
  bool has_line() const { return has_line_; }

  void add(Item item) {
    if (std::holds_alternative<Item::Line>(item.value)) has_line_ = true;
    current_.push_back(std::move(item));
  }

  // Closing with nothing collected does nothing, so breaks in a row never produce an empty stanza.
  void close() {
    if (current_.empty()) return;
    done_.push_back(std::move(current_));
    current_.clear();
    has_line_ = false;
  }

  // The last stanza usually has no break after it, so it is closed here. The collected list is
  // moved out, hence the call on an rvalue.
  std::vector<Stanza> finish() && {
    close();
    return std::move(done_);
  }

 private:
  std::vector<Stanza> done_;
  Stanza current_;
  bool has_line_ = false;
};

}  // namespace

// A positive offset shows lines earlier, a negative one later: 5000 ms becomes 3500 with offset
// 1500 and 6500 with -1500. Results stop at zero and at the largest value instead of wrapping
// round.
std::uint64_t shown_time(std::uint64_t time, std::int64_t offset) {
  if (offset >= 0) {
    const auto earlier = static_cast<std::uint64_t>(offset);
    return time > earlier ? time - earlier : 0;
  }
  // The magnitude of any negative 64-bit value fits an unsigned one.
  const std::uint64_t later = 0 - static_cast<std::uint64_t>(offset);
  return later > kMax - time ? kMax : time + later;
}

// Each line appears once, a line with several times under its earliest: times 60000 and 12000 show
// as 12000, before the offset.
std::vector<Flat> as_written(const LrcSheet& sheet) {
  std::vector<Flat> flats;
  flats.reserve(sheet.lines.size());
  for (const RawLine& line : sheet.lines) {
    const std::span<const std::uint64_t> times = times_of(line);
    if (times.empty()) {
      flats.push_back(untimed(line));
    } else {
      flats.push_back(performed(line, shown_time(*std::min_element(times.begin(), times.end()), sheet.offset)));
    }
  }
  return flats;
}

std::vector<Flat> as_sung(const LrcSheet& sheet) {
  const std::vector<RawLine>& lines = sheet.lines;
  std::vector<Flat> flats;
  std::size_t i = 0;
  // Untimed lines above the first timed one have no performance to follow, so they go first.
  for (; i < lines.size() && times_of(lines[i]).empty(); ++i) flats.push_back(untimed(lines[i]));

  // One performance per timestamp. The earliest performance of a line (the
  // first of equal ones) carries the untimed lines written below it, up to
  // the next line with times.
  struct Performance {
    std::uint64_t time = 0;
    std::size_t line = 0;
    bool carries = false;
  };
  std::vector<Performance> performances;
  for (std::size_t at = i; at < lines.size(); ++at) {
    const std::span<const std::uint64_t> times = times_of(lines[at]);
    if (times.empty()) continue;
    const auto earliest = static_cast<std::size_t>(std::min_element(times.begin(), times.end()) - times.begin());
    for (std::size_t k = 0; k < times.size(); ++k) {
      performances.push_back({shown_time(times[k], sheet.offset), at, k == earliest});
    }
  }
  // An upper bound: an untimed line is written once, a timed one once per performance.
  flats.reserve(lines.size() + performances.size());
  // The sort must be stable so that lines sharing a time keep their file order.
  std::stable_sort(performances.begin(), performances.end(),
                   [](const Performance& a, const Performance& b) { return a.time < b.time; });

  for (const Performance& p : performances) {
    flats.push_back(performed(lines[p.line], p.time));
    if (!p.carries) continue;
    for (std::size_t k = p.line + 1; k < lines.size() && times_of(lines[k]).empty(); ++k) {
      flats.push_back(untimed(lines[k]));
    }
  }
  return flats;
}

// Adds up the text the sung order would hold without building it. A sheet with 1 MiB of text gets
// the 16 MiB floor, one with 3 MiB gets 24 MiB.
bool sung_order_fits(const LrcSheet& sheet) {
  std::uint64_t written = 0;
  for (const RawLine& line : sheet.lines) written += text_size(line);
  const std::uint64_t budget = std::max(kSungFloorBytes, written > kMax / kSungFactor ? kMax : written * kSungFactor);
  std::uint64_t sung = 0;
  for (const RawLine& line : sheet.lines) {
    const std::uint64_t size = text_size(line);
    const std::uint64_t copies = std::max<std::uint64_t>(1, times_of(line).size());
    // Dividing first keeps the product on the next line from overflowing. The subtraction there
    // cannot wrap, because sung never exceeds budget.
    if (size != 0 && copies > budget / size) return false;
    if (size * copies > budget - sung) return false;
    sung += size * copies;
  }
  return true;
}

// A gap of zero turns off splitting by time; breaks and labels still split.
std::vector<Stanza> arrange(const LrcSheet& sheet, bool written, std::uint8_t gap_s) {
  std::vector<Flat> flats = written || !sung_order_fits(sheet) ? as_written(sheet) : as_sung(sheet);
  const std::uint64_t gap = std::uint64_t{gap_s} * 1000;

  Stanzas stanzas;
  std::optional<std::uint64_t> last_time;
  for (Flat& flat : flats) {
    switch (flat.kind) {
      case FlatKind::Break:
        stanzas.close();
        break;
      case FlatKind::Label:
        stanzas.close();
        stanzas.add({Item::Label{std::move(flat.text)}});
        break;
      case FlatKind::Timed: {
        const std::uint64_t t = flat.time;
        // With a gap of 5 s after a line at 10000 ms, a line at 15000 starts a new stanza and one
        // at 14999 does not. The has_line test keeps a label together with its first line, however
        // long the pause before it. In file order a time may also go backwards, which never
        // splits.
        if (gap != 0 && last_time && t >= (*last_time > kMax - gap ? kMax : *last_time + gap) && stanzas.has_line()) {
          stanzas.close();
        }
        last_time = t;
        stanzas.add({Item::Line{t, std::move(flat.text)}});
        break;
      }
      case FlatKind::Untimed:
        // Untimed lines leave last_time alone, so the gap is measured between timed lines across
        // them.
        stanzas.add({Item::Line{std::nullopt, std::move(flat.text)}});
        break;
    }
  }
  return std::move(stanzas).finish();
}

}  // namespace pilvar::emit::formats::lyrics::order
