#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <oneapi/tbb/parallel_for.h>

#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "tags/tree.hpp"

namespace selvo::pdf::tags {

namespace lib = selvo::library;

namespace {

// A resolved structure element, or a leaf when it has none. The element is
// made in the writer's form at once, so that no second tree is built beside
// it; it stays open to its parent's list, which may still set its placement,
// until it goes into that list.
struct Node {
  std::shared_ptr<StructElement> element;
  std::variant<MarkedRef, AnnotationId> leaf;

  StructNode to_writer() && {
    if (element) return StructNode{std::shared_ptr<const StructElement>(std::move(element))};
    return std::visit([](auto ref) { return StructNode{ref}; }, leaf);
  }
};

Node leaf_node(std::variant<MarkedRef, AnnotationId> ref) {
  Node node;
  node.leaf = ref;
  return node;
}

Node element_node(StructTag tag, lib::Span span, std::vector<StructNode> children) {
  Node node;
  node.element = std::make_shared<StructElement>();
  node.element->tag = std::move(tag);
  node.element->span = span;
  node.element->children = std::move(children);
  return node;
}

struct BBoxAcc {
  bool invalid = false;
  std::optional<StructBBox> box;

  void merge_into(BBoxAcc& parent) const {
    parent.invalid = parent.invalid || invalid;
    if (invalid || !box) return;
    for (float v : {box->left, box->top, box->right, box->bottom}) {
      if (std::isnan(v)) utils::fault("float is NaN");
    }
    if (!parent.box) {
      parent.box = box;
    } else if (parent.box->page == box->page) {
      parent.box->left = std::min(parent.box->left, box->left);
      parent.box->top = std::min(parent.box->top, box->top);
      parent.box->right = std::max(parent.box->right, box->right);
      parent.box->bottom = std::max(parent.box->bottom, box->bottom);
    } else {
      parent.invalid = true;
      parent.box.reset();
    }
  }
};

// The children of one structure element: loose marked content inside a
// grouping element is wrapped in block-level spans.
class NodeList final {
 public:
  // Room for `expected` nodes: most children give one.
  NodeList(StructType parent, std::size_t expected)
      : grouping_(struct_category(parent) == StructCategory::Grouping) {
    done_.reserve(expected);
  }

  void push_back(Node node) {
    if (!grouping_) {
      done_.push_back(std::move(node).to_writer());
      return;
    }
    if (!node.element) {
      run_.push_back(std::move(node).to_writer());
      return;
    }
    flush();
    StructTag& tag = node.element->tag;
    if (struct_category(tag.type) == StructCategory::Inline) tag.placement = Placement::Block;
    done_.push_back(std::move(node).to_writer());
  }

  // Sized to fit: a list grown by doubling holds up to twice its nodes,
  // and the tree of a long document has hundreds of thousands of lists.
  std::vector<StructNode> finish() && {
    flush();
    done_.shrink_to_fit();
    return std::move(done_);
  }

 private:
  void flush() {
    if (run_.empty()) return;
    StructTag span;
    span.type = StructType::Span;
    span.placement = Placement::Block;
    run_.shrink_to_fit();
    done_.push_back(element_node(std::move(span), lib::Span::detached(), std::move(run_)).to_writer());
    run_ = {};
  }

  bool grouping_;
  std::vector<StructNode> done_;
  std::vector<StructNode> run_;
};

std::optional<std::string> alt_text(const lib::Settable<std::optional<lib::Str>>& field) {
  if (!field.is_set() || !field.get()) return std::nullopt;
  return std::string(field.get()->view());
}

// Only a tag that has a text takes the box of rare attributes for it.
void set_alt(StructTag& tag, std::optional<std::string> text) {
  if (text) tag.make_rare().alt = std::move(text);
}

// A group with a tag as resolving its children left it: its tag, its box,
// its language and its children's nodes.
struct Resolved {
  std::optional<StructTag> tag;
  BBoxAcc own;
  std::optional<lib::Locale> own_lang;
  std::vector<StructNode> children;
};

class Resolver final {
 public:
  explicit Resolver(TagData& data) : data_(data) {}

