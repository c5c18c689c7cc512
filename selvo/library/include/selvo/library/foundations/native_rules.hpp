#pragma once
// The built-in show rules: what an element that no user rule replaced turns
// into, per element and export target. The library registers its own rules
// on construction; the layout engine and the HTML target add theirs through
// the same registration, and afterwards the map is only read.

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/foundations/content.hpp"

namespace selvo::library {

class StyleChain;
struct Engine;

// A built-in rule; called only with content of the element it belongs to.
using NativeRuleFn = DiagResult<Content> (*)(const Content& content, Engine& engine,
                                             const StyleChain& styles);

struct NativeShowRule {
  Element elem;
  NativeRuleFn rule;

  DiagResult<Content> apply(const Content& content, Engine& engine,
                            const StyleChain& styles) const {
    return rule(content, engine, styles);
  }
};

// "Paged", "Html", "Bundle".
std::string_view target_debug_name(Target target);

class NativeRuleMap final {
 public:
  // The library's own rules: for every target the context, counter display,
  // counter update, state update, metadata and prefix-info rules; for the
  // paged and HTML targets the refusals of assets and documents.
  NativeRuleMap();

  // Adds the rule for (element, target). A second rule for the same key is
  // a fault of the program's own registrations.
  void register_rule(Target target, Element elem, NativeRuleFn rule);
  std::optional<NativeShowRule> get(Target target, const Content& content) const;

 private:
  struct Key {
    Element elem;
    Target target;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
  };
  std::unordered_map<Key, NativeShowRule, KeyHash> rules_;
};

// The target in force: the newest target property of the chain, else Paged.
Target current_target(const StyleChain& styles);

}  // namespace selvo::library
