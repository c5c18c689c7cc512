/*
 * Holds the glyphs of a text run in one packed heap block, and measures and hashes text items from
 * them. The block starts with a header, followed by span stretches, wide entries, records and, in
 * the full form, kept starts. Appending picks the narrowest record form that still gives back the
 * glyphs bit for bit, and moves the block when its form or room no longer suffices. Reading goes
 * the other way: a glyph's start is rebuilt from the last kept start, then joined with its record,
 * its stretch and, if it has one, its wide entry.
 */
#include "selvo/library/text/item.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <limits>
#include <string>

#include "selvo/library/visualize/shape.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

// Guards the narrowing to 32 bits. An empty range, start equal to end, is accepted; reversed
// bounds or an end above 4294967295 are a fault.
GlyphRange glyph_range(std::size_t start, std::size_t end) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (start > end || end > kMax) {
    utils::fault("glyph range " + std::to_string(start) + ".." + std::to_string(end) + " out of bounds");
  }
  return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
}

namespace {

// Compares bits because -0.0 == 0.0 holds for doubles. A packed glyph reads its zero fields back
// as +0.0, so counting -0.0 as zero would lose its sign.
bool is_positive_zero(Em value) { return std::bit_cast<std::uint64_t>(value.get()) == 0; }

}  // namespace

namespace {

// Gives 24 for 20 bytes at alignment 8: 27 / 8 is 3 in integer division, times 8.
constexpr std::size_t round_up(std::size_t bytes, std::size_t alignment) {
  return (bytes + alignment - 1) / alignment * alignment;
}

}  // namespace

// The parts are copied as bytes into a fresh block, each at the alignment
// of its kind.
static_assert(std::is_trivially_copyable_v<syntax::Span> && std::is_trivially_copyable_v<Em>);

std::size_t GlyphList::record_bytes(Form form) {
  switch (form) {
    case Form::Ids:
      return sizeof(std::uint16_t);
    case Form::Pairs:
      return sizeof(Pair);
    case Form::Full:
      return sizeof(Record);
  }
  return sizeof(Record);
}

// The ids form has one slot more than its room, for the advance its glyphs share: room for 4 takes
// 10 bytes.
std::size_t GlyphList::records_bytes(Form form, std::uint32_t room) {
  return form == Form::Ids ? (std::size_t{room} + 1) * sizeof(std::uint16_t) : room * record_bytes(form);
}

std::size_t GlyphList::header_bytes() { return round_up(sizeof(Header), alignof(SpanStretch)); }

// The parts after the header follow each other without padding. The assertions check that element
// sizes are multiples of the alignments that come next; a new field or another order of parts must
// keep that true.
std::size_t GlyphList::block_bytes(Form form, std::uint32_t record_room, std::uint32_t wide_room,
                                   std::uint32_t span_room) {
  static_assert(alignof(SpanStretch) <= alignof(std::max_align_t) && sizeof(SpanStretch) % alignof(Wide) == 0 &&
                sizeof(Wide) % alignof(Record) == 0 && sizeof(SpanStretch) % alignof(std::uint32_t) == 0 &&
                sizeof(Wide) % alignof(std::uint32_t) == 0 && sizeof(Record) % alignof(std::uint32_t) == 0 &&
                alignof(Pair) <= alignof(Record) && sizeof(Pair) == 2 * sizeof(std::uint16_t));
  return header_bytes() + span_room * sizeof(SpanStretch) + wide_room * sizeof(Wide) +
         records_bytes(form, record_room) +
         (form == Form::Full ? starts_room(record_room) * sizeof(std::uint32_t) : 0);
}

