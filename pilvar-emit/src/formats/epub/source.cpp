/*
 * Answers whether a book source holds a name regardless of case, comparing the folded name with
 * each folded listed name until one matches.
 */
#include "pilvar/emit/formats/epub/source.hpp"

#include "formats/zipread/fold.hpp"

namespace pilvar::emit::formats::epub::source {

bool BookSource::has_name(std::string_view name) const {
  const std::string wanted = zipread::fold_case(name);
  for (const std::string& candidate : names()) {
    if (zipread::fold_case(candidate) == wanted) return true;
  }
  return false;
}

}  // namespace pilvar::emit::formats::epub::source
