/*
 * Turns patterns such as "[day]/[month]" into a list of items, and writes dates and times from
 * that list. parse_format() runs a recursive descent parser over the text: plain characters gather
 * into literals, a bracket starts a component, and the nested descriptions of `optional` and
 * `first` go back through the same item loop. Modifiers are first collected with their byte
 * offsets and then checked against the component, so errors can point into the pattern.
 * format_items() walks the result, calls itself for nested lists, and relies on shapes the parser
 * has already enforced.
 */
#include "foundations/datetime_format.hpp"

#include <array>
#include <cstdlib>
#include <optional>

namespace selvo::library::detail {

namespace {

using utils::Expected;
using utils::unexpected;

std::string at_index(std::string text, std::size_t index) {
  return text + " at index " + std::to_string(index);
}

// Serves bad keys, bad values and missing ones alike; an empty view shows up as '' in the message.
// The index is a byte offset into the pattern, not a character count.
std::string invalid_modifier(std::string_view value, std::size_t index) {
  return at_index("invalid modifier '" + std::string(value) + "'", index);
}

std::string expected(std::string_view what, std::size_t index) {
  return at_index("expected " + std::string(what), index);
}

std::string missing_closing_bracket(std::size_t index) {
  return at_index("missing closing bracket for bracket", index);
}

// Lists the ASCII whitespace characters by hand, so the answer depends neither on the locale nor
// on the sign of char. Bytes of multi-byte UTF-8 characters therefore count as part of a word.
bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One "key:value" word of a component. Both views point into the pattern text, so a Modifier must
// not outlive it. The two offsets are kept apart so that an error can point at the half that is
// wrong.
struct Modifier {
  std::string_view key;
  std::size_t key_index = 0;
  std::string_view value;
  std::size_t value_index = 0;
};

// Modifier values: a table per modifier key keeps the component rules short.
template <class T>
struct Choice {
  std::string_view text;
  T value;
};

// Linear search with exact, case-sensitive comparison; the first match wins. It returns a copy of
// the value, so the table may be a temporary that dies at the end of the calling statement.
template <class T, std::size_t N>
std::optional<T> choose(std::string_view text, const std::array<Choice<T>, N>& choices) {
  for (const auto& choice : choices)
    if (choice.text == text) return choice.value;
  return std::nullopt;
}

constexpr std::array<Choice<Padding>, 3> kPaddings{{
    {"zero", Padding::Zero}, {"space", Padding::Space}, {"none", Padding::None}}};
constexpr std::array<Choice<bool>, 2> kBools{{{"true", true}, {"false", false}}};

struct NamedComponent {
  std::string_view name;
  ComponentName value;
};

// `optional` and `first` are missing here on purpose: they hold nested descriptions instead of
// modifiers, and parse_component() handles them before it consults this table.
constexpr std::array<NamedComponent, 17> kComponents{{
    {"day", ComponentName::Day},
    {"month", ComponentName::Month},
    {"ordinal", ComponentName::Ordinal},
    {"weekday", ComponentName::Weekday},
    {"week_number", ComponentName::WeekNumber},
    {"year", ComponentName::Year},
    {"hour", ComponentName::Hour},
    {"minute", ComponentName::Minute},
    {"period", ComponentName::Period},
    {"second", ComponentName::Second},
    {"subsecond", ComponentName::Subsecond},
    {"offset_hour", ComponentName::OffsetHour},
    {"offset_minute", ComponentName::OffsetMinute},
    {"offset_second", ComponentName::OffsetSecond},
    {"ignore", ComponentName::Ignore},
    {"unix_timestamp", ComponentName::UnixTimestamp},
    {"end", ComponentName::End},
}};

// Applies one modifier; the error is the message.
utils::MessageResult<void> apply_modifier(Component& c, const Modifier& m) {
  using N = ComponentName;
  // A wrong value is reported at the value's offset, while a key that does not suit the component
  // falls through to the last line and is reported at the key's offset.
  auto bad_value = [&] { return unexpected(invalid_modifier(m.value, m.value_index)); };
  // Writes the field after a successful lookup, so a rejected value leaves the component's default
  // in place.
  auto set = [&](auto& field, const auto& choices) -> utils::MessageResult<void> {
    auto chosen = choose(m.value, choices);
    if (!chosen) return bad_value();
    field = *chosen;
    return {};
  };
  const std::string_view key = m.key;
  const N name = c.name;
  // Subsecond is left out because its width comes from `digits`; the names and the period are
  // text, which is not padded either.
  const bool paddable = name == N::Day || name == N::Month || name == N::Ordinal ||
                        name == N::WeekNumber || name == N::Year || name == N::Hour ||
                        name == N::Minute || name == N::Second || name == N::OffsetHour ||
                        name == N::OffsetMinute || name == N::OffsetSecond;
  if (key == "padding" && paddable) return set(c.padding, kPaddings);
  if (key == "case_sensitive" && (name == N::Month || name == N::Weekday || name == N::Period))
    return set(c.case_sensitive, kBools);
  if (key == "repr") {
    switch (name) {
      case N::Month:
        return set(c.month_repr, std::array<Choice<Component::MonthRepr>, 3>{{
                                     {"numerical", Component::MonthRepr::Numerical},
                                     {"long", Component::MonthRepr::Long},
                                     {"short", Component::MonthRepr::Short}}});
      case N::Weekday:
        return set(c.weekday_repr, std::array<Choice<Component::WeekdayRepr>, 4>{{
                                       {"long", Component::WeekdayRepr::Long},
                                       {"short", Component::WeekdayRepr::Short},
                                       {"sunday", Component::WeekdayRepr::Sunday},
                                       {"monday", Component::WeekdayRepr::Monday}}});
      case N::WeekNumber:
        // The lookup is case-sensitive, so both spellings of the ISO choice need an entry of their
        // own.
        return set(c.week_repr, std::array<Choice<Component::WeekRepr>, 4>{{
                                    {"iso", Component::WeekRepr::Iso},
                                    {"ISO", Component::WeekRepr::Iso},
                                    {"sunday", Component::WeekRepr::Sunday},
                                    {"monday", Component::WeekRepr::Monday}}});
      case N::Year:
        return set(c.year_repr, std::array<Choice<Component::YearRepr>, 2>{{
                                    {"full", Component::YearRepr::Full},
                                    {"last_two", Component::YearRepr::LastTwo}}});
      case N::Hour:
        return set(c.twelve_hour, std::array<Choice<bool>, 2>{{{"24", false}, {"12", true}}});
      default:
        // `repr` on a component without representations leaves the switch and ends in the invalid
        // key error below.
        break;
    }
  }
  if (key == "one_indexed" && name == N::Weekday) return set(c.one_indexed, kBools);
  if (key == "base" && name == N::Year)
    return set(c.iso_week_base,
               std::array<Choice<bool>, 2>{{{"calendar", false}, {"iso_week", true}}});
  if (key == "sign" && (name == N::Year || name == N::OffsetHour || name == N::UnixTimestamp))
    return set(c.sign_mandatory,
               std::array<Choice<bool>, 2>{{{"automatic", false}, {"mandatory", true}}});
  if (key == "case" && name == N::Period)
    return set(c.upper_case, std::array<Choice<bool>, 2>{{{"lower", false}, {"upper", true}}});
  if (key == "digits" && name == N::Subsecond) {
    // Zero is the stored mark for "as many digits as needed", which is why a literal "0" is
    // refused below instead of being stored.
    if (m.value == "one_or_more") {
      c.digits = 0;
      return {};
    }
    if (m.value.size() == 1 && m.value[0] >= '1' && m.value[0] <= '9') {
      c.digits = static_cast<std::uint8_t>(m.value[0] - '0');
      return {};
    }
    return bad_value();
  }
  if (key == "precision" && name == N::UnixTimestamp)
    return set(c.precision, std::array<Choice<Component::Precision>, 4>{{
                                {"second", Component::Precision::Second},
                                {"millisecond", Component::Precision::Millisecond},
                                {"microsecond", Component::Precision::Microsecond},
                                {"nanosecond", Component::Precision::Nanosecond}}});
  if (key == "count" && name == N::Ignore) {
    // A positive 16-bit count in plain decimal.
    unsigned long count = 0;
    // Five characters hold the largest allowed count, 65535, and cap the sum at 99999, so the
    // arithmetic cannot overflow before the range check. Leading zeros are accepted within that
    // length: "00012" gives 12.
    if (m.value.empty() || m.value.size() > 5) return bad_value();
    for (char ch : m.value) {
      if (ch < '0' || ch > '9') return bad_value();
      count = count * 10 + static_cast<unsigned long>(ch - '0');
    }
    // Zero must be refused because parse_component() reads a count of 0 as "no count given". The
    // upper bound has to be tested before the cast, which would otherwise wrap 65536 to 0.
    if (count == 0 || count > 65535) return bad_value();
    c.count = static_cast<std::uint16_t>(count);
    return {};
  }
  return unexpected(invalid_modifier(m.key, m.key_index));
}

// Holds a view of the pattern and one cursor that moves forward without backtracking, so an
// instance parses its text once. Literals are copied into strings, and the items it returns do not
// refer to the pattern afterwards.
class Parser final {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  utils::MessageResult<FormatItems> parse_top() { return parse_items(false); }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  // Requires that at_end() is false, as it reads without a bounds check; callers test that first
  // or already stand on a known character.
  char peek() const { return text_[pos_]; }