// Each part is found by stepping over the room, not the count, of the parts before it, so a
// header's rooms must be set before these helpers are used.
GlyphList::SpanStretch* GlyphList::spans_of(Header* block) {
  return reinterpret_cast<SpanStretch*>(reinterpret_cast<std::byte*>(block) + header_bytes());
}
GlyphList::Wide* GlyphList::wides_of(Header* block) {
  return reinterpret_cast<Wide*>(spans_of(block) + block->span_room);
}
std::byte* GlyphList::records_of(Header* block) {
  return reinterpret_cast<std::byte*>(wides_of(block) + block->wide_room);
}
// Valid for the full form only: the offset assumes full-size records, and a narrower block has no
// starts.
std::uint32_t* GlyphList::starts_of(Header* block) {
  return reinterpret_cast<std::uint32_t*>(records_of(block) + block->record_room * sizeof(Record));
}

// Turns a record of whichever form into a full one. The narrow forms leave out size and step and
// get them back from their rule: a glyph covers one byte and starts one byte after the previous
// one.
GlyphList::Record GlyphList::record_of(const Header* block, std::size_t index) {
  auto* held = const_cast<Header*>(block);
  const std::byte* records = records_of(held);
  Record record;
  switch (block->form) {
    case Form::Ids:
      std::memcpy(&record.advance, records, sizeof(std::int16_t));
      std::memcpy(&record.id, records + (index + 1) * sizeof(std::uint16_t), sizeof(std::uint16_t));
      break;
    case Form::Pairs: {
      Pair pair;
      std::memcpy(&pair, records + index * sizeof(Pair), sizeof(Pair));
      record.id = pair.id;
      record.advance = pair.advance;
      break;
    }
    case Form::Full:
      std::memcpy(&record, records + index * sizeof(Record), sizeof(Record));
      return record;
  }
  record.size = 1;
  record.step = index % kStartEvery == 0 ? std::int16_t{0} : std::int16_t{1};
  return record;
}

// The list must not be empty. In the narrow forms the first start follows from the last: 5 glyphs
// with last_start 14 began at 14 - 4 = 10.
std::uint32_t GlyphList::first_start() const {
  if (block_->form == Form::Full) return starts()[0];
  return block_->last_start - (block_->size - 1);
}

// Builds a new block with the current content and leaves the old one untouched; the caller
// installs the result and releases the old. The rooms must cover the counts held, and the form may
// be the same or wider but not narrower, as that would drop sizes, steps and wide marks.
GlyphList::Header* GlyphList::moved_into(Form form, std::uint32_t record_room, std::uint32_t wide_room,
                                         std::uint32_t span_room) const {
  void* memory = ::operator new(block_bytes(form, record_room, wide_room, span_room));
  auto* block = new (memory) Header;
  block->record_room = record_room;
  block->wide_room = wide_room;
  block->span_room = span_room;
  block->form = form;
  if (block_ != nullptr) {
    block->size = block_->size;
    block->wide_count = block_->wide_count;
    block->span_count = block_->span_count;
    block->last_start = block_->last_start;
    block->units_per_em = block_->units_per_em;
    std::memcpy(spans_of(block), spans_of(block_), block_->span_count * sizeof(SpanStretch));
    std::memcpy(wides_of(block), wides_of(block_), block_->wide_count * sizeof(Wide));
    if (form == block_->form) {
      std::memcpy(records_of(block), records_of(block_), records_bytes(form, block_->size));
      if (form == Form::Full) {
        // Starts lie behind the record room, which may differ between the two blocks, so they are
        // copied apart from the records.
        std::memcpy(starts_of(block), starts_of(block_), starts_room(block_->size) * sizeof(std::uint32_t));
      }
    } else {
      // Widened: every glyph so far one byte on from the previous one.
      std::byte* records = records_of(block);
      for (std::uint32_t i = 0; i < block_->size; ++i) {
        const Record record = record_of(block_, i);
        if (form == Form::Pairs) {
          const Pair pair{record.id, record.advance};
          std::memcpy(records + i * sizeof(Pair), &pair, sizeof(Pair));
        } else {
          std::memcpy(records + i * sizeof(Record), &record, sizeof(Record));
        }
      }
      if (form == Form::Full && block_->size > 0) {
        const std::uint32_t first = block_->last_start - (block_->size - 1);
        std::uint32_t* starts = starts_of(block);
        for (std::size_t k = 0; k < starts_room(block_->size); ++k) {
          starts[k] = first + static_cast<std::uint32_t>(k * kStartEvery);
        }
      }
    }
  }
  return block;
}

