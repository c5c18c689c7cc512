// Rendering one item: the rendering elements of CSL (text, number, label,
// names, date, group, choose) with their affixes, formatting, quotes and
// text cases.

#include "csl/render.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>

#include <fmt/format.h>

#include "csl/text_case.hpp"
#include "selvo/utils/link_scheme.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library::csl {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::optional<long> parse_int(std::string_view text) {
  long value = 0;
  if (text.empty() || text.size() > 9) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trim(std::string_view text) {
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
    const std::string_view token = trim(text.substr(at, end - at));
    if (token.empty()) return false;
    bool digits = false;
    for (char c : token) {
      if (is_digit(c)) {
        digits = true;
      } else if (!is_alpha(c)) {
        return false;
      }
    }
    if (!digits) return false;
    any_digit = true;
    if (end == text.size()) break;
    at = end + (text.compare(end, 3, "\u2013") == 0 ? 3 : 1);
  }
  return any_digit;
}

bool has_multiple_numbers(std::string_view text) {
  return text.find_first_of("-,&") != std::string_view::npos || text.find("\u2013") != std::string_view::npos ||
         text.find(" and ") != std::string_view::npos;
}

std::string roman(long n) {
  static constexpr std::pair<int, const char*> kNumerals[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},   {4, "iv"},  {1, "i"}};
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
  if (long_form && n >= 1 && n <= 10) {
    if (auto term = lookup_term(locale, fmt::format("long-ordinal-{:02}", n), TermForm::long_, false)) {
      return *term;
    }
  }
  const long two = std::labs(n) % 100;
  const long one = std::labs(n) % 10;
  // Two-digit terms first, then the last digit, then the plain ordinal.
  for (const auto& [key, term] : locale.terms) {
    if (key.second != TermForm::long_ || key.first.size() != 10 || key.first.rfind("ordinal-", 0) != 0) {
      continue;
    }
    const auto number = parse_int(std::string_view(key.first).substr(8));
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
    const bool matches = term.match == "whole-number"      ? *number == n
                         : term.match == "last-two-digits" ? *number == two
                                                           : *number == one;
    if (matches) return std::to_string(n) + term.single;
  }
  return std::to_string(n) + lookup_term(locale, "ordinal", TermForm::long_, false).value_or("");
}

// The page range "a-b" in a page range format.
std::string format_page_range(std::string_view first, std::string_view last, std::string_view format) {
  if (format.empty() || format == "expanded" || first.size() > last.size()) {
    if (format != "expanded" || first.size() <= last.size()) return std::string(last);
  }
  std::string full(last);
  if (last.size() < first.size()) full = std::string(first.substr(0, first.size() - last.size())) + full;
  if (format == "expanded") return full;
  if (full.size() != first.size()) return full;
  std::size_t same = 0;
  while (same < full.size() && full[same] == first[same]) ++same;
  auto keep_at_least = [&](std::size_t digits) {
    const std::size_t from = std::min(same, full.size() > digits ? full.size() - digits : 0);
    return full.substr(from);
  };
  if (format == "minimal") return full.substr(std::min(same, full.size() - 1));
  if (format == "minimal-two") return keep_at_least(2);
  if (format == "chicago" || format == "chicago-15" || format == "chicago-16") {
    const auto start = parse_int(first);
    if (!start || *start < 100 || *start % 100 == 0) return full;
    if (format != "chicago-16" && full.size() == 4 && same <= 1) return full;
    if (*start % 100 < 10) return full.substr(std::min(same, full.size() - 1));
    return keep_at_least(2);
  }
  return full;
}

std::string format_pages(std::string_view text, std::string_view format, std::string_view delimiter) {
  std::string out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(at, end - at);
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
      const std::string_view first = trim(part.substr(0, dash));
      const std::string_view last = trim(part.substr(dash + dash_len));
      const std::string_view lead = part.substr(0, part.find_first_not_of(' '));
      const bool numbers = !first.empty() && !last.empty() &&
                           std::all_of(first.begin(), first.end(), is_digit) &&
                           std::all_of(last.begin(), last.end(), is_digit);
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

std::string strip_periods(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '.') out += c;
  }
  return out;
}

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
    const std::size_t close = open == std::string_view::npos ? open : text.find('$', open + 1);
    if (close == std::string_view::npos) {
      out.push_back(OutputElem{TextPiece{std::string(text.substr(at)), formatting}});
      break;
    }
    if (open > at) out.push_back(OutputElem{TextPiece{std::string(text.substr(at, open - at)), formatting}});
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

std::string date_sort_key(const Date& date) {
  auto one = [](const DateParts& p) {
    // Years are offset so that years before the era sort first.
    return fmt::format("{:06}{:02}{:02}", static_cast<long>(p.year) + 100000, p.month, p.day);
  };
  if (!date.literal.empty() && date.start == DateParts{}) return date.literal;
  std::string out = one(date.start);
  if (date.end) out += "/" + one(*date.end);
  return out;
}

class ItemRenderer {
 public:
  ItemRenderer(const Style& style, const Locale& locale, const ItemState& item, const RenderOptions& options)
      : style_(style), locale_(locale), item_(item), options_(options) {
    layout_names_ = options.mode == RenderMode::bibliography ? style.bibliography_names : style.citation_names;
    layout_names_.inherit(style.style_names);
  }

  RenderResult render(const std::vector<Node>& children) {
    RenderResult out;
    for (const Node& child : children) {
      Elems field = node(child, options_.base);
      if (!is_empty_output(field)) out.fields.push_back(std::move(field));
    }
    out.author = std::move(author_);
    out.author_names = std::move(author_names_);
    return out;
  }

