// The constructors and set rules of grids and tables: the same fields, with
// `gutter` standing for both gutters unless they are named.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/utils/ordered_map.hpp"

namespace selvo::library {
namespace {

// The settable fields in field order, as the constructor and the set rule
// read them.
template <class E>
DiagResult<E> read_grid_fields(Args& args) {
  E record{};
  SELVO_TRY(auto columns, arg::named_track_sizings(args, "columns"));
  record.columns = settable_from(std::move(columns));
  SELVO_TRY(auto rows, arg::named_track_sizings(args, "rows"));
  record.rows = settable_from(std::move(rows));
  SELVO_TRY(auto gutter, arg::named_track_sizings(args, "gutter"));
  SELVO_TRY(auto column_gutter, arg::named_track_sizings(args, "column-gutter"));
  record.column_gutter = settable_from(column_gutter ? std::move(column_gutter) : gutter);
  SELVO_TRY(auto row_gutter, arg::named_track_sizings(args, "row-gutter"));
  record.row_gutter = settable_from(row_gutter ? std::move(row_gutter) : std::move(gutter));
  SELVO_TRY(auto inset, arg::named_celled_sides_rel_length(args));
  record.inset = settable_from(std::move(inset));
  SELVO_TRY(auto align, arg::named_celled_smart_alignment(args));
  record.align = settable_from(std::move(align));
  SELVO_TRY(auto fill, arg::named_celled_option_paint(args));
  record.fill = settable_from(std::move(fill));
  SELVO_TRY(auto stroke, arg::named_celled_sides_shared_stroke(args));
  record.stroke = settable_from(std::move(stroke));
  return record;
}

template <class E>
DiagResult<Styles> set_grid_fields(Args& args) {
  SELVO_TRY(E record, read_grid_fields<E>(args));
  Styles styles;
  push_given_fields<E>(styles, record);
  return styles;
}

// A grid with fewer children keeps their texts as they came.
constexpr std::size_t kShareTextsFrom = 64;

// Bare text children of the same text share one text element, each with
// its own span (which the handle holds, not the element): the cells of a
// long table read from a delimited file repeat a few values down their
// columns (names, places, dates), and each cast string made an element of
// its own, held as long as the document. The first child holding a text
// keeps it; a later one shares it when it is equal in its fields and in
// what its box holds beside them. A string is shared before it is cast:
// the text a string casts to is always equal to another string's of the
// same text, so the element it would make and drop is never made.
template <class Child>
class TextSharing final {
 public:
  // For `count` children at most: the table starts with room for that many
  // texts (within a bound), since the distinct texts of a long table grow
  // with its rows and each growth placed every text again.
  TextSharing(std::vector<Child>& children, std::size_t count)
      : children_(children), slots_(first_slots(count)) {}

  // The cast child of a string equal to a text cast from a string before,
  // sharing that one's element. The hash of a string's text is left in
  // `hash` for `place_last`.
  std::optional<Child> shared_string(const Value& value, std::size_t& hash) {
    if (!value.is(Kind::Str)) return std::nullopt;
    const std::string_view text = value.as_str().view();
    hash = hash_of(text);
    const Slot& slot = find(text, hash);
    if (slot.held == 0 || !slot.from_string()) return std::nullopt;
    return Child{Content(children_[slot.index()].content).spanned(Span::detached())};
  }

  // Takes the child just placed last: it keeps its text when it is the
  // first to hold it, else shares the first one's if equal. `string_hash`
  // is the hash `shared_string` gave when the child was cast from a string,
  // whose text is the string's.
  void place_last(std::optional<std::size_t> string_hash) {
    const std::size_t index = children_.size() - 1;
    Content& content = children_[index].content;
    const auto* packed = content.template to_packed<text::TextElem>();
    if (packed == nullptr) return;
    const std::string_view text = (*packed)->text.view();
    const bool from_string = string_hash.has_value();
    const std::size_t hash = from_string ? *string_hash : hash_of(text);
    Slot& slot = find(text, hash);
    if (slot.held == 0) {
      const std::uint32_t held = static_cast<std::uint32_t>(index + 1) << 1 | (from_string ? 1U : 0U);
      slot = Slot{static_cast<std::uint32_t>(hash), held};
      if (++used_ * 2 > slots_.size()) grow();
      return;
    }
    const Content& shared = children_[slot.index()].content;
    const ElementHeader& a = shared.header();
    const ElementHeader& b = content.header();
    // Equality of content reads the fields alone.
    if (shared.same_box(content) ||
        !(a.label == b.label && a.location == b.location && a.lifecycle == b.lifecycle) || !(shared == content)) {
      return;
    }
    const Span span = content.span();
    content = Content(shared).spanned(span);
  }

