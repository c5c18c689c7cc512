#pragma once
// Message catalogues and their lookup. Every text the program shows or writes
// into a document comes from the catalogue of the interface language; Spanish
// falls back to English key by key.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "pilvar/core/lang.hpp"

namespace pilvar::core::i18n {

// A counted message. An absent `one` or `many` form falls back to `other`.
struct Plural {
  std::optional<std::string> one;
  std::optional<std::string> many;
  std::string other;

  bool operator==(const Plural&) const = default;
};

// One catalogue value: a text with `{name}` placeholders, or a plural record.
using Entry = std::variant<std::string, Plural>;

// A placeholder value: (name, value). The first pair with a matching name wins.
using Var = std::pair<std::string_view, std::string_view>;
using Vars = std::span<const Var>;

// The message for `key` with its placeholders filled; a plural record yields
// its `other` form, and a key no catalogue has yields the key itself.
std::string t(Lang lang, std::string_view key, Vars vars);
std::string t(Lang lang, std::string_view key, std::initializer_list<Var> vars = {});

// A counted message: the plural form for `n`, filled from ("count", n written
// with the language's digit grouping) followed by `vars`.
std::string tn(Lang lang, std::string_view key, std::uint64_t n, Vars vars);
std::string tn(Lang lang, std::string_view key, std::uint64_t n,
               std::initializer_list<Var> vars = {});

// Fills the `{name}` placeholders of a template once, left to right. A
// placeholder without a value and an unclosed "{" stay as written.
std::string fill(std::string_view text, Vars vars);
std::string fill(std::string_view text, std::initializer_list<Var> vars);

// Reads the catalogues of the language and of English, which are otherwise
// read on first use: a caller may read them on another thread ahead of need.
void load(Lang lang);

// True when the language's catalogue or the English one has the key.
bool has_key(Lang lang, std::string_view key);

// The text of a text entry of the language's own catalogue; nothing when the
// key is missing there or holds a plural record. No fallback, nothing logged.
std::optional<std::string_view> plain(Lang lang, std::string_view key);

// The entry for `key`, falling back to English; nothing when no catalogue has
// it. The entry lives as long as the process.
const Entry* lookup(Lang lang, std::string_view key);

// The embedded data files by name ("i18n/en.json", "i18n/es.json",
// "i18n/plural-rules.json"), or nothing for another name.
std::optional<std::string_view> embedded_file(std::string_view name);

// The pseudo-language switch: while on, English texts are transformed before
// they are filled. Off at start and never saved.
void set_pseudo_language(bool on);
bool pseudo_language();

// Where debug records go. Debug logging is enabled while a sink is set; the
// sink receives the record's target and text. Pass an empty function to stop.
using DebugSink = std::function<void(std::string_view target, std::string_view text)>;
void set_debug_sink(DebugSink sink);

}  // namespace pilvar::core::i18n
