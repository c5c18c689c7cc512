#pragma once
// An HTML element under construction, as the show rules and the MathML
// conversion build them: attributes in the order they are added.

#include <optional>
#include <string_view>
#include <utility>

#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/html/html_values.hpp"

namespace selvo::html {

struct ElemBuilder {
  library::html::HtmlElem elem;
  explicit ElemBuilder(library::html::HtmlTag tag)
      : elem{.tag = tag, .attrs = {}, .body = {}, .css = {}, .parent = {}} {}
  ElemBuilder& attr(library::html::HtmlAttr attr, library::Str value) {
    library::html::HtmlAttrs attrs = elem.attrs.is_set() ? elem.attrs.get() : library::html::HtmlAttrs();
    attrs.push(attr, std::move(value));
    elem.attrs = std::move(attrs);
    return *this;
  }
  ElemBuilder& css(std::string_view name, library::Str value) {
    elem.css.push(name, std::move(value));
    return *this;
  }
  ElemBuilder& body(library::Content body) {
    elem.body = std::optional<library::Content>(std::move(body));
    return *this;
  }
  library::Content pack(library::Span span = library::Span::detached()) {
    return library::Content::pack(std::move(elem)).spanned(span);
  }
};

}  // namespace selvo::html
