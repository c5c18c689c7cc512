#include "writer/structure.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/concurrent_vector.h>
#include <oneapi/tbb/parallel_for.h>

#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::pdf {

namespace {

struct TypeInfo {
  std::string_view pdf_name;
  std::string_view display;
  StructCategory category;
};

constexpr TypeInfo kTypes[] = {
    {"Part", "part (Part)", StructCategory::Grouping},
    {"Art", "article (Art)", StructCategory::Grouping},
    {"Sect", "section (Section)", StructCategory::Grouping},
    {"Div", "division (Div)", StructCategory::Grouping},
    {"BlockQuote", "block quote (BlockQuote)", StructCategory::Grouping},
    {"Caption", "caption (Caption)", StructCategory::Grouping},
    {"TOC", "outline (TOC)", StructCategory::Grouping},
    {"TOCI", "outline entry (TOCI)", StructCategory::Grouping},
    {"Index", "index (Index)", StructCategory::Grouping},
    {"P", "paragraph (P)", StructCategory::Block},
    {"H", "heading (Hn)", StructCategory::Block},
    {"L", "list (L)", StructCategory::Block},
    {"LI", "list item (LI)", StructCategory::Block},
    {"Lbl", "label (Lbl)", StructCategory::Block},
    {"LBody", "list body (LBody)", StructCategory::Block},
    {"Table", "table (Table)", StructCategory::Block},
    {"TR", "table row (TR)", StructCategory::TablePart},
    {"TH", "table header cell (TH)", StructCategory::TablePart},
    {"TD", "table data cell (TD)", StructCategory::TablePart},
    {"THead", "table header (THead)", StructCategory::TablePart},
    {"TBody", "table body (TBody)", StructCategory::TablePart},
    {"TFoot", "table footer (TFoot)", StructCategory::TablePart},
    {"Span", "span (Span)", StructCategory::Inline},
    {"Quote", "inline quote (Quote)", StructCategory::Inline},
    {"Note", "note (Note)", StructCategory::Inline},
    {"Reference", "reference (Reference)", StructCategory::Inline},
    {"BibEntry", "bibliography entry (BibEntry)", StructCategory::Inline},
    {"Code", "raw text (Code)", StructCategory::Inline},
    {"Link", "link (Link)", StructCategory::Inline},
    {"Annot", "annotation (Annot)", StructCategory::Inline},
    {"Figure", "figure (Figure)", StructCategory::Inline},
    {"Formula", "equation (Formula)", StructCategory::Inline},
    {"Form", "form field (Form)", StructCategory::Inline},
    {"NonStruct", "non structural element (NonStruct)", StructCategory::Grouping},
    {"Span", "date time (Span)", StructCategory::Inline},
    {"P", "terms (P)", StructCategory::Block},
    {"Title", "title (Title)", StructCategory::Block},
    {"Strong", "strong (Strong/Span)", StructCategory::Inline},
    {"Em", "emph (Em/Span)", StructCategory::Inline},
};

const TypeInfo& info(StructType type) {
  const auto index = static_cast<std::size_t>(type);
  if (index >= std::size(kTypes)) utils::fault("unknown structure type");
  return kTypes[index];
}

// Headings keep the six standard levels; deeper ones are role-mapped to H6.
std::string type_name(const StructTag& tag) {
  if (tag.type == StructType::Hn) return "H" + std::to_string(std::max<std::uint16_t>(tag.level, 1));
  return std::string(info(tag.type).pdf_name);
}

Array rgb_array(StructRgb c) { return Array{c.r / 255.0, c.g / 255.0, c.b / 255.0}; }

// Sides come left, top, right, bottom; the file lists before, after, start,
// end (top, bottom, left, right in horizontal writing).
template <class T, class F>
Array sides(const PerSide<T>& values, F convert) {
  return Array{convert(values[1]), convert(values[3]), convert(values[0]), convert(values[2])};
}

// Room for the keys a dictionary is about to get: the structure writer
// makes several for each of a long table's cells.
void reserve(Dict& dict, std::size_t keys) {
  dict.keys.reserve(keys);
  dict.values.reserve(keys);
}

// An attribute dictionary of the owner, when it holds any attribute.
void push_owned(Array& out, std::string_view owner, Dict attributes) {
  if (attributes.empty()) return;
  Dict owned;
  reserve(owned, attributes.size() + 1);
  owned.set("O", name(owner));
  for (std::size_t i = 0; i < attributes.keys.size(); ++i) {
    owned.set(std::move(attributes.keys[i]), std::move(attributes.values[i]));
  }
  out.push_back(std::move(owned));
}

Name border_style(BorderStyle style) {
  switch (style) {
    case BorderStyle::Solid: return name("Solid");
    case BorderStyle::Dashed: return name("Dashed");
    case BorderStyle::None: break;
  }
  return name("None");
}

class StructWriter final : public StructElements {
 public:
  StructWriter(const StructPages& pages, std::vector<AnnotationObject>& annotations, std::uint32_t& next, bool pdf20,
               const Limits& limits)
      : pages_(pages.refs), heights_(pages.heights), annotations_(annotations), next_(next), pdf20_(pdf20),
        limits_(limits) {
    for (std::uint32_t count : pages.marked) parents_.emplace_back(count, Ref{});
  }