// The memory comes from ::operator new with the header placed in it, so it is ended in the same
// two steps and not with a delete expression. Null stands for a list without a block.
void GlyphList::release(Header* block) {
  if (block == nullptr) return;
  block->~Header();
  ::operator delete(block);
}

GlyphList::GlyphList(std::initializer_list<Glyph> glyphs) : GlyphList(std::vector<Glyph>(glyphs)) {}

GlyphList::GlyphList(const std::vector<Glyph>& glyphs) { store(glyphs); }

GlyphList::GlyphList(double units_per_em, std::size_t room) { make_block(units_per_em, room, Form::Ids); }

GlyphList::GlyphList(double units_per_em, std::span<const Glyph> glyphs) {
  // Glyphs of more than one advance take the pairs of id and advance at
  // the least: made so, the list does not move there at its second glyph.
  // A glyph that needs more moves it on as `push_back` does.
  const auto bits = [](const Glyph& glyph) { return std::bit_cast<std::uint64_t>(glyph.x_advance.get()); };
  const bool one_advance = std::all_of(glyphs.begin(), glyphs.end(),
                                       [&](const Glyph& glyph) { return bits(glyph) == bits(glyphs.front()); });
  make_block(units_per_em, glyphs.size(), one_advance ? Form::Ids : Form::Pairs);
  for (const Glyph& glyph : glyphs) push_back(glyph);
}

// For constructors only, as a block already held would not be released. Units per em are kept if
// they are a whole number from 1 to 65535 and as 0 otherwise, which makes push_back store nonzero
// advances wide. A valid value gets a block even with no room, so that later glyphs find it.
void GlyphList::make_block(double units_per_em, std::size_t room, Form form) {
  const bool whole = units_per_em >= 1 && units_per_em <= std::numeric_limits<std::uint16_t>::max() &&
                     units_per_em == std::floor(units_per_em);
  if (!whole && room == 0) return;
  if (room > std::numeric_limits<std::uint32_t>::max()) utils::fault("a text item of 4 billion glyphs");
  const auto records = static_cast<std::uint32_t>(room);
  block_ = moved_into(form, records, 0, records > 0 ? 1 : 0);
  block_->units_per_em = whole ? static_cast<std::uint16_t>(units_per_em) : std::uint16_t{0};
}

// Rooms shrink to what is in use, so the next append to a copy has to grow it.
GlyphList::GlyphList(const GlyphList& other) {
  if (other.block_ != nullptr) {
    block_ = other.moved_into(other.block_->form, other.block_->size, other.block_->wide_count,
                              other.block_->span_count);
  }
}

GlyphList& GlyphList::operator=(const GlyphList& other) {
  // The copy is complete before the old block is released, so a failed allocation leaves this list
  // as it was.
  if (this != &other) *this = GlyphList(other);
  return *this;
}

GlyphList& GlyphList::operator=(GlyphList&& other) noexcept {
  if (this != &other) {
    release(block_);
    block_ = std::exchange(other.block_, nullptr);
  }
  return *this;
}

GlyphList::~GlyphList() { release(block_); }

