// Link annotations, named destinations, the outline and embedded files:
// kept with page indices while the document is built, written with the
// pages' numbers when it is finished.

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "selvo/pdf/document.hpp"
#include "selvo/utils/fault.hpp"
#include "writer/font.hpp"
#include "writer/structure.hpp"

namespace selvo::pdf {

namespace {

// Turns the links, destinations, outline entries and attachments collected by the add and embed
// calls into PDF dictionaries. write_annotations serves one page and returns the refs of its
// links, while write_navigation fills the catalog for the whole document. Both append to the
// shared list of objects, take numbers from reserve() where none was given before, and resolve
// page positions through destination_array. Duplicate names are refused when they are added, so
// the writing step can count on unique keys. mime_type stands apart, as a test of a media type's
// form.
bool token_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte <= 32 || byte >= 127) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

bool token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), token_char); }

}  // namespace

// Tests the type and the subtype as tokens and gives the text back whole, parameters included. For
// "text/plain; charset=utf-8" the tested parts are "text" and "plain", and the result still ends
// in the charset. A second slash fails, since a slash is no token character.
std::optional<std::string> mime_type(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view subtype = text.substr(slash + 1);
  const std::size_t semicolon = subtype.find(';');
  if (semicolon != std::string_view::npos) subtype = subtype.substr(0, semicolon);
  while (!subtype.empty() && subtype.back() == ' ') subtype.remove_suffix(1);
  if (!token(text.substr(0, slash)) || !token(subtype)) return std::nullopt;
  // The token tests did not see the parameters, so this pass over the full text keeps control and
  // non-ASCII bytes out of them. Spaces pass here, unlike in a token.
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127) return std::nullopt;
  }
  return std::string(text);
}

// Ids count up across the document in the order of the calls. write_annotations finds an id again
// as the page's first_annotation plus the position in the page's list, so with a first_annotation
// of 7 the third link has id 9. The list must therefore keep its order and lose no element.
AnnotationId Document::add_annotation(LinkAnnotation annotation) {
  if (!open_) utils::fault("an annotation without an open page");
  if (annotation_count_ == UINT32_MAX) utils::fault("too many annotations");
  open_annotations_.push_back(std::move(annotation));
  return AnnotationId{annotation_count_++};
}

// The first destination under a name stays and a later one is refused, since the name becomes the
// key in the tree that write_navigation builds.
bool Document::add_named_destination(NamedDestination destination) {
  for (const NamedDestination& known : destinations_) {
    if (known.name == destination.name) return false;
  }
  destinations_.push_back(std::move(destination));
  return true;
}

bool Document::embed_file(EmbeddedFile file) {
  for (const EmbeddedFile& known : files_) {
    if (known.name == file.name) return false;
  }
  files_.push_back(std::move(file));
  return true;
}

// The destination measures y down from the top of the page and the file measures it up from the
// bottom, so on a page 800 high a y of 100 becomes 700. The page index serves both pages_ and
// page_refs, which must run in parallel.
Array Document::destination_array(const XyzDestination& destination,
                                  const std::vector<std::pair<Ref, Ref>>& page_refs) const {
  if (destination.page >= page_refs.size()) utils::fault("a destination on a page that was not written");
  const float height = pages_[destination.page].settings.height;
  // A null zoom keeps the reader's.
  return Array{page_refs[destination.page].first, name("XYZ"), destination.x, height - destination.y, Object{}};
}