  StructureObjects write(const StructTree& tree) {
    const Ref root{next_++};
    objects_.push_back({root, {}, std::nullopt, true});
    first_element_ = next_;
    document_.tag.type = StructType::Part;
    document_children_ = &tree.children;
    document_lang_ = &tree.lang;
    document_role_ = "Document";
    const Ref document_ref = number_tree(document_, tree.children, root);
    share_attributes();

    Dict dict;
    dict.set("Type", name("StructTreeRoot")).set("K", document_ref);
    Array nums;
    nums.reserve(2 * parents_.size() + 2 * annotation_parents_.size());
    const std::size_t page_count = parents_.size();
    // Each page's list is made on the pool: a long document has a
    // sequence for every line.
    std::vector<Array> pages(page_count);
    tbb::parallel_for(std::size_t{0}, page_count, [&](std::size_t i) {
      pages[i].reserve(parents_[i].size());
      // A sequence no element holds has none.
      for (const Ref ref : parents_[i]) pages[i].push_back(ref.id != 0 ? Object(ref) : Object());
      std::vector<Ref>().swap(parents_[i]);
    });
    std::vector<std::vector<Ref>>().swap(parents_);
    for (std::size_t i = 0; i < page_count; ++i) {
      nums.push_back(static_cast<std::int64_t>(i));
      nums.push_back(std::move(pages[i]));
    }
    // The annotations' keys follow the pages', in the order of their ids.
    std::int64_t next_key = static_cast<std::int64_t>(page_count);
    for (std::size_t i = 0; i < annotations_.size(); ++i) {
      const auto holder = annotation_parents_.find(static_cast<std::uint32_t>(i));
      if (holder == annotation_parents_.end()) continue;
      annotations_[i].struct_parent = next_key;
      nums.push_back(next_key++);
      nums.push_back(holder->second);
    }
    Dict parent_tree;
    parent_tree.set("Nums", std::move(nums));
    dict.set("ParentTree", std::move(parent_tree));
    dict.set("ParentTreeNextKey", next_key);
    Dict roles;
    // Types that PDF 1.7 does not know stand for their nearest standard one.
    if (!pdf20_) roles.set("Strong", name("Span")).set("Em", name("Span")).set("Title", name("P"));
    for (std::uint16_t level : deep_headings_) roles.set("H" + std::to_string(level), name("H6"));
    if (!roles.empty()) dict.set("RoleMap", std::move(roles));
    if (!ids_.empty()) {
      Array names;
      for (const auto& [id, ref] : ids_) {
        names.push_back(literal(id));
        names.push_back(ref);
      }
      Dict id_tree;
      id_tree.set("Names", std::move(names));
      dict.set("IDTree", std::move(id_tree));
    }
    // Written at once rather than with the other objects at the end: the
    // parent tree has an entry for every marked sequence, which as objects
    // take several times the room of their bytes.
    ObjectWriter writer(limits_);
    std::string written;
    writer.write(written, Object(std::move(dict)));
    objects_.front().written = std::move(written);
    objects_.front().crossed = writer.violation;
    return StructureObjects{std::move(objects_), first_element_, nullptr};
  }

  std::size_t size() const override { return numbered_.size(); }

  // Written key by key as the writer writes a dictionary, without making
  // one: a long table has an element for every cell and row.
  void write(std::size_t index, ObjectWriter& writer, std::string& out) const override {
    if (index >= numbered_.size()) utils::fault("no such structure element");
    write_element(index, writer, out);
  }

 private:
  // An element waiting to be written, in the order of numbering (its
  // object follows the root's at the same place).
  struct Numbered {
    const StructElement* node = nullptr;
    Ref parent;
  };

  // A list of children at least this long is numbered on the pool, each
  // child's subtree on its own: a long table's body has a row for each of
  // its rows, a long listing a line for each of its lines.
  static constexpr std::size_t kWideList = 256;

