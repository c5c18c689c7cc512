/*
 * Builds HTML elements from the arguments of typed element functions. A call arrives with an index
 * into the element table; named arguments that the element knows are taken out and converted to
 * attribute text, then the body is read according to the element's body kind. Arguments that are
 * not consumed stay in args for the caller.
 */
#include <utility>
#include <vector>

#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "typed_glue.hpp"

namespace selvo::html::typed {

namespace {

using library::Content;
using library::DiagList;
using library::DiagResult;
using library::SourceDiagnostic;
using library::Value;

// Derived from the cast, so the described input covers whatever converts to content, while
// returns_content names a single kind.
library::CastInfo content_input() { return library::FromValue<Content>::info(); }
library::CastInfo str_input() { return library::CastInfo::of(library::Kind::Str); }

}  // namespace

library::CastInfo returns_content() { return library::CastInfo::of(library::Kind::Content); }

const ParamDecl kContentBodyParam{"body", "The contents of the HTML element.", &content_input, nullptr,
                                  ParamKind::OptionalPositional};
const ParamDecl kTextBodyParam{"body", "The text content of the HTML element.", &str_input, nullptr,
                               ParamKind::OptionalPositional};

std::span<const NativeFuncData> element_funcs() { return kTypedElementFuncs; }

DiagResult<Value> call_typed_at(std::size_t element, library::Args& args) {
  SELVO_TRY(Content content, build_element(elements()[element], args));
  return Value::from_content(std::move(content));
}

// Errors from attributes are gathered so that one call reports them together; a body that fails to
// cast returns at once.
DiagResult<Content> build_element(const ElemInfo& elem, library::Args& args) {
  std::vector<SourceDiagnostic> errors;
  library::html::HtmlAttrs attrs;
  {
    const auto items = args.items.make_mut();
    // The index advances only past arguments that stay. Erasing moves the next argument into
    // position i, so advancing there would skip it.
    for (std::size_t i = 0; i < items.size();) {
      library::Arg& arg = items[i];
      const AttrInfo* info = arg.name ? elem.get_attr(arg.name->view()) : nullptr;
      if (info == nullptr) {
        ++i;
        continue;
      }
      // Taken out before the erase, which invalidates arg. The span is kept for the error
      // messages; info stays valid because it points into the static table.
      library::Spanned<Value> value = std::move(arg.value);
      items.erase(&items[i]);
      AttrOutcome outcome = convert(info->type, std::move(value.v));
      if (auto* failed = std::get_if<AttrErrors>(&outcome)) {
        for (const library::HintedString& error : *failed) {
          for (const SourceDiagnostic& diag : library::error_at_span(value.span, error)) {
            errors.push_back(diag);
          }
        }
      } else if (auto* text = std::get_if<std::string>(&outcome)) {
        // An outcome with neither errors nor text adds no attribute, though its argument is
        // consumed.
        attrs.push(attr_of(*info), library::Str(*text));
      }
    }
  }
  if (!errors.empty()) return utils::unexpected(DiagList(std::move(errors)));

  library::html::HtmlElem built{.tag = tag_of(elem), .attrs = {}, .body = {}, .css = {}, .parent = {}};
  if (!attrs.empty()) built.attrs = std::move(attrs);
  // A void element leaves a positional argument in args and its body field untouched.
  if (elem.body != ElemBody::Void) {
    std::optional<Content> body;
    if (std::optional<library::Spanned<Value>> given = args.eat_value()) {
      if (elem.body == ElemBody::Text) {
        auto text = library::FromValue<library::Str>::cast(given->v);
        if (!text) return utils::unexpected(library::error_at_span(given->span, text.error()));
        body = Content::pack(library::text::TextElem{std::move(*text)}).spanned(given->span);
      } else {
        auto content = library::FromValue<Content>::cast(given->v);
        if (!content) return utils::unexpected(library::error_at_span(given->span, content.error()));
        body = std::move(*content);
      }
    }
    // Assigned even when no body was given, so the field then holds an empty optional, unlike that
    // of a void element.
    built.body = std::move(body);
  }
  return Content::pack(std::move(built));
}

}  // namespace selvo::html::typed
