// Rendering one item: the rendering elements of CSL (text, number, label,
// names, date, group, choose) with their affixes, formatting, quotes and
// text cases.

#include "csl/render.hpp"

#include <algorithm>

#include "csl/render_text.hpp"
#include "csl/text_case.hpp"
#include "selvo/utils/link_scheme.hpp"
#include "selvo/utils/utf8.hpp"


namespace selvo::library::csl {
namespace {

// Renders one item by walking a style's node tree and turning each node into formatted output
// elements. node() is the point of recursion: it settles the formatting, lets node_content() pick
// the method for the kind, then adds decoration and affixes. Rendering has side effects that later
// nodes read: the counters by which group() drops itself, the variables used up by a substitute,
// the flag that the year suffix was shown, and the captured author. Nodes must therefore be
// visited in document order. Nothing resets this state and render() moves the author out, so an
// instance serves a single render() call.
class ItemRenderer {
 public:
  // The four arguments are kept as references, so they must outlive the renderer.
  ItemRenderer(const Style& style, const Locale& locale, const ItemState& item, const RenderOptions& options)
      : style_(style), locale_(locale), item_(item), options_(options) {
    // Sort mode takes the citation options here, since only the bibliography mode is told apart.
    // The options of the style as a whole are then inherited beneath them.
    layout_names_ = options.mode == RenderMode::bibliography ? style.bibliography_names : style.citation_names;
    layout_names_.inherit(style.style_names);
  }

  // Each top-level child gives at most one field. Empty ones are left out, so a field's index need
  // not match the index of its child. The author is taken last because the children fill it in
  // while they render.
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

  // An item without a language is taken to be in the style's default
  // language, English when the style names none.
  bool english() const {
    const std::string* language = item_.entry->text("language");
    // This is a prefix test, so both "en" and "en-GB" count as English. An entry that states a
    // language is judged by it alone, whatever the style's default.
    if (language != nullptr) return language->rfind("en", 0) == 0;
    return style_.default_locale.empty() || style_.default_locale.rfind("en", 0) == 0;
  }

  // `outer` is the formatting around the element and goes to the affixes. The element's own
  // formatting, built on top of it, goes to the content and the quotes.
  Elems node(const Node& n, const Formatting& outer) {
    const Formatting formatting = n.decor.format.apply(outer);
    // The depth is raised only while the content renders, so nested elements see it but this
    // element's own quotes, added in decorate(), do not. With three quoted elements inside each
    // other, decorate() sees 2 for the innermost, 1 for the middle one and 0 for the outermost.
    if (n.decor.quotes) ++quote_depth_;
    Elems content = node_content(n, formatting);
    if (n.decor.quotes) --quote_depth_;
    if (is_empty_output(content)) return {};
    // date() calls decorate() itself, so a second call here would put quotes around a date twice.
    // For names, only the label is decorated, in name_list().
    if (n.kind != Node::Kind::names && n.kind != Node::Kind::date) decorate(content, n.decor, formatting);
    if (n.kind == Node::Kind::text && content.size() == 1 && std::holds_alternative<Link>(content[0].value) &&
        utils::is_web_address(n.decor.prefix)) {
      // A prefix that spells out the address ("https://doi.org/") belongs
      // to the link's text.
      Link& link = std::get<Link>(content[0].value);
      link.text.text = n.decor.prefix + link.text.text;
      // The prefix is now part of the link's text, so it is cleared on a copy of the decor, or it
      // would be printed twice. The suffix and the rest still apply.
      Decor decor = n.decor;
      decor.prefix.clear();
      return with_affixes(std::move(content), decor, outer);
    }
    return with_affixes(std::move(content), n.decor, outer);
  }