// Appends one object for each annotation that has rectangles and returns the refs in the same
// order. An empty `numbered` means that numbers are taken here with reserve(); otherwise they were
// fixed earlier, and each annotation written must have one.
Array Document::write_annotations(std::size_t page, const std::vector<LinkAnnotation>& annotations,
                                  const std::vector<std::pair<Ref, Ref>>& page_refs,
                                  std::vector<IndirectObject>& objects,
                                  const std::vector<AnnotationObject>& numbered) {
  Array refs;
  for (std::size_t index = 0; index < annotations.size(); ++index) {
    const LinkAnnotation& annotation = annotations[index];
    // Without a rectangle there is no place on the page, so no object is written. The index still
    // moves on, which keeps the ids of the later annotations right.
    if (annotation.rects.empty()) continue;
    const AnnotationObject* object = nullptr;
    if (!numbered.empty()) {
      const std::size_t id = pages_[page].first_annotation + index;
      if (id >= numbered.size() || !numbered[id].ref) utils::fault("an annotation without its object");
      object = &numbered[id];
    }
    Dict dict;
    dict.set("Type", name("Annot")).set("Subtype", name("Link"));
    // Archival files print their annotations.
    if (settings_.conformance.pdfa) dict.set("F", 4);
    // The page's height turns y-down rectangles into the file's space.
    const float page_height = pages_[page].settings.height;
    // The infinities let the first rectangle set all four bounds. The skip above ensures that
    // there is one, so they never reach Rect.
    float left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
    Array quads;
    for (const PageRect& rect : annotation.rects) {
      const float x0 = rect.x, x1 = rect.x + rect.width;
      const float y0 = page_height - rect.y - rect.height, y1 = page_height - rect.y;
      left = std::min(left, x0);
      right = std::max(right, x1);
      bottom = std::min(bottom, y0);
      top = std::max(top, y1);
      // The four corners in turn round the rectangle, from its top left.
      for (float v : {x0, y1, x1, y1, x1, y0, x0, y0}) quads.push_back(v);
    }
    dict.set("Rect", Array{left, bottom, right, top});
    // A link broken over several lines has several rectangles: Rect is then only their common box,
    // and the quads mark the parts that belong to the link.
    if (annotation.rects.size() > 1) dict.set("QuadPoints", std::move(quads));
    dict.set("Border", Array{0, 0, 0});
    if (annotation.alt) dict.set("Contents", text_string(*annotation.alt));
    std::visit(
        [&](const auto& target) {
          using T = std::decay_t<decltype(target)>;
          if constexpr (std::is_same_v<T, std::string>) {
            Dict action;
            action.set("Type", name("Action")).set("S", name("URI")).set("URI", literal(target));
            dict.set("A", std::move(action));
          } else if constexpr (std::is_same_v<T, NamedDestination>) {
            // Only the name is used: a reader looks it up in the Dests tree, so it is written with
            // the same literal() as the key there.
            dict.set("Dest", literal(target.name));
          } else {
            dict.set("Dest", destination_array(target, page_refs));
          }
        },
        annotation.target);
    if (object != nullptr && object->struct_parent) dict.set("StructParent", *object->struct_parent);
    const Ref ref = object != nullptr ? *object->ref : reserve();
    objects.push_back({ref, std::move(dict), std::nullopt, true});
    refs.push_back(ref);
  }
  return refs;
}

namespace {

struct OutlineWriter {
  Document& document;
  std::vector<IndirectObject>& objects;
  std::function<Ref()> reserve;
  std::function<Array(const XyzDestination&)> destination;

  // Writes the entries under `parent`; returns (first, last, count of all).
  std::tuple<Ref, Ref, std::int64_t> write(const std::vector<OutlineEntry>& entries, Ref parent) {
    std::vector<Ref> refs;
    // Siblings all get their numbers before any is written, because an entry names the next one
    // and its children name it as Parent.
    for (std::size_t i = 0; i < entries.size(); ++i) refs.push_back(reserve());
    std::int64_t total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const OutlineEntry& entry = entries[i];
      Dict dict;
      dict.set("Title", text_string(entry.title)).set("Parent", parent);
      if (i > 0) dict.set("Prev", refs[i - 1]);
      if (i + 1 < entries.size()) dict.set("Next", refs[i + 1]);
      // write() takes the front and back of its refs, so it needs at least one entry. This test
      // and the one on outline_ see to that.
      if (!entry.children.empty()) {
        auto [first, last, count] = write(entry.children, refs[i]);
        // Open, as headings are read in order.
        dict.set("First", first).set("Last", last).set("Count", count);
        // The count takes in every level below: two entries, the first with three children, give 3
        // for the first and 5 for their parent.
        total += count;
      }
      dict.set("Dest", destination(entry.destination));
      objects.push_back({refs[i], std::move(dict), std::nullopt, true});
      ++total;
    }
    return {refs.front(), refs.back(), total};
  }
};

