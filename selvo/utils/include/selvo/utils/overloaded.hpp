#pragma once
// One callable made of several lambdas, for visiting a variant with one
// lambda per alternative: `std::visit(Overloaded{[](A) {...}, [](B) {...}}, v)`.

namespace selvo::utils {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace selvo::utils