  bool english() const {
    const std::string* language = item_.entry->text("language");
    return language == nullptr || language->rfind("en", 0) == 0;
  }

  Elems node(const Node& n, const Formatting& outer) {
    const Formatting formatting = n.decor.format.apply(outer);
    if (n.decor.quotes) ++quote_depth_;
    Elems content = node_content(n, formatting);
    if (n.decor.quotes) --quote_depth_;
    if (is_empty_output(content)) return {};
    if (n.kind != Node::Kind::names && n.kind != Node::Kind::date) decorate(content, n.decor, formatting);
    if (n.kind == Node::Kind::text && content.size() == 1 && std::holds_alternative<Link>(content[0].value) &&
        utils::is_web_address(n.decor.prefix)) {
      // A prefix that spells out the address ("https://doi.org/") belongs
      // to the link's text.
      Link& link = std::get<Link>(content[0].value);
      link.text.text = n.decor.prefix + link.text.text;
      Decor decor = n.decor;
      decor.prefix.clear();
      return with_affixes(std::move(content), decor, outer);
    }
    return with_affixes(std::move(content), n.decor, outer);
  }

  // Text case, periods and quotes of an element's content.
  void decorate(Elems& content, const Decor& decor, const Formatting& formatting) {
    if (decor.strip_periods) each_text(content, [](std::string& text) { text = strip_periods(text); });
    if (decor.text_case != TextCase::none && (decor.text_case != TextCase::title || english())) {
      apply_text_case(content, decor.text_case);
    }
    if (decor.quotes) {
      const bool inner = quote_depth_ % 2 == 1;
      const std::string open =
          lookup_term(locale_, inner ? "open-inner-quote" : "open-quote", TermForm::long_, false).value_or("\u201c");
      const std::string close =
          lookup_term(locale_, inner ? "close-inner-quote" : "close-quote", TermForm::long_, false)
              .value_or("\u201d");
      content.insert(content.begin(), OutputElem{TextPiece{open, formatting}});
      content.push_back(OutputElem{TextPiece{close, formatting}});
    }
  }

  Elems node_content(const Node& n, const Formatting& f) {
    switch (n.kind) {
      case Node::Kind::text: return text(n, f);
      case Node::Kind::number: return number(n, f);
      case Node::Kind::label: return label(n, f);
      case Node::Kind::names: return names(n, f);
      case Node::Kind::date: return date(n, f);
      case Node::Kind::group: return group(n, f);
      case Node::Kind::choose: return choose(n, f);
    }
    return {};
  }

  bool suppressed(std::string_view variable) const {
    return std::find(suppressed_.begin(), suppressed_.end(), variable) != suppressed_.end();
  }

  const std::string* variable_text(std::string_view variable) {
    if (suppressed(variable)) return nullptr;
    return item_.entry->text(variable);
  }

  void count(bool nonempty) {
    ++called_;
    if (nonempty) ++nonempty_;
  }

  Elems macro(std::int32_t index, const Formatting& f) {
    if (++depth_ > kMaxMacroDepth) {
      throw RenderError{fmt::format("the style's macro `{}` calls macros more than {} deep",
                                    style_.macro_names[static_cast<std::size_t>(index)], kMaxMacroDepth)};
    }
    const Node& body = style_.macros[static_cast<std::size_t>(index)];
    std::vector<Elems> parts;
    for (const Node& child : body.children) parts.push_back(node(child, f));
    --depth_;
    return join(std::move(parts), "", f);
  }

  Elems text(const Node& n, const Formatting& f) {
    if (n.macro >= 0) return macro(n.macro, f);
    if (!n.term.empty()) return text_elems(lookup_term(locale_, n.term, n.form, n.plural).value_or(""), f);
    if (n.variable.empty()) return text_elems(n.value, f);
    return variable(n.variable, n.form, f);
  }

  Elems variable(const std::string& name, TermForm form, const Formatting& f) {
    if (name == "citation-number") {
      count(item_.citation_number.has_value());
      if (!item_.citation_number) return {};
      Group group;
      group.children.push_back(OutputElem{TextPiece{std::to_string(*item_.citation_number), f}});
      group.mark = Mark{Mark::Kind::citation_number, item_.position};
      return {OutputElem{std::move(group)}};
    }
    if (name == "locator") {
      const bool shown = item_.locator && options_.mode == RenderMode::citation;
      count(shown);
      if (!shown) return {};
      return {OutputElem{SupplementMarker{item_.position, f}}};
    }
    if (name == "first-reference-note-number") {
      const bool known = item_.first_note > 0 && options_.mode == RenderMode::citation;
      count(known);
      if (!known) return {};
      return text_elems(std::to_string(item_.first_note), f);
    }
    if (name == "citation-label") {
      std::string label = citation_label(*item_.entry);
      count(!label.empty());
      // Without a year-suffix of its own, the style shows the suffix with
      // the label that stands for the year.
      if (!label.empty() && !style_.renders_year_suffix && !year_suffix_done_) {
        label += item_.year_suffix;
        year_suffix_done_ = true;
      }
      return text_elems(std::move(label), f);
    }
    if (name == "year-suffix") {
      count(!item_.year_suffix.empty());
      year_suffix_done_ = true;
      return text_elems(item_.year_suffix, f);
    }
    const std::string* value = nullptr;
    if (form == TermForm::short_) {
      value = variable_text(name + "-short");
      if (value == nullptr && name == "container-title") value = variable_text("journalAbbreviation");
      if (value == nullptr && name == "title") value = variable_text("shortTitle");
    }
    if (value == nullptr) value = variable_text(name);
    count(value != nullptr);
    if (value == nullptr) return {};
    if (name == "URL" || name == "DOI") {
      std::string url = *value;
      if (name == "DOI" && url.rfind("https://doi.org/", 0) != 0 && url.rfind("http", 0) != 0) {
        url = "https://doi.org/" + url;
      }
      const utils::LinkTargetKind kind = utils::classify_link_target(url);
      if (kind == utils::LinkTargetKind::Web || kind == utils::LinkTargetKind::Contact) {
        return {OutputElem{Link{TextPiece{*value, f}, std::move(url)}}};
      }
      return text_elems(*value, f);
    }
    if (name == "page") {
      const std::string delimiter =
          lookup_term(locale_, "page-range-delimiter", TermForm::long_, false).value_or("\u2013");
      return entry_text(format_pages(*value, style_.page_range_format, delimiter), f);
    }
    return entry_text(*value, f);
  }