  // The document element and those below it, numbered in the tree's order
  // from `next_`, and what depends on that order settled (the parent tree,
  // the ids, the annotations' holders); the elements are written
  // afterwards, on the pool, each on its own. The numbers follow from the
  // sizes of the subtrees, so the wide lists' children are numbered on the
  // pool; a tree in which a marked sequence is held twice or lies outside
  // the pages is numbered again in one walk, which settles who holds it,
  // or fails, as the walk does.
  Ref number_tree(const StructElement& document, const std::vector<StructNode>& children, Ref parent) {
    first_element_ = next_;
    const std::uint64_t total = 1 + count(children);
    if (total >= UINT32_MAX - std::uint64_t{first_element_}) utils::fault("too many structure elements");
    numbered_.resize(static_cast<std::size_t>(total));
    sizes_.resize(static_cast<std::size_t>(total));
    assign(document, children, 0, parent);
    std::vector<std::uint32_t> noted(noted_.begin(), noted_.end());
    tbb::concurrent_vector<std::uint32_t>().swap(noted_);
    wide_sizes_.clear();
    if (irregular_.load(std::memory_order_relaxed)) {
      for (std::vector<Ref>& page : parents_) std::fill(page.begin(), page.end(), Ref{});
      return number(document, children, parent);
    }
    // What the walk settles in its order, for the few elements that have
    // anything of it: by their numbers, the order of the walk.
    std::sort(noted.begin(), noted.end());
    for (const std::uint32_t index : noted) {
      const StructElement& node = *numbered_[index].node;
      const Ref ref{first_element_ + index};
      note_tag(node.tag, ref);
      for (const StructNode& child : index == 0 ? children : node.children) {
        if (const auto* annotation = std::get_if<AnnotationId>(&child.v)) hold_annotation(*annotation, ref);
      }
    }
    next_ = first_element_ + static_cast<std::uint32_t>(total);
    return Ref{first_element_};
  }