  // Returns how many characters were skipped, because callers need to know whether a required
  // separator was there at all.
  std::size_t skip_whitespace() {
    std::size_t start = pos_;
    while (!at_end() && is_whitespace(peek())) ++pos_;
    return pos_ - start;
  }

  // Items up to the end of the text, or for a nested description up to (not
  // including) its closing bracket.
  utils::MessageResult<FormatItems> parse_items(bool nested) {
    FormatItems items;
    std::string literal;
    // Closes the literal collected so far. It has to run before a component is pushed and once
    // more after the loop, or text would land behind the component or get lost: "a[day]b" yields
    // literal, component, literal. An empty literal adds no item, so "[day][month]" gives just
    // two.
    auto flush = [&] {
      if (literal.empty()) return;
      FormatItem item;
      item.type = FormatItem::Type::Literal;
      item.literal = std::move(literal);
      items.push_back(std::move(item));
      literal.clear();
    };
    while (!at_end()) {
      char c = peek();
      if (c == '[') {
        // A component always starts at "[", at either nesting level; a literal bracket has to be
        // written with a backslash.
        flush();
        SELVO_TRY(auto item, parse_component());
        items.push_back(std::move(item));
      } else if (c == ']' && nested) {
        // Leaves the cursor on the bracket, so parse_nested() can tell a closed description from
        // one that ran into the end of the text. At the top level a lone "]" is ordinary literal
        // text.
        break;
      } else if (c == '\\') {
        // A backslash may escape itself or a bracket and nothing else. Before any other character,
        // or at the end of the text, it is an error at the backslash's own offset.
        if (pos_ + 1 < text_.size() &&
            (text_[pos_ + 1] == '\\' || text_[pos_ + 1] == '[' || text_[pos_ + 1] == ']')) {
          literal.push_back(text_[pos_ + 1]);
          pos_ += 2;
        } else {
          return unexpected(expected("valid escape sequence", pos_));
        }
      } else {
        literal.push_back(c);
        ++pos_;
      }
    }
    flush();
    return items;
  }

