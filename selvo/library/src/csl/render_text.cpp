// Text helpers of the renderer: numbers, page ranges, ordinals, output
// pieces, affixes and joins, labels, terms and the tidying of punctuation.

#include "csl/render_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>

#include <fmt/format.h>

#include "csl/text_case.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library::csl {
namespace {

// Plain ASCII comparisons, so the bytes of a multi-byte UTF-8 character count neither as digits
// nor as letters, and a negative char is harmless.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The page range "a-b" in a page range format.
std::string format_page_range(std::string_view first, std::string_view last, std::string_view format) {
  // An empty format keeps the last page as written. Past this block a last page shorter than the
  // first occurs only with "expanded".
  if (format.empty() || format == "expanded" || first.size() > last.size()) {
    if (format != "expanded" || first.size() <= last.size()) return std::string(last);
  }
  std::string full(last);
  // Borrows the missing leading digits from the first page: 1234 and 56 give "12" + "56" = "1256".
  if (last.size() < first.size()) full = std::string(first.substr(0, first.size() - last.size())) + full;
  if (format == "expanded") return full;
  // Numbers of different length, such as 98 and 103, have no leading digits worth sharing. The
  // equal length also keeps the index into `first` in range in the loop below.
  if (full.size() != first.size()) return full;
  std::size_t same = 0;
  while (same < full.size() && full[same] == first[same]) ++same;
  // Drops the shared leading digits but leaves at least the given count: for 1234 and 1238 three
  // digits are shared, yet a count of two starts at index 2 and gives "38".
  auto keep_at_least = [&](std::size_t digits) {
    const std::size_t from = std::min(same, full.size() > digits ? full.size() - digits : 0);
    return full.substr(from);
  };
  // The bound of size minus one keeps one digit when both pages are equal, so 42 and 42 give "2"
  // and not an empty text.
  if (format == "minimal") return full.substr(std::min(same, full.size() - 1));
  if (format == "minimal-two") return keep_at_least(2);
  if (format == "chicago" || format == "chicago-15" || format == "chicago-16") {
    const auto start = parse_int(first);
    // Below 100 and at multiples of 100 the last page stays whole: 71 and 72 give "72", 100 and
    // 104 give "104". A first page too long for parse_int ends here too.
    if (!start || *start < 100 || *start % 100 == 0) return full;
    // Four-digit pages sharing at most their first digit stay whole here: 1496 and 1504 give
    // "1504", while "chicago-16" goes on and gives "504".
    if (format != "chicago-16" && full.size() == 4 && same <= 1) return full;
    // After a first page ending in 01 to 09 only the changed digits remain, so 107 and 108 give
    // "8". Other first pages keep two digits or more, so 321 and 328 give "28".
    if (*start % 100 < 10) return full.substr(std::min(same, full.size() - 1));
    return keep_at_least(2);
  }
  return full;
}

}  // namespace

std::optional<long> parse_int(std::string_view text) {
  long value = 0;
  // Nine digits fit even a 32-bit long, so a longer text is refused before any conversion.
  if (text.empty() || text.size() > 9) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be consumed, so "12a" is no number rather than 12.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Strips ASCII spaces only. The result is a view into the argument's storage and is valid no
// longer than that.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A numeric value: numbers, each with optional letters before or after
// ("2nd", "A3"), separated by hyphens, en dashes, commas or ampersands.
bool numeric_value(std::string_view text) {
  bool any_digit = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && text[end] != '-' && text[end] != ',' && text[end] != '&' &&
           text.compare(end, 3, "\u2013") != 0) {
      ++end;
    }
    const std::string_view token = trim_blanks(text.substr(at, end - at));
    // A leading or doubled separator leaves an empty token, so "12--15" is not numeric.
    if (token.empty()) return false;
    bool digits = false;
    for (char c : token) {
      if (is_digit(c)) {
        digits = true;
      } else if (!is_alpha(c)) {
        return false;
      }
    }
    // Letters alone do not make a number: "A3" passes and "A" fails.
    if (!digits) return false;
    any_digit = true;
    if (end == text.size()) break;
    // The en dash takes three bytes in UTF-8, the other separators one.
    at = end + (text.compare(end, 3, "\u2013") == 0 ? 3 : 1);
  }
  return any_digit;
}

// Looks for separators only and does not check that numbers stand around them, so a hyphenated
// word gives true as well; numeric_value is the test for numbers.
bool has_multiple_numbers(std::string_view text) {
  return text.find_first_of("-,&") != std::string_view::npos || text.find("\u2013") != std::string_view::npos ||
         text.find(" and ") != std::string_view::npos;
}

