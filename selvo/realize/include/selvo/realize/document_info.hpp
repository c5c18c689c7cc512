#pragma once
// The document's information as the set rules of its root give it: what
// document realization collects for the exported file's metadata.

#include <optional>
#include <vector>

#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/text/lang.hpp"

namespace selvo::library {
class Styles;
}

namespace selvo::realize {

class DocumentInfo final {
 public:
  // The title and description as plain text.
  std::optional<library::Str> title;
  std::vector<library::Str> author;
  std::optional<library::Str> description;
  std::vector<library::Str> keywords;
  library::Smart<std::optional<library::Datetime>> date;
  std::optional<library::Lang> lang;
  std::optional<std::optional<library::Region>> region;

  // Takes every title, author, description, keywords and date property of
  // the document element in the list; later entries override earlier ones.
  void populate(const library::Styles& styles);
  // Takes every language and region property of the text element in the
  // list.
  void populate_locale(const library::Styles& styles);
};

}  // namespace selvo::realize
