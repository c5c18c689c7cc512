#pragma once
// A checked label name: 1 to 200 bytes, an ASCII letter first, then ASCII
// letters, digits, "-" and "_".

#include <optional>
#include <string>
#include <string_view>

namespace pilvar::emit::svo {

class Label final {
 public:
  // The label for `name`, or nothing when the name is not acceptable.
  static std::optional<Label> make(std::string_view name);

  const std::string& name() const { return name_; }

  friend bool operator==(const Label&, const Label&) = default;

 private:
  explicit Label(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

}  // namespace pilvar::emit::svo
