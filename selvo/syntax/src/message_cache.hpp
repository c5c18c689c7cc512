#pragma once
// Error, warning and hint texts repeat across a parse: the cache shares each
// distinct text among all the nodes that carry it, instead of allocating it
// once per node. It lives as long as one parse, so that texts made from the
// input do not pile up.

#include <fmt/format.h>

#include <iterator>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "selvo/utils/shared_string.hpp"

namespace selvo::syntax {

class MessageCache final {
 public:
  utils::SharedString get(std::string_view text) {
    if (text.size() <= utils::SharedString::kInlineCapacity) return utils::SharedString(text);
    auto found = texts_.find(text);
    if (found != texts_.end()) return found->second;
    utils::SharedString shared(text);
    texts_.emplace(shared.view(), shared);
    return shared;
  }

  // Formats into a buffer on the stack, so a text already cached costs no
  // allocation.
  template <class... Args>
  utils::SharedString format(fmt::format_string<Args...> pattern, Args&&... args) {
    fmt::memory_buffer buffer;
    fmt::format_to(std::back_inserter(buffer), pattern, std::forward<Args>(args)...);
    return get(std::string_view(buffer.data(), buffer.size()));
  }

 private:
  // Keys view the text of their values, which lives on the heap (short texts
  // are not cached) and so stays put when the values move.
  std::unordered_map<std::string_view, utils::SharedString> texts_;
};

}  // namespace selvo::syntax
