#pragma once
// The label: an interned name that a document attaches to an element.

#include <string>
#include <string_view>

#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/pico.hpp"

namespace selvo::library {

class Label final {
 public:
  explicit Label(utils::PicoStr name) : name_(name) {}

  // The constructor: any non-empty text ("label name must not be empty").
  static utils::MessageResult<Label> construct(std::string_view name);

  utils::PicoStr name() const { return name_; }
  utils::ResolvedPicoStr resolve() const { return name_.resolve(); }

  friend bool operator==(Label, Label) = default;
  friend void hash_into(utils::StableHasher& hasher, Label label) {
    hash_into(hasher, label.name_);
  }

 private:
  utils::PicoStr name_;
};

// "<intro>" when every character may stand in a label literal, else
// "label(\"hello world\")".
std::string repr(Label label);

}  // namespace selvo::library
