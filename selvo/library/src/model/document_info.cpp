// How document realization fills the document's information.

#include "selvo/library/model/document_info.hpp"

#include "selvo/library/elements/model/document_elem.hpp"
#include "selvo/library/elements/model/title_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

namespace {

// Turns a field name into the number that properties carry. The names are fixed in this code, so a
// failed lookup is a fault and not a user error.
std::uint8_t field_of(Element elem, std::string_view name) {
  std::optional<std::uint8_t> id = elem.field_id(name);
  if (!id) utils::fault("an element lost a field that document information reads");
  return *id;
}

// Calls `take` with every property of `elem` in the list, oldest first, so
// that the newest value stays.
template <class F>
void each_property(const Styles& styles, Element elem, F&& take) {
  for (const StyleEntry& entry : styles.entries()) {
    // Entries that are not properties give null here and are passed over.
    const Property* property = entry.property();
    if (property != nullptr && property->elem == elem) take(*property);
  }
}

// Keeps unset apart from empty: no content stays no value, while empty content becomes an empty
// string.
std::optional<Str> plain(const std::optional<Content>& content) {
  if (!content) return std::nullopt;
  return Str(content->plain_text());
}

}  // namespace

// Overwrites just the fields that the styles mention and leaves the others as they were, so it can
// run repeatedly with later values winning. A title set to none clears an earlier title.
void DocumentInfo::populate(const Styles& styles) {
  using model::DocumentElem;
  const Element elem = DocumentElem::elem();
  static const std::uint8_t kTitle = field_of(elem, "title");
  static const std::uint8_t kAuthor = field_of(elem, "author");
  static const std::uint8_t kDescription = field_of(elem, "description");
  static const std::uint8_t kKeywords = field_of(elem, "keywords");
  static const std::uint8_t kDate = field_of(elem, "date");
  each_property(styles, elem, [&](const Property& property) {
    const std::uint8_t id = property.id;
    if (id == kTitle) {
      title = plain(property.value.read_as<std::optional<Content>>(elem, id));
    } else if (id == kAuthor) {
      // A single author arrives as a list of one. The list replaces the previous one and is not
      // appended to it; keywords work the same way.
      author = property.value.read_as<OneOrMultiple<Str>>(elem, id).items;
    } else if (id == kDescription) {
      description = plain(property.value.read_as<std::optional<Content>>(elem, id));
    } else if (id == kKeywords) {
      keywords = property.value.read_as<OneOrMultiple<Str>>(elem, id).items;
    } else if (id == kDate) {
      date = property.value.read_as<Smart<std::optional<Datetime>>>(elem, id);
    }
  });
}

void DocumentInfo::populate_locale(const Styles& styles) {
  // The first locale found stays, unlike the fields in `populate`, where later calls win.
  if (locale) return;
  using text::TextElem;
  const Element elem = TextElem::elem();
  static const std::uint8_t kLang = field_of(elem, "lang");
  static const std::uint8_t kRegion = field_of(elem, "region");
  std::optional<Lang> lang;
  // The outer optional says whether a region was set at all, the inner one whether that setting
  // names a region.
  std::optional<std::optional<Region>> region;
  each_property(styles, elem, [&](const Property& property) {
    if (property.id == kLang) {
      lang = property.value.read_as<Lang>(elem, property.id);
    } else if (property.id == kRegion) {
      region = property.value.read_as<std::optional<Region>>(elem, property.id);
    }
  });
  // With neither property present the locale stays empty, so a later call can still fill it.
  if (!lang && !region) return;
  // A missing half gets its default: only a language gives that language without a region, and
  // only a region gives English with that region.
  locale = Locale{lang.value_or(Lang::english()), region.value_or(std::nullopt)};
}

// A date that was set is returned as it is, including an explicit none, which yields no date. Only
// auto asks the world for today.
std::optional<Datetime> DocumentInfo::creation_date(Engine& engine) const {
  if (!date.is_auto()) return *date.custom();
  return engine.world.today(std::nullopt);
}

std::optional<PagedFormat> paged_format(DocumentFormat format) {
  switch (format) {
    case DocumentFormat::Pdf:
      return PagedFormat::Pdf;
    case DocumentFormat::Png:
      return PagedFormat::Png;
    case DocumentFormat::Svg:
      return PagedFormat::Svg;
    case DocumentFormat::Html:
      // HTML is the one format here without pages, so it has no paged counterpart.
      return std::nullopt;
  }
  // Reached only by a value outside the enumerators, since every case above returns.
  utils::fault("a document format out of range");
}

// Tries the title's own body, then a styled body, then the document's title, and fails with hints
// if all are missing.
utils::Expected<Content, HintedString> resolve_title_body(const Content& title, const StyleChain& styles) {
  using model::DocumentElem;
  using model::TitleElem;
  static const std::uint8_t kBody = field_of(TitleElem::elem(), "body");
  static const std::uint8_t kTitle = field_of(DocumentElem::elem(), "title");
  const Settable<Smart<Content>>& own = fields_of<TitleElem>(title).body;
  // The styles are asked only when the body was never set. A body explicitly set to auto skips
  // them: with a styled body "A" and a document title "B", it resolves to "B".
  if (!own.is_set()) {
    const Smart<Content> styled = styles.get(TitleElem::elem(), kBody, Smart<Content>());
    if (styled.custom()) return *styled.custom();
  } else if (own.get().custom()) {
    return *own.get().custom();
  }
  if (std::optional<Content> document = styles.get(DocumentElem::elem(), kTitle, std::optional<Content>())) {
    return std::move(*document);
  }
  return utils::unexpected(HintedString{"document title was not set",
                                        {"set the title with `set document(title: [...])`",
                                         "or provide an explicit body with `title[..]`"}});
}

}  // namespace selvo::library
