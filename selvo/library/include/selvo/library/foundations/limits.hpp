#pragma once
// Bounds on what document code may ask the engine to allocate in one step.
// Repeats and conversions whose size a document chooses (string and array
// repetition, `to-bytes`) fail with a message beyond these bounds instead of
// exhausting memory: a machine that overcommits would otherwise end the
// process when the zero-filled buffer is touched.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace selvo::library {

// The largest buffer, in bytes, that one operation may create on behalf of a
// document (1 GiB).
inline constexpr std::size_t kMaxBufferBytes = std::size_t{1} << 30;

// The most items that one operation may put into arrays: a buffer of
// 32-byte values of at most kMaxBufferBytes.
inline constexpr std::size_t kMaxArrayLength = kMaxBufferBytes / 32;
// The most children of one content sequence: far more pieces than a book
// has words, in a buffer of 400 MiB of handles.
inline constexpr std::size_t kMaxSequenceLength = std::size_t{1} << 24;

// The deepest nesting (`Value::depth`) of a value that document code may
// build. Equality, hashing, representation, realization and layout walk a
// value recursively, one group of stack frames per level; a loop that nests
// a value once per step would otherwise build a value that no stack can
// walk. Markup and code nest at most 256 levels per file (the parser's
// bound), each of which makes a level or two of values.
inline constexpr std::uint32_t kMaxValueDepth = 1024;
inline constexpr std::string_view kValueDepthMessage = "maximum value nesting depth exceeded";
// The stack that walking one level of a value may take, with room for the
// sanitizers' larger frames: code that walks a value of depth d wants
// d times this much.
inline constexpr std::size_t kWalkStackPerLevel = 4096;

}  // namespace selvo::library
