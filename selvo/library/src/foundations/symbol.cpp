/*
 * Represents symbols in three forms: a plain text, a borrowed table of variants, and a shared
 * record that adds applied modifiers to a table or to a list made at run time. Applying a modifier
 * turns a table into a record, appends the name and succeeds only if some variant carries all the
 * applied names. The text of a symbol is then found by the same variant search, which get()
 * repeats on each call. Records are copied before a change when another symbol shares them.
 * Equality and hashing work on the same parts of each form and must be changed together.
 */
#include "selvo/library/foundations/symbol.hpp"

#include <algorithm>
#include <map>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/syntax/chars.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/grapheme.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {

using utils::unexpected;

namespace {

// Calls `f` for each piece between dots. An empty text has no pieces, but empty pieces inside a
// text do count: "a..b" gives "a", "" and "b", and "a." gives "a" and "".
template <class F>
void for_each_part(std::string_view text, F&& f) {
  if (text.empty()) return;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    f(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

// Owns the strings of a variant made at run time; a VariantEntry handed out for it borrows them.
struct OwnedEntry {
  std::string modifiers;
  std::string value;
};

}  // namespace

// Agrees with for_each_part(): no names in an empty text, otherwise one more than the dots, so
// "a.b" counts 2.
std::size_t Modifiers::count() const {
  if (text_.empty()) return 0;
  return static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '.')) + 1;
}

// Compares whole names, so "a" is not found in "ab".
bool Modifiers::contains(std::string_view name) const {
  bool found = false;
  for_each_part(text_, [&](std::string_view part) { found = found || part == name; });
  return found;
}

// The record of a modified symbol. Lists made at run time never carry a
// deprecation; built-in tables are borrowed.
struct Symbol::Modified {
  // Used while `owned` is null; otherwise the variants come from `owned` and this stays empty.
  std::span<const VariantEntry> table;
  std::shared_ptr<const std::vector<OwnedEntry>> owned;
  // The applied names joined by dots in the order they were applied.
  std::string modifiers;
  // Set once a deprecation warning has been given, so that later modifiers on the same symbol do
  // not warn again.
  bool deprecated = false;

  bool is_owned() const { return owned != nullptr; }
  std::size_t size() const { return owned ? owned->size() : table.size(); }
  // For a run-time list the returned entry borrows from `owned`, so it must not outlive that list.
  VariantEntry entry(std::size_t i) const {
    if (owned) return VariantEntry{(*owned)[i].modifiers, (*owned)[i].value, std::nullopt};
    return table[i];
  }
};

namespace {

// The first variant with every applied modifier and the fewest others.
template <class Entry>
std::optional<std::size_t> best_variant(Modifiers applied, std::size_t count, Entry&& entry) {
  std::optional<std::size_t> best;
  std::size_t best_matching = 0, best_total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Modifiers own(entry(i).modifiers);
    bool candidate = true;
    for_each_part(applied.text(), [&](std::string_view part) {
      candidate = candidate && own.contains(part);
    });
    if (!candidate) continue;
    // Counts the variant's own names that were applied, so applying a name twice does not raise
    // the score.
    std::size_t matching = 0;
    for_each_part(own.text(), [&](std::string_view part) {
      if (applied.contains(part)) ++matching;
    });
    const std::size_t total = own.count();
    // Strict comparisons let the earlier variant win a tie. With "a" applied to "a.b.c", "a.b" and
    // "a.d", each matches 1 name and the totals are 3, 2 and 2, so index 1 is chosen.
    if (!best || matching > best_matching || (matching == best_matching && total < best_total)) {
      best = i;
      best_matching = matching;
      best_total = total;
    }
  }
  return best;
}

std::optional<std::size_t> best_of(const Symbol::Modified& record) {
  return best_variant(Modifiers(record.modifiers), record.size(),
                      [&](std::size_t i) { return record.entry(i); });
}