// Makes room for records and one stretch, which the first glyph opens. Wide entries get no extra
// room, so a glyph that needs one may still move the block.
void GlyphList::reserve(std::size_t count) {
  if (count > std::numeric_limits<std::uint32_t>::max()) utils::fault("a text item of 4 billion glyphs");
  const auto records = static_cast<std::uint32_t>(count);
  if (block_ == nullptr && records == 0) return;
  if (block_ != nullptr && block_->record_room >= records && block_->span_room > 0) return;
  const std::uint32_t record_room = block_ != nullptr ? std::max(block_->record_room, records) : records;
  const std::uint32_t wide_room = block_ != nullptr ? block_->wide_room : 0;
  const std::uint32_t span_room = block_ != nullptr ? std::max<std::uint32_t>(block_->span_room, 1) : 1;
  // A fresh list hopes for the narrowest records; its first glyph that
  // needs wider ones moves it.
  Header* block = moved_into(block_ != nullptr ? block_->form : Form::Ids, record_room, wide_room, span_room);
  release(block_);
  block_ = block;
}

// Enlarges just the flagged parts, and takes the new form along so that a change of both costs one
// move. Record room goes 4, 8, 16 and so on.
void GlyphList::grow(Form form, bool record, bool wide, bool span) {
  const auto twice = [](std::uint32_t room, std::uint32_t least) {
    // Past half the 32-bit range doubling would overflow, so the room grows by one.
    return std::max<std::uint32_t>(least, room > std::numeric_limits<std::uint32_t>::max() / 2 ? room + 1 : room * 2);
  };
  std::uint32_t record_room = block_ != nullptr ? block_->record_room : 0;
  std::uint32_t wide_room = block_ != nullptr ? block_->wide_room : 0;
  std::uint32_t span_room = block_ != nullptr ? block_->span_room : 0;
  if (record) record_room = twice(record_room, 4);
  if (wide) wide_room = twice(wide_room, 1);
  if (span) span_room = twice(span_room, 1);
  Header* block = moved_into(form, record_room, wide_room, span_room);
  release(block_);
  block_ = block;
}

