#pragma once
// Evaluates Selvo snippets with a standard library that has the html module,
// and dumps the HTML elements they make:
//   <tag name="value" ...{css: value; ...}> then the body and </tag>;
//   an element whose body is unset ends after its start tag, one whose body
//   is none is written <tag .../>.

#include <memory>
#include <string>
#include <string_view>

#include "fake_world.hpp"
#include "selvo/eval/eval.hpp"
#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/library.hpp"
#include "selvo/syntax/path.hpp"

namespace selvo::html::testing {

using namespace library;  // NOLINT: test brevity

inline FileId snippet_file() {
  static const FileId id = FileId::create(syntax::RootedPath(
      syntax::VirtualRoot::project(), syntax::VirtualPath::create("/snippet.svo").value()));
  return id;
}

inline const RoutineTable& html_routines() {
  static const RoutineTable routines = eval::evaluator_routines();
  return routines;
}

inline std::shared_ptr<const utils::LazyHash<Library>> html_library() {
  static const auto library = std::make_shared<const utils::LazyHash<Library>>(
      LibraryBuilder{.routines = &html_routines(), .features = {.html = true}}.build());
  return library;
}

inline std::string dump_content(const Content& content);

inline std::string dump_html(const library::html::HtmlElem& elem) {
  std::string out = "<" + std::string(elem.tag.text().view());
  if (elem.attrs.is_set()) {
    for (const auto& [attr, text] : elem.attrs.get()) {
      out += " " + std::string(attr.text().view()) + "=" + string_literal(text.view());
    }
  }
  if (!elem.css.empty()) {
    out += " {";
    bool first = true;
    for (const library::html::CssProperty& property : elem.css) {
      if (!first) out += "; ";
      first = false;
      out += std::string(property.name) + ": " + std::string(property.value.view());
    }
    out += "}";
  }
  if (!elem.body.is_set()) return out + ">";
  if (!elem.body.get()) return out + "/>";
  return out + ">" + dump_content(*elem.body.get()) + "</" + std::string(elem.tag.text().view()) + ">";
}

inline std::string dump_content(const Content& content) {
  if (const auto* elem = content.to_packed<library::html::HtmlElem>()) return dump_html(**elem);
  return content.repr();
}

inline std::string dump_value(const Value& value) {
  if (value.is(Kind::Content)) return dump_content(value.as_content());
  return repr(value);
}

struct Harness {
  Harness() { world.set_library(html_library()); }

  library::testing::FakeWorld world{snippet_file()};
  EmptyIntrospector introspector;
  Sink sink;
  Route route;
  Context context;
  std::string last_text;

  DiagResult<Value> run(std::string_view text) {
    last_text = std::string(text);
    eval::SpanMapping mapping{snippet_file(), syntax::SpanMapper{text.size(), {{0, 0}}}, Span::detached()};
    return eval::eval_string(eval::StdLib::of(*html_library(), &html_routines()), Tracked<World>(world),
                             TrackedMut<Sink>(sink), route.track(), Tracked<Introspector>(introspector),
                             context, text, eval::TextSpans(mapping), EvalMode::Code, Scope());
  }

  // The source text a diagnostic points at, in backquotes.
  std::string at(const DiagnosticSpan& location) const {
    std::optional<ByteRange> range = location.span.range();
    if (!range || range->end > last_text.size()) return "?";
    if (std::optional<ByteRange> sub = syntax::unpack_range(location.range)) {
      range = ByteRange{range->start + sub->start, range->start + sub->end};
    }
    return "`" + last_text.substr(range->start, range->end - range->start) + "`";
  }

  // The dump of the value, or "error: message @ `text` | hint" for each
  // error, joined by " ;; ".
  std::string outcome(std::string_view text) {
    DiagResult<Value> result = run(text);
    if (result) return dump_value(*result);
    std::string out = "error: ";
    bool first = true;
    for (const SourceDiagnostic& diag : result.error()) {
      if (!first) out += " ;; ";
      first = false;
      out += diag.message.str() + " @ " + at(diag.location);
      for (const library::Hint& hint : diag.hints) out += " | " + hint.text.str();
    }
    return out;
  }
};

// One row of a snippet table.
struct Snippet {
  std::string_view code;
  std::string_view expected;
};

}  // namespace selvo::html::testing
