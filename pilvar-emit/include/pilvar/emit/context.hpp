#pragma once
// What the conversion pipeline hands every generator beside its source.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "pilvar/core/lang.hpp"

namespace pilvar::emit {

struct EmitContext {
  // The folder of the source file; absent for pasted text.
  std::optional<std::filesystem::path> folder;
  // Placed in note labels; 0 for none.
  std::uint32_t label_scope = 0;
  core::Lang lang = core::Lang::En;
  // How many virtual files the documents before this one in the same
  // output registered; it starts the numbering of this document's files.
  std::uint64_t document_number = 0;
  // Whether the typesetter reads an SVG picture, with the checks of its own
  // reader (nesting, sizes, entities): a picture it would refuse is placed
  // as an unreadable one instead of failing the document. Without it every
  // SVG that preparation takes is placed.
  std::function<bool(std::span<const std::uint8_t>)> svg_readable;
};

}  // namespace pilvar::emit
