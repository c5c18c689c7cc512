#pragma once
// The code view's well-formedness check over the XML reader.

#include "pilvar/emit/code.hpp"

namespace pilvar::emit::formats::xml {

class ParsedXmlCheck final : public code::XmlCheck {
 public:
  // The first problem `parse::check` finds, as a listing warning needs it.
  std::optional<code::XmlIssue> check(std::string_view text) const override;
};

}  // namespace pilvar::emit::formats::xml
