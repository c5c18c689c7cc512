#pragma once
// The CSL style reader: CSL XML text into an independent style, kept as its
// parsed XML tree for the citation processor to read.

#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

class CslIndependentStyle final {
 public:
  CslIndependentStyle() = default;
  CslIndependentStyle(const CslIndependentStyle&) = delete;
  CslIndependentStyle& operator=(const CslIndependentStyle&) = delete;

  // The `style` root element.
  pugi::xml_node root() const { return document_.document_element(); }

 private:
  friend utils::MessageResult<std::shared_ptr<const CslIndependentStyle>> read_csl_style(
      std::string_view text);
  pugi::xml_document document_;
};

// The style, or the description of why the text is no independent CSL
// style: malformed XML, another root than a CSL `style`, a dependent style
// (one that only names its parent), or no citation layout.
utils::MessageResult<std::shared_ptr<const CslIndependentStyle>> read_csl_style(
    std::string_view text);

}  // namespace selvo::library