  // Resolves the children of a table the root holds, as meeting it among
  // the root's children would. A table carries its language, so what its
  // children settle stays in its own; nothing about the root is read. Not
  // under PDF/UA-1, whose heading and structure checks read what was met
  // before and report in document order.
  Resolved resolve_table_ahead(GroupId id) {
    if (data_.ua1) utils::fault("a table resolved ahead under PDF/UA-1");
    Group& g = data_.groups[id];
    if (g.kind.type != GroupType::Table || !carries_locale(g.kind.type)) utils::fault("a table to resolve ahead");
    Resolved resolved;
    resolved.own = own_bbox(g.kind);
    resolved.tag = resolve_tag(g);
    if (!resolved.tag) utils::fault("a table without its tag");
    resolved.own_lang = g.kind.locale;
    // The root gives its children no box to grow.
    resolved.children = children_of(g, *resolved.tag, resolved.own_lang, g.kind.has_bbox() ? &resolved.own : nullptr);
    return resolved;
  }
  // The tables resolved ahead, in the order the root holds them.
  void take_ahead(std::vector<std::pair<GroupId, Resolved>> ahead) { ahead_ = std::move(ahead); }

  // Resolves a child into `out`, a list of nodes or a structure element's
  // children.
  template <class Out>
  void item(std::optional<lib::Locale>& lang, BBoxAcc* acc, Out& out, const GroupItem& child) {
    if (const auto* ref = std::get_if<MarkedRef>(&child.v)) {
      out.push_back(leaf_node(*ref));
    } else if (const auto* annotation = std::get_if<AnnotationRef>(&child.v)) {
      // The slot is filled when the page that holds the annotation is
      // finished.
      if (annotation->index >= data_.annotations.size() || !data_.annotations[annotation->index]) {
        utils::fault("initialized annotation node");
      }
      out.push_back(leaf_node(*data_.annotations[annotation->index]));
    } else if (const auto* run = std::get_if<std::unique_ptr<TextRun>>(&child.v)) {
      text_run(**run, out);
    } else {
      group(std::get<GroupId>(child.v), lang, acc, out);
    }
  }

  // Every group inside an artifact only lends its box.
  void artifact_bbox(BBoxAcc* acc, const GroupItem& child) {
    const auto* id = std::get_if<GroupId>(&child.v);
    if (id == nullptr) return;
    Group& g = data_.groups[*id];
    BBoxAcc own = own_bbox(g.kind);
    BBoxAcc* inner = g.kind.has_bbox() ? &own : acc;
    for (const GroupItem& item : g.children) artifact_bbox(inner, item);
    release_children(g);
    if (g.kind.has_bbox() && acc) own.merge_into(*acc);
  }

 private:
  template <class Out>
  void text_run(const TextRun& run, Out& out) {
    const TextAttrs& attrs = run.attrs;
    if (!attrs.any()) {
      // Plain text, the most of any document: its leaves as they are.
      for (MarkedRef ref : run.ids) out.push_back(leaf_node(ref));
      return;
    }
    std::vector<StructNode> inner;
    inner.reserve(run.ids.size());
    for (MarkedRef ref : run.ids) inner.push_back(StructNode{ref});
    // Each attribute wraps what the ones before made; the outermost
    // element goes to the parent's list open.
    std::optional<Node> outer;
    const auto wrap = [&](StructTag tag) {
      if (outer) {
        inner.clear();
        inner.push_back(std::move(*outer).to_writer());
      }
      outer = element_node(std::move(tag), lib::Span::detached(), std::move(inner));
    };
    if (attrs.script || attrs.decoration || attrs.background) {
      StructTag span;
      span.type = StructType::Span;
      if (attrs.script) {
        span.make_rare().line_height = attrs.script->size;
        span.make_rare().baseline_shift = attrs.script->shift;
      }
      span.background = attrs.background;
      if (attrs.decoration) {
        StructTagRare& rare = span.make_rare();
        rare.decoration = static_cast<TextDecorationType>(attrs.decoration->kind);
        rare.decoration_color = attrs.decoration->color;
        rare.decoration_thickness = attrs.decoration->thickness;
      }
      wrap(std::move(span));
    }
    for (const auto& [flag, type] : {std::pair{attrs.strong, StructType::Strong}, std::pair{attrs.emph, StructType::Em}}) {
      if (!flag) continue;
      StructTag tag;
      tag.type = type;
      wrap(std::move(tag));
    }
    if (outer) out.push_back(std::move(*outer));
  }

