/*
 * Builds the PDF objects that describe the document as a whole (catalog, page tree, information
 * dictionary, XMP metadata) and then a dictionary and a content stream for each page, appending
 * them to the caller's list. The objects refer to each other by numbers given out beforehand, so
 * their order in the list carries no meaning here. The page loop at the end moves contents and
 * resources out of `pages_`, so the content hash, which reads those contents, has to be taken
 * first, and the objects can be written only once.
 */
#include "selvo/pdf/document.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "writer/structure.hpp"
#include "writer/xmp.hpp"

namespace selvo::pdf {

namespace {

// The letters are the values PDF defines for the `S` key of a label range. The return after the
// switch is reached only by a value outside the enumerators.
std::string_view label_style_name(PageLabel::Style style) {
  switch (style) {
    case PageLabel::Style::Decimal: return "D";
    case PageLabel::Style::LowerRoman: return "r";
    case PageLabel::Style::UpperRoman: return "R";
    case PageLabel::Style::LowerAlpha: return "a";
    case PageLabel::Style::UpperAlpha: return "A";
  }
  return "D";
}

}  // namespace

// The flag written before the identifier keeps a missing one apart from an empty one. To arrive at
// the value `content_hash` computes, the uncompressed page contents have to follow this prefix in
// page order.
utils::StableHasher Document::content_hash_start(const std::optional<std::string>& ident, std::size_t pages) {
  utils::StableHasher content;
  content.write_usize(ident ? 1 : 0);
  if (ident) utils::hash_into(content, *ident);
  content.write_usize(pages);
  return content;
}

// A hash gathered while streaming is returned as it is. Otherwise compressed contents are inflated
// first, so the result does not depend on the compression setting.
utils::Hash128 Document::content_hash() const {
  if (std::optional<utils::Hash128> streamed = streamed_content_hash()) return *streamed;
  utils::StableHasher content = content_hash_start(metadata_.ident, pages_.size());
  for (const PageData& page : pages_) {
    utils::hash_into(content, settings_.compress ? inflate(page.content, page.content_size) : page.content);
  }
  return content.finish128();
}

// `page_refs` holds a pair for each page in page order: the page's own number, then that of its
// content stream.
void Document::write_document_objects(std::vector<IndirectObject>& objects,
                                      const std::vector<std::pair<Ref, Ref>>& page_refs,
                                      const std::vector<IndirectObject>& structure_objects,
                                      const std::vector<AnnotationObject>& annotation_objects,
                                      utils::Hash128 content_hash) {
  // Catalog.
  Dict catalog;
  catalog.set("Type", name("Catalog")).set("Pages", kPagesRef).set("Metadata", kMetadataRef);
  if (metadata_.language) catalog.set("Lang", text_string(*metadata_.language));
  if (structure_) {
    Dict mark_info;
    mark_info.set("Marked", true);
    catalog.set("MarkInfo", std::move(mark_info));
    // The first structure object has to be the root of the tree, and the list must not be empty
    // when there is a structure.
    catalog.set("StructTreeRoot", structure_objects.front().ref);
  }
  Dict preferences;
  if (metadata_.direction == TextDirection::RightToLeft) preferences.set("Direction", name("R2L"));
  // Accessible files show their title, not their file name.
  if (settings_.conformance.ua) preferences.set("DisplayDocTitle", true);
  if (!preferences.empty()) catalog.set("ViewerPreferences", std::move(preferences));
  write_conformance(catalog, objects);
  bool any_label = false;
  for (const PageData& page : pages_) any_label = any_label || page.settings.label.has_value();
  // PDF wants the first label range to start at page 0. Once one page has a label, the loop
  // therefore visits them all, and page 0 gets an entry in any case.
  if (any_label) {
    Array nums;
    std::optional<PageLabel> previous;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      const PageLabel label = pages_[i].settings.label.value_or(PageLabel{});
      // A range continues while labels keep counting from its start.
      if (i > 0 && previous && label.style && label.style == previous->style && label.prefix == previous->prefix &&
          label.start && previous->start && *label.start == *previous->start + 1) {
        // Moving `previous` on compares the next page with this one, not with the start of the
        // range. Decimal labels 1, 2, 3, 7 give an entry at index 0 with `St` 1 and another at
        // index 3 with `St` 7.
        previous = label;
        continue;
      }
      Dict entry;
      entry.set("Type", name("PageLabel"));
      if (label.style) entry.set("S", name(label_style_name(*label.style)));
      if (label.prefix) entry.set("P", text_string(*label.prefix));
      if (label.start) entry.set("St", static_cast<std::int64_t>(*label.start));
      // A number tree alternates keys and values; the key is the page index, counted from 0.
      nums.push_back(static_cast<std::int64_t>(i));
      nums.push_back(std::move(entry));
      previous = label;
    }
    Dict labels;
    labels.set("Nums", std::move(nums));
    catalog.set("PageLabels", std::move(labels));
  }
  write_navigation(catalog, objects, page_refs);
  // The catalog is moved away here, so its keys have to be set before this point.
  objects.push_back({kCatalogRef, std::move(catalog), std::nullopt, true});