std::string roman(long n) {
  // The values must stay in descending order with the subtractive pairs among them, because the
  // loop below takes the largest that fits: 1994 becomes m, cm, xc, iv.
  static constexpr std::pair<int, const char*> kNumerals[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},   {4, "iv"},  {1, "i"}};
  // Numbers outside 1 to 3999 come back in decimal digits.
  if (n <= 0 || n >= 4000) return std::to_string(n);
  std::string out;
  for (const auto& [value, text] : kNumerals) {
    while (n >= value) {
      out += text;
      n -= value;
    }
  }
  return out;
}

std::string ordinal(const Locale& locale, long n, bool long_form) {
  // Words exist for 1 to 10 only. Other numbers, and words the locale lacks, go on to the suffixed
  // form.
  if (long_form && n >= 1 && n <= 10) {
    if (auto term = lookup_term(locale, fmt::format("long-ordinal-{:02}", n), TermForm::long_, false)) {
      return *term;
    }
  }
  const long two = std::labs(n) % 100;
  const long one = std::labs(n) % 10;
  // Two-digit terms first, then the last digit, then the plain ordinal.
  for (const auto& [key, term] : locale.terms) {
    // Ten characters are "ordinal-" and two digits, which leaves out both the bare "ordinal" and
    // the "long-ordinal-" terms.
    if (key.second != TermForm::long_ || key.first.size() != 10 || key.first.rfind("ordinal-", 0) != 0) {
      continue;
    }
    const auto number = parse_int(std::string_view(key.first).substr(8));
    // This pass takes the terms from 10 up, so that 111 meets an "ordinal-11" term before the last
    // digit could pick "ordinal-01".
    if (!number || *number < 10) continue;
    const bool whole = term.match == "whole-number";
    if (whole ? *number == n : *number == two) return std::to_string(n) + term.single;
  }
  for (const auto& [key, term] : locale.terms) {
    if (key.second != TermForm::long_ || key.first.size() != 10 || key.first.rfind("ordinal-0", 0) != 0) {
      continue;
    }
    const auto number = parse_int(std::string_view(key.first).substr(8));
    if (!number) continue;
    // The match attribute sets the reach of a term. For "ordinal-01", "whole-number" matches 1
    // alone, "last-two-digits" matches 1 and 101, and the default matches 21 as well.
    const bool matches = term.match == "whole-number"      ? *number == n
                         : term.match == "last-two-digits" ? *number == two
                                                           : *number == one;
    if (matches) return std::to_string(n) + term.single;
  }
  return std::to_string(n) + lookup_term(locale, "ordinal", TermForm::long_, false).value_or("");
}

std::string format_pages(std::string_view text, std::string_view format, std::string_view delimiter) {
  std::string out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(at, end - at);
    // An en dash is looked for first; failing that, a run of hyphens counts as one dash, so
    // "12--15" is read like "12-15".
    std::size_t dash = part.find("\u2013");
    std::size_t dash_len = 3;
    if (dash == std::string_view::npos) {
      dash = part.find('-');
      dash_len = 1;
      while (dash != std::string_view::npos && dash + dash_len < part.size() && part[dash + dash_len] == '-') {
        ++dash_len;
      }
    }
    std::string piece(part);
    if (dash != std::string_view::npos) {
      const std::string_view first = trim_blanks(part.substr(0, dash));
      const std::string_view last = trim_blanks(part.substr(dash + dash_len));
      // The blanks after a comma are kept and those around the dash are dropped. In "minimal" with
      // an en dash, "112-115, 20-25" becomes "112–5, 20–5".
      const std::string_view lead = part.substr(0, part.find_first_not_of(' '));
      const bool numbers = !first.empty() && !last.empty() &&
                           std::all_of(first.begin(), first.end(), is_digit) &&
                           std::all_of(last.begin(), last.end(), is_digit);
      // Only pure digits are shortened. A pair like "A3-A7" just gets the delimiter, and a part
      // with one side missing stays as written.
      if (numbers) {
        piece = std::string(lead) + std::string(first) + std::string(delimiter) +
                format_page_range(first, last, format);
      } else if (!first.empty() && !last.empty()) {
        piece = std::string(lead) + std::string(first) + std::string(delimiter) + std::string(last);
      }
    }
    out += piece;
    if (end == text.size()) break;
    out += ',';
    at = end + 1;
  }
  return out;
}

