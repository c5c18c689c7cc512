#pragma once
// Constructors that take their named fields through the kind's set rule:
// what the rule read becomes the element's own fields.

namespace selvo::library {
class Content;
class Styles;
}  // namespace selvo::library

namespace selvo::library::model {

// Stores what the kind's set rule read from the arguments in the element's
// own fields: the constructor reads the same named arguments in the same
// order, and a value given to it is the element's, not a style.
void store_given(Content& element, const Styles& given);

}  // namespace selvo::library::model