  Elems number(const Node& n, const Formatting& f) {
    if (n.variable == "locator" || n.variable == "citation-number" || n.variable == "year-suffix") {
      return variable(n.variable, TermForm::long_, f);
    }
    const std::string* value = variable_text(n.variable);
    count(value != nullptr);
    if (value == nullptr) return {};
    if (options_.mode == RenderMode::sort) {
      if (const auto whole = parse_int(*value)) return text_elems(fmt::format("{:09}", *whole), f);
    }
    auto one = [&](long number) {
      if (n.form_name == "ordinal") return ordinal(locale_, number, false);
      if (n.form_name == "long-ordinal") return ordinal(locale_, number, true);
      if (n.form_name == "roman") return roman(number);
      return std::to_string(number);
    };
    if (const auto whole = parse_int(*value)) return text_elems(one(*whole), f);
    // A range of two plain numbers keeps its form on each side.
    const std::size_t dash = value->find('-');
    if (dash != std::string::npos) {
      const auto first = parse_int(trim(std::string_view(*value).substr(0, dash)));
      const auto last = parse_int(trim(std::string_view(*value).substr(dash + 1)));
      if (first && last) return text_elems(one(*first) + "\u2013" + one(*last), f);
    }
    return entry_text(*value, f);
  }

  Elems label(const Node& n, const Formatting& f) {
    std::string term = n.variable;
    bool plural = false;
    if (n.variable == "locator") {
      if (!item_.locator || options_.mode != RenderMode::citation) return {};
      term = "page";
    } else {
      const std::string* value = variable_text(n.variable);
      if (value == nullptr) return {};
      if (n.variable == "number-of-pages" || n.variable == "number-of-volumes") {
        const auto count = parse_int(trim(*value));
        plural = count ? *count > 1 : has_multiple_numbers(*value);
      } else {
        plural = has_multiple_numbers(*value);
      }
    }
    if (n.plural_rule == "always") plural = true;
    if (n.plural_rule == "never") plural = false;
    return text_elems(lookup_term(locale_, term, n.form, plural).value_or(""), f);
  }

  Elems group(const Node& n, const Formatting& f) {
    const int called = called_;
    const int nonempty = nonempty_;
    called_ = 0;
    nonempty_ = 0;
    std::vector<Elems> parts;
    for (const Node& child : n.children) parts.push_back(node(child, f));
    const bool suppress = called_ > 0 && nonempty_ == 0;
    const int inner_called = called_;
    const int inner_nonempty = nonempty_;
    called_ = called + inner_called;
    nonempty_ = nonempty + (suppress ? 0 : inner_nonempty);
    if (suppress) return {};
    return join(std::move(parts), n.delimiter, f);
  }

  bool test(const std::string& name, const std::string& value) {
    const Entry& entry = *item_.entry;
    if (name == "type") return entry.type() == value;
    if (name == "variable") {
      if (value == "locator") return item_.locator && options_.mode == RenderMode::citation;
      if (value == "citation-number") return item_.citation_number.has_value();
      if (value == "year-suffix") return !item_.year_suffix.empty();
      if (value == "citation-label") return !citation_label(entry).empty();
      if (value == "first-reference-note-number") {
        return item_.first_note > 0 && options_.mode == RenderMode::citation;
      }
      if (suppressed(value)) return false;
      return entry.text(value) != nullptr || entry.names(value) != nullptr || entry.date(value) != nullptr;
    }
    if (name == "is-numeric") {
      if (value == "locator") return false;
      const std::string* text = entry.text(value);
      return text != nullptr && numeric_value(*text);
    }
    if (name == "is-uncertain-date") {
      const Date* date = entry.date(value);
      return date != nullptr && date->circa;
    }
    if (name == "locator") return item_.locator && options_.mode == RenderMode::citation && value == "page";
    if (name == "position") {
      if (options_.mode != RenderMode::citation) return false;
      if (value == "first") return item_.first;
      if (value == "subsequent") return !item_.first;
      if (value == "ibid") return item_.ibid || item_.ibid_with_locator;
      if (value == "ibid-with-locator") return item_.ibid_with_locator;
      if (value == "near-note") return item_.near_note;
      return false;
    }
    if (name == "disambiguate") return (value == "true") == item_.disambiguate;
    return false;
  }