// Covers the deprecation as well, so two tables that differ in nothing but a notice get different
// input to the hash.
void hash_entry(utils::StableHasher& hasher, const VariantEntry& entry) {
  utils::hash_into(hasher, entry.modifiers);
  utils::hash_into(hasher, entry.value);
  utils::hash_into(hasher, entry.deprecation);
}

}  // namespace

Symbol Symbol::plain(std::string_view static_text) { return Symbol(Plain(static_text)); }

// The entries are borrowed and must live as long as any symbol or record that uses them. get()
// takes the best variant of a table without checking for one, which is why an empty table is
// refused here.
Symbol Symbol::table(std::span<const VariantEntry> static_entries) {
  if (static_entries.empty()) utils::fault("a symbol table must not be empty");
  return Symbol(Table(static_entries));
}

// Builds a run-time list with one unmodified variant. The result is a record, not a plain text,
// and any modifier applied to it fails for lack of a variant that carries the name.
Symbol Symbol::runtime_char(char32_t c) {
  auto record = std::make_shared<Modified>();
  std::string text;
  utils::utf8::append(text, c);
  record->owned = std::make_shared<const std::vector<OwnedEntry>>(
      std::vector<OwnedEntry>{OwnedEntry{std::string(), std::move(text)}});
  return Symbol(std::move(record));
}

// Checks all variants and returns every error found, each with the index of its variant, instead
// of stopping at the first. The one error for an empty input has no index.
utils::Expected<Symbol, std::vector<SymbolError>> Symbol::construct(
    std::span<const SymbolVariant> variants) {
  if (variants.empty())
    return unexpected(std::vector<SymbolError>{
        SymbolError{std::nullopt, HintedString{"expected at least one variant", {}}}});

  std::vector<SymbolError> errors;
  // Modifier sets seen so far, keyed by their sorted names themselves so
  // that different sets can never be taken for one another.
  std::map<std::vector<std::string_view>, std::size_t> seen;
  for (std::size_t index = 0; index < variants.size(); ++index) {
    const SymbolVariant& variant = variants[index];
    auto report = [&](std::string message, std::vector<std::string> hints = {}) {
      errors.push_back(SymbolError{index, HintedString{std::move(message), std::move(hints)}});
    };

    // A bad value does not end the checks of this variant, so one variant can report both its
    // value and its modifiers.
    if (!utils::grapheme::is_single_cluster(variant.value))
      report("invalid variant value: " + string_literal(variant.value),
             {"variant value must be exactly one grapheme cluster"});

    // The pieces are views into the caller's variants, which outlive `seen`, so they can serve as
    // keys without copies.
    std::vector<std::string_view> parts;
    for_each_part(variant.modifiers, [&](std::string_view part) { parts.push_back(part); });
    auto invalid = std::find_if(parts.begin(), parts.end(), [](std::string_view part) {
      return !syntax::is_valid_ident(part);
    });
    if (invalid != parts.end()) {
      report("invalid symbol modifier: " + string_literal(*invalid));
      // A variant rejected for its modifiers never enters `seen`, so later ones are not reported
      // as duplicates of it.
      continue;
    }

    // Sorting brings equal names together for the search below and gives each set of names one
    // key, whatever its order.
    std::sort(parts.begin(), parts.end());
    auto repeated = std::adjacent_find(parts.begin(), parts.end());
    if (repeated != parts.end()) {
      report("duplicate modifier within variant: " + string_literal(*repeated),
             {"modifiers are not ordered, so each one may appear only once"});
      continue;
    }

    // emplace() keeps the index already stored, so further duplicates are compared with the first
    // variant of that set. "a.b" and "b.a" share the key {a, b} but differ as text, and so get the
    // hint about order.
    auto [earlier, inserted] = seen.emplace(parts, index);
    if (!inserted) {
      const SymbolVariant& first = variants[earlier->second];
      if (variant.modifiers.empty())
        report("duplicate default variant");
      else if (variant.modifiers == first.modifiers)
        report("duplicate variant: " + string_literal(variant.modifiers));
      else
        report("duplicate variant: " + string_literal(variant.modifiers),
               {"variants with the same modifiers are identical, regardless of their order"});
    }
  }
  if (!errors.empty()) return unexpected(std::move(errors));

  // The modifiers are copied as written, not sorted, so repr() shows them in the given order.
  std::vector<OwnedEntry> entries;
  entries.reserve(variants.size());
  for (const SymbolVariant& variant : variants)
    entries.push_back(OwnedEntry{variant.modifiers, variant.value});
  auto record = std::make_shared<Modified>();
  record->owned = std::make_shared<const std::vector<OwnedEntry>>(std::move(entries));
  return Symbol(std::move(record));
}