  Array kids;
  for (const auto& [page, content] : page_refs) kids.push_back(page);
  Dict page_tree;
  page_tree.set("Type", name("Pages")).set("Kids", std::move(kids)).set("Count", static_cast<std::int64_t>(pages_.size()));
  objects.push_back({kPagesRef, std::move(page_tree), std::nullopt, true});

  // Document information.
  Dict info;
  if (metadata_.title && !metadata_.title->empty()) info.set("Title", text_string(*metadata_.title));
  if (!metadata_.authors.empty()) {
    std::string joined;
    // The separator depends on the text joined so far: "A" and "B" give "A, B", and an empty first
    // name leaves no leading comma.
    for (const std::string& author : metadata_.authors) joined += (joined.empty() ? "" : ", ") + author;
    info.set("Author", text_string(joined));
  }
  if (metadata_.description && !metadata_.description->empty()) info.set("Subject", text_string(*metadata_.description));
  if (!metadata_.keywords.empty()) {
    std::string joined;
    for (const std::string& keyword : metadata_.keywords) joined += (joined.empty() ? "" : ", ") + keyword;
    info.set("Keywords", text_string(joined));
  }
  if (metadata_.creator && !metadata_.creator->empty()) info.set("Creator", text_string(*metadata_.creator));
  if (metadata_.date) {
    info.set("CreationDate", literal(pdf_date_string(*metadata_.date)));
    info.set("ModDate", literal(pdf_date_string(*metadata_.date)));
  }
  objects.push_back({kInfoRef, std::move(info), std::nullopt, true});

  Dict metadata_dict;
  metadata_dict.set("Type", name("Metadata")).set("Subtype", name("XML"));
  // Left uncompressed so that tools reading only the packet find it.
  objects.push_back({kMetadataRef, std::move(metadata_dict), xmp_packet(metadata_, settings_.conformance, content_hash),
                     false});

  for (std::size_t i = 0; i < pages_.size(); ++i) {
    PageData& page = pages_[i];
    const PageSettings& settings = page.settings;
    Dict dict;
    dict.set("Type", name("Page")).set("Parent", kPagesRef);
    dict.set("MediaBox", Array{0, 0, settings.width, settings.height});
    // The trim box is measured down from the top edge, while PDF measures up from the bottom. On a
    // page 800 high, a box at x 10, y 20, 100 wide and 50 high becomes [10 730 110 780].
    if (settings.trim_box) {
      const PageRect& r = *settings.trim_box;
      dict.set("TrimBox", Array{r.x, settings.height - r.y - r.height, r.x + r.width, settings.height - r.y});
    }
    dict.set("Resources", std::move(page.resources));
    if (!page.annotations.empty()) dict.set("Annots", write_annotations(i, page.annotations, page_refs, objects, annotation_objects));
    dict.set("Contents", page_refs[i].second);
    if (structure_) {
      // The page index is the key under which the structure's parent tree is searched for this
      // page's marked content.
      dict.set("StructParents", static_cast<std::int64_t>(i));
      dict.set("Tabs", name("S"));
    }
    objects.push_back({page_refs[i].first, std::move(dict), std::nullopt, true});
    // The last field tells the writer that the stream is compressed already when the settings ask
    // for compression, so that it is not deflated a second time.
    objects.push_back({page_refs[i].second, {}, std::move(page.content), true, settings_.compress});
  }
}

}  // namespace selvo::pdf
