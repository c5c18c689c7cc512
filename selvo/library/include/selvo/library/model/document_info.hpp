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

class Content;
class Styles;
class StyleChain;
struct Engine;
struct HintedString;
enum class DocumentFormat : std::uint8_t;
enum class PagedFormat : std::uint8_t;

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

  // The creation date to embed: the configured one, none, or for auto
  // today's date as the world tells it (none when it cannot).
  std::optional<Datetime> creation_date(Engine& engine) const;
};

// The paged format of a document format; none for HTML.
std::optional<PagedFormat> paged_format(DocumentFormat format);

// What a title shows: its own body when that is content (its own auto goes
// straight to the document's title), else the body a set rule gives, else
// the document's title from the styles; "document title was not set" with
// its hints when there is none.
utils::Expected<Content, HintedString> resolve_title_body(const Content& title, const StyleChain& styles);

}  // namespace selvo::library