std::string zero_padded(long value, std::size_t width) {
  // The sign stays in front and does not count towards the width: -5 at width 3 gives "-005". A
  // number already wider than that is left whole.
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

std::string strip_periods(std::string_view text) {
  std::string out;
  // Periods go wherever they stand, not just at the end: "Ph.D." becomes "PhD".
  for (char c : text) {
    if (c != '.') out += c;
  }
  return out;
}

// Markup and supplement markers are passed over, so the function does not see them. It may empty a
// text, but the element stays in the list; is_empty_output therefore looks at the texts and not at
// the list size.
void each_text(Elems& elems, const std::function<void(std::string&)>& fn) {
  for (OutputElem& elem : elems) {
    if (auto* piece = std::get_if<TextPiece>(&elem.value)) {
      fn(piece->text);
    } else if (auto* group = std::get_if<Group>(&elem.value)) {
      each_text(group->children, fn);
    } else if (auto* link = std::get_if<Link>(&elem.value)) {
      fn(link->text.text);
    }
  }
}

bool is_empty_output(const Elems& elems) {
  for (const OutputElem& elem : elems) {
    if (const auto* piece = std::get_if<TextPiece>(&elem.value)) {
      if (!piece->text.empty()) return false;
    } else if (const auto* group = std::get_if<Group>(&elem.value)) {
      if (!is_empty_output(group->children)) return false;
    } else {
      // Links, markup and markers count as output without a look at their contents, so a link with
      // an empty text does too.
      return false;
    }
  }
  return true;
}

Elems text_elems(std::string text, const Formatting& formatting) {
  Elems out;
  if (!text.empty()) out.push_back(OutputElem{TextPiece{std::move(text), formatting}});
  return out;
}

// Entry text with `$...$` spans as markup.
Elems entry_text(std::string_view text, const Formatting& formatting) {
  Elems out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('$', at);
    // A dollar sign without a partner is ordinary text and stays in the last piece.
    const std::size_t close = open == std::string_view::npos ? open : text.find('$', open + 1);
    if (close == std::string_view::npos) {
      out.push_back(OutputElem{TextPiece{std::string(text.substr(at)), formatting}});
      break;
    }
    if (open > at) out.push_back(OutputElem{TextPiece{std::string(text.substr(at, open - at)), formatting}});
    // Markup holds the text between the dollar signs and carries no formatting; plain_text puts
    // the signs back. "On $x$ sums" becomes the piece "On ", the markup "x" and the piece " sums".
    out.push_back(OutputElem{Markup{std::string(text.substr(open + 1, close - open - 1))}});
    at = close + 1;
  }
  return out;
}

bool is_name_variable(std::string_view v) {
  static constexpr std::string_view kNames[] = {
      "author", "editor", "translator", "container-author", "collection-editor", "composer",
      "director", "editorial-director", "illustrator", "interviewer", "original-author",
      "recipient", "reviewed-author", "chair", "compiler", "contributor", "curator",
      "executive-producer", "guest", "host", "narrator", "organizer", "performer", "producer",
      "script-writer", "series-creator"};
  return std::find(std::begin(kNames), std::end(kNames), v) != std::end(kNames);
}

// The fixed width makes text order follow date order: 3 May 2020 gives "1020200503" and the year
// -44 starts with "099956". A missing month or day is 00 and sorts before the first.
std::string date_sort_key(const Date& date) {
  auto one = [](const DateParts& p) {
    // Years are offset so that years before the era sort first.
    return fmt::format("{:06}{:02}{:02}", static_cast<long>(p.year) + 100000, p.month, p.day);
  };
  // A literal serves as the key only when there is no start date to build one from.
  if (!date.literal.empty() && date.start == DateParts{}) return date.literal;
  std::string out = one(date.start);
  if (date.end) out += "/" + one(*date.end);
  return out;
}


Elems with_affixes(Elems content, const Decor& decor, const Formatting& outer) {
  // Affixes vanish together with their content, so an empty variable leaves no lone brackets
  // behind.
  if (is_empty_output(content)) return {};
  if (!decor.prefix.empty()) content.insert(content.begin(), OutputElem{TextPiece{decor.prefix, outer}});
  if (!decor.suffix.empty()) content.push_back(OutputElem{TextPiece{decor.suffix, outer}});
  // The group is made last, so the affixes lie inside the displayed block.
  if (decor.display != Display::none) {
    Group group;
    group.display = decor.display;
    group.children = std::move(content);
    Elems out;
    out.push_back(OutputElem{std::move(group)});
    return out;
  }
  return content;
}

