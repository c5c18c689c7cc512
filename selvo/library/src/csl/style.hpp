#pragma once
// The compiled CSL style: the XML tree turned once, at load, into a tree of
// rendering nodes with every attribute read and checked, and the locale
// model the renderer reads terms and date formats from.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "selvo/library/csl/processor.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library::csl {

enum class TermForm : std::uint8_t { long_, short_, verb, verb_short, symbol };
enum class TextCase : std::uint8_t {
  none, lowercase, uppercase, capitalize_first, capitalize_all, sentence, title
};

// Formatting attributes as written: only the ones set override what the
// enclosing node gives.
struct FormatSpec {
  std::optional<FontStyle> font_style;
  std::optional<FontVariant> font_variant;
  std::optional<FontWeight> font_weight;
  std::optional<TextDecoration> text_decoration;
  std::optional<VerticalAlign> vertical_align;

  Formatting apply(Formatting base) const;
};

// Attributes shared by every rendering element.
struct Decor {
  std::string prefix;
  std::string suffix;
  FormatSpec format;
  Display display = Display::none;
  bool quotes = false;
  bool strip_periods = false;
  TextCase text_case = TextCase::none;
};

// The options of name lists; the unset ones inherit from the enclosing
// `names`, layout parent (`citation`, `bibliography`) and `style`.
struct NameOptions {
  std::optional<std::string> and_;  // "text" or "symbol"
  std::optional<std::string> delimiter;
  std::optional<std::string> delimiter_precedes_et_al;
  std::optional<std::string> delimiter_precedes_last;
  std::optional<int> et_al_min;
  std::optional<int> et_al_use_first;
  std::optional<int> et_al_subsequent_min;
  std::optional<int> et_al_subsequent_use_first;
  std::optional<bool> et_al_use_last;
  std::optional<bool> initialize;
  std::optional<std::string> initialize_with;
  std::optional<std::string> name_as_sort_order;  // "first" or "all"
  std::optional<std::string> sort_separator;
  std::optional<std::string> form;  // "long", "short", "count"
  std::optional<std::string> names_delimiter;

  // Fills every unset option from `outer`.
  void inherit(const NameOptions& outer);
};

struct NamePartSpec {
  Decor decor;
};

struct Node;

struct Condition {
  enum class Match : std::uint8_t { all, any, none };
  Match match = Match::all;
  // Each pair is a test name and its value.
  std::vector<std::pair<std::string, std::string>> tests;
  std::vector<Node> children;
  bool is_else = false;
};

struct DatePartSpec {
  std::string name;  // "year", "month", "day"
  std::string form;  // empty for the default
  std::optional<std::string> range_delimiter;
  Decor decor;
};

struct Node {
  enum class Kind : std::uint8_t { text, number, label, names, date, group, choose };
  Kind kind = Kind::text;
  Decor decor;
  std::string delimiter;
  bool has_delimiter = false;

  // text: one source of the four.
  std::string variable;
  std::int32_t macro = -1;
  std::string term;
  std::string value;
  TermForm form = TermForm::long_;
  std::string form_name;  // number forms, date forms, names form
  bool plural = false;
  std::string plural_rule = "contextual";

  // names
  std::vector<std::string> variables;
  bool has_name = false;
  NameOptions name_options;
  Decor name_decor;
  NamePartSpec given_part;
  NamePartSpec family_part;
  bool has_et_al = false;
  std::string et_al_term = "et-al";
  Decor et_al_decor;
  bool has_label = false;
  bool label_before_name = false;
  Decor label_decor;
  TermForm label_form = TermForm::long_;
  std::string label_plural = "contextual";
  bool has_substitute = false;
  std::vector<Node> substitute;

  // date
  std::string date_form;  // "", "text", "numeric"
  std::string date_parts_attr = "year-month-day";
  std::vector<DatePartSpec> date_parts;

  // group, substitute children, choose branches
  std::vector<Node> children;
  std::vector<Condition> branches;
};

struct SortKey {
  std::string variable;
  std::int32_t macro = -1;
  bool descending = false;
  std::optional<int> names_min;
  std::optional<int> names_use_first;
  std::optional<bool> names_use_last;
};

struct Layout {
  Decor decor;
  std::string delimiter;
  std::vector<Node> children;
};

struct Term {
  std::string single;
  std::string multiple;
  std::string match;  // for ordinals: "last-digit", "last-two-digits", "whole-number"
};

// A locale: terms by name and form, date formats and options. The layers
// of a style are merged into one at the start of rendering.
struct Locale {
  std::map<std::pair<std::string, TermForm>, Term, std::less<>> terms;
  std::optional<Node> date_text;
  std::optional<Node> date_numeric;
  std::optional<bool> punctuation_in_quote;
  std::optional<bool> limit_day_ordinals_to_day_1;

  // Adds what `over` defines over this locale.
  void override_with(const Locale& over);
};

// A locale element read from XML (a locale file or a style's own `locale`).
Locale read_locale(const pugi::xml_node& node);

struct StyleLocale {
  std::string lang;  // empty for all languages
  Locale locale;
};

class Style final {
 public:
  bool note = false;
  bool has_bibliography = false;
  std::string default_locale;
  std::string demote_non_dropping_particle = "display-and-sort";
  bool initialize_with_hyphen = true;
  std::string page_range_format;
  NameOptions style_names;

  std::vector<Node> macros;
  std::vector<std::string> macro_names;

  // citation
  NameOptions citation_names;
  Layout citation;
  std::vector<SortKey> citation_sort;
  std::string collapse;
  std::optional<std::string> cite_group_delimiter;
  std::optional<std::string> year_suffix_delimiter;
  std::optional<std::string> after_collapse_delimiter;
  int near_note_distance = 5;
  bool disambiguate_add_names = false;
  bool disambiguate_add_givenname = false;
  bool disambiguate_add_year_suffix = false;
  std::string givenname_rule = "by-cite";

  // bibliography
  NameOptions bibliography_names;
  Layout bibliography;
  std::vector<SortKey> bibliography_sort;
  bool hanging_indent = false;
  std::string second_field_align;
  std::optional<std::string> subsequent_author_substitute;
  std::string subsequent_author_substitute_rule = "complete-all";

  std::vector<StyleLocale> locales;
  // Whether some element renders `year-suffix` itself; otherwise the suffix
  // follows the first rendered year of the issued date.
  bool renders_year_suffix = false;
};

// Compiles the `style` element of an independent style; a message when an
// element or attribute cannot be read.
utils::MessageResult<std::shared_ptr<const Style>> compile_style(const pugi::xml_node& root);

// The locale for a code: the file locale (exact code, the language's
// primary dialect, en-US) under the style's own locales for the language.
Locale resolve_locale(const Style& style, std::string_view code);

}  // namespace selvo::library::csl