  BBoxAcc own_bbox(const GroupKind& kind) const {
    BBoxAcc acc;
    if (!kind.bbox) return acc;
    const BBoxCtx& ctx = data_.bboxes[*kind.bbox];
    acc.invalid = ctx.invalid;
    acc.box = ctx.to_pdf_bbox();
    return acc;
  }

  std::optional<StructTag> take(TagSlot slot) {
    auto& held = data_.groups.tags[slot];
    if (!held) utils::fault("tag");
    std::optional<StructTag> tag = std::move(held);
    held.reset();
    return tag;
  }

  std::optional<StructTag> resolve_tag(const Group& g) {
    const GroupKind& kind = g.kind;
    if (inside_alt_ && kind.type != GroupType::Link) return std::nullopt;
    StructTag tag;
    switch (kind.type) {
      case GroupType::Root: utils::fault("the root group as a child");
      case GroupType::Artifact:
      case GroupType::LogicalParent:
      case GroupType::LogicalChild:
      case GroupType::TextAttr:
      case GroupType::Transparent: return std::nullopt;
      case GroupType::Outline: tag.type = StructType::TOC; break;
      case GroupType::OutlineEntry: tag.type = StructType::TOCI; break;
      case GroupType::Table:
        if (!kind.table) utils::fault("a table group without its context");
        return data_.tables[*kind.table].build_tag();
      case GroupType::TableCell:
        // A cell its table did not finish, or that met no table, has no
        // slot: it is a plain data cell.
        if (!kind.tag) {
          tag.type = StructType::TD;
          return tag;
        }
        return take(*kind.tag);
      case GroupType::Standard:
        if (!kind.tag) utils::fault("tag");
        return take(*kind.tag);
      case GroupType::Grid:
      case GroupType::GridCell: tag.type = StructType::Div; break;
      case GroupType::List:
        tag.type = StructType::L;
        tag.list_numbering = kind.numbering;
        break;
      case GroupType::ListItemLabel:
      case GroupType::TermsItemLabel: tag.type = StructType::Lbl; break;
      case GroupType::ListItemBody:
      case GroupType::TermsItemBody: tag.type = StructType::LBody; break;
      case GroupType::BibEntry: tag.type = StructType::BibEntry; break;
      case GroupType::FigureWrapper:
        if (!kind.figure || data_.figures[*kind.figure].captions.empty()) return std::nullopt;
        tag.type = StructType::Div;
        break;
      case GroupType::Figure:
        if (!kind.figure) utils::fault("a figure group without its context");
        return data_.figures[*kind.figure].build_tag();
      case GroupType::FigureCaption: tag.type = StructType::Caption; break;
      case GroupType::Image:
        tag.type = StructType::Figure;
        tag.placement = Placement::Block;
        if (kind.element) {
          if (const auto* image = kind.element->to_packed<lib::visualize::ImageElem>()) set_alt(tag, alt_text((*image)->alt));
        }
        break;
      case GroupType::Formula:
        tag.type = StructType::Formula;
        if (kind.element) {
          if (const auto* equation = kind.element->to_packed<lib::math::EquationElem>()) {
            set_alt(tag, alt_text((*equation)->alt));
            if ((*equation)->block.is_set() && (*equation)->block.get()) tag.placement = Placement::Block;
          }
        }
        break;
      case GroupType::Link: tag.type = StructType::Link; break;
      case GroupType::CodeBlock:
        tag.type = StructType::Code;
        tag.placement = Placement::Block;
        break;
      case GroupType::CodeBlockLine:
      case GroupType::Par: tag.type = StructType::P; break;
    }
    return tag;
  }

  void check_heading(const StructTag& tag, lib::Span span) {
    const std::uint16_t level = tag.level;
    if (data_.ua1 && level > last_heading_ + 1) {
      if (last_heading_ == 0) {
        data_.diagnostics.push_back(lib::SourceDiagnostic::error(span, "PDF/UA-1 error: the first heading must be of level 1"));
      } else {
        data_.diagnostics.push_back(
            lib::SourceDiagnostic::error(span, "PDF/UA-1 error: skipped from heading level " +
                                                   std::to_string(last_heading_) + " to " + std::to_string(level))
                .with_hint("heading levels must be consecutive"));
      }
    }
    last_heading_ = level;
  }