  Elems choose(const Node& n, const Formatting& f) {
    for (const Condition& branch : n.branches) {
      bool matched = branch.is_else;
      if (!matched) {
        std::size_t passed = 0;
        for (const auto& [name, value] : branch.tests) passed += test(name, value) ? 1 : 0;
        const std::size_t total = branch.tests.size();
        matched = branch.match == Condition::Match::all    ? total > 0 && passed == total
                  : branch.match == Condition::Match::any  ? passed > 0
                                                           : passed == 0;
      }
      if (matched) {
        std::vector<Elems> parts;
        for (const Node& child : branch.children) parts.push_back(node(child, f));
        return join(std::move(parts), "", f);
      }
    }
    return {};
  }

  // ---- Names ------------------------------------------------------------------------

  struct NamesContext {
    const Node* shape;  // the names element whose name, et-al and label apply
    NameOptions options;
  };

  Elems names(const Node& n, const Formatting& f) { return names_with(n, n, f, /*top=*/names_depth_ == 0); }

  Elems names_with(const Node& n, const Node& shape, const Formatting& f, bool top) {
    ++names_depth_;
    NamesContext context{&shape, shape.name_options};
    context.options.inherit(layout_names_);
    if (options_.mode == RenderMode::sort) {
      context.options.name_as_sort_order = "all";
      if (options_.names_min) context.options.et_al_min = options_.names_min;
      if (options_.names_use_first) context.options.et_al_use_first = options_.names_use_first;
      if (options_.names_use_last) context.options.et_al_use_last = options_.names_use_last;
    }
    std::vector<Elems> parts;
    std::vector<Name> shown;
    bool any = false;
    std::vector<std::string> variables = n.variables;
    // Editors who also translated are named once, with the combined label.
    const auto* editors = item_.entry->names("editor");
    const auto* translators = item_.entry->names("translator");
    bool combined = false;
    if (editors && translators && *editors == *translators && !suppressed("editor") &&
        std::find(variables.begin(), variables.end(), "editor") != variables.end() &&
        std::find(variables.begin(), variables.end(), "translator") != variables.end()) {
      combined = true;
      variables.erase(std::find(variables.begin(), variables.end(), "translator"));
    }
    for (const std::string& variable : variables) {
      const std::vector<Name>* list = suppressed(variable) ? nullptr : item_.entry->names(variable);
      count(list != nullptr);
      if (list == nullptr) continue;
      any = true;
      const std::string label_term = combined && variable == "editor" ? "editortranslator" : variable;
      parts.push_back(name_list(*list, context, label_term, f, top && !author_done_ && shown.empty()));
      if (shown.empty()) shown = *list;
    }
    Elems out;
    if (any) {
      out = join(std::move(parts), context.options.names_delimiter.value_or(""), f);
    } else if (n.has_substitute) {
      for (const Node& child : n.substitute) {
        const int called = called_;
        const int nonempty = nonempty_;
        Elems result = child.kind == Node::Kind::names && !child.has_name
                           ? with_affixes(names_with(child, shape, child.decor.format.apply(f), false),
                                          child.decor, f)
                           : node(child, f);
        called_ = called;
        nonempty_ = nonempty;
        if (!is_empty_output(result)) {
          collect_variables(child, suppressed_);
          if (child.kind == Node::Kind::names) {
            for (const std::string& v : child.variables) {
              if (const auto* list = item_.entry->names(v); list && shown.empty()) shown = *list;
            }
          }
          count(true);
          out = std::move(result);
          break;
        }
      }
    }
    --names_depth_;
    if (out.empty()) return out;
    if (top && !author_done_) {
      author_done_ = true;
      author_ = out;
      author_names_ = shown;
      if (options_.suppress_author) return Elems{};
    }
    return out;
  }

  void collect_variables(const Node& n, std::vector<std::string>& out) {
    if (!n.variable.empty()) out.push_back(n.variable);
    for (const std::string& v : n.variables) out.push_back(v);
    if (n.macro >= 0 && depth_ < kMaxMacroDepth) {
      ++depth_;
      collect_variables(style_.macros[static_cast<std::size_t>(n.macro)], out);
      --depth_;
    }
    for (const Node& child : n.children) collect_variables(child, out);
    for (const Condition& branch : n.branches) {
      for (const Node& child : branch.children) collect_variables(child, out);
    }
  }