  // The elements in the children's subtrees. Each wide list's subtree sizes
  // are kept for numbering it.
  std::uint64_t count(const std::vector<StructNode>& children) {
    if (children.size() < kWideList) {
      std::uint64_t elements = 0;
      for (const StructNode& child : children) {
        if (const StructElement* inner = child.element()) elements += 1 + count(inner->children);
      }
      return elements;
    }
    std::vector<std::uint64_t> sizes(children.size(), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, children.size(), 64),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t i = range.begin(); i != range.end(); ++i) {
                          if (const StructElement* inner = children[i].element()) sizes[i] = 1 + count(inner->children);
                        }
                      });
    std::uint64_t elements = 0;
    for (const std::uint64_t size : sizes) elements += size;
    // A shared element's list has the same sizes wherever it is met.
    const std::lock_guard lock(wide_mutex_);
    wide_sizes_.try_emplace(&children, std::move(sizes));
    return elements;
  }

  // Places the element at its number among those counted, and its subtree
  // after it; a wide list's children are placed on the pool.
  void assign(const StructElement& node, const std::vector<StructNode>& children, std::size_t index, Ref parent) {
    numbered_[index] = Numbered{&node, parent};
    const Ref ref{first_element_ + static_cast<std::uint32_t>(index)};
    std::atomic<bool> note = (node.tag.type == StructType::Hn && node.tag.level > 6) || node.tag.id.has_value();
    const auto leaf = [&](const StructNode& child) {
      if (const auto* marked = std::get_if<MarkedRef>(&child.v)) {
        if (marked->page >= pages_.size() || marked->mcid >= parents_[marked->page].size()) {
          irregular_.store(true, std::memory_order_relaxed);
        } else if (std::atomic_ref<std::uint32_t>(parents_[marked->page][marked->mcid].id)
                       .exchange(ref.id, std::memory_order_relaxed) != 0) {
          irregular_.store(true, std::memory_order_relaxed);
        }
        return true;
      }
      if (std::holds_alternative<AnnotationId>(child.v)) {
        note.store(true, std::memory_order_relaxed);
        return true;
      }
      return false;
    };
    const auto wide = children.size() < kWideList ? wide_sizes_.end() : wide_sizes_.find(&children);
    if (wide == wide_sizes_.end()) {
      std::size_t at = index + 1;
      for (const StructNode& child : children) {
        if (leaf(child)) continue;
        const StructElement& inner = *child.element();
        assign(inner, inner.children, at, ref);
        at += sizes_[at];
      }
      sizes_[index] = static_cast<std::uint32_t>(at - index);
    } else {
      const std::vector<std::uint64_t>& sizes = wide->second;
      std::vector<std::size_t> starts(children.size());
      std::size_t at = index + 1;
      for (std::size_t i = 0; i < children.size(); ++i) {
        starts[i] = at;
        at += static_cast<std::size_t>(sizes[i]);
      }
      sizes_[index] = static_cast<std::uint32_t>(at - index);
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, children.size(), 64),
                        [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                            if (leaf(children[i])) continue;
                            const StructElement& inner = *children[i].element();
                            assign(inner, inner.children, starts[i], ref);
                          }
                        });
    }
    if (note.load(std::memory_order_relaxed)) noted_.push_back(static_cast<std::uint32_t>(index));
  }

  // A heading deeper than the standard six is role-mapped, and an id is
  // the first element's that has it.
  void note_tag(const StructTag& tag, Ref ref) {
    if (tag.type == StructType::Hn && tag.level > 6) {
      if (std::find(deep_headings_.begin(), deep_headings_.end(), tag.level) == deep_headings_.end()) {
        deep_headings_.push_back(tag.level);
      }
    }
    if (tag.id) ids_.emplace(*tag.id, ref);
  }

  void hold_annotation(AnnotationId annotation, Ref ref) {
    if (annotation.index >= annotations_.size() || !annotations_[annotation.index].ref) {
      utils::fault("a structure element holds an annotation that is not written");
    }
    if (!annotation_parents_.emplace(annotation.index, ref).second) {
      utils::fault("an annotation held by two structure elements");
    }
    if (annotations_[annotation.index].page >= pages_.size()) utils::fault("an annotation outside the pages");
  }

  // Numbers the element and those below it in one walk of the tree.
  Ref number(const StructElement& node, const std::vector<StructNode>& children, Ref parent) {
    const Ref ref{next_++};
    const std::size_t index = ref.id - first_element_;
    numbered_[index] = Numbered{&node, parent};
    note_tag(node.tag, ref);
    for (const StructNode& child : children) {
      if (const auto* leaf = std::get_if<MarkedRef>(&child.v)) {
        if (leaf->page >= pages_.size() || leaf->mcid >= parents_[leaf->page].size()) {
          utils::fault("marked content outside the pages");
        }
        parents_[leaf->page][leaf->mcid] = ref;
      } else if (const auto* annotation = std::get_if<AnnotationId>(&child.v)) {
        hold_annotation(*annotation, ref);
      } else {
        const StructElement& inner = *child.element();
        number(inner, inner.children, ref);
      }
    }
    sizes_[index] = next_ - ref.id;
    return ref;
  }

  // Attribute dictionaries met more than once (the cells of a table
  // mostly share theirs) are written once, as objects of their own
  // numbered after the elements in the order first met, and referred to;
  // the elements are written afterwards, each on its own.
  void share_attributes() {
    // Each element's keys are set by the task that meets it, the zeros of
    // those without attributes included: a long table's are tens of
    // megabytes.
    attribute_keys_.reset(new utils::Hash128[numbered_.size() * kMaxAttributeDicts]);
    // How often each dictionary is met, and where first: those met more
    // than once are numbered in the order first met. Each task counts its
    // own elements' and adds them in; a table's cells share a few.
    struct Uses {
      std::uint32_t count = 0;
      std::size_t first = 0;  // in `attribute_keys_`
    };
    std::unordered_map<utils::Hash128, Uses, KeyHash> uses;
    std::mutex uses_mutex;
    // The cells of a table mostly carry the same attributes: each task
    // writes and hashes the dictionaries once for every distinct set of
    // the fields they are made of, which give the same bytes each time.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, numbered_.size(), 256),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        ObjectWriter writer(limits_);
                        std::string scratch;
                        std::string fields;
                        std::unordered_map<utils::Hash128, std::array<utils::Hash128, kMaxAttributeDicts>, KeyHash> met;
                        std::unordered_map<utils::Hash128, Uses, KeyHash> own_uses;
                        // The last few distinct sets of fields with their
                        // keys and counts, found by their bytes: a table's
                        // cells take turns among a few, column by column,
                        // and are then neither hashed nor looked up.
                        struct Recent {
                          std::string fields;
                          std::array<utils::Hash128, kMaxAttributeDicts> keys{};
                          std::array<Uses*, kMaxAttributeDicts> uses{};
                        };
                        constexpr std::size_t kRecent = 16;
                        std::array<Recent, kRecent> recent;
                        std::size_t recent_count = 0;
                        std::size_t recent_next = 0;
                        for (std::size_t i = range.begin(); i != range.end(); ++i) {
                          utils::Hash128* keys = attribute_keys_.get() + i * kMaxAttributeDicts;
                          std::fill(keys, keys + kMaxAttributeDicts, utils::Hash128{0});
                          const StructTag& tag = numbered_[i].node->tag;
                          fields.clear();
                          if (!attribute_fields(tag, fields)) continue;
                          const auto recent_end = recent.begin() + static_cast<std::ptrdiff_t>(recent_count);
                          const auto seen = std::find_if(recent.begin(), recent_end,
                                                         [&](const Recent& r) { return r.fields == fields; });
                          if (seen != recent_end) {
                            std::copy(seen->keys.begin(), seen->keys.end(), keys);
                            for (std::size_t k = 0; k < kMaxAttributeDicts; ++k) {
                              if (keys[k] != 0) ++seen->uses[k]->count;
                            }
                            continue;
                          }
                          auto [known, fresh] = met.try_emplace(utils::hash128(std::string_view(fields)));
                          if (fresh) {
                            const Array attributes = attribute_dicts(tag);
                            for (std::size_t k = 0; k < attributes.size(); ++k) {
                              scratch.clear();
                              writer.write(scratch, attributes[k]);
                              // Never 0, which stands for no dictionary.
                              known->second[k] = utils::hash128(std::string_view(scratch)) | 1;
                            }
                          }
                          std::copy(known->second.begin(), known->second.end(), keys);
                          Recent& kept = recent[recent_next];
                          recent_next = (recent_next + 1) % kRecent;
                          recent_count = std::max(recent_count, recent_next == 0 ? kRecent : recent_next);
                          kept.fields = fields;
                          kept.keys = known->second;
                          kept.uses.fill(nullptr);
                          for (std::size_t k = 0; k < kMaxAttributeDicts; ++k) {
                            if (keys[k] == 0) continue;
                            // The elements of a task come in order: the
                            // first place it meets a key is its first.
                            Uses& use =
                                own_uses.try_emplace(keys[k], Uses{0, i * kMaxAttributeDicts + k}).first->second;
                            ++use.count;
                            kept.uses[k] = &use;
                          }
                        }
                        const std::lock_guard lock(uses_mutex);
                        for (const auto& [key, own] : own_uses) {
                          auto [use, fresh] = uses.try_emplace(key, own);
                          if (fresh) continue;
                          use->second.count += own.count;
                          use->second.first = std::min(use->second.first, own.first);
                        }
                      });
    std::vector<std::pair<std::size_t, utils::Hash128>> met_again;
    for (const auto& [key, use] : uses) {
      if (use.count >= 2) met_again.emplace_back(use.first, key);
    }
    std::sort(met_again.begin(), met_again.end());
    // Room for the shared dictionaries' objects, so that the list is not
    // doubled for the few a table adds.
    objects_.reserve(objects_.size() + met_again.size());
    for (const auto& [at, key] : met_again) {
      const std::size_t i = at / kMaxAttributeDicts;
      const std::size_t k = at % kMaxAttributeDicts;
      const Ref ref{next_++};
      shared_.emplace(key, ref);
      ObjectWriter writer(limits_);
      std::string written;
      writer.write(written, attribute_dicts(numbered_[i].node->tag)[k]);
      IndirectObject object{ref, {}, std::nullopt, true};
      object.written = std::move(written);
      object.crossed = writer.violation;
      objects_.push_back(std::move(object));
    }
    // What the elements' writing needs of the keys, in a quarter of their
    // room, which is kept until the last element is written: the object
    // of each shared dictionary, or that it is written in place.
    attribute_refs_.reset(new std::uint32_t[numbered_.size() * kMaxAttributeDicts]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, numbered_.size() * kMaxAttributeDicts, 4096),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t at = range.begin(); at != range.end(); ++at) {
                          const utils::Hash128 key = attribute_keys_[at];
                          std::uint32_t& into = attribute_refs_[at];
                          if (key == 0) {
                            into = kNoDict;
                          } else if (const auto found = shared_.find(key); found != shared_.end()) {
                            into = found->second.id;
                          } else {
                            into = kDictInPlace;
                          }
                        }
                      });
    attribute_keys_.reset();
    std::unordered_map<utils::Hash128, Ref, KeyHash>().swap(shared_);
  }

  // A key the writer names itself, with the space after it, in one append:
  // such names are short and plain, so none is escaped or long, and a long
  // table's elements write millions of them.
  template <std::size_t N>
  static void write_key(std::string& out, const char (&name)[N]) {
    char token[N + 1];
    token[0] = '/';
    std::memcpy(token + 1, name, N - 1);
    token[N] = ' ';
    out.append(token, N + 1);
  }

  void write_element(std::size_t index, ObjectWriter& writer, std::string& out) const {
    const Numbered& numbered = numbered_[index];
    const StructTag& tag = numbered.node->tag;
    const bool document = index == 0;
    const std::vector<StructNode>& children = document ? *document_children_ : numbered.node->children;
    const OptionalText& lang = document ? *document_lang_ : tag.lang;
    const auto key = [&]<std::size_t N>(const char (&name)[N]) { write_key(out, name); };
    const auto ref = [&](Ref value) { writer.write_ref(out, value); };
    // The page of the first marked content: the others on it are given by
    // their numbers alone.
    std::optional<std::uint32_t> page;
    std::size_t kids = 0;
    for (const StructNode& child : children) {
      const auto* leaf = std::get_if<MarkedRef>(&child.v);
      if (leaf != nullptr && !page) page = leaf->page;
      ++kids;
    }
    // The optional `/Type /StructElem` is left out, and the keys go in the
    // order that compresses best: what siblings share (type, parent, page)
    // before what they do not (their content, their column's attributes).
    out += "<<";
    key("S");
    writer.write_name(out, document ? std::string(document_role_) : type_name(tag));
    key("P");
    ref(numbered.parent);
    if (page) {
      key("Pg");
      ref(pages_[*page]);
    }
    if (kids > 0) {
      key("K");
      if (kids > 1) {
        writer.check_array(kids);
        out += '[';
      }
      // A child element's subtree follows it; the next child, that.
      std::uint32_t next_child = first_element_ + static_cast<std::uint32_t>(index) + 1;
      bool first = true;
      for (const StructNode& child : children) {
        if (!first) out += ' ';
        first = false;
        if (const auto* leaf = std::get_if<MarkedRef>(&child.v)) {
          if (*page == leaf->page) {
            writer.write_int(out, leaf->mcid);
          } else {
            out += "<<";
            key("Type");
            writer.write_name(out, "MCR");
            key("Pg");
            ref(pages_[leaf->page]);
            key("MCID");
            writer.write_int(out, leaf->mcid);
            out += ">>";
          }
        } else if (const auto* annotation = std::get_if<AnnotationId>(&child.v)) {
          const AnnotationObject& object = annotations_[annotation->index];
          out += "<<";
          key("Type");
          writer.write_name(out, "OBJR");
          key("Pg");
          ref(pages_[object.page]);
          key("Obj");
          ref(*object.ref);
          out += ">>";
        } else {
          ref(Ref{next_child});
          next_child += sizes_[next_child - first_element_];
        }
      }
      if (kids > 1) out += ']';
    }
    // Dictionaries written as objects of their own are only referred to:
    // a table's cells are made into dictionaries only when one of theirs
    // is not shared.
    const std::uint32_t* codes = attribute_refs_.get() + index * kMaxAttributeDicts;
    std::array<std::optional<Ref>, kMaxAttributeDicts> refs;
    std::size_t dicts = 0;
    bool all_shared = true;
    for (; dicts < kMaxAttributeDicts && codes[dicts] != kNoDict; ++dicts) {
      if (codes[dicts] != kDictInPlace) refs[dicts] = Ref{codes[dicts]};
      all_shared = all_shared && refs[dicts].has_value();
    }
    if (dicts > 0) {
      key("A");
      Array attributes;
      if (!all_shared) attributes = attribute_dicts(tag);
      if (dicts > 1) {
        writer.check_array(dicts);
        out += '[';
      }
      for (std::size_t k = 0; k < dicts; ++k) {
        if (k > 0) out += ' ';
        if (refs[k]) {
          ref(*refs[k]);
        } else {
          writer.write(out, attributes[k]);
        }
      }
      if (dicts > 1) out += ']';
    }
    const StructTagRare& rare = tag.rare();
    const auto string = [&]<std::size_t N>(const char (&name)[N], const String& value) {
      key(name);
      writer.write_string(out, value);
    };
    if (rare.title) string("T", text_string(*rare.title));
    if (rare.alt) string("Alt", text_string(*rare.alt));
    if (lang) string("Lang", text_string(*lang));
    if (tag.id) string("ID", literal(*tag.id));
    out += ">>";
  }

  // Appends what the attribute dictionaries of the tag are written from,
  // the fields that are set and then a bit for each field telling whether
  // it is, so that equal bytes give equal dictionaries; false when the tag
  // has no attributes.
  bool attribute_fields(const StructTag& tag, std::string& out) const {
    const StructTagRare& rare = tag.rare();
    const auto raw = [&out](const auto& value) {
      static_assert(std::is_trivially_copyable_v<std::decay_t<decltype(value)>>);
      out.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    const auto text = [&](std::string_view value) {
      raw(value.size());
      out += value;
    };
    std::uint32_t set_fields = 0;
    int field = 0;
    const auto set = [&](bool present) {
      set_fields |= static_cast<std::uint32_t>(present) << field++;
      return present;
    };
    if (set(tag.placement.has_value())) raw(*tag.placement);
    if (set(rare.bbox.has_value())) {
      // As written: in the page's coordinates.
      const StructBBox& box = *rare.bbox;
      const float height = box.page < heights_.size() ? heights_[box.page] : 0;
      for (const float v : {box.left, height - box.bottom, box.right, height - box.top}) raw(v);
    }
    if (set(tag.border_style.has_value())) raw(*tag.border_style);
    if (set(rare.border_thickness.has_value())) raw(*rare.border_thickness);
    if (set(rare.border_color.has_value())) raw(*rare.border_color);
    if (set(tag.background.has_value())) raw(*tag.background);
    if (set(rare.line_height.has_value())) raw(*rare.line_height);
    if (set(rare.baseline_shift.has_value())) raw(*rare.baseline_shift);
    if (set(rare.decoration.has_value())) raw(*rare.decoration);
    if (set(rare.decoration_color.has_value())) raw(*rare.decoration_color);
    if (set(rare.decoration_thickness.has_value())) raw(*rare.decoration_thickness);
    if (set(tag.list_numbering.has_value())) raw(*tag.list_numbering);
    if (set(rare.summary.has_value())) text(*rare.summary);
    if (set(tag.scope.has_value())) raw(*tag.scope);
    if (set(!tag.headers.empty())) {
      raw(tag.headers.size());
      for (const std::string& id : tag.headers) text(id);
    }
    if (set(rare.row_span.has_value())) raw(*rare.row_span);
    if (set(rare.col_span.has_value())) raw(*rare.col_span);
    raw(set_fields);
    return set_fields != 0;
  }

  Array attribute_dicts(const StructTag& tag) const {
    const StructTagRare& rare = tag.rare();
    // Sized once for the keys set, and not at all for the many tags
    // without attributes.
    const auto count = [](std::initializer_list<bool> set) { return std::count(set.begin(), set.end(), true); };
    const auto layout_keys = count({static_cast<bool>(tag.placement), static_cast<bool>(rare.bbox),
                                    static_cast<bool>(tag.border_style), static_cast<bool>(rare.border_thickness),
                                    static_cast<bool>(rare.border_color), static_cast<bool>(tag.background),
                                    static_cast<bool>(rare.line_height), static_cast<bool>(rare.baseline_shift),
                                    static_cast<bool>(rare.decoration), static_cast<bool>(rare.decoration_color),
                                    static_cast<bool>(rare.decoration_thickness)});
    const auto table_keys = count({static_cast<bool>(rare.summary), static_cast<bool>(tag.scope), !tag.headers.empty(),
                                   static_cast<bool>(rare.row_span), static_cast<bool>(rare.col_span)});
    Array out;
    const auto dicts = count({layout_keys > 0, static_cast<bool>(tag.list_numbering), table_keys > 0});
    if (dicts > 0) out.reserve(static_cast<std::size_t>(dicts));
    Dict layout;
    if (layout_keys > 0) reserve(layout, static_cast<std::size_t>(layout_keys));
    if (tag.placement) layout.set("Placement", name(*tag.placement == Placement::Block ? "Block" : "Inline"));
    if (rare.bbox) {
      const StructBBox& box = *rare.bbox;
      const float height = box.page < heights_.size() ? heights_[box.page] : 0;
      layout.set("BBox", Array{box.left, height - box.bottom, box.right, height - box.top});
    }
    if (tag.border_style) layout.set("BorderStyle", sides(*tag.border_style, border_style));
    if (rare.border_thickness) layout.set("BorderThickness", sides(*rare.border_thickness, [](float v) { return Object(v); }));
    if (rare.border_color) layout.set("BorderColor", sides(*rare.border_color, rgb_array));
    if (tag.background) layout.set("BackgroundColor", rgb_array(*tag.background));
    if (rare.line_height) layout.set("LineHeight", *rare.line_height);
    if (rare.baseline_shift) layout.set("BaselineShift", *rare.baseline_shift);
    if (rare.decoration) {
      static constexpr std::string_view kNames[] = {"Underline", "Overline", "LineThrough"};
      layout.set("TextDecorationType", name(kNames[static_cast<std::size_t>(*rare.decoration)]));
    }
    if (rare.decoration_color) layout.set("TextDecorationColor", rgb_array(*rare.decoration_color));
    if (rare.decoration_thickness) layout.set("TextDecorationThickness", *rare.decoration_thickness);
    push_owned(out, "Layout", std::move(layout));
    if (tag.list_numbering) {
      static constexpr std::string_view kNames[] = {"None", "Circle", "Decimal"};
      Dict list;
      list.set("O", name("List")).set("ListNumbering", name(kNames[static_cast<std::size_t>(*tag.list_numbering)]));
      out.push_back(std::move(list));
    }
    Dict table;
    if (table_keys > 0) reserve(table, static_cast<std::size_t>(table_keys));
    if (rare.summary) table.set("Summary", text_string(*rare.summary));
    if (tag.scope) {
      static constexpr std::string_view kNames[] = {"Both", "Column", "Row"};
      table.set("Scope", name(kNames[static_cast<std::size_t>(*tag.scope)]));
    }
    if (!tag.headers.empty()) {
      Array headers;
      for (const std::string& id : tag.headers) headers.push_back(literal(id));
      table.set("Headers", std::move(headers));
    }
    if (rare.row_span) table.set("RowSpan", *rare.row_span);
    if (rare.col_span) table.set("ColSpan", *rare.col_span);
    push_owned(out, "Table", std::move(table));
    return out;
  }

  const std::vector<Ref>& pages_;
  const std::vector<float>& heights_;
  std::vector<AnnotationObject>& annotations_;
  // The element holding each annotation, by id.
  std::map<std::uint32_t, Ref> annotation_parents_;
  std::uint32_t& next_;
  bool pdf20_;
  Limits limits_;
  // The root and the shared attribute dictionaries.
  std::vector<IndirectObject> objects_;
  // Numbered in order from `first_element_`; each element is written
  // when asked for, by whoever asks.
  std::vector<Numbered> numbered_;
  std::uint32_t first_element_ = 0;
  // The document element, the first numbered, and what the tree gives it.
  StructElement document_;
  const std::vector<StructNode>* document_children_ = nullptr;
  const OptionalText* document_lang_ = nullptr;
  std::string_view document_role_;
  // Layout, list and table attributes: at most one dictionary of each.
  static constexpr std::size_t kMaxAttributeDicts = 3;
  struct KeyHash {
    std::size_t operator()(utils::Hash128 key) const { return static_cast<std::size_t>(key ^ (key >> 64)); }
  };
  // While the shared dictionaries are found: the hash of each element's
  // attribute dictionaries as written, by element and place in its list
  // (0 for none), and the objects of those that are shared.
  std::unique_ptr<utils::Hash128[]> attribute_keys_;
  std::unordered_map<utils::Hash128, Ref, KeyHash> shared_;
  // Once they are known, by element and place: the number of the shared
  // dictionary's object, or one of these (no object has either number).
  static constexpr std::uint32_t kNoDict = 0;
  static constexpr std::uint32_t kDictInPlace = UINT32_MAX;
  std::unique_ptr<std::uint32_t[]> attribute_refs_;
  // The elements in each element's subtree, itself included, by number.
  std::vector<std::uint32_t> sizes_;
  // While numbering: the subtree sizes of the children of each wide list,
  // the elements with what the walk settles in its order, and whether the
  // tree must be numbered in one walk.
  std::mutex wide_mutex_;
  std::unordered_map<const std::vector<StructNode>*, std::vector<std::uint64_t>> wide_sizes_;
  tbb::concurrent_vector<std::uint32_t> noted_;
  std::atomic<bool> irregular_{false};
  // The element holding each marked sequence, by page and number; 0 for
  // none, which no object has. A long listing has hundreds of thousands.
  std::vector<std::vector<Ref>> parents_;
  std::vector<std::uint16_t> deep_headings_;
  std::map<std::string, Ref> ids_;
};

}  // namespace

std::string_view struct_display_name(StructType type) { return info(type).display; }

StructCategory struct_category(StructType type) { return info(type).category; }

StructureObjects write_structure(const StructTree& tree, const StructPages& pages,
                                 std::vector<AnnotationObject>& annotations, std::uint32_t& next, bool pdf20,
                                 const Limits& limits) {
  auto writer = std::make_unique<StructWriter>(pages, annotations, next, pdf20, limits);
  StructureObjects objects = writer->write(tree);
  objects.elements = std::move(writer);
  return objects;
}

}  // namespace selvo::pdf
