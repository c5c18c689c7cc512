// Compiling a CSL style's XML tree into rendering nodes, once at load.

#include "csl/style.hpp"

#include <charconv>
#include <cstring>

namespace selvo::library::csl {
namespace {

// A style nests its elements and macros at most this deep while being
// compiled; deeper trees are refused rather than walked.
constexpr int kMaxStyleNesting = 64;

// A missing attribute reads as empty text, the same as one present but empty; has_attr tells them
// apart. The view points into the XML document, so what is kept in the style is copied into
// strings.
std::string_view attr_of(const pugi::xml_node& node, const char* name) {
  return node.attribute(name).value();
}

// In pugixml, empty() on an attribute tells whether it exists and not whether its value is empty,
// so delimiter="" counts as present.
bool has_attr(const pugi::xml_node& node, const char* name) { return !node.attribute(name).empty(); }

bool is_named(const pugi::xml_node& node, std::string_view name) {
  return node.type() == pugi::node_element && std::string_view(node.name()) == name;
}

std::optional<int> int_attr(const pugi::xml_node& node, const char* name) {
  if (!has_attr(node, name)) return std::nullopt;
  const std::string_view text = attr_of(node, name);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value that is not a whole non-negative number, such as "3x" or "-1", is treated as if the
  // attribute were absent, so an inherited or default value applies.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Three outcomes matter to inheritance: an absent attribute stays unset and can be filled from a
// parent, while a present one is true or false and holds against it.
std::optional<bool> bool_attr(const pugi::xml_node& node, const char* name) {
  if (!has_attr(node, name)) return std::nullopt;
  return attr_of(node, name) == "true";
}

std::optional<std::string> str_attr(const pugi::xml_node& node, const char* name) {
  if (!has_attr(node, name)) return std::nullopt;
  return std::string(attr_of(node, name));
}

TermForm term_form(std::string_view text) {
  if (text == "short") return TermForm::short_;
  if (text == "verb") return TermForm::verb;
  if (text == "verb-short") return TermForm::verb_short;
  if (text == "symbol") return TermForm::symbol;
  // An absent or unknown form is the long one, which is also where lookup_term ends its search.
  return TermForm::long_;
}

Decor read_decor(const pugi::xml_node& node) {
  Decor decor;
  decor.prefix = attr_of(node, "prefix");
  decor.suffix = attr_of(node, "suffix");
  // The format fields stay unset unless the style gives a value known here. "normal" is stored
  // like the others because it has to undo an italic, bold or small-caps setting from outside.
  FormatSpec& f = decor.format;
  const std::string_view style = attr_of(node, "font-style");
  if (style == "italic" || style == "oblique") f.font_style = FontStyle::italic;
  if (style == "normal") f.font_style = FontStyle::normal;
  const std::string_view variant = attr_of(node, "font-variant");
  if (variant == "small-caps") f.font_variant = FontVariant::small_caps;
  if (variant == "normal") f.font_variant = FontVariant::normal;
  const std::string_view weight = attr_of(node, "font-weight");
  if (weight == "bold") f.font_weight = FontWeight::bold;
  if (weight == "light") f.font_weight = FontWeight::light;
  if (weight == "normal") f.font_weight = FontWeight::normal;
  const std::string_view decoration = attr_of(node, "text-decoration");
  if (decoration == "underline") f.text_decoration = TextDecoration::underline;
  if (decoration == "none") f.text_decoration = TextDecoration::none;
  const std::string_view align = attr_of(node, "vertical-align");
  if (align == "sup") f.vertical_align = VerticalAlign::superscript;
  if (align == "sub") f.vertical_align = VerticalAlign::subscript;
  if (align == "baseline") f.vertical_align = VerticalAlign::baseline;
  const std::string_view display = attr_of(node, "display");
  if (display == "block") decor.display = Display::block;
  if (display == "left-margin") decor.display = Display::left_margin;
  if (display == "right-inline") decor.display = Display::right_inline;
  if (display == "indent") decor.display = Display::indent;
  decor.quotes = attr_of(node, "quotes") == "true";
  decor.strip_periods = attr_of(node, "strip-periods") == "true";
  const std::string_view text_case = attr_of(node, "text-case");
  if (text_case == "lowercase") decor.text_case = TextCase::lowercase;
  if (text_case == "uppercase") decor.text_case = TextCase::uppercase;
  if (text_case == "capitalize-first") decor.text_case = TextCase::capitalize_first;
  if (text_case == "capitalize-all") decor.text_case = TextCase::capitalize_all;
  if (text_case == "sentence") decor.text_case = TextCase::sentence;
  if (text_case == "title") decor.text_case = TextCase::title;
  return decor;
}

// Serves both the `name` element and the style, citation and bibliography elements, which carry
// the same options partly under other attribute names. Unset options are left for
// NameOptions::inherit to fill.
NameOptions read_name_options(const pugi::xml_node& node) {
  NameOptions o;
  o.and_ = str_attr(node, "and");
  o.delimiter = str_attr(node, "delimiter");
  if (!is_named(node, "name")) {
    // On the style and layout parents the name delimiter has its own name.
    o.delimiter = str_attr(node, "name-delimiter");
    o.names_delimiter = str_attr(node, "names-delimiter");
    o.form = str_attr(node, "name-form");
  } else {
    o.form = str_attr(node, "form");
  }
  o.delimiter_precedes_et_al = str_attr(node, "delimiter-precedes-et-al");
  o.delimiter_precedes_last = str_attr(node, "delimiter-precedes-last");
  o.et_al_min = int_attr(node, "et-al-min");
  o.et_al_use_first = int_attr(node, "et-al-use-first");
  o.et_al_subsequent_min = int_attr(node, "et-al-subsequent-min");
  o.et_al_subsequent_use_first = int_attr(node, "et-al-subsequent-use-first");
  o.et_al_use_last = bool_attr(node, "et-al-use-last");
  o.initialize = bool_attr(node, "initialize");
  o.initialize_with = str_attr(node, "initialize-with");
  o.name_as_sort_order = str_attr(node, "name-as-sort-order");
  o.sort_separator = str_attr(node, "sort-separator");
  return o;
}

// Turns XML elements into nodes by recursion: `children` calls `compile` on each child element,
// and `compile` calls `children` for the elements that nest. The first error ends the whole walk.
// The style's macro_names must be filled before any compiling, since macro references become
// indices at once.
class Compiler {
 public:
  explicit Compiler(Style& style) : style_(style) {}

  // The index serves for style.macros too, as both lists follow document order. When two macros
  // share a name, the first is found.
  utils::MessageResult<std::int32_t> macro_index(std::string_view name) {
    for (std::size_t i = 0; i < style_.macro_names.size(); ++i) {
      if (style_.macro_names[i] == name) return static_cast<std::int32_t>(i);
    }
    return utils::unexpected(utils::SharedString("the style has no macro `" + std::string(name) + "`"));
  }

  utils::MessageResult<std::vector<Node>> children(const pugi::xml_node& parent, int depth) {
    std::vector<Node> out;
    for (pugi::xml_node child : parent.children()) {
      // Comments and text between the elements are passed over.
      if (child.type() != pugi::node_element) continue;
      auto node = compile(child, depth + 1);
      if (!node.has_value()) return utils::unexpected(node.error());
      // An empty optional stands for an element that is not known here; it leaves no node and is
      // no error.
      if (*node) out.push_back(std::move(**node));
    }
    return out;
  }

  // Null for elements that render nothing (unknown ones are skipped).
  utils::MessageResult<std::optional<Node>> compile(const pugi::xml_node& xml, int depth) {
    // Checked before anything is read, which bounds the recursion. Macro and layout children start
    // at depth 2, and a branch of `choose` adds no level of its own. A macro reference is not
    // followed here, so a macro that calls itself does not deepen the walk.
    if (depth > kMaxStyleNesting) {
      return utils::unexpected(utils::SharedString("the style nests its elements too deeply"));
    }
    const std::string_view name = xml.name();
    Node node;
    node.decor = read_decor(xml);
    if (has_attr(xml, "delimiter")) {
      node.delimiter = attr_of(xml, "delimiter");
      // Kept apart from the text so that a delimiter given as empty differs from none given.
      node.has_delimiter = true;
    }
    if (name == "text") {
      node.kind = Node::Kind::text;
      node.form = term_form(attr_of(xml, "form"));
      // The first attribute present in this order decides what the element renders; the others are
      // ignored.
      if (has_attr(xml, "variable")) {
        node.variable = attr_of(xml, "variable");
        // A note for the whole style that it places the year suffix itself. It is set while
        // compiling, so a macro that is not called from anywhere sets it too.
        if (node.variable == "year-suffix") style_.renders_year_suffix = true;
      } else if (has_attr(xml, "macro")) {
        auto index = macro_index(attr_of(xml, "macro"));
        if (!index.has_value()) return utils::unexpected(index.error());
        node.macro = *index;
      } else if (has_attr(xml, "term")) {
        node.term = attr_of(xml, "term");
        node.plural = attr_of(xml, "plural") == "true";
      } else if (has_attr(xml, "value")) {
        node.value = attr_of(xml, "value");
      } else {
        return utils::unexpected(utils::SharedString("a `text` element names no variable, macro, term or value"));
      }
    } else if (name == "number") {
      node.kind = Node::Kind::number;
      node.variable = attr_of(xml, "variable");
      node.form_name = attr_of(xml, "form");
    } else if (name == "label") {
      node.kind = Node::Kind::label;
      node.variable = attr_of(xml, "variable");
      node.form = term_form(attr_of(xml, "form"));
      // Copied only when present, so that the node's default rule stands otherwise.
      if (has_attr(xml, "plural")) node.plural_rule = attr_of(xml, "plural");
    } else if (name == "names") {
      // `names` has child elements of its own kind, so a separate function builds its node and the
      // one begun above is dropped.
      return compile_names(xml, depth);
    } else if (name == "date") {
      node.kind = Node::Kind::date;
      node.variable = attr_of(xml, "variable");
      node.date_form = attr_of(xml, "form");
      if (has_attr(xml, "date-parts")) node.date_parts_attr = attr_of(xml, "date-parts");
      for (pugi::xml_node part : xml.children("date-part")) {
        DatePartSpec spec;
        spec.name = attr_of(part, "name");
        spec.form = attr_of(part, "form");
        spec.range_delimiter = str_attr(part, "range-delimiter");
        spec.decor = read_decor(part);
        node.date_parts.push_back(std::move(spec));
      }
    } else if (name == "group") {
      node.kind = Node::Kind::group;
      auto kids = children(xml, depth);
      if (!kids.has_value()) return utils::unexpected(kids.error());
      node.children = std::move(*kids);
    } else if (name == "choose") {
      node.kind = Node::Kind::choose;
      for (pugi::xml_node branch : xml.children()) {
        if (branch.type() != pugi::node_element) continue;
        Condition condition;
        // `if` and `else-if` are compiled alike; their order in `branches` is what keeps them
        // apart.
        condition.is_else = is_named(branch, "else");
        const std::string_view match = attr_of(branch, "match");
        // Without a match attribute, or with another value, the condition keeps its default.
        if (match == "any") condition.match = Condition::Match::any;
        if (match == "none") condition.match = Condition::Match::none;
        for (pugi::xml_attribute attribute : branch.attributes()) {
          const std::string_view test = attribute.name();
          if (test == "match") continue;
          std::string_view values = attribute.value();
          while (!values.empty()) {
            const std::size_t space = values.find(' ');
            const std::string_view one = values.substr(0, space);
            // Each word becomes a test of its own: type="book chapter" gives ("type", "book") and
            // ("type", "chapter"). Doubled spaces give empty words, which are skipped.
            if (!one.empty()) condition.tests.emplace_back(std::string(test), std::string(one));
            // Must come before the next line: npos plus one wraps to zero, which would remove
            // nothing and loop forever.
            if (space == std::string_view::npos) break;
            values.remove_prefix(space + 1);
          }
        }
        auto kids = children(branch, depth);
        if (!kids.has_value()) return utils::unexpected(kids.error());
        condition.children = std::move(*kids);
        node.branches.push_back(std::move(condition));
      }
    } else {
      // Leaves out an unknown element together with its children, so a style using one still
      // loads.
      return std::optional<Node>();
    }
    return std::optional<Node>(std::move(node));
  }

  utils::MessageResult<std::optional<Node>> compile_names(const pugi::xml_node& xml, int depth) {
    Node node;
    node.kind = Node::Kind::names;
    node.decor = read_decor(xml);
    std::string_view variables = attr_of(xml, "variable");
    while (!variables.empty()) {
      const std::size_t space = variables.find(' ');
      const std::string_view one = variables.substr(0, space);
      if (!one.empty()) node.variables.emplace_back(one);
      if (space == std::string_view::npos) break;
      variables.remove_prefix(space + 1);
    }
    // This delimiter stands between the lists of different variables. It is read before the
    // children because a `name` child replaces all the options.
    node.name_options.names_delimiter = str_attr(xml, "delimiter");
    for (pugi::xml_node child : xml.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string_view kind = child.name();
      if (kind == "name") {
        node.has_name = true;
        NameOptions options = read_name_options(child);
        // Carries the delimiter over into the new options, since on a `name` element
        // read_name_options does not read it.
        options.names_delimiter = node.name_options.names_delimiter;
        node.name_options = std::move(options);
        node.name_decor = read_decor(child);
        for (pugi::xml_node part : child.children("name-part")) {
          NamePartSpec spec{read_decor(part)};
          // Stays unset without a matching `name-part`, so the two parts of a name can be
          // formatted independently.
          if (attr_of(part, "name") == "given") node.given_part = spec;
          if (attr_of(part, "name") == "family") node.family_part = spec;
        }
      } else if (kind == "et-al") {
        node.has_et_al = true;
        if (has_attr(child, "term")) node.et_al_term = attr_of(child, "term");
        node.et_al_decor = read_decor(child);
      } else if (kind == "label") {
        node.has_label = true;
        // Depends on the order of the elements: a label met before any `name` element goes before
        // the names, a later one after them.
        node.label_before_name = !node.has_name;
        node.label_decor = read_decor(child);
        node.label_form = term_form(attr_of(child, "form"));
        if (has_attr(child, "plural")) node.label_plural = attr_of(child, "plural");
      } else if (kind == "substitute") {
        node.has_substitute = true;
        // Substitutes are ordinary elements, such as another `names` or a `text`, and count
        // towards the nesting limit.
        auto kids = children(child, depth);
        if (!kids.has_value()) return utils::unexpected(kids.error());
        node.substitute = std::move(*kids);
      }
    }
    return std::optional<Node>(std::move(node));
  }

  utils::MessageResult<Layout> layout(const pugi::xml_node& parent) {
    Layout out;
    // A missing `layout` is a null node in pugixml, which has no attributes and no children, so
    // the result is an empty layout and not an error.
    const pugi::xml_node xml = parent.child("layout");
    out.decor = read_decor(xml);
    out.delimiter = attr_of(xml, "delimiter");
    auto kids = children(xml, 1);
    if (!kids.has_value()) return utils::unexpected(kids.error());
    out.children = std::move(*kids);
    return out;
  }

  utils::MessageResult<std::vector<SortKey>> sort(const pugi::xml_node& parent) {
    std::vector<SortKey> keys;
    // Without a `sort` element the loop has nothing to visit and the key list is empty. The keys
    // keep document order.
    for (pugi::xml_node key : parent.child("sort").children("key")) {
      SortKey out;
      out.descending = attr_of(key, "sort") == "descending";
      // A macro is preferred to a variable when a key names both, and an unknown macro fails the
      // whole compile.
      if (has_attr(key, "macro")) {
        auto index = macro_index(attr_of(key, "macro"));
        if (!index.has_value()) return utils::unexpected(index.error());
        out.macro = *index;
      } else {
        out.variable = attr_of(key, "variable");
      }
      // These stay unset when absent, so that they replace the et-al options only for keys that
      // give them.
      out.names_min = int_attr(key, "names-min");
      out.names_use_first = int_attr(key, "names-use-first");
      out.names_use_last = bool_attr(key, "names-use-last");
      keys.push_back(std::move(out));
    }
    return keys;
  }

 private:
  // Not owned: the style must outlive the compiler, which writes into it while compiling.
  Style& style_;
};

}  // namespace

// Works on a copy of the outer formatting and replaces just what the element sets: "normal" inside
// italic bold text gives upright text that is still bold.
Formatting FormatSpec::apply(Formatting base) const {
  if (font_style) base.font_style = *font_style;
  if (font_variant) base.font_variant = *font_variant;
  if (font_weight) base.font_weight = *font_weight;
  if (text_decoration) base.text_decoration = *text_decoration;
  if (vertical_align) base.vertical_align = *vertical_align;
  return base;
}

// Fills in only what is not set yet, so the nearest parent has to be applied first. With et-al-min
// unset here, 3 on the citation and 5 on the style, inheriting from the citation and then from the
// style gives 3.
void NameOptions::inherit(const NameOptions& outer) {
  auto fill = [](auto& mine, const auto& theirs) {
    if (!mine) mine = theirs;
  };
  // The fields are listed by hand; a new option that should be inherited needs its own line here.
  fill(and_, outer.and_);
  fill(delimiter, outer.delimiter);
  fill(delimiter_precedes_et_al, outer.delimiter_precedes_et_al);
  fill(delimiter_precedes_last, outer.delimiter_precedes_last);
  fill(et_al_min, outer.et_al_min);
  fill(et_al_use_first, outer.et_al_use_first);
  fill(et_al_subsequent_min, outer.et_al_subsequent_min);
  fill(et_al_subsequent_use_first, outer.et_al_subsequent_use_first);
  fill(et_al_use_last, outer.et_al_use_last);
  fill(initialize, outer.initialize);
  fill(initialize_with, outer.initialize_with);
  fill(name_as_sort_order, outer.name_as_sort_order);
  fill(sort_separator, outer.sort_separator);
  fill(form, outer.form);
  fill(names_delimiter, outer.names_delimiter);
}

// The reverse of NameOptions::inherit: what `over` sets wins, so the more specific locale is
// applied last.
void Locale::override_with(const Locale& over) {
  // Terms are replaced one by one by name and form, so overriding a short form leaves the long one
  // alone. The date formats below are replaced as a whole.
  for (const auto& [key, term] : over.terms) terms[key] = term;
  if (over.date_text) date_text = over.date_text;
  if (over.date_numeric) date_numeric = over.date_numeric;
  if (over.punctuation_in_quote) punctuation_in_quote = over.punctuation_in_quote;
  if (over.limit_day_ordinals_to_day_1) limit_day_ordinals_to_day_1 = over.limit_day_ordinals_to_day_1;
}

Locale read_locale(const pugi::xml_node& node) {
  Locale locale;
  for (pugi::xml_node term : node.child("terms").children("term")) {
    Term out;
    // Gendered variants of ordinals are not told apart: the first one read
    // serves.
    const auto key = std::make_pair(std::string(attr_of(term, "name")), term_form(attr_of(term, "form")));
    // Skips a gendered term only when its name and form are already taken. A plain term read later
    // replaces a gendered one, and of two plain ones the later stays.
    if (has_attr(term, "gender-form") && locale.terms.count(key) != 0) continue;
    if (term.child("single")) {
      out.single = term.child("single").text().get();
      out.multiple = term.child("multiple").text().get();
    } else {
      out.single = term.text().get();
      // A term without separate forms gets the same text for both, so lookup_term finds text for a
      // plural as well.
      out.multiple = out.single;
    }
    // Read by ordinal() to decide which numbers the term fits.
    out.match = attr_of(term, "match");
    locale.terms[key] = std::move(out);
  }
  for (pugi::xml_node date : node.children("date")) {
    Node compiled;
    compiled.kind = Node::Kind::date;
    compiled.decor = read_decor(date);
    compiled.delimiter = attr_of(date, "delimiter");
    compiled.has_delimiter = has_attr(date, "delimiter");
    for (pugi::xml_node part : date.children("date-part")) {
      DatePartSpec spec;
      spec.name = attr_of(part, "name");
      spec.form = attr_of(part, "form");
      spec.range_delimiter = str_attr(part, "range-delimiter");
      spec.decor = read_decor(part);
      compiled.date_parts.push_back(std::move(spec));
    }
    // Only the "text" and "numeric" forms are kept. Of two dates with the same form the later one
    // stays.
    if (attr_of(date, "form") == "text") locale.date_text = std::move(compiled);
    if (attr_of(date, "form") == "numeric") locale.date_numeric = std::move(compiled);
  }
  const pugi::xml_node options = node.child("style-options");
  // Without `style-options` both settings remain unset, and override_with then leaves those of the
  // underlying locale in place.
  if (options) {
    locale.punctuation_in_quote = bool_attr(options, "punctuation-in-quote");
    locale.limit_day_ordinals_to_day_1 = bool_attr(options, "limit-day-ordinals-to-day-1");
  }
  return locale;
}

// The order of the steps matters: macro names come first, then macro bodies, then the layouts and
// sort keys that refer to them. On an error the half-built style is released and only the message
// is returned.
utils::MessageResult<std::shared_ptr<const Style>> compile_style(const pugi::xml_node& root) {
  auto style = std::make_shared<Style>();
  Compiler compiler(*style);
  style->note = attr_of(root, "class") == "note";
  style->default_locale = attr_of(root, "default-locale");
  // Guarded so that the default of the field stands when the attribute is absent.
  if (has_attr(root, "demote-non-dropping-particle")) {
    style->demote_non_dropping_particle = attr_of(root, "demote-non-dropping-particle");
  }
  // On unless the style says "false", so an absent attribute means true.
  style->initialize_with_hyphen = attr_of(root, "initialize-with-hyphen") != "false";
  style->page_range_format = attr_of(root, "page-range-format");
  style->style_names = read_name_options(root);
  for (pugi::xml_node locale : root.children("locale")) {
    style->locales.push_back(StyleLocale{std::string(attr_of(locale, "xml:lang")), read_locale(locale)});
  }
  // Names first, so that macros may call macros defined after them.
  for (pugi::xml_node macro : root.children("macro")) {
    style->macro_names.emplace_back(attr_of(macro, "name"));
  }
  // Sized once, up front, so that each body lands at the index its name has in macro_names, and
  // the reference taken in the loop stays valid.
  style->macros.resize(style->macro_names.size());
  std::size_t at = 0;
  for (pugi::xml_node macro : root.children("macro")) {
    auto kids = compiler.children(macro, 1);
    if (!kids.has_value()) return utils::unexpected(kids.error());
    Node& node = style->macros[at++];
    // A macro is stored as a group without affixes or formatting of its own; these come from the
    // `text` element that calls it.
    node.kind = Node::Kind::group;
    node.children = std::move(*kids);
  }
  const pugi::xml_node citation = root.child("citation");
  auto citation_layout = compiler.layout(citation);
  if (!citation_layout.has_value()) return utils::unexpected(citation_layout.error());
  style->citation = std::move(*citation_layout);
  auto citation_sort = compiler.sort(citation);
  if (!citation_sort.has_value()) return utils::unexpected(citation_sort.error());
  style->citation_sort = std::move(*citation_sort);
  style->citation_names = read_name_options(citation);
  style->collapse = attr_of(citation, "collapse");
  style->cite_group_delimiter = str_attr(citation, "cite-group-delimiter");
  style->year_suffix_delimiter = str_attr(citation, "year-suffix-delimiter");
  style->after_collapse_delimiter = str_attr(citation, "after-collapse-delimiter");
  // An absent or malformed distance counts as 5.
  style->near_note_distance = int_attr(citation, "near-note-distance").value_or(5);
  style->disambiguate_add_names = attr_of(citation, "disambiguate-add-names") == "true";
  style->disambiguate_add_givenname = attr_of(citation, "disambiguate-add-givenname") == "true";
  style->disambiguate_add_year_suffix = attr_of(citation, "disambiguate-add-year-suffix") == "true";
  if (has_attr(citation, "givenname-disambiguation-rule")) {
    style->givenname_rule = attr_of(citation, "givenname-disambiguation-rule");
  }
  const pugi::xml_node bibliography = root.child("bibliography");
  // A `bibliography` without a `layout` is treated as none at all, and its sort keys and options
  // are not read.
  if (bibliography && bibliography.child("layout")) {
    style->has_bibliography = true;
    auto layout = compiler.layout(bibliography);
    if (!layout.has_value()) return utils::unexpected(layout.error());
    style->bibliography = std::move(*layout);
    auto sort = compiler.sort(bibliography);
    if (!sort.has_value()) return utils::unexpected(sort.error());
    style->bibliography_sort = std::move(*sort);
    style->bibliography_names = read_name_options(bibliography);
    style->hanging_indent = attr_of(bibliography, "hanging-indent") == "true";
    style->second_field_align = attr_of(bibliography, "second-field-align");
    style->subsequent_author_substitute = str_attr(bibliography, "subsequent-author-substitute");
    if (has_attr(bibliography, "subsequent-author-substitute-rule")) {
      style->subsequent_author_substitute_rule = attr_of(bibliography, "subsequent-author-substitute-rule");
    }
  }
  // From here on the style is constant, so its holders can share it without one changing it for
  // the others. The move hands the ownership over without another reference count.
  return std::shared_ptr<const Style>(std::move(style));
}

bool is_note_style(const Style& style) { return style.note; }
bool has_bibliography(const Style& style) { return style.has_bibliography; }

}  // namespace selvo::library::csl