  Elems name_list(const std::vector<Name>& list, const NamesContext& context, const std::string& variable,
                  const Formatting& f, bool first_names) {
    const NameOptions& o = context.options;
    const Node& shape = *context.shape;
    const Formatting name_format = shape.name_decor.format.apply(f);
    int min = o.et_al_min.value_or(0);
    int use_first = o.et_al_use_first.value_or(0);
    if (!item_.first && options_.mode == RenderMode::citation) {
      if (o.et_al_subsequent_min) min = *o.et_al_subsequent_min;
      if (o.et_al_subsequent_use_first) use_first = *o.et_al_subsequent_use_first;
    }
    const int count = static_cast<int>(list.size());
    bool truncated = min > 0 && count >= min && use_first < count;
    int shown = truncated ? use_first : count;
    if (truncated && item_.add_names > 0) {
      shown = std::min(count, shown + item_.add_names);
      truncated = shown < count;
    }
    if (o.form.value_or("long") == "count") {
      if (options_.mode == RenderMode::sort) return text_elems(fmt::format("{:04}", shown), f);
      return text_elems(std::to_string(shown), f);
    }
    if (shown <= 0) return {};
    const std::string delimiter = o.delimiter.value_or(", ");
    const std::string order = o.name_as_sort_order.value_or("");
    auto inverted = [&](std::size_t i) {
      return (order == "all" || (order == "first" && i == 0)) && !list[i].literal && !list[i].given.empty();
    };
    // "contextual" puts the delimiter there from `threshold` names on.
    auto delimiter_before = [&](const std::string& rule, std::size_t previous, std::size_t names,
                                std::size_t threshold) {
      if (rule == "always") return true;
      if (rule == "never") return false;
      if (rule == "after-inverted-name") return inverted(previous);
      return names >= threshold;
    };
    std::size_t substituted = 0;
    bool whole = false;
    if (first_names && options_.substitution) {
      whole = options_.substitution->whole;
      substituted = options_.substitution->names;
    }
    current_shape_ = &shape;
    Elems out;
    if (whole) {
      out = text_elems(options_.substitution->text, f);
    } else {
      auto rendered = [&](std::size_t i) {
        if (i < substituted) return text_elems(options_.substitution->text, name_format);
        return with_affixes(name(list[i], o, inverted(i), name_format), shape.name_decor, f);
      };
      const bool use_last = truncated && o.et_al_use_last.value_or(false) && count >= shown + 2;
      for (std::size_t i = 0; i < static_cast<std::size_t>(shown); ++i) {
        if (i > 0) {
          const bool last = !truncated && i + 1 == static_cast<std::size_t>(count);
          if (last && o.and_) {
            const bool delimit = delimiter_before(o.delimiter_precedes_last.value_or("contextual"), i - 1,
                                                  static_cast<std::size_t>(count), 3);
            const std::string and_text =
                *o.and_ == "symbol" ? "&" : lookup_term(locale_, "and", TermForm::long_, false).value_or("and");
            append(out, text_elems(delimit ? delimiter + and_text + " " : " " + and_text + " ", f));
          } else {
            append(out, text_elems(delimiter, f));
          }
        }
        append(out, rendered(i));
      }
      if (use_last) {
        append(out, text_elems(delimiter + "\u2026 ", f));
        append(out, rendered(list.size() - 1));
      } else if (truncated) {
        const std::string et_al = lookup_term(locale_, shape.et_al_term, TermForm::long_, false).value_or("");
        if (!et_al.empty()) {
          const bool delimit = delimiter_before(o.delimiter_precedes_et_al.value_or("contextual"),
                                                static_cast<std::size_t>(shown) - 1,
                                                static_cast<std::size_t>(shown), 2);
          append(out, text_elems(delimit ? delimiter : " ", f));
          const Formatting et_al_format = shape.et_al_decor.format.apply(f);
          append(out, with_affixes(text_elems(et_al, et_al_format), shape.et_al_decor, f));
        }
      }
    }
    if (!shape.has_label || options_.mode == RenderMode::sort) return out;
    const bool plural = shape.label_plural == "always" || (shape.label_plural != "never" && count > 1);
    const Formatting label_format = shape.label_decor.format.apply(f);
    Elems label_out = text_elems(lookup_term(locale_, variable, shape.label_form, plural).value_or(""),
                                 label_format);
    if (is_empty_output(label_out)) return out;
    decorate(label_out, shape.label_decor, label_format);
    label_out = with_affixes(std::move(label_out), shape.label_decor, f);
    if (shape.label_before_name) {
      append(label_out, std::move(out));
      return label_out;
    }
    append(out, std::move(label_out));
    return out;
  }

  static void append(Elems& out, Elems more) {
    for (OutputElem& elem : more) out.push_back(std::move(elem));
  }

  int givenname_level(const Name& n) const {
    int level = item_.givenname_level;
    if (options_.name_levels != nullptr) {
      const auto found = options_.name_levels->find({n.family, n.given});
      if (found != options_.name_levels->end()) level = std::max(level, found->second);
    }
    return level;
  }