std::string_view association_name(Association association) {
  switch (association) {
    case Association::Source: return "Source";
    case Association::Data: return "Data";
    case Association::Alternative: return "Alternative";
    case Association::Supplement: return "Supplement";
    case Association::Unspecified: return "Unspecified";
  }
  return "Unspecified";
}

}  // namespace

void Document::write_navigation(Dict& catalog, std::vector<IndirectObject>& objects,
                                const std::vector<std::pair<Ref, Ref>>& page_refs) {
  Dict names;
  if (!destinations_.empty()) {
    // A name tree's leaves are sorted by their bytes.
    std::vector<const NamedDestination*> sorted;
    for (const NamedDestination& destination : destinations_) sorted.push_back(&destination);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
    Array leaves;
    for (const NamedDestination* destination : sorted) {
      leaves.push_back(literal(destination->name));
      leaves.push_back(destination_array(destination->destination, page_refs));
    }
    Dict tree;
    tree.set("Names", std::move(leaves));
    const Ref ref = reserve();
    objects.push_back({ref, std::move(tree), std::nullopt, true});
    names.set("Dests", ref);
  }

  if (!files_.empty()) {
    std::vector<const EmbeddedFile*> sorted;
    for (const EmbeddedFile& file : files_) sorted.push_back(&file);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
    Array leaves;
    Array associated;
    for (const EmbeddedFile* file : sorted) {
      Dict stream;
      stream.set("Type", name("EmbeddedFile"));
      if (file->mime_type) stream.set("Subtype", name(*file->mime_type));
      Dict params;
      params.set("Size", static_cast<std::int64_t>(file->data.size()));
      if (file->modified) params.set("ModDate", literal(pdf_date_string(*file->modified)));
      stream.set("Params", std::move(params));
      const auto bytes = file->data.as_slice();
      const Ref stream_ref = reserve();
      objects.push_back({stream_ref, std::move(stream),
                         std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file->compress});
      Dict spec;
      Dict files;
      files.set("F", stream_ref).set("UF", stream_ref);
      spec.set("Type", name("Filespec"))
          .set("F", text_string(file->name))
          .set("UF", text_string(file->name))
          .set("EF", std::move(files))
          .set("AFRelationship", name(association_name(file->association)));
      if (file->description) spec.set("Desc", text_string(*file->description));
      const Ref spec_ref = reserve();
      objects.push_back({spec_ref, std::move(spec), std::nullopt, true});
      leaves.push_back(text_string(file->name));
      leaves.push_back(spec_ref);
      associated.push_back(spec_ref);
    }
    Dict tree;
    tree.set("Names", std::move(leaves));
    const Ref ref = reserve();
    objects.push_back({ref, std::move(tree), std::nullopt, true});
    names.set("EmbeddedFiles", ref);
    catalog.set("AF", std::move(associated));
  }
  if (!names.empty()) catalog.set("Names", std::move(names));

  if (!outline_.empty()) {
    // The root's number is needed first, as the Parent of the top entries, but its dictionary has
    // to wait until they are written and counted.
    const Ref root = reserve();
    OutlineWriter writer{*this, objects, [this] { return reserve(); },
                         [&](const XyzDestination& d) { return destination_array(d, page_refs); }};
    auto [first, last, count] = writer.write(outline_, root);
    Dict dict;
    dict.set("Type", name("Outlines")).set("First", first).set("Last", last).set("Count", count);
    objects.push_back({root, std::move(dict), std::nullopt, true});
    catalog.set("Outlines", root);
  }
}

}  // namespace selvo::pdf
