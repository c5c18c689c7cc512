/*
 * Finds an EPUB's package document through its container file and turns that document's XML into a
 * Package of metadata, manifest items and spine references. The caller runs rootfile first and
 * hands the path it yields, with the text found there, to parse_opf. Manifest hrefs become archive
 * paths as they are read, while spine references stay plain ids until reading_order joins them to
 * the items. The XML walks rest on next_below, which steps through a subtree without recursion.
 */
#include "pilvar/emit/formats/epub/package.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/epub/paths.hpp"

namespace pilvar::emit::formats::epub::package {
namespace {

namespace xp = xml::parse;
using selvo::utils::unexpected;

constexpr std::string_view kContainerPath = "META-INF/container.xml";
constexpr std::string_view kPackageMediaType = "application/oebps-package+xml";

bool is_element(const xp::Node& node, std::string_view local) {
  return node.kind == xp::NodeKind::Element && node.local_name() == local;
}

// The value of the element's first attribute with this local name.
std::optional<std::string_view> attribute(const xp::Document& doc, const xp::Node& element, std::string_view local) {
  for (const xp::Attribute& attr : doc.attributes(element)) {
    // Only the local name counts, so an attribute written opf:role is found as "role".
    if (attr.name.local == local) return attr.value;
  }
  return std::nullopt;
}

std::string trimmed(std::string_view text) { return std::string(core::utf8::trim(text)); }

// Calls `visit` with every element below `top` (not `top` itself), in
// document order.
template <class Visit>
void for_each_element_below(const xp::Document& doc, xp::NodeId top, Visit&& visit) {
  for (xp::NodeId id = next_below(doc, top, top); id != xp::kNoNode; id = next_below(doc, top, id)) {
    if (doc.node(id).kind == xp::NodeKind::Element) visit(id);
  }
}

// The first element named `local` in the whole document.
std::optional<xp::NodeId> first_named(const xp::Document& doc, std::string_view local) {
  for (xp::NodeId id = next_below(doc, doc.root(), doc.root()); id != xp::kNoNode;
       id = next_below(doc, doc.root(), id)) {
    if (is_element(doc.node(id), local)) return id;
  }
  return std::nullopt;
}

std::string collapsed_text(const xp::Document& doc, xp::NodeId element) {
  return collapsed(text_within(doc, element));
}

FormatError damaged_at_line(std::string_view path, std::uint64_t line) {
  std::string detail(path);
  detail += ": line ";
  detail += std::to_string(line);
  return FormatError::ebook_damaged(std::move(detail));
}

FormatError damaged(std::string_view path, std::string_view what) {
  std::string detail(path);
  detail += ": ";
  detail += what;
  return FormatError::ebook_damaged(std::move(detail));
}

// Pieces are never empty: runs of white space, and white space at either end, yield nothing. For "
// a  b" the result is "a" and "b".
std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  std::size_t piece_start = 0;
  bool in_piece = false;
  while (pos < text.size()) {
    // next() moves pos past the character, so its start is saved first; a piece ends where the
    // space begins, not after it.
    const std::size_t at = pos;
    const bool space = core::utf8::is_white_space(core::utf8::next(text, pos));
    if (space && in_piece) {
      pieces.emplace_back(text.substr(piece_start, at - piece_start));
      in_piece = false;
    } else if (!space && !in_piece) {
      piece_start = at;
      in_piece = true;
    }
  }
  // Text that does not end in white space leaves its last piece open here.
  if (in_piece) pieces.emplace_back(text.substr(piece_start));
  return pieces;
}

// Elements are taken at any depth below the metadata element, so entries inside a wrapper element
// are found too. Title and language keep the first value that is not empty, whereas for the layout
// and the cover the last matching meta wins.
void read_metadata(const xp::Document& doc, xp::NodeId metadata, Package& package) {
  std::vector<xp::NodeId> list;
  for_each_element_below(doc, metadata, [&](xp::NodeId id) { list.push_back(id); });

  // A creator's role may come from the first meta refining it (by "#" and
  // its id) with the property "role". The roles are found once here, so
  // that many creators sharing an id cannot make the reading quadratic.
  std::unordered_map<std::string_view, std::string> refined_roles;
  // The map's keys are views of attribute values held by doc. This pass must finish before the
  // creators are read, since a refining meta may come after its creator.
  for (const xp::NodeId id : list) {
    const xp::Node& node = doc.node(id);
    if (!is_element(node, "meta") || attribute(doc, node, "property") != "role") continue;
    const auto refines = attribute(doc, node, "refines");
    if (!refines) continue;
    if (auto [at, added] = refined_roles.try_emplace(*refines); added) at->second = collapsed_text(doc, id);
  }

  std::optional<std::size_t> first_author;
  std::string refined;
  for (const xp::NodeId id : list) {
    const xp::Node& node = doc.node(id);
    if (node.kind != xp::NodeKind::Element) continue;
    const std::string_view name = node.local_name();
    if (name == "title" || name == "language") {
      std::optional<std::string>& field = name == "title" ? package.title : package.language;
      if (field) continue;
      if (std::string text = collapsed_text(doc, id); !text.empty()) field = std::move(text);
    } else if (name == "creator") {
      std::string creator = collapsed_text(doc, id);
      if (creator.empty()) continue;
      std::optional<std::string> role;
      // A role attribute on the creator itself wins, even when its value is not "aut"; the
      // refining metas are consulted only without one.
      if (const auto attr_role = attribute(doc, node, "role")) {
        role = trimmed(*attr_role);
      } else if (const auto creator_id = attribute(doc, node, "id")) {
        refined.clear();
        refined += '#';
        refined += *creator_id;
        if (const auto found = refined_roles.find(refined); found != refined_roles.end()) role = found->second;
      }
      // The size before the push is the index this creator is about to get, which is why this
      // comes ahead of the push_back.
      if (!first_author && role == "aut") first_author = package.creators.size();
      package.creators.push_back(std::move(creator));
    } else if (name == "meta") {
      if (attribute(doc, node, "property") == "rendition:layout") {
        package.fixed_layout = collapsed_text(doc, id) == "pre-paginated";
      } else if (attribute(doc, node, "name") == "cover") {
        // A cover meta without content clears a cover id set by an earlier one.
        const auto content = attribute(doc, node, "content");
        package.cover_id = content ? std::optional<std::string>(trimmed(*content)) : std::nullopt;
      }
    }
  }
  // The first creator with the role "aut" moves to the front and the others keep their order: with
  // A, B, C and only B an author, the result is B, A, C. read_book relies on this when it takes
  // the front creator as the book's author.
  if (first_author && *first_author > 0) {
    auto& creators = package.creators;
    std::rotate(creators.begin(), creators.begin() + static_cast<std::ptrdiff_t>(*first_author),
                creators.begin() + static_cast<std::ptrdiff_t>(*first_author) + 1);
  }
}

// Only direct children of the manifest count, in document order, and that order decides which item
// wins when several share an id.
void read_manifest(const xp::Document& doc, xp::NodeId manifest, Package& package) {
  for (xp::NodeId id = doc.node(manifest).first_child; id != xp::kNoNode; id = doc.node(id).next_sibling) {
    const xp::Node& node = doc.node(id);
    if (!is_element(node, "item")) continue;
    const auto item_id = attribute(doc, node, "id");
    const auto href = attribute(doc, node, "href");
    // Without an id the spine cannot refer to the item, and without an href there is nothing to
    // read, so such an item is dropped.
    if (!item_id || !href) continue;
    paths::Resolved resolved = paths::resolve(package.path, *href);
    auto* local = std::get_if<paths::LocalRef>(&resolved);
    // Items with an external address or an unusable path are left out, so each stored href is a
    // path within the book. A fragment on the href is dropped here, which lets several items carry
    // the same path.
    if (local == nullptr) continue;
    const auto media_type = attribute(doc, node, "media-type");
    const auto properties = attribute(doc, node, "properties");
    package.items.push_back(Item{
        trimmed(*item_id),
        std::move(local->path),
        media_type ? trimmed(*media_type) : std::string(),
        properties ? split_white_space(*properties) : std::vector<std::string>(),
    });
  }
}

// Ids are trimmed here just as in read_manifest; the two sides are later compared as exact
// strings, so trimming only one would break the match.
void read_spine(const xp::Document& doc, xp::NodeId spine, Package& package) {
  const xp::Node& element = doc.node(spine);
  if (const auto toc = attribute(doc, element, "toc")) package.toc_id = trimmed(*toc);
  package.rtl = attribute(doc, element, "page-progression-direction") == "rtl";
  for (xp::NodeId id = element.first_child; id != xp::kNoNode; id = doc.node(id).next_sibling) {
    const xp::Node& node = doc.node(id);
    if (!is_element(node, "itemref")) continue;
    const auto idref = attribute(doc, node, "idref");
    if (!idref) continue;
    // A reference is linear unless the attribute says "no"; an absent or unknown value counts as
    // linear.
    const auto linear = attribute(doc, node, "linear");
    package.spine.push_back(SpineRef{trimmed(*idref), !(linear && core::utf8::trim(*linear) == "no")});
  }
}

}  // namespace