// Settles how the glyph is stored, moves the block at most once, then writes. The form widens from
// Ids to Pairs to Full and does not go back, so one unusual glyph widens the whole list; narrowing
// it takes a rebuild through store.
void GlyphList::push_back(const Glyph& glyph) {
  const std::size_t count = size();
  if (count >= std::numeric_limits<std::uint32_t>::max()) utils::fault("a text item of 4 billion glyphs");
  const auto index = static_cast<std::uint32_t>(count);
  const std::uint32_t last_start = block_ != nullptr ? block_->last_start : 0;
  Record record{glyph.id, 0, 0, 0};
  // The advance in whole units, when reading them back gives the same bits.
  std::optional<std::int16_t> units;
  const double advance = glyph.x_advance.get();
  const double upem = units_per_em();
  if (is_positive_zero(glyph.x_advance)) {
    units = 0;
  } else if (upem > 0 && std::isfinite(advance)) {
    const double whole = std::nearbyint(advance * upem);
    // kWide marks a record whose data is in a wide entry, so a real advance must stay above it.
    if (whole > kWide && whole <= std::numeric_limits<std::int16_t>::max() && whole != 0) {
      const auto candidate = static_cast<std::int16_t>(whole);
      // With 1000 units per em, 0.5 becomes 500, and 500 / 1000 has the same bits, so it is
      // packed. 0.50025 also rounds to 500 but would read back as 0.5, so it goes to a wide entry.
      if (std::bit_cast<std::uint64_t>(candidate / upem) == std::bit_cast<std::uint64_t>(advance)) {
        units = candidate;
      }
    }
  }
  const bool kept_start = index % kStartEvery == 0;
  // Signed 64 bits, since starts may run backwards: from 20 to 17 is a step of -3.
  const std::int64_t step = std::int64_t{glyph.range.start} - std::int64_t{last_start};
  const bool narrow = units && glyph.range.end >= glyph.range.start &&
                      glyph.range.size() <= std::numeric_limits<std::uint16_t>::max() &&
                      (kept_start || (step >= std::numeric_limits<std::int16_t>::min() &&
                                      step <= std::numeric_limits<std::int16_t>::max())) &&
                      is_positive_zero(glyph.x_offset) && is_positive_zero(glyph.y_advance) &&
                      is_positive_zero(glyph.y_offset);
  // May wrap: offset 2 with start 5 gives 4294967293, and adding the start in read wraps back to
  // 2.
  const std::uint32_t delta = glyph.span_offset - glyph.range.start;
  const std::size_t spans_held = span_count();
  // Neighbouring glyphs with the same span and delta share one stretch, so a run whose span
  // offsets keep pace with its text takes a single entry.
  const bool new_stretch = spans_held == 0 || spans()[spans_held - 1].span != glyph.span ||
                           spans()[spans_held - 1].delta != delta;
  // The narrowest form that holds the glyphs so far and this one.
  const bool follows = index == 0 || std::int64_t{glyph.range.start} == std::int64_t{last_start} + 1;
  const bool paired = narrow && glyph.range.size() == 1 && follows;
  const Form held = block_ != nullptr ? block_->form : Form::Ids;
  Form form = held;
  if (!paired) {
    form = Form::Full;
  } else if (form == Form::Ids && index > 0 && *units != record_of(block_, 0).advance) {
    form = Form::Pairs;
  }
  const bool need_record = block_ == nullptr || block_->size == block_->record_room;
  const bool need_wide = !narrow && (block_ == nullptr || block_->wide_count == block_->wide_room);
  const bool need_span = new_stretch && (block_ == nullptr || block_->span_count == block_->span_room);
  if (need_record || need_wide || need_span) {
    grow(form, need_record, need_wide, need_span);
  } else if (form != held) {
    Header* block = moved_into(form, block_->record_room, block_->wide_room, block_->span_room);
    release(block_);
    block_ = block;
  }

  std::byte* records = records_of(block_);
  if (form == Form::Ids) {
    if (index == 0) std::memcpy(records, &*units, sizeof(std::int16_t));
    std::memcpy(records + (index + 1) * sizeof(std::uint16_t), &glyph.id, sizeof(std::uint16_t));
  } else if (form == Form::Pairs) {
    const Pair pair{glyph.id, *units};
    std::memcpy(records + index * sizeof(Pair), &pair, sizeof(Pair));
  } else {
    if (narrow) {
      record.advance = *units;
      record.size = static_cast<std::uint16_t>(glyph.range.size());
      record.step = kept_start ? std::int16_t{0} : static_cast<std::int16_t>(step);
    } else {
      record.advance = kWide;
      // Appended in index order, which the binary search in wide_of and the forward scans depend
      // on.
      wides_of(block_)[block_->wide_count++] = {index,           glyph.range.start, glyph.range.end,
                                                glyph.x_advance, glyph.x_offset,    glyph.y_advance,
                                                glyph.y_offset};
    }
    if (kept_start) starts_of(block_)[index / kStartEvery] = glyph.range.start;
    std::memcpy(records + index * sizeof(Record), &record, sizeof(Record));
  }
  block_->size = index + 1;
  block_->last_start = glyph.range.start;
  if (new_stretch) spans_of(block_)[block_->span_count++] = {index, delta, glyph.span};
}

// Gives a glyph's start from that of the one before. At a kept start previous is ignored, so a
// walk can begin there. Glyphs must be visited in ascending order, as wide only moves forward to
// the entry of the current glyph.
std::uint32_t GlyphList::next_start(std::size_t index, std::uint32_t previous, std::size_t& wide) const {
  if (block_->form != Form::Full) {
    return index % kStartEvery == 0 ? first_start() + static_cast<std::uint32_t>(index) : previous + 1;
  }
  const Record record = record_of(block_, index);
  if (record.advance == kWide) {
    const Wide* entries = wides();
    while (entries[wide].index < index) ++wide;
    return entries[wide].start;
  }
  if (index % kStartEvery == 0) return starts()[index / kStartEvery];
  return static_cast<std::uint32_t>(std::int64_t{previous} + record.step);
}

