// Evaluating any text in any mode must end in a value or diagnostics: never
// a crash, a hang or a fault. The first byte picks the mode.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "harness.hpp"
#include "selvo/utils/memo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using selvo::library::EvalMode;
  if (size == 0) return 0;
  const EvalMode mode = data[0] % 2 == 0 ? EvalMode::Code : EvalMode::Markup;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  selvo::eval::testing::Harness harness;
  try {
    (void)harness.run(text, mode);
  } catch (const std::bad_alloc&) {
    // Huge repeats are the document's fault; the render boundary reports them.
  }
  // Keeps the caches from growing over the run.
  selvo::utils::evict(0);
  return 0;
}