// The order of Form's values must match the order of the alternatives in `inner_`.
Symbol::Form Symbol::form() const { return static_cast<Form>(inner_.index()); }

std::string_view Symbol::get() const {
  if (const Plain* text = std::get_if<Plain>(&inner_)) return *text;
  if (const Table* table = std::get_if<Table>(&inner_)) {
    // With nothing applied, every variant qualifies, and the one with the fewest names wins: among
    // "a.b", "" and "a" that is "". A table has at least one entry, so there is a best one.
    auto best = best_variant(Modifiers(""), table->size(),
                             [&](std::size_t i) { return (*table)[i]; });
    return (*table)[*best].value;
  }
  const Modified& record = *std::get<std::shared_ptr<Modified>>(inner_);
  auto best = best_of(record);
  // apply_modifier() returns a symbol only after it has found a variant, and new records start
  // with no modifiers and a list that is not empty, so a miss here means that a record broke this
  // rule.
  if (!best) utils::fault("a modified symbol has no variant for its modifiers");
  return record.entry(*best).value;
}

// The copy shares its record with this symbol, which makes the other overload clone the record
// before changing it. This symbol therefore stays as it was, even when the modifier is unknown.
utils::MessageResult<Symbol::Applied> Symbol::apply_modifier(std::string_view name) const& {
  Symbol copy = *this;
  return std::move(copy).apply_modifier(name);
}

// Works in place. When no variant fits, the name has already been added to this symbol's record,
// so the symbol should not be used after an error.
utils::MessageResult<Symbol::Applied> Symbol::apply_modifier(std::string_view name) && {
  if (std::holds_alternative<Plain>(inner_))
    return unexpected(std::string("unknown symbol modifier"));
  if (const Table* table = std::get_if<Table>(&inner_)) {
    auto record = std::make_shared<Modified>();
    record->table = *table;
    inner_ = std::move(record);
  }
  auto& record = std::get<std::shared_ptr<Modified>>(inner_);
  // Copy on write: a record shared with another symbol is never changed.
  if (record.use_count() > 1) record = std::make_shared<Modified>(*record);
  if (!record->modifiers.empty()) record->modifiers.push_back('.');
  record->modifiers.append(name);

  // The whole set of applied names is searched again, not just the new one. With variants "a.b"
  // and "c", applying "a" works, but "c" after it fails, because no variant has both.
  auto best = best_of(*record);
  if (!best) return unexpected(std::string("unknown symbol modifier"));
  Applied applied{std::move(*this), std::nullopt};
  // The record has moved into `applied` together with the symbol, so it is fetched again from
  // there. `best` still holds, since the variants did not change.
  auto& own = *std::get<std::shared_ptr<Modified>>(applied.symbol.inner_);
  const VariantEntry chosen = own.entry(*best);
  if (chosen.deprecation && !own.deprecated) {
    own.deprecated = true;
    applied.deprecation_warning = std::string(*chosen.deprecation);
  }
  return applied;
}

std::string Symbol::not_callable(std::string_view text) {
  std::string message = "symbol ";
  message.append(text).append(" is not callable");
  return message;
}