Glyph GlyphList::read(std::size_t index, std::uint32_t start, std::size_t stretch, std::size_t wide) const {
  const Record record = record_of(block_, index);
  Glyph glyph;
  glyph.id = record.id;
  glyph.range.start = start;
  if (record.advance != kWide) {
    glyph.range.end = start + record.size;
    // Zero is not divided, because units per em may be 0 and 0 / 0 would give NaN.
    glyph.x_advance = Em(record.advance == 0 ? 0.0 : record.advance / units_per_em());
  } else {
    const Wide& entry = wides()[wide];
    glyph.range.end = entry.end;
    glyph.x_advance = entry.x_advance;
    glyph.x_offset = entry.x_offset;
    glyph.y_advance = entry.y_advance;
    glyph.y_offset = entry.y_offset;
  }
  const SpanStretch& source = spans()[stretch];
  glyph.span = source.span;
  glyph.span_offset = start + source.delta;
  return glyph;
}

// Finds the first stretch that begins after index and steps back one: with stretches at 0, 4 and
// 9, index 6 gives stretch 1. The first stretch begins at glyph 0, so in a filled list there is
// one to step back to.
std::size_t GlyphList::stretch_of(std::size_t index) const {
  const SpanStretch* first = spans();
  const SpanStretch* last = first + span_count();
  const auto after = std::upper_bound(first, last, index,
                                      [](std::size_t i, const SpanStretch& stretch) { return i < stretch.first; });
  return static_cast<std::size_t>(after - first) - 1;
}

// Gives the first wide entry at or after index, or the count if none is left: with entries for
// glyphs 3 and 8, index 5 gives 1.
std::size_t GlyphList::wide_of(std::size_t index) const {
  const Wide* first = wides();
  const Wide* last = first + wide_count();
  const auto found =
      std::lower_bound(first, last, index, [](const Wide& entry, std::size_t i) { return entry.index < i; });
  return static_cast<std::size_t>(found - first);
}

// Returns a copy, so changes must go through set. A lookup walks fewer than kStartEvery steps;
// going through a list in order is cheaper with the iterator, which keeps its place.
const Glyph GlyphList::operator[](std::size_t index) const {
  if (index >= size()) utils::fault("a glyph past the end of its text item");
  // From the last kept start, step by step.
  const std::size_t from = index - index % kStartEvery;
  std::size_t wide = wide_of(from);
  std::uint32_t start = next_start(from, 0, wide);
  for (std::size_t i = from + 1; i <= index; ++i) start = next_start(i, start, wide);
  return read(index, start, stretch_of(index), wide);
}

const Glyph GlyphList::Iterator::operator*() const { return list_->read(index_, start_, stretch_, wide_); }

GlyphList::Iterator& GlyphList::Iterator::operator++() {
  ++index_;
  const GlyphList& list = *list_;
  // Past the last glyph there is no record to decode, so only the index moves.
  if (index_ >= list.size()) return *this;
  const SpanStretch* spans = list.spans();
  const std::size_t stretches = list.span_count();
  while (stretch_ + 1 < stretches && spans[stretch_ + 1].first <= index_) ++stretch_;
  start_ = list.next_start(index_, start_, wide_);
  return *this;
}

// Unpacks and rebuilds the whole list, because a changed glyph can alter the form, the stretches
// and the steps after it. Each call costs time in proportion to the list's length.
void GlyphList::set(std::size_t index, const Glyph& glyph) {
  std::vector<Glyph> glyphs = to_vector();
  if (index >= glyphs.size()) utils::fault("a glyph past the end of its text item");
  glyphs[index] = glyph;
  store(glyphs);
}

void GlyphList::store(const std::vector<Glyph>& glyphs) {
  GlyphList stored(units_per_em(), glyphs.size());
  for (const Glyph& glyph : glyphs) stored.push_back(glyph);
  *this = std::move(stored);
}

std::vector<Glyph> GlyphList::to_vector() const { return {begin(), end()}; }