  // Text case, periods and quotes of an element's content.
  void decorate(Elems& content, const Decor& decor, const Formatting& formatting) {
    // Order matters: periods go first, then the case changes, and quotes come last so that the
    // quote marks never pass through the text case. Title case is applied to English items only;
    // the other cases apply to any language.
    if (decor.strip_periods) each_text(content, [](std::string& text) { text = strip_periods(text); });
    if (decor.text_case != TextCase::none && (decor.text_case != TextCase::title || english())) {
      apply_text_case(content, decor.text_case);
    }
    if (decor.quotes) {
      // Odd depths take the inner marks and even depths the outer ones, so the marks alternate:
      // depth 0 gives outer, 1 inner, 2 outer again. A locale without the term falls back to curly
      // double quotes at either level.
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

  // Tells whether a names substitute has already used the variable up. Such a variable is treated
  // as absent for the rest of the item.
  bool suppressed(std::string_view variable) const {
    return std::find(suppressed_.begin(), suppressed_.end(), variable) != suppressed_.end();
  }

  // Null means either suppressed or missing from the entry, so callers need only one check for
  // both.
  const std::string* variable_text(std::string_view variable) {
    if (suppressed(variable)) return nullptr;
    return item_.entry->text(variable);
  }

  // Records that a variable was asked for and whether it had a value. group() decides from these
  // totals, so a branch that reads a variable without calling this has no say in whether the group
  // is shown.
  void count(bool nonempty) {
    ++called_;
    if (nonempty) ++nonempty_;
  }

  Elems macro(std::int32_t index, const Formatting& f) {
    // Macros that call each other in a circle would recurse without end; the cap turns that into a
    // RenderError. A depth of exactly kMaxMacroDepth still renders, one more throws.
    if (++depth_ > kMaxMacroDepth) {
      throw RenderError{"the style's macro `" + style_.macro_names[static_cast<std::size_t>(index)] +
                        "` calls macros more than " + std::to_string(kMaxMacroDepth) + " deep"};
    }
    // The index is used unchecked, so it must already be a valid position in the style's macros.
    const Node& body = style_.macros[static_cast<std::size_t>(index)];
    std::vector<Elems> parts;
    for (const Node& child : body.children) parts.push_back(node(child, f));
    --depth_;
    return join(std::move(parts), "", f);
  }

  // The sources are tried in a fixed order: macro, term, variable, and the literal value when no
  // variable is named. Terms and literal values do not call count(), so they cannot keep a group
  // alive whose variables are all empty.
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
      // The mark ties the number to the item's position, so it is wrapped in a group of its own
      // instead of being returned as plain text.
      group.mark = Mark{Mark::Kind::citation_number, item_.position};
      return {OutputElem{std::move(group)}};
    }
    if (name == "locator") {
      const bool shown = item_.locator && options_.mode == RenderMode::citation;
      count(shown);
      if (!shown) return {};
      // What is emitted is a marker with the item's position and the formatting, not the locator's
      // text. Outside citations the locator counts as an empty variable.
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
        // date() checks the same flag, so when the label comes before the issued date, the suffix
        // is shown with the label and not again with the year.
        year_suffix_done_ = true;
      }
      return text_elems(std::move(label), f);
    }
    if (name == "year-suffix") {
      // Filled by disambiguation, not by the entry: it never suppresses a
      // group (the "n.d." of an undated work stays).
      year_suffix_done_ = true;
      return text_elems(item_.year_suffix, f);
    }
    const std::string* value = nullptr;
    // The short form falls back step by step. For a title it tries "title-short", then
    // "shortTitle", and at last the full "title" below.
    if (form == TermForm::short_) {
      value = variable_text(name + "-short");
      if (value == nullptr && name == "container-title") value = variable_text("journalAbbreviation");
      if (value == nullptr && name == "title") value = variable_text("shortTitle");
    }
    if (value == nullptr) value = variable_text(name);
    // Declared outside the block because `value` may point into it until the end of the method.
    std::string derived;
    if (value == nullptr && name == "page-first") {
      // The first page of the page range when the entry gives no first page.
      if (const std::string* pages = variable_text("page")) {
        // A separator that is not found gives npos, the largest value, so the minimum is the
        // earliest separator present, or npos for the whole text. "123-145" gives end 3 and so
        // "123". If nothing stands before the separator, the variable stays empty.
        const std::size_t end = std::min(pages->find_first_of("-,"), pages->find("\u2013"));
        derived = std::string(trim_blanks(std::string_view(*pages).substr(0, end)));
        if (!derived.empty()) value = &derived;
      }
    }
    // Counted only after all fallbacks, so a value found under another name keeps the surrounding
    // group alive.
    count(value != nullptr);
    if (value == nullptr) return {};
    if (name == "URL" || name == "DOI") {
      std::string url = *value;
      // A bare DOI such as "10.1000/182" gets the resolver address as its link target, while a
      // value that already starts with "http" is left as it is. Only the target changes: the
      // visible text stays the entry's value.
      if (name == "DOI" && url.rfind("https://doi.org/", 0) != 0 && url.rfind("http", 0) != 0) {
        url = "https://doi.org/" + url;
      }
      const utils::LinkTargetKind kind = utils::classify_link_target(url);
      // Only web and contact targets become links. A value of any other kind is shown as plain
      // text, so it is still visible but cannot be followed.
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
    // These three come from the item's state rather than from the entry's text, so variable()
    // handles them, along with their counting rules.
    if (n.variable == "locator" || n.variable == "citation-number" || n.variable == "year-suffix") {
      return variable(n.variable, TermForm::long_, f);
    }
    const std::string* value = variable_text(n.variable);
    count(value != nullptr);
    if (value == nullptr) return {};
    if (options_.mode == RenderMode::sort) {
      // Sort keys are compared as text, so whole numbers are padded to a common width: 9 becomes
      // "000000009" and sorts before "000000012". Values that are not whole numbers go on to the
      // ordinary forms below.
      if (const auto whole = parse_int(*value)) return text_elems(zero_padded(*whole, 9), f);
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
    // "2-4" splits at the first hyphen into 2 and 4 and is joined again with an en dash; with the
    // roman form each side is converted on its own. If either side is not a number, as in "A2-4",
    // the value is shown as entered.
    if (dash != std::string::npos) {
      const auto first = parse_int(trim_blanks(std::string_view(*value).substr(0, dash)));
      const auto last = parse_int(trim_blanks(std::string_view(*value).substr(dash + 1)));
      if (first && last) return text_elems(one(*first) + "\u2013" + one(*last), f);
    }
    return entry_text(*value, f);
  }

  // A label yields nothing when its variable is missing or suppressed. It does not call count(),
  // so it never decides by itself whether a group is shown.
  Elems label(const Node& n, const Formatting& f) {
    std::string term = n.variable;
    bool plural = false;
    if (n.variable == "locator") {
      if (!item_.locator || options_.mode != RenderMode::citation) return {};
      // The locator's label uses the "page" term, in line with test(), where only a page locator
      // matches. It stays singular unless the plural rule is "always".
      term = "page";
    } else {
      const std::string* value = variable_text(n.variable);
      if (value == nullptr) return {};
      // For these two variables the value is itself the quantity: "320" pages is plural although
      // it is one number. For others, such as a page, "320" names a single thing, and only several
      // numbers make the label plural.
      if (n.variable == "number-of-pages" || n.variable == "number-of-volumes") {
        const auto count = parse_int(trim_blanks(*value));
        plural = count ? *count > 1 : has_multiple_numbers(*value);
      } else {
        plural = has_multiple_numbers(*value);
      }
    }
    // An explicit rule from the style overrides what was worked out from the value.
    if (n.plural_rule == "always") plural = true;
    if (n.plural_rule == "never") plural = false;
    return text_elems(lookup_term(locale_, term, n.form, plural).value_or(""), f);
  }

  Elems group(const Node& n, const Formatting& f) {
    const int called = called_;
    const int nonempty = nonempty_;
    // The counters start from zero so that the group is judged by its own contents only; the
    // totals of the enclosing group were saved above and are added back afterwards.
    called_ = 0;
    nonempty_ = 0;
    std::vector<Elems> parts;
    group_parts(n.children, f, parts);
    // The group vanishes, with its literal text, when it asked for variables and all were empty.
    // With two calls and no value it is dropped, with two calls and one value it is kept, and with
    // no calls at all, as in a group of plain terms, it is kept too.
    const bool suppress = called_ > 0 && nonempty_ == 0;
    const int inner_called = called_;
    const int inner_nonempty = nonempty_;
    // The calls of a dropped group still reach the enclosing one. An outer group whose only
    // variables sat in this one then has calls but no values and is dropped as well.
    called_ = called + inner_called;
    nonempty_ = nonempty + (suppress ? 0 : inner_nonempty);
    if (suppress) return {};
    return join(std::move(parts), n.delimiter, f);
  }

  // Evaluates one condition of a `choose` branch. An unknown condition name or position value
  // counts as false.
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
      // A variable used up by a substitute is tested as absent, which matches what
      // variable_text(), names_with() and date() do when they render it.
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
      // Position has a meaning only in a citation. In a bibliography or a sort key no value
      // matches, not even "first".
      if (options_.mode != RenderMode::citation) return false;
      if (value == "first") return item_.first;
      if (value == "subsequent") return !item_.first;
      // An ibid with a locator is also an ibid, so the flag alone satisfies both values.
      if (value == "ibid") return item_.ibid || item_.ibid_with_locator;
      if (value == "ibid-with-locator") return item_.ibid_with_locator;
      if (value == "near-note") return item_.near_note;
      return false;
    }
    // Any value other than "true" asks for the opposite, and so holds while the item is not being
    // disambiguated.
    if (name == "disambiguate") return (value == "true") == item_.disambiguate;
    return false;
  }

