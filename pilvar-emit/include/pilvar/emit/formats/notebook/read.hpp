#pragma once
// Reading a notebook file into the notebook model. The file's size and
// complexity are checked before any JSON is parsed; after that the reader is
// lenient: parts that do not fit the model are skipped, not fatal.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/emit/formats/format_error.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::notebook {
struct Notebook;
}

namespace pilvar::emit::formats::notebook::read {

// The largest file read, in bytes (256 MiB; exactly this much is accepted).
inline constexpr std::uint64_t kMaxBytes = 268'435'456;
// The most values the complexity pre-scan lets through.
inline constexpr std::uint64_t kMaxValues = 5'000'000;
// The deepest nesting of arrays and objects the JSON reader accepts.
inline constexpr std::size_t kMaxDepth = 128;

// The notebook in `bytes` (the whole file), or why it cannot be read:
// "notebook.too_large", "notebook.too_complex", "notebook.old_format" or
// "notebook.damaged".
selvo::utils::Expected<std::shared_ptr<const Notebook>, FormatError> parse(std::span<const std::uint8_t> bytes);

// Takes `key` out of `object` and returns its text: a string itself, or the
// concatenation of the strings of an array (other elements skipped). Any
// other value, a missing key or a non-object gives the empty string.
std::string take_text(nlohmann::json& object, std::string_view key);

}  // namespace pilvar::emit::formats::notebook::read