  void check_children(const StructTag& tag, lib::Span span, const std::vector<StructNode>& children) {
    std::vector<StructType> allowed;
    bool caption_allowed = false;
    switch (tag.type) {
      case StructType::TOC: allowed = {StructType::TOC, StructType::TOCI}; break;
      case StructType::TOCI:
        allowed = {StructType::TOC, StructType::P, StructType::Lbl, StructType::Reference, StructType::NonStruct};
        break;
      case StructType::L:
        allowed = {StructType::L, StructType::LI};
        caption_allowed = true;
        break;
      case StructType::LI: allowed = {StructType::Lbl, StructType::LBody}; break;
      case StructType::Table:
        allowed = {StructType::TR, StructType::THead, StructType::TBody, StructType::TFoot};
        caption_allowed = true;
        break;
      case StructType::TR: allowed = {StructType::TH, StructType::TD}; break;
      case StructType::THead:
      case StructType::TBody:
      case StructType::TFoot: allowed = {StructType::TR}; break;
      default: return;
    }
    const std::string parent(struct_display_name(tag.type));
    const std::string message = data_.standards + " error: invalid " + parent + " structure";
    const auto report = [&](lib::Span at, std::vector<std::string> hints) {
      lib::SourceDiagnostic diagnostic = lib::SourceDiagnostic::error(at, message);
      for (const std::string& hint : hints) diagnostic.hint(hint);
      data_.diagnostics.push_back(std::move(diagnostic));
    };
    if (caption_allowed) {
      std::vector<const StructElement*> captions;
      for (const StructNode& child : children) {
        const StructElement* element = child.element();
        if (element && element->tag.type == StructType::Caption) captions.push_back(element);
      }
      if (captions.size() > 1) {
        std::vector<std::string> hints{parent + " may not contain multiple caption (Caption) tags",
                                       "avoid manually calling `figure.caption`"};
        const bool all_spanned = std::all_of(captions.begin(), captions.end(),
                                             [](const StructElement* c) { return !c->span.is_detached(); });
        if (all_spanned) {
          for (const StructElement* caption : captions) report(caption->span, hints);
        } else {
          report(span, hints);
        }
      }
    }
    bool marked = false;
    for (const StructNode& node : children) {
      const StructElement* child = node.element();
      if (child == nullptr) {
        marked = true;
        continue;
      }
      if (child->tag.type == StructType::Caption && caption_allowed) continue;
      if (std::find(allowed.begin(), allowed.end(), child->tag.type) == allowed.end()) {
        report(child->span.is_detached() ? span : child->span,
               {parent + " may not contain " + std::string(struct_display_name(child->tag.type)),
                "this is probably caused by a show rule"});
      }
    }
    if (marked) {
      report(span, {parent + " may not contain marked content directly", "this is probably caused by a show rule"});
    }
  }

  // A group is read once, when its parent is resolved: its children go
  // as soon as their nodes are made, so that the groups of a long document
  // do not all stand beside its resolved tree.
  static void release_children(Group& g) { g.children.clear(); }

  template <class Out>
  void group(GroupId id, std::optional<lib::Locale>& lang, BBoxAcc* acc, Out& out) {
    Group& g = data_.groups[id];
    if (next_ahead_ < ahead_.size() && ahead_[next_ahead_].first == id) {
      finish_group(g, std::move(ahead_[next_ahead_++].second), lang, acc, out);
      return;
    }
    BBoxAcc own = own_bbox(g.kind);
    BBoxAcc* inner_acc = g.kind.has_bbox() ? &own : acc;
    std::optional<StructTag> tag = resolve_tag(g);
    if (tag && tag->type == StructType::Hn) check_heading(*tag, g.span);

    if (g.kind.type == GroupType::Artifact) {
      for (const GroupItem& child : g.children) artifact_bbox(inner_acc, child);
    } else if (!tag) {
      for (const GroupItem& child : g.children) item(lang, inner_acc, out, child);
    }
    if (!tag) {
      release_children(g);
      if (g.kind.has_bbox() && acc) own.merge_into(*acc);
      return;
    }

    std::optional<lib::Locale> own_lang = carries_locale(g.kind.type) ? g.kind.locale : std::nullopt;
    std::optional<lib::Locale>& slot = carries_locale(g.kind.type) ? own_lang : lang;
    std::vector<StructNode> children = children_of(g, *tag, slot, inner_acc);
    finish_group(g, Resolved{std::move(tag), own, std::move(own_lang), std::move(children)}, lang, acc, out);
  }