  std::string initials(std::string_view given, const std::string& with, bool initialize) const {
    std::string out;
    std::string_view rest = given;
    const std::string_view with_trimmed = trim(with);
    bool first_word = true;
    bool previous_initialized = false;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      const std::string_view word = rest.substr(0, space);
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
      if (word.empty()) continue;
      const bool is_initial = word.size() <= 2 && (word.size() == 1 || word[1] == '.');
      if (!initialize && !is_initial) {
        if (!first_word) out += ' ';
        while (out.size() >= 2 && out[out.size() - 1] == ' ' && out[out.size() - 2] == ' ') out.pop_back();
        out += word;
        first_word = false;
        previous_initialized = false;
        continue;
      }
      // Initials follow each other with the initialize-with text alone;
      // after a word kept whole comes a space.
      if (!first_word && !previous_initialized) out += ' ';
      previous_initialized = true;
      // Each part of a hyphenated given name gives its own initial.
      std::string_view parts = word;
      bool first_part = true;
      while (!parts.empty()) {
        const std::size_t hyphen = parts.find('-');
        const std::string_view part = parts.substr(0, hyphen);
        parts = hyphen == std::string_view::npos ? std::string_view() : parts.substr(hyphen + 1);
        if (part.empty()) continue;
        if (!first_part) {
          while (!out.empty() && out.back() == ' ') out.pop_back();
          if (style_.initialize_with_hyphen) out += '-';
        }
        out += first_character_upper(part);
        out += first_part && !parts.empty() ? std::string(with_trimmed) : with;
        first_part = false;
      }
      first_word = false;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

  Elems name(const Name& n, const NameOptions& o, bool inverted, const Formatting& f) {
    if (n.literal || (n.given.empty() && n.non_dropping_particle.empty() && n.dropping_particle.empty())) {
      return text_elems(n.family, f);
    }
    const int level = givenname_level(n);
    std::string form = o.form.value_or("long");
    bool initialize = o.initialize_with.has_value() && o.initialize.value_or(true);
    std::string with = o.initialize_with.value_or("");
    if (level >= 1 && form == "short") {
      form = "long";
      if (level == 1) {
        initialize = true;
        if (!o.initialize_with) with = ". ";
      }
    }
    if (level >= 2) initialize = false;
    std::string family = n.family;
    std::string particle = n.non_dropping_particle;
    auto join_particle = [](const std::string& p, const std::string& rest) {
      if (p.empty()) return rest;
      if (rest.empty()) return p;
      const char last = p.back();
      return last == '\'' || last == '-' || p.find("\u2019") == p.size() - 3 ? p + rest : p + " " + rest;
    };
    const bool sort = options_.mode == RenderMode::sort;
    if (form == "short" && !sort) return text_elems(join_particle(particle, family), f);
    std::string given = n.given;
    if (!given.empty() && (o.initialize_with.has_value() || level == 1) && !sort) {
      given = initials(given, with, initialize);
    }
    const bool demote = style_.demote_non_dropping_particle == "display-and-sort" ||
                        (sort && style_.demote_non_dropping_particle == "sort-only");
    if (!inverted && !sort) {
      std::string given_part = given;
      if (!n.dropping_particle.empty()) given_part += (given_part.empty() ? "" : " ") + n.dropping_particle;
      std::string family_part = join_particle(particle, family);
      Elems out = part_elems(given_part, names_given(), f);
      if (!out.empty()) out.push_back(OutputElem{TextPiece{" ", f}});
      append(out, part_elems(family_part, names_family(), f));
      if (!n.suffix.empty()) append(out, text_elems(" " + n.suffix, f));
      return out;
    }
    const std::string separator = sort ? " " : o.sort_separator.value_or(", ");
    std::string family_part = demote ? family : join_particle(particle, family);
    std::string given_part = given;
    if (!n.dropping_particle.empty()) given_part += (given_part.empty() ? "" : " ") + n.dropping_particle;
    if (demote && !particle.empty()) given_part += (given_part.empty() ? "" : " ") + particle;
    Elems out = part_elems(family_part, names_family(), f);
    if (!given_part.empty()) {
      append(out, text_elems(separator, f));
      append(out, part_elems(given_part, names_given(), f));
    }
    if (!n.suffix.empty()) append(out, text_elems(separator + n.suffix, f));
    return out;
  }

  const Decor& names_given() const { return current_shape_ ? current_shape_->given_part.decor : empty_.decor; }
  const Decor& names_family() const {
    return current_shape_ ? current_shape_->family_part.decor : empty_.decor;
  }

  Elems part_elems(const std::string& text, const Decor& decor, const Formatting& f) {
    if (text.empty()) return {};
    const Formatting formatting = decor.format.apply(f);
    Elems out = text_elems(text, formatting);
    if (decor.text_case != TextCase::none) apply_text_case(out, decor.text_case);
    return with_affixes(std::move(out), decor, f);
  }

  // ---- Dates ------------------------------------------------------------------------

  Elems date(const Node& n, const Formatting& f) {
    const Date* value = suppressed(n.variable) ? nullptr : item_.entry->date(n.variable);
    count(value != nullptr);
    if (value == nullptr) return {};
    if (options_.mode == RenderMode::sort) return text_elems(date_sort_key(*value), f);
    if (!value->literal.empty() && value->start == DateParts{}) {
      Elems out = entry_text(value->literal, f);
      decorate(out, n.decor, f);
      return out;
    }
    std::vector<DatePartSpec> parts;
    date_delimiter_ = n.delimiter;
    if (n.date_form == "text" || n.date_form == "numeric") {
      const std::optional<Node>& localized = n.date_form == "text" ? locale_.date_text : locale_.date_numeric;
      if (localized && !n.has_delimiter) date_delimiter_ = localized->delimiter;
      if (localized) {
        for (const DatePartSpec& base : localized->date_parts) {
          const bool wanted = base.name == "year" || (base.name == "month" && n.date_parts_attr != "year") ||
                              (base.name == "day" && n.date_parts_attr == "year-month-day");
          if (!wanted) continue;
          DatePartSpec part = base;
          for (const DatePartSpec& over : n.date_parts) {
            if (over.name != part.name) continue;
            if (!over.form.empty()) part.form = over.form;
            if (over.range_delimiter) part.range_delimiter = over.range_delimiter;
            const std::string prefix = part.decor.prefix;
            const std::string suffix = part.decor.suffix;
            part.decor = over.decor;
            part.decor.prefix = prefix;
            part.decor.suffix = suffix;
          }
          parts.push_back(std::move(part));
        }
      }
    } else {
      parts = n.date_parts;
    }
    Elems out = date_parts(*value, parts, f, n.variable == "issued");
    decorate(out, n.decor, f);
    return out;
  }

  Elems date_part(const DateParts& d, std::uint8_t season, const DatePartSpec& part, const Formatting& outer,
                  bool with_suffix) {
    const Formatting f = part.decor.format.apply(outer);
    std::string text;
    if (part.name == "year") {
      if (d.year == 0 && d.month == 0 && d.day == 0 && season == 0) return {};
      const long year = d.year;
      if (part.form == "short") {
        text = fmt::format("{:02}", std::labs(year) % 100);
      } else {
        text = std::to_string(std::labs(year));
      }
      if (year < 0) text += lookup_term(locale_, "bc", TermForm::long_, false).value_or("BC");
      if (year > 0 && year < 1000) text += lookup_term(locale_, "ad", TermForm::long_, false).value_or("AD");
      if (with_suffix) text += item_.year_suffix;
    } else if (part.name == "month") {
      if (d.month == 0 && season != 0) {
        text = lookup_term(locale_, fmt::format("season-{:02}", season), TermForm::long_, false).value_or("");
      } else if (d.month >= 1 && d.month <= 12) {
        if (part.form == "numeric") {
          text = std::to_string(d.month);
        } else if (part.form == "numeric-leading-zeros") {
          text = fmt::format("{:02}", d.month);
        } else {
          const TermForm form = part.form == "short" ? TermForm::short_ : TermForm::long_;
          text = lookup_term(locale_, fmt::format("month-{:02}", d.month), form, false).value_or("");
        }
      }
    } else if (part.name == "day") {
      if (d.day >= 1 && d.day <= 31) {
        if (part.form == "numeric-leading-zeros") {
          text = fmt::format("{:02}", d.day);
        } else if (part.form == "ordinal" &&
                   (!locale_.limit_day_ordinals_to_day_1.value_or(false) || d.day == 1)) {
          text = ordinal(locale_, d.day, false);
        } else {
          text = std::to_string(d.day);
        }
      }
    }
    if (text.empty()) return {};
    Elems out = text_elems(std::move(text), f);
    if (part.decor.strip_periods) each_text(out, [](std::string& t) { t = strip_periods(t); });
    if (part.decor.text_case != TextCase::none) apply_text_case(out, part.decor.text_case);
    return out;
  }

  // The parts of one side of a date, each with its affixes except those cut
  // at the joins of a range.
  Elems date_side(const DateParts& d, std::uint8_t season, const std::vector<DatePartSpec>& parts,
                  std::size_t from, std::size_t to, bool drop_prefix, bool drop_suffix, const Formatting& f,
                  bool suffix_year) {
    std::vector<Elems> out;
    for (std::size_t i = from; i < to; ++i) {
      Elems part = date_part(d, season, parts[i], f, suffix_year && parts[i].name == "year");
      if (part.empty()) continue;
      Decor decor = parts[i].decor;
      if (i == from && drop_prefix) decor.prefix.clear();
      if (i + 1 == to && drop_suffix) decor.suffix.clear();
      out.push_back(with_affixes(std::move(part), decor, f));
    }
    return join(std::move(out), date_delimiter_, f);
  }

  Elems date_parts(const Date& value, const std::vector<DatePartSpec>& parts, const Formatting& f,
                   bool issued) {
    const bool suffix = issued && !style_.renders_year_suffix && !year_suffix_done_ && !item_.year_suffix.empty();
    if (suffix) year_suffix_done_ = true;
    if (!value.end || *value.end == value.start) {
      return date_side(value.start, value.season, parts, 0, parts.size(), false, false, f, suffix);
    }
    const DateParts& a = value.start;
    const DateParts& b = *value.end;
    const std::string_view differing = a.year != b.year ? "year" : a.month != b.month ? "month" : "day";
    auto rank = [](std::string_view name) { return name == "year" ? 3 : name == "month" ? 2 : 1; };
    std::size_t first = parts.size();
    std::size_t last = 0;
    std::string delimiter = "\u2013";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (rank(parts[i].name) <= rank(differing)) {
        first = std::min(first, i);
        last = i + 1;
      }
      if (parts[i].name == differing && parts[i].range_delimiter) delimiter = *parts[i].range_delimiter;
    }
    if (first >= last) return date_side(a, value.season, parts, 0, parts.size(), false, false, f, suffix);
    Elems range = date_side(a, value.season, parts, first, last, false, true, f, false);
    append(range, text_elems(delimiter, f));
    append(range, date_side(b, value.season, parts, first, last, true, false, f, suffix));
    std::vector<Elems> segments;
    segments.push_back(date_side(a, value.season, parts, 0, first, false, false, f, false));
    segments.push_back(std::move(range));
    segments.push_back(date_side(a, value.season, parts, last, parts.size(), false, false, f, suffix));
    return join(std::move(segments), date_delimiter_, f);
  }

