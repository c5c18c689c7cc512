// Number texts from documents: decimal, integer and float parsing, and the
// decimal arithmetic on whatever parses.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "selvo/library/foundations/decimal.hpp"
#include "selvo/library/foundations/float.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/repr.hpp"

using namespace selvo::library;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int base = 2 + data[0] % 35;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  (void)parse_int(text, base, true);
  (void)parse_float(text);

  const std::size_t split = text.find(' ');
  std::optional<Decimal> a = Decimal::parse(text.substr(0, split));
  if (!a) return 0;
  // The text form reads back as the same representation.
  std::optional<Decimal> again = Decimal::parse(a->to_text());
  if (!again || !again->same_representation(*a)) std::abort();
  (void)a->to_f64();
  (void)a->round(static_cast<std::int32_t>(data[0] % 64) - 32);
  if (split == std::string_view::npos) return 0;
  std::optional<Decimal> b = Decimal::parse(text.substr(split + 1));
  if (!b) return 0;
  (void)a->checked_add(*b);
  (void)a->checked_sub(*b);
  (void)a->checked_mul(*b);
  (void)a->checked_div(*b);
  (void)a->checked_rem_euclid(*b);
  (void)a->checked_div_euclid(*b);
  if (auto q = a->checked_div(*b); q && !b->is_zero()) {
    // Division never yields more than the type holds.
    if (q->scale() > Decimal::kMaxScale || q->mantissa() > Decimal::kMaxMantissa) std::abort();
  }
  return 0;
}
