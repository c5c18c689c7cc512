/*
 * Picks the characters that replace straight quote marks and converts user-given quotes to and
 * from values. `SmartQuotes::get` starts from a table keyed by language and region, then lays
 * custom quotes over it for each kind. `SmartQuoter::quote` takes that set and decides, from the
 * character before the mark and the quotes still open, between a prime, an apostrophe, a closing
 * and an opening quote. It keeps its nesting state between calls, so marks must be passed in text
 * order. The casts below build the custom dictionary that `get` reads.
 */
#include "selvo/library/text/smart_quotes.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string>

#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/str.hpp"

namespace selvo::library {

// ---- The quote table -------------------------------------------------------------

namespace {

// The rows fill these fields by position, so the order single open, single close, double open,
// double close must stay.
struct Quotes {
  std::string_view single_open, single_close, double_open, double_close;
};

// One language's quotes. `regions` lists the regions the row is for ("-"
// standing for no region); an empty list takes every region, so a
// language's specific rows come before its general one.
struct QuoteRow {
  std::string_view langs;
  std::string_view regions;
  Quotes quotes;
  // Left as `{}`, its views are empty, which `table_quotes` reads as having no alternative.
  Quotes alternative;
};

constexpr std::string_view kSingleLeft = "\u2018", kSingleRight = "\u2019", kSingleLow = "\u201A";
constexpr std::string_view kDoubleLeft = "\u201C", kDoubleRight = "\u201D", kDoubleLow = "\u201E";
constexpr std::string_view kAngleLeft = "\u2039", kAngleRight = "\u203A";
constexpr std::string_view kGuillemetLeft = "\u00AB", kGuillemetRight = "\u00BB";
// The French forms keep a narrow no-break space inside the quotes.
constexpr std::string_view kAngleLeftSpaced = "\u2039\u202F", kAngleRightSpaced = "\u202F\u203A";
constexpr std::string_view kGuillemetLeftSpaced = "\u00AB\u202F", kGuillemetRightSpaced = "\u202F\u00BB";

constexpr Quotes kEnglish{kSingleLeft, kSingleRight, kDoubleLeft, kDoubleRight};
constexpr Quotes kRightToLeft{kSingleRight, kSingleLeft, kDoubleRight, kDoubleLeft};
constexpr Quotes kLowHigh{kSingleLow, kSingleLeft, kDoubleLow, kDoubleLeft};
constexpr Quotes kInwardAngles{kAngleRight, kAngleLeft, kGuillemetRight, kGuillemetLeft};
constexpr Quotes kSwiss{kAngleLeft, kAngleRight, kGuillemetLeft, kGuillemetRight};
constexpr Quotes kEnglishSingleGuillemets{kDoubleLeft, kDoubleRight, kGuillemetLeft, kGuillemetRight};
constexpr Quotes kRightRight{kSingleRight, kSingleRight, kDoubleRight, kDoubleRight};
constexpr Quotes kRightRightLowDouble{kSingleRight, kSingleRight, kDoubleLow, kDoubleRight};

// The first matching row wins. Spanish with region ES or with no region takes the guillemets,
// while Spanish with region MX passes that row by and gets the English quotes from the next.
constexpr std::array kQuoteTable{
    QuoteRow{"ar", "", {kSingleRight, kSingleLeft, kGuillemetLeft, kGuillemetRight}, kRightToLeft},
    QuoteRow{"bg", "", {kSingleRight, kSingleRight, kDoubleLow, kDoubleLeft}, {}},
    QuoteRow{"bs", "", kRightRight, {}},
    QuoteRow{"cs sk sl", "", kLowHigh, kInwardAngles},
    QuoteRow{"da", "", kEnglish, kInwardAngles},
    QuoteRow{"de", "CH LI", kSwiss, kLowHigh},
    QuoteRow{"de", "", kLowHigh, kInwardAngles},
    QuoteRow{"el", "", {kSingleLeft, kSingleRight, kGuillemetLeft, kGuillemetRight}, {}},
    QuoteRow{"es", "ES -", kEnglishSingleGuillemets, {}},
    QuoteRow{"es", "", kEnglish, {}},
    QuoteRow{"et is lt lv", "", kLowHigh, {}},
    QuoteRow{"fi sv", "", kRightRight, {kSingleRight, kSingleRight, kGuillemetRight, kGuillemetRight}},
    QuoteRow{"fr", "CH", {kAngleLeftSpaced, kAngleRightSpaced, kGuillemetLeftSpaced, kGuillemetRightSpaced}, kEnglish},
    QuoteRow{"fr", "", {kDoubleLeft, kDoubleRight, kGuillemetLeftSpaced, kGuillemetRightSpaced}, kEnglish},
    QuoteRow{"gl uk", "", kEnglishSingleGuillemets, {}},
    QuoteRow{"he", "", kRightRight, {}},
    QuoteRow{"hr", "", {kSingleLeft, kSingleRight, kDoubleLow, kDoubleRight}, {}},
    QuoteRow{"hu pl ro", "", kRightRightLowDouble, {}},
    QuoteRow{"it", "", kEnglishSingleGuillemets, kEnglish},
    QuoteRow{"la", "", kEnglishSingleGuillemets, {kDoubleLeft, kDoubleRight, kGuillemetLeftSpaced, kGuillemetRightSpaced}},
    QuoteRow{"nb nn no", "", {kSingleRight, kSingleRight, kGuillemetLeft, kGuillemetRight}, kLowHigh},
    QuoteRow{"ru", "", {kDoubleLow, kDoubleLeft, kGuillemetLeft, kGuillemetRight}, {}},
};

// Whether the space-separated `list` holds `word`.
bool listed(std::string_view list, std::string_view word) {
  // Compares whole words, so "C" is not found in "CH LI". An empty list holds nothing, which is
  // why `table_quotes` tests for an empty region list before it calls this.
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    if (list.substr(0, space) == word) return true;
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

Quotes table_quotes(Lang lang, std::optional<Region> region, bool alternative) {
  const std::string_view region_code = region ? region->as_str() : std::string_view("-");
  for (const QuoteRow& row : kQuoteTable) {
    if (!listed(row.langs, lang.as_str())) continue;
    if (!row.regions.empty() && !listed(row.regions, region_code)) continue;
    // A row without alternative quotes keeps its own.
    return alternative && !row.alternative.single_open.empty() ? row.alternative : row.quotes;
  }
  // Reached for languages without a row; the writing direction alone decides, and `alternative`
  // has no effect.
  return lang.dir() == Dir::RTL ? kRightToLeft : kEnglish;
}

}  // namespace

SmartQuotes SmartQuotes::get(const SmartQuoteDict* custom, Lang lang, std::optional<Region> region,
                             bool alternative) {
  // The table supplies all four strings first, so a custom dictionary that sets one kind leaves
  // the other at the language's default. Custom strings are borrowed as views: the result must not
  // outlive the strings in `*custom`.
  const Quotes table = table_quotes(lang, region, alternative);
  SmartQuotes quotes{table.single_open, table.single_close, table.double_open, table.double_close};
  if (custom != nullptr && custom->double_) {
    quotes.double_open = custom->double_->open.view();
    quotes.double_close = custom->double_->close.view();
  }
  if (custom != nullptr && custom->single) {
    quotes.single_open = custom->single->open.view();
    quotes.single_close = custom->single->close.view();
  }
  return quotes;
}

// ---- Choosing one quote ------------------------------------------------------------

namespace {

// Wider than decimal digits: letter numbers such as a Roman numeral sign and others such as "½"
// count too, so a mark after them can become a prime.
bool is_numeric(char32_t c) {
  if (c >= '0' && c <= '9') return true;
  const auto category = u_charType(static_cast<UChar32>(c));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_line_break(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

// The open quotes form a stack packed into bits: `depth_` is its height, and bit i of `kinds_` is
// set when level i is a double quote. The tests below run in order of precedence. For "on" in
// double marks, the first mark has no character before it, which counts as a space, so it opens
// and depth becomes 1; the second follows "n" with a double quote on top, so it closes and depth
// returns to 0.
std::string_view SmartQuoter::quote(std::optional<char32_t> before, const SmartQuotes& quotes, bool double_mark) {
  const char32_t c = before.value_or(U' ');
  const std::optional<bool> top =
      depth_ == 0 ? std::nullopt : std::optional<bool>(((kinds_ >> (depth_ - 1)) & 1U) != 0);
  // With nothing open `top` is empty and equals neither true nor false, so no mark can close on an
  // empty stack.
  const bool top_is_this_kind = top == double_mark;

  // After a number the mark is a prime, as in 6' for feet, unless a quote of this kind is
  // innermost. Then it falls through and can close, so a quoted "1" ends properly.
  if (is_numeric(c) && !top_is_this_kind) return double_mark ? "\u2033" : "\u2032";
  // An apostrophe, as in "it's", leaves the stack untouched. `top != false` also holds when
  // nothing is open; only an innermost single quote rules it out, since the mark must then be able
  // to close that quote.
  if (!double_mark && top != false &&
      (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || c == 0xFFFC)) {
    return kSingleRight;
  }
  // After white space or an opening bracket a mark cannot close, so it opens a nested quote even
  // of the same kind.
  if (top_is_this_kind && !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) && !is_line_break(c) &&
      c != '(' && c != '[' && c != '{') {
    --depth_;
    // Clears the bit of the closed level. Opening a single quote writes no bit, so a leftover 1
    // would make it read as a double quote.
    kinds_ &= (std::uint32_t{1} << depth_) - 1;
    return double_mark ? quotes.double_close : quotes.single_close;
  }
  // At full depth the opening quote is still returned but not recorded, so later marks are matched
  // against the levels already stored.
  if (depth_ < kMaxDepth) {
    if (double_mark) kinds_ |= std::uint32_t{1} << depth_;
    ++depth_;
  }
  return double_mark ? quotes.double_open : quotes.single_open;
}

// ---- Casts ---------------------------------------------------------------------------

namespace {

// "expected 2 <what>s, found <n> <what>", the plural from two on.
HintedString count_error(std::string_view what, std::size_t found) {
  std::string message = "expected 2 ";
  message.append(what);
  message += "s, found ";
  message += std::to_string(found);
  message += ' ';
  message.append(what);
  if (found >= 2) message += 's';
  return HintedString{std::move(message), {}};
}

// Auto or a set, as the entries of a dictionary of quotes are.
utils::Expected<std::optional<SmartQuoteSet>, HintedString> auto_or_set(const Value& v) {
  // An empty optional inside a successful result means auto; failures travel separately as the
  // error.
  if (v.is_auto()) return std::optional<SmartQuoteSet>();
  // Checked before the cast so that the error lists auto among the accepted kinds, which the set's
  // own `info` leaves out.
  if (!FromValue<SmartQuoteSet>::castable(v)) {
    return utils::unexpected(
        (CastInfo::of(Kind::Array) + CastInfo::of(Kind::Str) + CastInfo::of(Kind::Auto)).error(v));
  }
  SELVO_TRY(auto set, FromValue<SmartQuoteSet>::cast(v));
  return std::optional<SmartQuoteSet>(std::move(set));
}

}  // namespace

CastInfo FromValue<SmartQuoteSet>::info() { return CastInfo::of(Kind::Array) + CastInfo::of(Kind::Str); }

utils::Expected<SmartQuoteSet, HintedString> FromValue<SmartQuoteSet>::cast(const Value& v) {
  if (v.is(Kind::Array)) {
    const Array& items = v.as_array();
    // The count is settled before any indexing; an array with one item gives "expected 2 quotes,
    // found 1 quote".
    if (items.size() != 2) return utils::unexpected(count_error("quote", items.size()));
    SELVO_TRY(auto open, FromValue<Str>::cast(items[0]));
    SELVO_TRY(auto close, FromValue<Str>::cast(items[1]));
    return SmartQuoteSet{std::move(open), std::move(close)};
  }
  if (v.is(Kind::Str) || v.is(Kind::Symbol)) {
    // Splits by cluster rather than by byte, so a multi-byte quote character counts as one. "«»"
    // gives an opening and a closing quote, while "abc" fails with "expected 2 characters, found 3
    // characters".
    const Array clusters = str::clusters(FromValue<Str>::cast(v).value());
    if (clusters.size() != 2) return utils::unexpected(count_error("character", clusters.size()));
    return SmartQuoteSet{clusters[0].as_str(), clusters[1].as_str()};
  }
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<SmartQuoteDict>::info() {
  return CastInfo::of(Kind::Dict) + CastInfo::of(Kind::Array) + CastInfo::of(Kind::Str);
}

utils::Expected<SmartQuoteDict, HintedString> FromValue<SmartQuoteDict>::cast(const Value& v) {
  if (v.is(Kind::Dict)) {
    // A working copy, because each known key is taken out of it; what remains at the end is what
    // `finish` judges.
    Dict entries = v.as_dict();
    SmartQuoteDict quotes;
    for (auto [key, slot] : {std::pair{"double", &quotes.double_}, std::pair{"single", &quotes.single}}) {
      auto entry = dict::take(entries, key);
      if (!entry) continue;  // absent: auto
      SELVO_TRY(auto set, auto_or_set(*entry));
      *slot = std::move(set);
    }
    static constexpr std::string_view kExpected[] = {"double", "single"};
    // Must run after both keys are taken, or "double" and "single" themselves would count as
    // unexpected.
    if (auto done = dict::finish(entries, kExpected); !done) {
      return utils::unexpected(HintedString{std::string(done.error().view()), {}});
    }
    return quotes;
  }
  if (FromValue<SmartQuoteSet>::castable(v)) {
    SELVO_TRY(auto set, FromValue<SmartQuoteSet>::cast(v));
    // A bare pair sets the double quotes only; single quotes stay auto and come from the language
    // table.
    return SmartQuoteDict{std::move(set), std::nullopt};
  }
  return utils::unexpected(info().error(v));
}

// Writes both keys in the forms the cast accepts, auto for an unset kind and a two-string array
// otherwise, so the value can be cast back.
Value into_value(const SmartQuoteDict& quotes) {
  auto entry = [](const std::optional<SmartQuoteSet>& set) {
    if (!set) return Value::auto_();
    return Value::from_array(Array(std::vector<Value>{Value::from_str(set->open), Value::from_str(set->close)}));
  };
  Dict dict;
  dict.insert(Str("double"), entry(quotes.double_));
  dict.insert(Str("single"), entry(quotes.single));
  return Value::from_dict(std::move(dict));
}

}  // namespace selvo::library
