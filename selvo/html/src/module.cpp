/*
 * Builds the "html" module: a library scope in the Html category that holds the two element
 * constructors, elem and frame, and one native function for each entry that typed::element_funcs
 * gives.
 */
#include "selvo/html/module.hpp"

#include <utility>

#include "selvo/html/typed.hpp"
#include "selvo/library/elements/html/frame_elem.hpp"
#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/scope.hpp"

namespace selvo::html {

using library::html::FrameElem;
using library::html::HtmlElem;

library::Module module() {
  library::Scope scope = library::Scope::library();
  scope.set_category(library::BindingCategory::Html);
  scope.define(library::Str("elem"),
               library::Value::from_func(library::Func::element(HtmlElem::elem())));
  scope.define(library::Str("frame"),
               library::Value::from_func(library::Func::element(FrameElem::elem())));
  for (const library::NativeFuncData& func : typed::element_funcs()) scope.bind_native_func(func);
  // The scope moves into the module last, once its bindings are complete.
  return library::Module::named(library::SharedString("html"), std::move(scope));
}

}  // namespace selvo::html
