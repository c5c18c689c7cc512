#pragma once
// Bounds on what document code may ask the engine to allocate in one step.
// Repeats and conversions whose size a document chooses (string and array
// repetition, `to-bytes`) fail with a message beyond these bounds instead of
// exhausting memory: a machine that overcommits would otherwise end the
// process when the zero-filled buffer is touched.

#include <cstddef>

namespace selvo::library {

// The largest buffer, in bytes, that one operation may create on behalf of a
// document (1 GiB).
inline constexpr std::size_t kMaxBufferBytes = std::size_t{1} << 30;

}  // namespace selvo::library