// The steps point into this package's items, so they hold only while that vector is neither
// changed nor destroyed.
std::vector<ReadingStep> Package::reading_order() const {
  std::unordered_map<std::string_view, const Item*> by_id;
  by_id.reserve(items.size());
  // emplace does not overwrite, so the first of several items with one id is the one used.
  for (const Item& item : items) by_id.emplace(item.id, &item);

  std::vector<ReadingStep> order;
  order.reserve(spine.size());
  // Two passes put all linear references before the others, each group in spine order: a, b (not
  // linear), c is read as a, c, b.
  for (const bool linear : {true, false}) {
    for (const SpineRef& ref : spine) {
      if (ref.linear != linear) continue;
      // A reference to an id that no item has is passed over without an error.
      if (const auto found = by_id.find(ref.idref); found != by_id.end()) order.push_back({found->second, linear});
    }
  }
  return order;
}

// The next node in document order: the first child if there is one, otherwise the next sibling of
// the node or of its nearest ancestor that has one. The climb ends at `top`, so siblings of `top`
// are never reached. `id` must be `top` or a node below it. Callers start with id equal to top and
// stop at kNoNode.
xml::parse::NodeId next_below(const xml::parse::Document& doc, xml::parse::NodeId top, xml::parse::NodeId id) {
  if (const xp::NodeId child = doc.node(id).first_child; child != xp::kNoNode) return child;
  while (id != top) {
    const xp::Node& node = doc.node(id);
    if (node.next_sibling != xp::kNoNode) return node.next_sibling;
    id = node.parent;
  }
  return xp::kNoNode;
}