 private:
  // The first child holding a text, found by the text it holds (which
  // stays in place): an open table of a word per slot, since most of a
  // long table's children look up or add a text, each once.
  struct Slot {
    // The low half of the text's hash.
    std::uint32_t hash = 0;
    // One more than the child's index, shifted; the low bit is set when
    // the child was cast from a string: a fresh element holding the text
    // alone. Zero in an empty slot.
    std::uint32_t held = 0;

    std::size_t index() const { return (held >> 1) - 1; }
    bool from_string() const { return (held & 1U) != 0; }
  };

  std::string_view text_of(const Slot& slot) const {
    return (*children_[slot.index()].content.template to_packed<text::TextElem>())->text.view();
  }

  // The slot holding the text, else the empty one where it goes.
  Slot& find(std::string_view text, std::size_t hash) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.held == 0 || (slot.hash == static_cast<std::uint32_t>(hash) && text_of(slot) == text)) return slot;
    }
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.held == 0) continue;
      // The low half of the hash places it: the texts held are distinct.
      std::size_t at = slot.hash & mask;
      while (slots_[at].held != 0) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  // The in-memory hash of short keys, inline: every child of a long table
  // hashes its text once.
  static std::size_t hash_of(std::string_view text) {
    return static_cast<std::size_t>(utils::IndexHash<std::string_view>{}(text));
  }

  // A power of two at least twice `count`, so that that many texts fit
  // below the half-full mark, within 256 and 2^16 slots (half a MiB): a
  // table of few distinct texts wastes no more than that, and one of more
  // grows from there.
  static std::size_t first_slots(std::size_t count) {
    std::size_t slots = 256;
    while (slots < 2 * count && slots < kMostFirstSlots) slots *= 2;
    return slots;
  }
  static constexpr std::size_t kMostFirstSlots = std::size_t{1} << 16;

  std::vector<Child>& children_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// Every positional argument cast as a child, the errors of all that fail
// together; the named arguments stay in the list, in their order. The
// children of a long grid share their equal texts.
template <class Child>
DiagResult<std::vector<Child>> read_children(Args& args) {
  std::size_t positional = 0;
  for (const Arg& arg : args.items) positional += arg.name ? 0 : 1;
  if (positional < kShareTextsFrom) return args.all<Child>();
  std::vector<Child> children;
  // Never grown past this, so that the texts kept by position stay put.
  children.reserve(positional);
  std::vector<SourceDiagnostic> errors;
  TextSharing<Child> sharing(children, positional);
  args.take_positional([&](Spanned<Value> value) {
    if (!errors.empty()) {
      // The children are dropped: only the errors of the others count.
      auto cast = detail::cast_at<Child>(std::move(value));
      if (!cast.has_value()) errors.insert(errors.end(), cast.error().begin(), cast.error().end());
      return;
    }
    std::size_t hash = 0;
    if (std::optional<Child> shared = sharing.shared_string(value.v, hash)) {
      children.push_back(std::move(*shared));
      return;
    }
    const std::optional<std::size_t> string_hash =
        value.v.is(Kind::Str) ? std::optional<std::size_t>(hash) : std::nullopt;
    auto cast = detail::cast_at<Child>(std::move(value));
    if (!cast.has_value()) {
      errors.insert(errors.end(), cast.error().begin(), cast.error().end());
      return;
    }
    children.push_back(std::move(cast).value());
    sharing.place_last(string_hash);
  });
  if (!errors.empty()) return utils::unexpected(DiagList(std::move(errors)));
  return children;
}

// The fields, then every positional argument as a child; all failing
// children are reported together. The children are taken out first, in
// one pass that leaves the named arguments alone in the list: each field
// is then looked for among those few rather than through every cell, and
// taking it out shifts no cells. A failing field still wins over failing
// children, as when the fields are read first.
template <class E, class Child>
DiagResult<Content> construct_grid(Args& args) {
  auto children = read_children<Child>(args);
  SELVO_TRY(E record, read_grid_fields<E>(args));
  SELVO_TRY(auto list, std::move(children));
  record.children = decltype(record.children)(std::move(list));
  return Content::pack(std::move(record));
}

}  // namespace

DiagResult<Styles> layout::GridElem::set(Engine&, Args& args) { return set_grid_fields<GridElem>(args); }

DiagResult<Styles> model::TableElem::set(Engine&, Args& args) { return set_grid_fields<TableElem>(args); }

DiagResult<Content> layout::GridElem::construct(Engine&, Args& args) {
  return construct_grid<GridElem, GridChild>(args);
}

DiagResult<Content> model::TableElem::construct(Engine&, Args& args) {
  return construct_grid<TableElem, TableChild>(args);
}

}  // namespace selvo::library