  void set_shape(const Node* shape) { current_shape_ = shape; }

 private:
  const Style& style_;
  const Locale& locale_;
  const ItemState& item_;
  const RenderOptions& options_;
  NameOptions layout_names_;
  std::vector<std::string> suppressed_;
  int called_ = 0;
  int nonempty_ = 0;
  int depth_ = 0;
  int quote_depth_ = 0;
  int names_depth_ = 0;
  bool author_done_ = false;
  bool year_suffix_done_ = false;
  Elems author_;
  std::vector<Name> author_names_;
  const Node* current_shape_ = nullptr;
  std::string date_delimiter_;
  Node empty_;
};

}  // namespace

Elems with_affixes(Elems content, const Decor& decor, const Formatting& outer) {
  if (is_empty_output(content)) return {};
  if (!decor.prefix.empty()) content.insert(content.begin(), OutputElem{TextPiece{decor.prefix, outer}});
  if (!decor.suffix.empty()) content.push_back(OutputElem{TextPiece{decor.suffix, outer}});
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
    if (is_empty_output(part)) continue;
    if (!first && !delimiter.empty()) out.push_back(OutputElem{TextPiece{delimiter, formatting}});
    first = false;
    for (OutputElem& elem : part) out.push_back(std::move(elem));
  }
  return out;
}