  // The children of a group that has a tag, resolved into its list.
  std::vector<StructNode> children_of(Group& g, const StructTag& tag, std::optional<lib::Locale>& slot,
                                      BBoxAcc* inner_acc) {
    const bool outer_alt = inside_alt_;
    if (tag.rare().alt) inside_alt_ = true;
    NodeList list(tag.type, g.children.size());
    for (const GroupItem& child : g.children) item(slot, inner_acc, list, child);
    release_children(g);
    inside_alt_ = outer_alt;
    return std::move(list).finish();
  }

  // A group with a tag whose children are resolved goes into its parent's
  // list; its box and language go to what holds it.
  template <class Out>
  void finish_group(const Group& g, Resolved resolved, std::optional<lib::Locale>& lang, BBoxAcc* acc, Out& out) {
    StructTag& tag = *resolved.tag;
    if (g.kind.has_bbox() && acc) resolved.own.merge_into(*acc);
    if (g.omit_if_empty && resolved.children.empty()) return;
    const std::optional<lib::Locale>& own_lang = resolved.own_lang;
    if (carries_locale(g.kind.type) && own_lang) {
      if (!lang || (lang->lang == own_lang->lang && lang->region == own_lang->region)) {
        lang = own_lang;
      } else {
        tag.lang = std::string(own_lang->rfc_3066().view());
      }
    }
    if ((tag.type == StructType::Table || tag.type == StructType::Figure || tag.type == StructType::Formula) &&
        g.kind.has_bbox() && !resolved.own.invalid && resolved.own.box) {
      tag.make_rare().bbox = resolved.own.box;
    }
    if (data_.ua1) check_children(tag, g.span, resolved.children);
    out.push_back(element_node(std::move(tag), g.span, std::move(resolved.children)));
  }

  TagData& data_;
  std::uint16_t last_heading_ = 0;
  bool inside_alt_ = false;
  std::vector<std::pair<GroupId, Resolved>> ahead_;
  std::size_t next_ahead_ = 0;
};

}  // namespace

lib::DiagResult<StructTree> resolve_tags(TagData& data) {
  // What only the walk read goes before the tree is made.
  data.groups.located = {};
  data.logical_children = {};
  data.progression = {};
  std::vector<Break>().swap(data.breaks);
  std::vector<Unfinished>().swap(data.unfinished);
  Resolver resolver(data);
  std::optional<lib::Locale> root_lang = data.groups[GroupId{0}].kind.locale;
  std::vector<Node> nodes;
  // Resolution adds no groups, so the root's list stays where it is.
  const GroupChildren& root_children = data.groups[GroupId{0}].children;
  // The tables the root holds are resolved side by side first: a long
  // table's cells are most of a document's elements. Each touches only its
  // own groups and tags, and what it leaves for the root is taken in order
  // as the root's children are resolved below.
  if (!data.ua1) {
    std::vector<std::pair<GroupId, Resolved>> ahead;
    for (const GroupItem& child : root_children) {
      const auto* id = std::get_if<GroupId>(&child.v);
      if (id != nullptr && data.groups[*id].kind.type == GroupType::Table) ahead.emplace_back(*id, Resolved{});
    }
    // A group is resolved once, where its one parent lists it.
    std::vector<GroupId> ids;
    for (const auto& [id, resolved] : ahead) ids.push_back(id);
    std::sort(ids.begin(), ids.end(), [](GroupId a, GroupId b) { return a.index < b.index; });
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) utils::fault("a table listed twice by the root");
    if (ahead.size() > 1) {
      tbb::parallel_for(std::size_t{0}, ahead.size(), [&](std::size_t i) {
        ahead[i].second = Resolver(data).resolve_table_ahead(ahead[i].first);
      });
      resolver.take_ahead(std::move(ahead));
    }
  }
  for (const GroupItem& child : root_children) resolver.item(root_lang, nullptr, nodes, child);
  if (!data.diagnostics.empty()) return utils::unexpected(data.diagnostics);
  data.groups = Groups{};
  StructTree tree;
  tree.children.reserve(nodes.size());
  for (Node& node : nodes) tree.children.push_back(std::move(node).to_writer());
  if (root_lang) tree.lang = std::string(root_lang->rfc_3066().view());
  data.language = root_lang;
  return tree;
}

}  // namespace selvo::pdf::tags
