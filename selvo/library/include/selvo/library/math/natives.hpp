#pragma once
// The functions of the math module and the functions that delimiter and
// accent symbols stand for when they are called.

#include <optional>
#include <string_view>

namespace selvo::library {

class Func;
class Scope;

namespace math {

// The accent function of the combining mark that `text` stands for, if any.
std::optional<Func> get_accent_func(std::string_view text);
// The function that wraps its body in the delimiter pair opened by the one
// character of `text` (`floor` and `ceil` for the left floor and ceiling),
// if any.
std::optional<Func> get_lr_wrapper_func(std::string_view text);

// Binds, in this order, the native functions of the math module, its text
// operators, the differentials and the named spaces.
void bind_definitions(Scope& scope);

}  // namespace math
}  // namespace selvo::library