// Reads ids and horizontal advances without rebuilding starts or stretches. A change to how read
// decodes an advance must be made here too.
void GlyphList::advances(std::vector<Advance>& out) const {
  const std::size_t count = size();
  out.resize(count);
  if (count == 0) return;
  // As `read` gives them, form by form: a narrow advance in units (the
  // narrow forms hold no wide glyph), a wide one beside the records, the
  // wide glyphs in the order of their indices.
  const double per_em = units_per_em();
  const auto em = [per_em](std::int16_t advance) { return Em(advance == 0 ? 0.0 : advance / per_em); };
  const std::byte* records = records_of(block_);
  switch (block_->form) {
    case Form::Ids: {
      std::int16_t advance = 0;
      std::memcpy(&advance, records, sizeof advance);
      const Em each = em(advance);
      for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t id = 0;
        std::memcpy(&id, records + (i + 1) * sizeof id, sizeof id);
        out[i] = {id, each};
      }
      return;
    }
    case Form::Pairs:
      for (std::size_t i = 0; i < count; ++i) {
        Pair pair;
        std::memcpy(&pair, records + i * sizeof pair, sizeof pair);
        out[i] = {pair.id, em(pair.advance)};
      }
      return;
    case Form::Full: {
      const Wide* entries = wides();
      std::size_t wide = 0;
      for (std::size_t i = 0; i < count; ++i) {
        Record record;
        std::memcpy(&record, records + i * sizeof record, sizeof record);
        if (record.advance != kWide) {
          out[i] = {record.id, em(record.advance)};
          continue;
        }
        while (entries[wide].index < i) ++wide;
        out[i] = {record.id, entries[wide].x_advance};
      }
      return;
    }
  }
}

// Compares decoded glyphs, not blocks, so lists with the same glyphs in different forms or with
// different spare room are equal. The hash below follows the same rule.
bool operator==(const GlyphList& a, const GlyphList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void hash_into(utils::StableHasher& hasher, const GlyphList& list) {
  hasher.write_usize(list.size());
  for (const Glyph& glyph : list) hash_into(hasher, glyph);
}

Abs TextItem::width() const {
  Em sum;
  for (const Glyph& glyph : glyphs) sum += glyph.x_advance;
  return sum.at_size(size);
}

// Works with y pointing up and flips the sign on return. Boxes are placed at the cursor plus the
// glyph's offset; if no glyph has a box, the corners stay infinite.
TextBox TextItem::bbox() const {
  Point min{Abs::inf(), Abs::inf()};
  Point max{-Abs::inf(), -Abs::inf()};
  Point cursor;
  const double units_per_em = font.metrics().units_per_em;
  for (const Glyph& glyph : glyphs) {
    const Point advance{glyph.x_advance.at_size(size), glyph.y_advance.at_size(size)};
    if (const auto box = font.glyph_box(glyph.id)) {
      const Point pos = cursor + Point{glyph.x_offset.at_size(size), glyph.y_offset.at_size(size)};
      const auto at = [&](double units) { return Em(units / units_per_em).at_size(size); };
      const Point a = pos + Point{at(box->x_min), at(box->y_min)};
      const Point b = pos + Point{at(box->x_max), at(box->y_max)};
      // Both corners go into both bounds, since a negative size swaps which corner is the smaller.
      min = min.min(a).min(b);
      max = max.max(a).max(b);
    }
    // Glyphs without a box, such as spaces, still move the cursor.
    cursor += advance;
  }
  return {{min.x, -min.y}, {max.x, -max.y}};
}

void hash_into(utils::StableHasher& hasher, const TextItem& item) {
  // The fill is hashed by content through its pointer, so it must be set.
  hash_fields(hasher, item.font, item.size, *item.fill);
  hash_into(hasher, item.stroke.has_value());
  if (item.stroke) hash_into(hasher, *item.stroke);
  hash_fields(hasher, item.lang, item.region, item.text, item.glyphs);
}

}  // namespace selvo::library
