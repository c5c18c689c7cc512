// The functions of the text module (declared in tools/natives/text.txt) and
// its bindings in the standard library.

#include "selvo/library/text/natives.hpp"

#include "selvo/library/elements/text/highlight_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/overline_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/smallcaps_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/strike_elem.hpp"
#include "selvo/library/elements/text/sub_elem.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/text/case.hpp"
#include "selvo/library/text/lorem.hpp"

namespace selvo::library {

#include "text_natives.inc"

namespace {

// The argument arrives already typed as `Caseable`, so no kind check is needed here. Upper and
// lower case share `change_case` and differ only in the `Case` they pass.
DiagResult<Value> native_upper(const CallSite&, Caseable text) {
  return into_value(change_case(std::move(text), Case::Upper));
}

DiagResult<Value> native_lower(const CallSite&, Caseable text) {
  return into_value(change_case(std::move(text), Case::Lower));
}

// The word count is unsigned, so this body has no negative count to handle.
DiagResult<Value> native_lorem(const CallSite&, std::uint64_t words) { return Value::from_str(Str(lorem(words))); }

}  // namespace

namespace text {

// Registers the text elements and the module's plain functions in the given scope. The category is
// state on the scope, so all bindings must be made between the two `set_category` calls.
void define(Scope& global) {
  global.set_category(BindingCategory::Text);
  // Each element is bound under its own name as a function; an element left out of this list gets
  // no binding from here.
  for (const Element element : {TextElem::elem(), SmartQuoteElem::elem(), LinebreakElem::elem(), SmallcapsElem::elem(),
                                SubElem::elem(), SuperElem::elem(), RawElem::elem(), UnderlineElem::elem(),
                                OverlineElem::elem(), StrikeElem::elem(), HighlightElem::elem()}) {
    global.define(Str(element.name()), Value::from_func(Func::element(element)));
  }
  bind_text_natives(global);
  // Clears the category so that whatever the caller defines next in this scope is not filed under
  // text.
  global.set_category(std::nullopt);
}

}  // namespace text

}  // namespace selvo::library
