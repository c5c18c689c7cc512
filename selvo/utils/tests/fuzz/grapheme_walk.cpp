// Grapheme segmentation of arbitrary bytes: every boundary is a character
// boundary, and the forward walk, the backward walk and the test at each
// position find the same boundaries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "selvo/utils/grapheme.hpp"
#include "selvo/utils/utf8.hpp"

namespace grapheme = selvo::utils::grapheme;
namespace utf8 = selvo::utils::utf8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::size_t> forward;
  for (auto it = grapheme::clusters(text).begin(); it != grapheme::clusters(text).end(); ++it) {
    if ((*it).empty() || !utf8::is_boundary(text, it.offset())) std::abort();
    forward.push_back(it.offset());
  }
  std::size_t index = forward.size();
  for (auto it = grapheme::clusters_reversed(text).begin(); it != grapheme::clusters_reversed(text).end(); ++it) {
    if (index == 0 || forward[--index] != it.offset()) std::abort();
  }
  if (index != 0) std::abort();
  std::size_t next = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += utf8::decode(text, pos).len) {
    const bool expected = next < forward.size() && forward[next] == pos;
    if (grapheme::is_boundary(text, pos) != expected) std::abort();
    if (expected) ++next;
  }
  return 0;
}