  // The branch of a `choose` whose conditions hold, or null.
  const Condition* chosen_branch(const Node& n) {
    // Branches are tried in order and the first match wins, so an else branch placed before others
    // would hide them.
    for (const Condition& branch : n.branches) {
      bool matched = branch.is_else;
      if (!matched) {
        std::size_t passed = 0;
        for (const auto& [name, value] : branch.tests) passed += test(name, value) ? 1 : 0;
        const std::size_t total = branch.tests.size();
        // With three tests of which two pass, `all` fails, `any` holds and the remaining mode
        // fails, as it wants none to pass. A branch without tests matches only in that last mode.
        matched = branch.match == Condition::Match::all    ? total > 0 && passed == total
                  : branch.match == Condition::Match::any  ? passed > 0
                                                           : passed == 0;
      }
      if (matched) return &branch;
    }
    return nullptr;
  }

  // The rendered children of a group; a `choose` adds no level, so the
  // elements of its chosen branch are the group's children, delimited like
  // the others.
  void group_parts(const std::vector<Node>& children, const Formatting& f, std::vector<Elems>& parts) {
    for (const Node& child : children) {
      if (child.kind != Node::Kind::choose) {
        parts.push_back(node(child, f));
      } else if (const Condition* branch = chosen_branch(child)) {
        group_parts(branch->children, f, parts);
      }
    }
  }

