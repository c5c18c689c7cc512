/*
 * Implements the native functions that measure content and that wrap a callback in a layout
 * element, and fills the global scope with the layout names. Measuring goes through a routine
 * table held by the engine, so this code calls the layout engine without including it. `define`
 * binds types first, then element functions, then the natives, all under the layout category.
 */
#include "selvo/library/layout/layout_natives.hpp"

#include <utility>

#include "selvo/library/elements/layout.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/ty.hpp"
#include "selvo/library/foundations/wrapper_casts.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

namespace {

// Turns `auto` into an empty optional, the form in which the measure routine takes a size that was
// not given.
std::optional<Length> given(const Smart<Length>& length) { return length.custom(); }

// The styles are asked before the location, so a call with neither fails
// for its styles; both failures are the same context error.
DiagResult<Value> native_measure(const CallSite& call, Smart<Length> width, Smart<Length> height,
                                 Content content) {
  if (!call.context.styles_or_error().has_value() || !call.context.location.has_value()) {
    return utils::unexpected(error_at_span(call.span, context_error()));
  }
  // A missing routine is a setup error of the program, not of the document, so it faults instead
  // of giving a diagnostic. The call below goes through this pointer and relies on the check.
  if (call.engine.routines == nullptr || call.engine.routines->measure == nullptr) {
    utils::fault("measure needs the layout engine's routine");
  }
  SELVO_TRY(Size size, call.engine.routines->measure(call.engine, call.context, call.span, content,
                                                      given(width), given(height)));
  // The measured size is handed back as absolute lengths, so neither entry has an em part.
  Dict dict;
  dict.insert(Str("width"), Value::from_length(Length::from_abs(size.x)));
  dict.insert(Str("height"), Value::from_length(Length::from_abs(size.y)));
  return Value::from_dict(std::move(dict));
}

// The callback is not run here: it is stored in an element that carries the span of the call.
// Unlike `native_measure`, this asks for neither styles nor a location.
DiagResult<Value> native_layout(const CallSite& call, Func func) {
  Content content = Content::pack(layout::LayoutElem{std::move(func)});
  content.set_span(call.span);
  return Value::from_content(std::move(content));
}

}  // namespace

#include "layout_natives.inc"

namespace layout {

void define(Scope& global) {
  // The category is state of the scope: it has to be set before the first binding below, and a new
  // layout binding belongs between this line and the reset at the end.
  global.set_category(BindingCategory::Layout);
  for (Kind kind : {Kind::Length, Kind::Angle, Kind::Ratio, Kind::Relative, Kind::Fraction}) {
    global.bind_native_type(Type::of(kind));
  }
  global.bind_native_type(Dir::type());
  global.bind_native_type(Alignment::type());
  for (Element elem : {PageElem::elem(), PagebreakElem::elem(), VElem::elem(), HElem::elem(),
                       BoxElem::elem(), BlockElem::elem(), StackElem::elem(), GridElem::elem(),
                       ColumnsElem::elem(), ColbreakElem::elem(), PlaceElem::elem(),
                       AlignElem::elem(), PadElem::elem(), RepeatElem::elem(), MoveElem::elem(),
                       ScaleElem::elem(), RotateElem::elem(), SkewElem::elem(), HideElem::elem()}) {
    // The name comes from the element itself, so adding an element to the list is enough to bind
    // it.
    global.define(Str(elem.name()), Value::from_func(Func::element(elem)));
  }
  bind_layout_natives(global);
  // Cleared so that whatever is defined in this scope next is not filed under layout.
  global.set_category(std::nullopt);
}

}  // namespace layout

}  // namespace selvo::library
