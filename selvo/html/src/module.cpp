#include "selvo/html/module.hpp"

#include <utility>

#include "selvo/html/css.hpp"
#include "selvo/html/typed.hpp"
#include "selvo/library/elements/html/frame_elem.hpp"
#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/scope.hpp"

namespace selvo::html {

namespace {

using library::Content;
using library::DiagResult;
using library::html::FrameElem;
using library::html::HtmlElem;

// Paged output lays a frame's body out where the frame stands.
DiagResult<Content> frame_paged_rule(const Content& content, library::Engine&,
                                     const library::StyleChain&) {
  return (*content.to_packed<FrameElem>())->body;
}

}  // namespace

library::Module module() {
  library::Scope scope = library::Scope::library();
  scope.set_category(library::BindingCategory::Html);
  scope.define(library::Str("elem"),
               library::Value::from_func(library::Func::element(HtmlElem::elem())));
  scope.define(library::Str("frame"),
               library::Value::from_func(library::Func::element(FrameElem::elem())));
  for (const library::NativeFuncData& func : typed::element_funcs()) scope.bind_native_func(func);
  return library::Module::named(library::SharedString("html"), std::move(scope));
}

namespace rules {

void register_rules(library::NativeRuleMap& map) {
  map.register_rule(library::Target::Paged, FrameElem::elem(), &frame_paged_rule);
}

Content html_span_filled(Content content, const library::Color& fill) {
  const library::Span span = content.span();
  HtmlElem span_elem{.tag = library::html::HtmlTag::known("span"), .attrs = {}, .body = {},
                     .css = {}, .parent = {}};
  span_elem.css.push("color", library::Str(css::to_css(fill)));
  span_elem.body = std::optional<Content>(std::move(content));
  return Content::pack(std::move(span_elem)).spanned(span);
}

std::optional<Content> html_mathml_body(const Content&, const library::StyleChain&) {
  // The MathML conversion is not built yet; equations keep such elements
  // as external content.
  return std::nullopt;
}

}  // namespace rules

}  // namespace selvo::html