Elems join(std::vector<Elems> parts, const std::string& delimiter, const Formatting& formatting) {
  Elems out;
  bool first = true;
  for (Elems& part : parts) {
    // The first real part clears the flag, not the first in the list, so empty parts at the start,
    // middle or end add no delimiter.
    if (is_empty_output(part)) continue;
    if (!first && !delimiter.empty()) out.push_back(OutputElem{TextPiece{delimiter, formatting}});
    first = false;
    for (OutputElem& elem : part) out.push_back(std::move(elem));
  }
  return out;
}

std::string citation_label(const Entry& entry) {
  // The entry's own label is returned as it is, without year digits added.
  if (const std::string* own = entry.text("citation-label")) return *own;
  // Counts code points and not bytes, so an accented letter is not cut in half, and skips spaces
  // without counting them.
  auto letters = [](std::string_view text, std::size_t count) {
    std::string out;
    std::size_t at = 0;
    std::size_t taken = 0;
    while (at < text.size() && taken < count) {
      const std::size_t start = at;
      const char32_t c = utils::utf8::next(text, at);
      if (c == ' ') continue;
      out.append(text.substr(start, at - start));
      ++taken;
    }
    return out;
  };
  const std::vector<Name>* names = entry.names("author");
  if (names == nullptr) names = entry.names("editor");
  std::string label;
  if (names != nullptr && names->size() == 1) {
    label = letters(names->front().family, 3);
  } else if (names != nullptr) {
    for (std::size_t i = 0; i < names->size() && i < 4; ++i) {
      // With five or more names the fourth place is the plus sign; with exactly four it is still
      // an initial.
      if (names->size() > 4 && i == 3) {
        label += '+';
        break;
      }
      label += first_character_upper(letters((*names)[i].family, 1));
    }
  } else if (const std::string* title = entry.text("title")) {
    label = letters(*title, 3);
  }
  // A literal date adds no digits. Otherwise 2007 gives "07", the zero kept by the two-digit
  // width.
  if (const Date* issued = entry.date("issued"); issued != nullptr && issued->literal.empty()) {
    label += fmt::format("{:02}", std::abs(issued->start.year) % 100);
  }
  return label;
}

std::string plain_text(const Elems& elems) {
  std::string out;
  for (const OutputElem& elem : elems) {
    if (const auto* piece = std::get_if<TextPiece>(&elem.value)) {
      out += piece->text;
    } else if (const auto* group = std::get_if<Group>(&elem.value)) {
      out += plain_text(group->children);
    } else if (const auto* link = std::get_if<Link>(&elem.value)) {
      out += link->text.text;
    } else if (const auto* markup = std::get_if<Markup>(&elem.value)) {
      out += '$' + markup->text + '$';
    } else if (const auto* marker = std::get_if<SupplementMarker>(&elem.value)) {
      // The doubled braces are escapes in the format string, so a marker for item 3 reads "{3}".
      out += fmt::format("{{{}}}", marker->item);
    }
  }
  return out;
}

std::optional<std::string> lookup_term(const Locale& locale, std::string_view name, TermForm form, bool plural) {
  for (;;) {
    const auto found = locale.terms.find(std::make_pair(std::string(name), form));
    // A term defined with empty text counts as found and ends the search, so a default given by
    // the caller applies only to a term that is absent.
    if (found != locale.terms.end()) return plural ? found->second.multiple : found->second.single;
    if (form == TermForm::long_) return std::nullopt;
    // Each step moves towards the long form: verb-short to verb to long, symbol to short to long.
    // The loop therefore ends at the latest when the long form is missing.
    form = form == TermForm::verb_short ? TermForm::verb
           : form == TermForm::symbol   ? TermForm::short_
                                        : TermForm::long_;
  }
}

Elems render_year(const Locale& locale, const ItemState& item) {
  // The item must have its entry set; the pointer is followed unchecked.
  const Date* issued = item.entry->date("issued");
  // Year 0 means that no year is known; a literal date is then preferred to the "no date" term.
  if (issued == nullptr || issued->start.year == 0) {
    if (issued != nullptr && !issued->literal.empty()) return text_elems(issued->literal, Formatting{});
    return text_elems(lookup_term(locale, "no date", TermForm::short_, false).value_or("n.d.") + item.year_suffix,
                      Formatting{});
  }
  return text_elems(std::to_string(issued->start.year) + item.year_suffix, Formatting{});
}

