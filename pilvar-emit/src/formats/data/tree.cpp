#include "pilvar/emit/formats/data/tree.hpp"

#include <string_view>
#include <variant>
#include <vector>

namespace pilvar::emit::formats::data::node {

namespace {

// What remains to be written, last first. An explicit list instead of
// recursion, so a deep tree cannot exhaust the stack.
using Step = std::variant<const DataNode*, std::string_view>;

}  // namespace

std::string compact(const DataNode& root) {
  std::string out;
  std::vector<Step> steps{&root};
  while (!steps.empty()) {
    const Step step = steps.back();
    steps.pop_back();
    if (const auto* literal = std::get_if<std::string_view>(&step)) {
      out += *literal;
      continue;
    }
    const DataNode& node = *std::get<const DataNode*>(step);
    if (const auto* scalar = std::get_if<DataNode::Scalar>(&node.value)) {
      out += scalar->raw;
    } else if (const auto* array = std::get_if<DataNode::Array>(&node.value)) {
      out += '[';
      steps.emplace_back(std::string_view("]"));
      for (auto item = array->items.rbegin(); item != array->items.rend(); ++item) {
        steps.emplace_back(&*item);
        if (item + 1 != array->items.rend()) steps.emplace_back(std::string_view(", "));
      }
    } else {
      const auto& entries = std::get<DataNode::Object>(node.value).entries;
      out += '{';
      steps.emplace_back(std::string_view("}"));
      for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        // The key borrows from the tree, which outlives this call.
        steps.emplace_back(&entry->value);
        steps.emplace_back(std::string_view(": "));
        steps.emplace_back(std::string_view(entry->key.raw));
        if (entry + 1 != entries.rend()) steps.emplace_back(std::string_view(", "));
      }
    }
  }
  return out;
}

}  // namespace pilvar::emit::formats::data::node
