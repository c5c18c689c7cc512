#pragma once
// Reads a tagged PDF back with QPDF (its JSON form, streams decoded) and
// checks the structure tree against the pages: every marked-content
// identifier drawn on a page is named by exactly one structure element, the
// tree names nothing that was not drawn, and the parent tree points each
// identifier at the element that names it. Every link annotation is held
// by exactly one element, whose parent tree key it carries, and no painting
// of a page or of a tiling's cell lies outside marked content.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace selvo::pdf::testing {

// Empty when the file's structure is sound, else what is wrong.
std::string check_structure(const std::vector<std::uint8_t>& bytes);

// What a written file says as QPDF reads it (the same JSON form, streams
// decoded): the catalogue, each page's content stream and link annotations,
// and the metadata packet.
struct WrittenFile {
  nlohmann::json catalog;
  std::vector<std::string> contents;
  std::vector<nlohmann::json> links;
  std::string metadata;
};
WrittenFile read_written(const std::vector<std::uint8_t>& bytes);

}  // namespace selvo::pdf::testing