// Text nodes are joined with nothing between them, so markup inside a word does not split it.
std::string text_within(const xp::Document& doc, xp::NodeId element) {
  std::string text;
  for (xp::NodeId id = next_below(doc, element, element); id != xp::kNoNode; id = next_below(doc, element, id)) {
    const xp::Node& node = doc.node(id);
    if (node.kind == xp::NodeKind::Text) text += node.value();
  }
  return text;
}

// Leading and trailing white space goes, and each inner run becomes one space; text of white space
// alone gives an empty string, which read_metadata treats as no value.
std::string collapsed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const std::string& piece : split_white_space(text)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

// Returns the package document's path inside the archive, or an error saying the book is damaged.
selvo::utils::Expected<std::string, FormatError> rootfile(std::string_view container) {
  auto parsed = xp::parse(container);
  if (!parsed.has_value()) return unexpected(damaged_at_line(kContainerPath, parsed.error().line));
  const xp::Document& doc = parsed.value();

  std::optional<xp::NodeId> first;
  std::optional<xp::NodeId> chosen;
  // The first rootfile with the package media type is chosen. `first` remembers the first rootfile
  // of any type as a fallback, for containers that omit the type or give another.
  for_each_element_below(doc, doc.root(), [&](xp::NodeId id) {
    const xp::Node& node = doc.node(id);
    if (chosen || !is_element(node, "rootfile")) return;
    if (!first) first = id;
    if (attribute(doc, node, "media-type") == kPackageMediaType) chosen = id;
  });
  if (!first) return unexpected(damaged(kContainerPath, "no rootfile"));
  if (!chosen) chosen = first;

  // A missing full-path becomes an empty string, which resolve reports as unusable, so it ends in
  // the same error as a bad path. The base is empty because the path counts from the archive's
  // root.
  const std::string_view full_path = attribute(doc, doc.node(*chosen), "full-path").value_or("");
  paths::Resolved resolved = paths::resolve("", full_path);
  auto* local = std::get_if<paths::LocalRef>(&resolved);
  // A full path of only a fragment or a query names the empty base, which
  // is no file either.
  if (local == nullptr || local->path.empty()) return unexpected(damaged(kContainerPath, "no package path"));
  return std::move(local->path);
}

// Missing metadata or a missing manifest is no error here; the matching fields keep their
// defaults. A spine without usable references is an error, since it leaves nothing to read.
selvo::utils::Expected<Package, FormatError> parse_opf(std::string_view text, std::string path) {
  auto parsed = xp::parse(text);
  if (!parsed.has_value()) return unexpected(damaged_at_line(path, parsed.error().line));
  const xp::Document& doc = parsed.value();

  Package package;
  package.path = std::move(path);
  if (const auto metadata = first_named(doc, "metadata")) read_metadata(doc, *metadata, package);
  // package.path must be set by now, because read_manifest resolves each href against it.
  if (const auto manifest = first_named(doc, "manifest")) read_manifest(doc, *manifest, package);
  if (const auto spine = first_named(doc, "spine")) read_spine(doc, *spine, package);
  if (package.spine.empty()) return unexpected(damaged(package.path, "an empty spine"));
  return package;
}

}  // namespace pilvar::emit::formats::epub::package