  // Handles a `choose` that is not directly inside a group, so there is no delimiter to put
  // between the parts. Those directly inside a group are unfolded by group_parts().
  Elems choose(const Node& n, const Formatting& f) {
    const Condition* branch = chosen_branch(n);
    if (branch == nullptr) return {};
    std::vector<Elems> parts;
    for (const Node& child : branch->children) parts.push_back(node(child, f));
    return join(std::move(parts), "", f);
  }

  // ---- Names ------------------------------------------------------------------------

  struct NamesContext {
    const Node* shape;  // the names element whose name, et-al and label apply
    NameOptions options;
  };

  // Only the outermost names element may supply the author. Any that render within its substitute
  // find the depth above zero.
  Elems names(const Node& n, const Formatting& f) { return names_with(n, n, f, /*top=*/names_depth_ == 0); }

  // `n` supplies the variables and the substitutes, `shape` the name, et-al and label settings.
  // They differ when a substitute without a name element of its own borrows the settings of the
  // element it stands in for.
  Elems names_with(const Node& n, const Node& shape, const Formatting& f, bool top) {
    ++names_depth_;
    NamesContext context{&shape, shape.name_options};
    context.options.inherit(layout_names_);
    if (options_.mode == RenderMode::sort) {
      // A sort key puts the family name first for every name, whatever the style displays, and the
      // key's own et-al limits replace those of the element.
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
    // Both variables must be listed on this element and hold equal lists. The translator is then
    // removed from the local copy, so the names appear once, under the "editortranslator" label.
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
      // The last argument is true only for the first list shown by the first top-level names
      // element, the one place where repeated names may be replaced. It relies on `shown` being
      // filled after this call.
      parts.push_back(name_list(*list, context, label_term, f, top && !author_done_ && shown.empty()));
      if (shown.empty()) shown = *list;
    }
    Elems out;
    if (any) {
      out = join(std::move(parts), context.options.names_delimiter.value_or(""), f);
    } else if (n.has_substitute) {
      for (const Node& child : n.substitute) {
        // The counters are put back after each candidate, so the variables tried inside it leave
        // no trace. A successful substitute counts as one filled variable instead, which keeps the
        // surrounding group.
        const int called = called_;
        const int nonempty = nonempty_;
        // A bare names child takes the outer shape, and since this bypasses node(), its formatting
        // and affixes are applied here. Any other child goes the normal way.
        Elems result = child.kind == Node::Kind::names && !child.has_name
                           ? with_affixes(names_with(child, shape, child.decor.format.apply(f), false),
                                          child.decor, f)
                           : node(child, f);
        called_ = called;
        nonempty_ = nonempty;
        if (!is_empty_output(result)) {
          // What stood in for the names must not appear again: a title used in place of a missing
          // author is left out later in the item. This has to follow the rendering, or the
          // candidate would find its own variables suppressed.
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
    // Returning before the author is recorded leaves the role open, so a later names element can
    // still fill it when this one is empty.
    if (out.empty()) return out;
    if (top && !author_done_) {
      author_done_ = true;
      author_ = out;
      author_names_ = shown;
      // The author is captured even when it is not displayed. The empty result makes node() drop
      // the affixes too, while the counts already made still stand for the group.
      if (options_.suppress_author) return Elems{};
    }
    return out;
  }

  // Gathers the variables a node refers to, through its macros and all branches of a `choose`, not
  // just the branch that was rendered. It shares depth_ with macro(), but at the cap it stops
  // quietly instead of throwing.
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
    // Later citations of an item may use stricter limits of their own; each limit falls back
    // separately to the general one.
    if (!item_.first && options_.mode == RenderMode::citation) {
      if (o.et_al_subsequent_min) min = *o.et_al_subsequent_min;
      if (o.et_al_subsequent_use_first) use_first = *o.et_al_subsequent_use_first;
    }
    const int count = static_cast<int>(list.size());
    // With a minimum of 4 and 1 name to use, a list of 5 is cut to 1. If disambiguation adds 2
    // names, 3 are shown; if it adds 4, all 5 are shown and the list no longer counts as cut, so
    // no "et al." follows. A minimum of 0 turns cutting off.
    bool truncated = min > 0 && count >= min && use_first < count;
    int shown = truncated ? use_first : count;
    if (truncated && item_.add_names > 0) {
      shown = std::min(count, shown + item_.add_names);
      truncated = shown < count;
    }
    // The count form gives the number of names that would be shown after cutting, not the length
    // of the list, and returns before any label is added.
    if (o.form.value_or("long") == "count") {
      if (options_.mode == RenderMode::sort) return text_elems(zero_padded(shown, 4), f);
      return text_elems(std::to_string(shown), f);
    }
    if (shown <= 0) return {};
    const std::string delimiter = o.delimiter.value_or(", ");
    const std::string order = o.name_as_sort_order.value_or("");
    auto inverted = [&](std::size_t i) {
      // Literal names and names without a given part have nothing to turn around, so they never
      // count as inverted, not even for the "after-inverted-name" rule.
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
    // Either the whole list gives way to the substitution text, or only its first `substituted`
    // names do, each replaced on its own. In both cases the label is still added below.
    if (first_names && options_.substitution) {
      whole = options_.substitution->whole;
      substituted = options_.substitution->names;
    }
    // name() reaches the formatting of the given and family parts through this pointer, so it must
    // be set before any name is rendered.
    current_shape_ = &shape;
    Elems out;
    if (whole) {
      out = text_elems(options_.substitution->text, f);
    } else {
      auto rendered = [&](std::size_t i) {
        if (i < substituted) return text_elems(options_.substitution->text, name_format);
        return with_affixes(name(list[i], o, inverted(i), name_format), shape.name_decor, f);
      };
      // The ellipsis form needs at least one name left out between those shown and the last. With
      // 6 shown, a list of 8 skips the seventh and qualifies; a list of 7 would skip nothing and
      // gets "et al." instead.
      const bool use_last = truncated && o.et_al_use_last.value_or(false) && count >= shown + 2;
      for (std::size_t i = 0; i < static_cast<std::size_t>(shown); ++i) {
        if (i > 0) {
          // Only a complete list gets "and" before its final name. In a cut list the last name
          // shown is not the last of the list, so it follows a plain delimiter.
          const bool last = !truncated && i + 1 == static_cast<std::size_t>(count);
          if (last && o.and_) {
            // With the contextual rule two names read "A and B", since 2 is below the threshold of
            // 3, while three read "A, B, and C".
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
      } else if (truncated && options_.mode != RenderMode::sort) {
        const std::string et_al = lookup_term(locale_, shape.et_al_term, TermForm::long_, false).value_or("");
        if (!et_al.empty()) {
          // Here the threshold is 2 shown names: one name gives "A et al.", two give "A, B, et
          // al.". A locale with an empty term adds nothing, not even the delimiter.
          const bool delimit = delimiter_before(o.delimiter_precedes_et_al.value_or("contextual"),
                                                static_cast<std::size_t>(shown) - 1,
                                                static_cast<std::size_t>(shown), 2);
          append(out, text_elems(delimit ? delimiter : " ", f));
          const Formatting et_al_format = shape.et_al_decor.format.apply(f);
          append(out, with_affixes(text_elems(et_al, et_al_format), shape.et_al_decor, f));
        }
      }
    }
    // Sort keys leave the label out, so that its wording cannot affect the order.
    if (!shape.has_label || options_.mode == RenderMode::sort) return out;
    // The plural follows the length of the full list, so a list cut to one name still gets the
    // plural label.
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

  // The level for the item and the level for this particular name may differ; the higher one wins.
  // name() reads 0 as no change, 1 as initials and 2 or more as the full given name.
  int givenname_level(const Name& n) const {
    int level = item_.givenname_level;
    if (options_.name_levels != nullptr) {
      const auto found = options_.name_levels->find({n.family, n.given});
      if (found != options_.name_levels->end()) level = std::max(level, found->second);
    }
    return level;
  }

  // The text up to the separator; `rest` moves past it.
  static std::string_view take_token(std::string_view& rest, char separator) {
    const std::size_t at = rest.find(separator);
    const std::string_view token = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return token;
  }

  // Turns given names into initials, each followed by `with`: "John Paul" with ". " gives "J. P.",
  // the trailing blank being trimmed at the end. With `initialize` off, whole words are kept and
  // only those that are already initials are rewritten, so "John F" becomes "John F.".
  std::string initials(std::string_view given, const std::string& with, bool initialize) const {
    std::string out;
    std::string_view rest = given;
    const std::string_view with_trimmed = trim_blanks(with);
    bool first_word = true;
    bool previous_initialized = false;
    while (!rest.empty()) {
      const std::string_view word = take_token(rest, ' ');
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
        const std::string_view part = take_token(parts, '-');
        if (part.empty()) continue;
        if (!first_part) {
          while (!out.empty() && out.back() == ' ') out.pop_back();
          if (style_.initialize_with_hyphen) out += '-';
        }
        out += first_character_upper(part);
        // A part with another after it takes the trimmed text, so that no blank lands before the
        // hyphen: "Jean-Luc" with ". " gives "J.-L.", or "J.L." when the style drops the hyphen.
        out += first_part && !parts.empty() ? std::string(with_trimmed) : with;
        first_part = false;
      }
      first_word = false;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

  Elems name(const Name& n, const NameOptions& o, bool inverted, const Formatting& f) {
    // Literal names and those with nothing but a family name are shown as they stand, without
    // name-part formatting.
    if (n.literal || (n.given.empty() && n.non_dropping_particle.empty() && n.dropping_particle.empty())) {
      return text_elems(n.family, f);
    }
    const int level = givenname_level(n);
    std::string form = o.form.value_or("long");
    bool initialize = o.initialize_with.has_value() && o.initialize.value_or(true);
    std::string with = o.initialize_with.value_or("");
    // Disambiguation makes a short name longer: "Doe" at level 0 becomes "J. Doe" at level 1 and
    // "Jane Doe" at level 2. When the style sets no text to follow initials, level 1 uses ". ".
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
    // A sort key goes on to the full name, since the family name alone would not order people who
    // share it.
    if (form == "short" && !sort) return text_elems(join_particle(particle, family), f);
    std::string given = n.given;
    if (!given.empty() && (o.initialize_with.has_value() || level == 1) && !sort) {
      given = initials(given, with, initialize);
    }
    // In the inverted order a demoted particle moves behind the given name: "Berg, Jan van"
    // instead of "van Berg, Jan". The "sort-only" setting does this for sort keys alone; names in
    // normal order are not affected.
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

  // Falls back to the empty node's decor when no shape has been set. That node is a member so that
  // the returned reference stays valid.
  const Decor& names_given() const { return current_shape_ ? current_shape_->given_part.decor : empty_.decor; }
  const Decor& names_family() const {
    return current_shape_ ? current_shape_->family_part.decor : empty_.decor;
  }

  Elems part_elems(const std::string& text, const Decor& decor, const Formatting& f) {
    // Returning early keeps the affixes of an absent name part from being printed.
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
    if (options_.mode == RenderMode::sort) {
      // Works of one year sort by their suffixes.
      return text_elems(date_sort_key(*value) + (n.variable == "issued" ? item_.year_suffix : ""), f);
    }
    // The literal text is used only when no start date is given; otherwise the structured date is
    // rendered.
    if (!value->literal.empty() && value->start == DateParts{}) {
      Elems out = entry_text(value->literal, f);
      decorate(out, n.decor, f);
      return out;
    }
    std::vector<DatePartSpec> parts;
    std::string delimiter = n.delimiter;
    if (n.date_form == "text" || n.date_form == "numeric") {
      const std::optional<Node>& localized = n.date_form == "text" ? locale_.date_text : locale_.date_numeric;
      // The locale's delimiter applies only when the style's date element sets none itself.
      if (localized && !n.has_delimiter) delimiter = localized->delimiter;
      if (localized) {
        for (const DatePartSpec& base : localized->date_parts) {
          // The year is always kept, the month unless only the year is asked for, and the day only
          // for the full form. "year-month" therefore gives year and month, in the order of the
          // locale.
          const bool wanted = base.name == "year" || (base.name == "month" && n.date_parts_attr != "year") ||
                              (base.name == "day" && n.date_parts_attr == "year-month-day");
          if (!wanted) continue;
          DatePartSpec part = base;
          for (const DatePartSpec& over : n.date_parts) {
            if (over.name != part.name) continue;
            if (!over.form.empty()) part.form = over.form;
            if (over.range_delimiter) part.range_delimiter = over.range_delimiter;
            // The style may change the form and formatting of a part, but the affixes stay those
            // of the locale, since they carry its punctuation. They are saved first because the
            // next assignment replaces the whole decor.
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
    // The year suffix follows the first year of the issued date, unless the
    // style renders it itself.
    const bool suffix = n.variable == "issued" && !style_.renders_year_suffix && !year_suffix_done_ &&
                        !item_.year_suffix.empty();
    // Marked before rendering, so that a second issued date in the same item does not repeat the
    // suffix.
    if (suffix) year_suffix_done_ = true;
    Elems out = render_date_parts(locale_, *value, parts, delimiter, f, suffix ? item_.year_suffix : "");
    decorate(out, n.decor, f);
    return out;
  }

 private:
  const Style& style_;
  const Locale& locale_;
  const ItemState& item_;
  const RenderOptions& options_;
  NameOptions layout_names_;
  // Grows while the item renders and is never emptied, so a variable used by a substitute stays
  // hidden in everything that follows.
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
  // Points into the style's nodes and is not owned; it is null until the first name list is
  // rendered.
  const Node* current_shape_ = nullptr;
  Node empty_;
};

}  // namespace

// Each call builds a fresh renderer, so no counters, suppressed variables or author carry over
// between items. Macros nested too deeply make it throw a RenderError.
RenderResult render_item(const Style& style, const Locale& locale, const std::vector<Node>& children,
                         const ItemState& item, const RenderOptions& options) {
  ItemRenderer renderer(style, locale, item, options);
  return renderer.render(children);
}

// Builds the text by which an item is ordered under one key. Macros and names go through the
// renderer in sort mode, while other variables are read directly. An absent value gives an empty
// string.
std::string sort_value(const Style& style, const Locale& locale, const SortKey& key, const ItemState& item) {
  RenderOptions options;
  options.mode = RenderMode::sort;
  options.names_min = key.names_min;
  options.names_use_first = key.names_use_first;
  options.names_use_last = key.names_use_last;
  if (key.macro >= 0) {
    const RenderResult result =
        render_item(style, locale, style.macros[static_cast<std::size_t>(key.macro)].children, item, options);
    std::string out;
    // The fields are joined without a separator, so the key is one run of text with its case
    // folded for comparison.
    for (const Elems& field : result.fields) out += plain_text(field);
    return fold_case(out);
  }
  const Entry& entry = *item.entry;
  if (key.variable == "citation-number") {
    // Padded for the same reason as in number(): as plain text, "10" would sort before "9".
    return item.citation_number ? zero_padded(static_cast<long>(*item.citation_number), 9) : std::string();
  }
  if (const Date* date = entry.date(key.variable)) {
    return date_sort_key(*date) + (key.variable == "issued" ? item.year_suffix : "");
  }
  if (is_name_variable(key.variable)) {
    // A bare names element is made up for the variable, so the key follows the same name order and
    // et-al limits as names rendered inside a macro.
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
  // A value that is entirely a number sorts by its size, anything else as case-folded text.
  if (const auto number = parse_int(trim_blanks(*text))) return zero_padded(*number, 9);
  return fold_case(*text);
}

}  // namespace selvo::library::csl