  // A nested description at the current position, which holds "[".
  utils::MessageResult<FormatItems> parse_nested() {
    // Remembered for the error message: an unclosed description is reported where it was opened,
    // not at the end of the text.
    std::size_t open = pos_;
    ++pos_;
    auto items = parse_items(true);
    if (!items) return items;
    if (at_end()) return unexpected(missing_closing_bracket(open));
    ++pos_;  // the nested description's "]"
    return items;
  }

  // Reads up to whitespace or a bracket and may return an empty view, which callers use to detect
  // that nothing was there. Backslashes have no special meaning inside a component.
  std::string_view word() {
    std::size_t start = pos_;
    while (!at_end() && !is_whitespace(peek()) && peek() != '[' && peek() != ']') ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // Expects the cursor on "[" and leaves it just behind the matching "]". The order of checks
  // decides which error is seen first: modifier syntax and the closing bracket come before the
  // component name, and the name comes before the meaning of the modifiers.
  utils::MessageResult<FormatItem> parse_component() {
    const std::size_t open = pos_;
    ++pos_;
    const std::size_t leading = pos_;
    const bool has_leading_whitespace = skip_whitespace() > 0;
    const std::size_t name_index = pos_;
    const std::string_view name = word();
    // Points at the whitespace if there was some and at the bracket otherwise: at the start of a
    // pattern, "[ ]" reports index 1 and "[]" reports index 0.
    if (name.empty()) return unexpected(at_index("expected component name",
                                                 has_leading_whitespace ? leading : open));

    if (name == "optional" || name == "first") {
      const bool optional = name == "optional";
      FormatItem item;
      item.type = optional ? FormatItem::Type::Optional : FormatItem::Type::First;
      // Whitespace is required after the keyword, so "[optional[day]]" fails here. Between the
      // nested descriptions of `first` it may be left out.
      if (skip_whitespace() == 0)
        return unexpected(expected("whitespace before nested format description", pos_));
      while (!at_end() && peek() == '[') {
        // Tested before the second description is parsed, so the error index is that of its
        // opening bracket.
        if (optional && !item.nested.empty())
          return unexpected(at_index(
              "more than one nested format description is not supported in `optional` components",
              pos_));
        SELVO_TRY(auto nested, parse_nested());
        item.nested.push_back(std::move(nested));
        skip_whitespace();
      }
      // Guarantees at least one entry, which format_items() needs when it takes the front of an
      // optional item without looking. An empty description "[]" counts as an entry; it is simply
      // a list without items.
      if (item.nested.empty()) return unexpected(expected("nested format description", pos_));
      if (at_end() || peek() != ']') return unexpected(missing_closing_bracket(open));
      ++pos_;
      return item;
    }

    std::vector<Modifier> modifiers;
    // Each modifier must be separated by whitespace. Trailing whitespace, as in "[day ]", is fine:
    // the word that follows is empty and the loop ends at the bracket.
    while (skip_whitespace() > 0) {
      if (!at_end() && peek() == '[') return unexpected(invalid_modifier("[", pos_));
      const std::size_t start = pos_;
      const std::string_view text = word();
      if (text.empty()) break;
      const std::size_t colon = text.find(':');
      if (colon == std::string_view::npos) return unexpected(invalid_modifier(text, start));
      // Splits at the first colon, so further colons belong to the value. For "[day padding:zero]"
      // the word starts at 5, the key is "padding", and the value "zero" starts at 5 + 7 + 1 = 13.
      Modifier m{text.substr(0, colon), start, text.substr(colon + 1), start + colon + 1};
      if (m.key.empty()) return unexpected(invalid_modifier("", start));
      // Points just behind the colon, where the value should have started.
      if (m.value.empty()) return unexpected(invalid_modifier("", start + text.size()));
      modifiers.push_back(m);
    }
    if (at_end() || peek() != ']') return unexpected(missing_closing_bracket(open));
    ++pos_;

    std::optional<ComponentName> known;
    for (const auto& entry : kComponents)
      if (entry.name == name) known = entry.value;
    if (!known)
      return unexpected(at_index("invalid component name '" + std::string(name) + "'", name_index));

    FormatItem item;
    item.type = FormatItem::Type::Component;
    item.component.name = *known;
    // Applied in the order written, so when a key is repeated the last value holds.
    for (const Modifier& m : modifiers) {
      SELVO_CHECK(apply_modifier(item.component, m));
    }
    // A count of 0 can only mean that the modifier was absent, since apply_modifier() refuses an
    // explicit zero.
    if (*known == ComponentName::Ignore && item.component.count == 0)
      return unexpected(at_index("missing required modifier count for component", open));
    return item;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

constexpr std::array<std::string_view, 12> kMonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdayNames{
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// The width is a minimum, and longer numbers are written in full. With width 2, the value 7
// becomes "07", " 7" or "7" depending on the padding.
void write_number(std::string& out, std::uint64_t value, std::size_t width, Padding padding) {
  std::string digits = std::to_string(value);
  if (digits.size() < width && padding != Padding::None)
    out.append(width - digits.size(), padding == Padding::Zero ? '0' : ' ');
  out += digits;
}

// The sign does not count towards the width: -5 at width 4 gives "-0005" with zeros and "   -5"
// with spaces. The magnitude comes separately from the sign so that -0 for a two-digit year such
// as -1200 can still show its sign.
void write_signed(std::string& out, bool negative, std::uint64_t magnitude, std::size_t width,
                  Padding padding, bool sign_mandatory) {
  const char* sign = negative ? "-" : (sign_mandatory ? "+" : "");
  std::string digits = std::to_string(magnitude);
  std::size_t fill = digits.size() < width && padding != Padding::None ? width - digits.size() : 0;
  // Zeros go between sign and digits; spaces go before the sign.
  if (padding == Padding::Space) out.append(fill, ' ');
  out += sign;
  if (padding == Padding::Zero) out.append(fill, '0');
  out += digits;
}

FormatError insufficient() { return FormatError{FormatFailure::InsufficientInformation, {}}; }

// Appends one component to the output, or fails before appending anything. With has_date set,
// month must be 1 to 12 and weekday 1 to 7, because both index the name tables unchecked; with
// has_time set, nanosecond must stay below 1000000000.
Expected<void, FormatError> format_component(const Component& c, const FormatInput& in,
                                             std::string& out) {
  using N = ComponentName;
  const bool needs_date = c.name == N::Day || c.name == N::Month || c.name == N::Ordinal ||
                          c.name == N::Weekday || c.name == N::WeekNumber || c.name == N::Year;
  const bool needs_time = c.name == N::Hour || c.name == N::Minute || c.name == N::Period ||
                          c.name == N::Second || c.name == N::Subsecond;
  if ((needs_date && !in.has_date) || (needs_time && !in.has_time))
    return unexpected(insufficient());
  switch (c.name) {
    case N::Day:
      write_number(out, in.day, 2, c.padding);
      break;
    case N::Month:
      switch (c.month_repr) {
        case Component::MonthRepr::Numerical: write_number(out, in.month, 2, c.padding); break;
        case Component::MonthRepr::Long: out += kMonthNames[in.month - 1]; break;
        case Component::MonthRepr::Short: out += kMonthNames[in.month - 1].substr(0, 3); break;
      }
      break;
    case N::Ordinal:
      write_number(out, in.ordinal, 3, c.padding);
      break;
    case N::Weekday: {
      const unsigned from_monday = in.weekday - 1u;  // 0 = Monday
      const unsigned base = c.one_indexed ? 1 : 0;
      switch (c.weekday_repr) {
        case Component::WeekdayRepr::Long: out += kWeekdayNames[from_monday]; break;
        case Component::WeekdayRepr::Short: out += kWeekdayNames[from_monday].substr(0, 3); break;
        case Component::WeekdayRepr::Monday: out += std::to_string(from_monday + base); break;
        case Component::WeekdayRepr::Sunday:
          // Rotates the week so that Sunday comes first: Sunday has from_monday 6, and (6 + 1) % 7
          // = 0, which is written as 1 when one_indexed is set. Monday becomes 2 in the same
          // setting.
          out += std::to_string((from_monday + 1) % 7 + base);
          break;
      }
      break;
    }
    case N::WeekNumber: {
      // The other two schemes count from the first Sunday or Monday of the year, and days before
      // it are in week 0. If January 1 is a Monday, the Monday scheme gives (1 + 6 - 0) / 7 = 1
      // and the Sunday scheme (1 + 6 - 1) / 7 = 0. Adding 6 first keeps the unsigned subtraction
      // from wrapping.
      unsigned week = in.iso_week;
      const unsigned from_monday = in.weekday - 1u;
      if (c.week_repr == Component::WeekRepr::Sunday)
        week = (in.ordinal + 6u - (from_monday + 1) % 7) / 7;
      else if (c.week_repr == Component::WeekRepr::Monday)
        week = (in.ordinal + 6u - from_monday) / 7;
      write_number(out, week, 2, c.padding);
      break;
    }
    case N::Year: {
      // The ISO year can differ from the calendar year around January 1, so a pattern that shows
      // the ISO week needs the iso_week base to match it.
      const std::int32_t year = c.iso_week_base ? in.iso_year : in.year;
      // Widened to 64 bits before the negation, as the smallest 32-bit year has no positive
      // counterpart in 32 bits.
      const std::uint64_t magnitude = static_cast<std::uint64_t>(year < 0 ? -std::int64_t{year} : year);
      if (c.year_repr == Component::YearRepr::LastTwo)
        write_signed(out, year < 0, magnitude % 100, 2, c.padding, c.sign_mandatory);
      else
        write_signed(out, year < 0, magnitude, 4, c.padding, c.sign_mandatory);
      break;
    }
    case N::Hour: {
      unsigned hour = in.hour;
      // Midnight and noon both show as 12: 0 % 12 and 12 % 12 are 0, while 13 becomes 1.
      if (c.twelve_hour) hour = hour % 12 == 0 ? 12 : hour % 12;
      write_number(out, hour, 2, c.padding);
      break;
    }
    case N::Minute:
      write_number(out, in.minute, 2, c.padding);
      break;
    case N::Period:
      out += in.hour < 12 ? (c.upper_case ? "AM" : "am") : (c.upper_case ? "PM" : "pm");
      break;
    case N::Second:
      write_number(out, in.second, 2, c.padding);
      break;
    case N::Subsecond: {
      std::string digits = std::to_string(in.nanosecond);
      // Leading zeros make up nine places, so that position gives the digits their value: 5000000
      // ns becomes "005000000" and then "005" when trailing zeros are stripped. At least one digit
      // stays, so zero prints as "0".
      digits.insert(0, 9 - digits.size(), '0');
      if (c.digits == 0) {
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
      } else {
        // Cuts digits off without rounding: 999999999 ns with three digits stays "999", so no
        // carry into the seconds can arise.
        digits.resize(c.digits);
      }
      out += digits;
      break;
    }
    // A datetime carries no offset, so neither offsets nor a timestamp can
    // be formatted.
    case N::OffsetHour:
    case N::OffsetMinute:
    case N::OffsetSecond:
    case N::UnixTimestamp:
      // An error rather than empty output, so that `optional` drops the part and `first` moves on
      // to its next alternative.
      return unexpected(insufficient());
    case N::Ignore:
    case N::End:
      break;
  }
  return {};
}

}  // namespace

utils::MessageResult<FormatDescription> parse_format(std::string_view pattern) {
  Parser parser(pattern);
  SELVO_TRY(auto items, parser.parse_top());
  return FormatDescription{std::move(items)};
}

// On failure, `out` may already hold the text of earlier items. Callers that must not show partial
// output need a scratch string, as the nested cases below use.
Expected<void, FormatError> format_items(const FormatItems& items, const FormatInput& input,
                                         std::string& out) {
  for (const FormatItem& item : items) {
    switch (item.type) {
      case FormatItem::Type::Literal:
        out += item.literal;
        break;
      case FormatItem::Type::Component: {
        SELVO_CHECK(format_component(item.component, input, out));
        break;
      }
      case FormatItem::Type::Optional: {
        // Formats the nested description when it can, nothing otherwise.
        std::string scratch;
        // front() relies on the parser's rule that an optional item has one nested description.
        // The error is dropped here, so a missing time, for example, just makes the part vanish.
        if (format_items(item.nested.front(), input, scratch)) out += scratch;
        break;
      }
      case FormatItem::Type::First: {
        // Keeps the result of the latest attempt: the first alternative that succeeds is written
        // and ends the search, and if all fail, the error of the last one is returned.
        Expected<void, FormatError> last;
        for (const FormatItems& nested : item.nested) {
          // A fresh string for each alternative, so text from a failed attempt cannot leak into
          // the next.
          std::string scratch;
          last = format_items(nested, input, scratch);
          if (last) {
            out += scratch;
            break;
          }
        }
        if (!last) return last;
        break;
      }
    }
  }
  return {};
}

}  // namespace selvo::library::detail