void tidy_punctuation(Elems& elems, bool punctuation_in_quote) {
  // Pointers into the tree in reading order, so that pieces in different groups can be compared as
  // neighbours. From here on the strings may change, but no element may be added or removed.
  std::vector<std::string*> texts;
  std::function<void(Elems&)> gather = [&](Elems& list) {
    for (OutputElem& elem : list) {
      if (auto* piece = std::get_if<TextPiece>(&elem.value)) {
        if (!piece->text.empty()) texts.push_back(&piece->text);
      } else if (auto* group = std::get_if<Group>(&elem.value)) {
        gather(group->children);
      } else if (auto* link = std::get_if<Link>(&elem.value)) {
        texts.push_back(&link->text.text);
      } else {
        // A null marks an element whose text is not examined; punctuation is not tidied across it.
        texts.push_back(nullptr);
      }
    }
  };
  gather(elems);
  static constexpr std::string_view kCloseQuotes[] = {"\u201d", "\u2019"};
  // The pieces with text met so far since the last non-text element; a
  // piece emptied here never hides the punctuation around it.
  std::vector<std::string*> seen;
  for (std::string* after : texts) {
    if (after == nullptr) {
      seen.clear();
      continue;
    }
    if (after->empty()) continue;
    const char first = (*after)[0];
    // No space before a period, comma, semicolon or colon.
    if (first == '.' || first == ',' || first == ';' || first == ':') {
      // Trims spaces back over as many pieces as needed: "Doe", " " and ", 2020" lose the lone
      // space, and the comma then meets "Doe".
      while (!seen.empty()) {
        std::string& back = *seen.back();
        while (!back.empty() && back.back() == ' ') back.pop_back();
        if (!back.empty()) break;
        seen.pop_back();
      }
    }
    if (seen.empty()) {
      seen.push_back(after);
      continue;
    }
    // The pieces in `seen` are not empty, which the calls of back() below rely on; a piece emptied
    // on the way is popped or replaced.
    std::string* before = seen.back();
    // A comma, semicolon or colon left before a period gives way to it.
    if (first == '.' && (before->back() == ',' || before->back() == ';' || before->back() == ':')) {
      before->pop_back();
      while (before->empty() && seen.size() > 1) {
        seen.pop_back();
        before = seen.back();
      }
      // Nothing is left before the period, so its own piece becomes the start of the run.
      if (before->empty()) {
        seen.back() = after;
        continue;
      }
    }
    // Punctuation moves inside a closing quote when the locale says so.
    for (std::string_view quote : kCloseQuotes) {
      if (punctuation_in_quote && before->size() >= quote.size() &&
          before->compare(before->size() - quote.size(), quote.size(), quote) == 0 &&
          ((*after)[0] == '.' || (*after)[0] == ',')) {
        const char mark = (*after)[0];
        const std::size_t at = before->size() - quote.size();
        const char inside = at > 0 ? (*before)[at - 1] : ' ';
        // With the quote setting on, a title ending in a closing quote and followed by ". " takes
        // the period before the quote and leaves " ". If a mark already stands inside, the outer
        // one is just removed.
        if (inside != '.' && inside != '?' && inside != '!' && inside != ',') before->insert(at, 1, mark);
        after->erase(0, 1);
        break;
      }
    }
    // A piece used up by the move is not added to `seen`, so the next one is compared with the
    // same `before`.
    if (after->empty()) continue;
    // The end of `before`, looking through closing quotes.
    std::size_t end = before->size();
    // Repeats until neither quote matches, since a single and a double closing quote may follow
    // each other.
    for (bool moved = true; moved;) {
      moved = false;
      for (std::string_view quote : kCloseQuotes) {
        if (end >= quote.size() && before->compare(end - quote.size(), quote.size(), quote) == 0) {
          end -= quote.size();
          moved = true;
        }
      }
    }
    const char last = end > 0 ? (*before)[end - 1] : ' ';
    const char next = (*after)[0];
    // A period gives way to a period, question mark or exclamation mark, even one inside closing
    // quotes; a comma, semicolon or colon gives way only to its own kind.
    const bool drop = (next == '.' && (last == '.' || last == '?' || last == '!')) ||
                      ((next == ',' || next == ';' || next == ':') && last == next);
    if (drop) after->erase(0, 1);
    // A space after a space is one space.
    if (!after->empty() && (*after)[0] == ' ' && before->back() == ' ') after->erase(0, 1);
    if (!after->empty()) seen.push_back(after);
  }
}

}  // namespace selvo::library::csl