// Symbols of different forms are unequal even when they show the same text.
bool operator==(const Symbol& a, const Symbol& b) {
  if (a.inner_.index() != b.inner_.index()) return false;
  if (const auto* text = std::get_if<Symbol::Plain>(&a.inner_))
    return *text == std::get<Symbol::Plain>(b.inner_);
  // Reads `n` entries from both sides, so the sizes must have been compared first; the && chains
  // below see to that.
  auto same_entries = [](std::size_t n, auto&& left, auto&& right) {
    for (std::size_t i = 0; i < n; ++i)
      if (!(left(i) == right(i))) return false;
    return true;
  };
  if (const auto* table = std::get_if<Symbol::Table>(&a.inner_)) {
    const auto& other = std::get<Symbol::Table>(b.inner_);
    return table->size() == other.size() &&
           same_entries(table->size(), [&](std::size_t i) { return (*table)[i]; },
                        [&](std::size_t i) { return other[i]; });
  }
  const auto& x = std::get<std::shared_ptr<Symbol::Modified>>(a.inner_);
  const auto& y = std::get<std::shared_ptr<Symbol::Modified>>(b.inner_);
  if (x == y) return true;
  // The applied names are compared as text, so "a.b" and "b.a" make different symbols although
  // both select the same variant.
  return x->deprecated == y->deprecated && x->is_owned() == y->is_owned() &&
         x->size() == y->size() && x->modifiers == y->modifiers &&
         same_entries(x->size(), [&](std::size_t i) { return x->entry(i); },
                      [&](std::size_t i) { return y->entry(i); });
}

void hash_into(utils::StableHasher& hasher, const Symbol& symbol) {
  // The form's index and the sizes separate the parts of the stream, so data of one form or list
  // cannot pass for that of another.
  hasher.write_usize(symbol.inner_.index());
  if (const auto* text = std::get_if<Symbol::Plain>(&symbol.inner_)) {
    utils::hash_into(hasher, *text);
  } else if (const auto* table = std::get_if<Symbol::Table>(&symbol.inner_)) {
    hasher.write_usize(table->size());
    for (const VariantEntry& entry : *table) hash_entry(hasher, entry);
  } else {
    const auto& record = *std::get<std::shared_ptr<Symbol::Modified>>(symbol.inner_);
    hasher.write_usize(record.is_owned() ? 1 : 0);
    hasher.write_usize(record.size());
    for (std::size_t i = 0; i < record.size(); ++i) hash_entry(hasher, record.entry(i));
    utils::hash_into(hasher, std::string_view(record.modifiers));
    utils::hash_into(hasher, record.deprecated);
  }
}

// Prints the variants that can still be reached, not just the selected one. Whether a record is
// deprecated does not show.
std::string repr(const Symbol& symbol) {
  if (const auto* text = std::get_if<Symbol::Plain>(&symbol.inner_))
    return "symbol(" + string_literal(*text) + ")";

  auto part = [](std::string_view modifiers, std::string_view value) {
    if (modifiers.empty()) return string_literal(value);
    std::string out(1, '(');
    out.append(string_literal(modifiers)).append(", ").append(string_literal(value)).push_back(')');
    return out;
  };
  std::vector<std::string> parts;
  if (const auto* table = std::get_if<Symbol::Table>(&symbol.inner_)) {
    for (const VariantEntry& entry : *table) parts.push_back(part(entry.modifiers, entry.value));
  } else {
    const auto& record = *std::get<std::shared_ptr<Symbol::Modified>>(symbol.inner_);
    const Modifiers applied(record.modifiers);
    for (std::size_t i = 0; i < record.size(); ++i) {
      const VariantEntry entry = record.entry(i);
      bool has_all = true;
      for_each_part(record.modifiers, [&](std::string_view name) {
        has_all = has_all && Modifiers(entry.modifiers).contains(name);
      });
      // Variants that lack an applied name can no longer be chosen. With "a" applied, "a.b" is
      // printed under the name "b", "a" as its bare value, and "c" not at all.
      if (!has_all) continue;
      // The entry's own names without the applied ones, in their order.
      std::string remaining;
      for_each_part(entry.modifiers, [&](std::string_view name) {
        if (applied.contains(name)) return;
        if (!remaining.empty()) remaining.push_back('.');
        remaining.append(name);
      });
      parts.push_back(part(remaining, entry.value));
    }
  }
  return "symbol" + format_array_like(parts, false);
}

}  // namespace selvo::library
