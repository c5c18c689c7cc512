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

class DocumentInfo final {
 public:
  // The title and description as plain text.
  std::optional<Str> title;
  std::vector<Str> author;
  std::optional<Str> description;
  std::vector<Str> keywords;
  Smart<std::optional<Datetime>> date;
  // The document's language, fixed by the first rule that sets one.
  std::optional<Locale> locale;

  // Takes every title, author, description, keywords and date property of
  // the document element in the list; later entries override earlier ones.
  void populate(const Styles& styles);
  // Unless the locale is known, takes it from the text language and region
  // properties of the list (English where only a region is set); a list
  // without either leaves it unknown.
  void populate_locale(const Styles& styles);
};

}  // namespace selvo::library