std::string citation_label(const Entry& entry) {
  if (const std::string* own = entry.text("citation-label")) return *own;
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
      if (names->size() > 4 && i == 3) {
        label += '+';
        break;
      }
      label += first_character_upper(letters((*names)[i].family, 1));
    }
  } else if (const std::string* title = entry.text("title")) {
    label = letters(*title, 3);
  }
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
      out += fmt::format("{{{}}}", marker->item);
    }
  }
  return out;
}

std::optional<std::string> lookup_term(const Locale& locale, std::string_view name, TermForm form, bool plural) {
  for (;;) {
    const auto found = locale.terms.find(std::make_pair(std::string(name), form));
    if (found != locale.terms.end()) return plural ? found->second.multiple : found->second.single;
    if (form == TermForm::long_) return std::nullopt;
    form = form == TermForm::verb_short ? TermForm::verb
           : form == TermForm::symbol   ? TermForm::short_
                                        : TermForm::long_;
  }
}

RenderResult render_item(const Style& style, const Locale& locale, const std::vector<Node>& children,
                         const ItemState& item, const RenderOptions& options) {
  ItemRenderer renderer(style, locale, item, options);
  return renderer.render(children);
}

std::string sort_value(const Style& style, const Locale& locale, const SortKey& key, const ItemState& item,
                       const std::vector<ItemState>* all) {
  (void)all;
  RenderOptions options;
  options.mode = RenderMode::sort;
  options.names_min = key.names_min;
  options.names_use_first = key.names_use_first;
  options.names_use_last = key.names_use_last;
  if (key.macro >= 0) {
    const RenderResult result =
        render_item(style, locale, style.macros[static_cast<std::size_t>(key.macro)].children, item, options);
    std::string out;
    for (const Elems& field : result.fields) out += plain_text(field);
    return fold_case(out);
  }
  const Entry& entry = *item.entry;
  if (key.variable == "citation-number") {
    return item.citation_number ? fmt::format("{:09}", *item.citation_number) : std::string();
  }
  if (const Date* date = entry.date(key.variable)) return date_sort_key(*date);
  if (is_name_variable(key.variable)) {
    Node names;
    names.kind = Node::Kind::names;
    names.variables.push_back(key.variable);
    names.has_name = true;
    const RenderResult result = render_item(style, locale, {names}, item, options);
    std::string out;
    for (const Elems& field : result.fields) out += plain_text(field);
    return fold_case(out);
  }
  if (key.variable == "citation-label") return fold_case(citation_label(entry));
  const std::string* text = entry.text(key.variable);
  if (text == nullptr) return {};
  if (const auto number = parse_int(trim(*text))) return fmt::format("{:09}", *number);
  return fold_case(*text);
}

Elems render_year(const Locale& locale, const ItemState& item) {
  const Date* issued = item.entry->date("issued");
  if (issued == nullptr || issued->start.year == 0) {
    if (issued != nullptr && !issued->literal.empty()) return text_elems(issued->literal, Formatting{});
    return text_elems(lookup_term(locale, "no date", TermForm::short_, false).value_or("n.d.") + item.year_suffix,
                      Formatting{});
  }
  return text_elems(std::to_string(issued->start.year) + item.year_suffix, Formatting{});
}

void tidy_punctuation(Elems& elems, bool punctuation_in_quote) {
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
        texts.push_back(nullptr);
      }
    }
  };
  gather(elems);
  static constexpr std::string_view kCloseQuotes[] = {"\u201d", "\u2019"};
  // `before` is the last piece with text, so that a piece emptied here
  // does not hide doubled punctuation around it.
  std::string* before = nullptr;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string* after = texts[i];
    if (after == nullptr || before == nullptr || before->empty()) {
      before = after;
      continue;
    }
    if (after->empty()) continue;
    // Punctuation moves inside a closing quote when the locale says so.
    for (std::string_view quote : kCloseQuotes) {
      if (punctuation_in_quote && before->size() >= quote.size() &&
          before->compare(before->size() - quote.size(), quote.size(), quote) == 0 &&
          ((*after)[0] == '.' || (*after)[0] == ',')) {
        const char mark = (*after)[0];
        const std::size_t at = before->size() - quote.size();
        const char inside = at > 0 ? (*before)[at - 1] : ' ';
        if (inside != '.' && inside != '?' && inside != '!' && inside != ',') before->insert(at, 1, mark);
        after->erase(0, 1);
        break;
      }
    }
    if (after->empty()) continue;
    // No space before a period, comma, semicolon or colon.
    const char first = (*after)[0];
    if (first == '.' || first == ',' || first == ';' || first == ':') {
      while (!before->empty() && before->back() == ' ') before->pop_back();
      // A comma, semicolon or colon left before a period gives way to it.
      if (first == '.' && !before->empty() &&
          (before->back() == ',' || before->back() == ';' || before->back() == ':')) {
        before->pop_back();
      }
    }
    // The end of `before`, looking through closing quotes.
    std::size_t end = before->size();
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
    const bool drop = (next == '.' && (last == '.' || last == '?' || last == '!')) ||
                      ((next == ',' || next == ';' || next == ':') && last == next);
    if (drop) after->erase(0, 1);
    // A space after a space is one space.
    if (!after->empty() && (*after)[0] == ' ' && before->back() == ' ') after->erase(0, 1);
    if (!after->empty()) before = after;
  }
}

}  // namespace selvo::library::csl
