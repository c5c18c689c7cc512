#pragma once
// The tag tree: a pre-pass over every page frame opens one group per element
// that matters to the structure (repairing elements that do not nest), the
// frame walk replays what the pre-pass recorded while it draws (filling the
// groups with marked content and handing cells, items and entries to their
// contexts), and the resolution turns the groups into the writer's
// structure tree.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <oneapi/tbb/task_group.h>

#include "selvo/library/diag.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/text/item.hpp"
#include "selvo/library/text/lang.hpp"
#include "selvo/pdf/document.hpp"
#include "tags/context.hpp"
#include "util/tasks.hpp"

namespace selvo::pdf::tags {

struct StackEntry {
  std::optional<library::Location> location;  // none for a logical child
  GroupId group;
  std::uint32_t position = 0;  // index of its entry in `progression`
};

struct Break {
  std::uint32_t position = 0;
  std::uint16_t close = 0;
  std::uint16_t reopen = 0;
};

struct Unfinished {
  std::uint32_t position = 0;
  GroupId group;
};

// What the pre-pass, the walk and the resolution share.
struct TagData {
  Groups groups;
  IdVec<OutlineCtx> outlines;
  IdVec<TableCtx> tables;
  // What each table cell's group took of its cell, by group: the pre-pass
  // makes the groups in order. Kept in blocks rather than one array grown
  // by doubling: a long table has one for every cell, and the pre-pass
  // holds them at its peak.
  IdVec<TableCellRecord> cell_records;
  IdVec<GridCtx> grids;
  IdVec<ListCtx> lists;
  IdVec<FigureCtx> figures;
  IdVec<BBoxCtx> bboxes;
  std::unordered_map<library::Location, std::vector<GroupId>, LocationHash> logical_children;
  // The current group after every tagged tag, and twice per frame group
  // with a logical parent: a long table has two for every cell, read to
  // the end of the walk.
  BlockVec<GroupId> progression;
  std::vector<Break> breaks;
  std::vector<Unfinished> unfinished;
  library::DiagList diagnostics;
  // The writer's id of each link annotation the groups hold, filled when
  // its page is finished.
  std::vector<std::optional<AnnotationId>> annotations;
  bool ua1 = false;
  // The document's language as the resolution settled it: the root's, else
  // that of the first element that has one.
  std::optional<library::Locale> language;
  // The chosen standards in list form for messages ("PDF/A-2b, PDF/UA-1").
  std::string standards;
};

// The text and dumps used by the tests: one group per line, indented by
// depth, with its kind, payload and children.
std::string dump_groups(const TagData& data);

class TagTreeBuilder final {
 public:
  TagTreeBuilder(std::optional<library::Locale> locale, bool ua1, std::string standards);

  library::DiagResult<void> visit_frame(const library::Frame& frame);
  // The finishing checks; the builder's data moves into the result.
  library::DiagResult<TagData> finish() &&;

 private:
  // The element as its start tag holds it, perhaps apart from its
  // location: a table's cells are kept once, as the table resolved them.
  void visit_start(const library::Content& element, std::optional<library::Location> location);
  library::DiagResult<void> visit_end(library::Location location);
  library::DiagResult<void> close_inner(std::size_t index);
  GroupId current() const { return data_.progression.back(); }
  GroupId push_group(const library::Content& element, GroupKind kind, bool located = false, bool par = false);
  GroupId push_standard(const library::Content& element, StructTag tag);

  TagData data_;
  std::vector<StackEntry> stack_;
  // The location of the start tag being visited, which its groups take.
  std::optional<library::Location> opening_;
  std::unordered_map<library::Location, std::vector<StackEntry>, LocationHash> pending_stacks_;
  // The groups of located elements in the order they were opened. Only a
  // logical parent is ever looked up by its location, so only those are
  // filed when the pre-pass ends: a long table opens a located group for
  // every cell, which a map would otherwise take one at a time.
  // In blocks, as the cells' records.
  IdVec<std::pair<library::Location, GroupId>> located_;
  std::uint32_t tables_ = 0;
  // The notes opened so far, which number their ids.
  std::uint32_t notes_ = 0;
  // The tables' contexts are made on the pool while the pre-pass goes on;
  // each task fills the context its table's group was given. Declared
  // after the data, the tasks are waited for before it goes.
  tbb::task_group making_;
  WaitOnExit making_wait_{making_};
};

// How an artifact is marked in the content: its type as the writer names it
// ("Pagination", "Layout", "Page", "Background", or empty for none) and the
// subtype of headers, footers and watermarks among the pagination ones.
struct ArtifactMark {
  std::string_view type;
  std::string_view subtype;
};
ArtifactMark artifact_mark(ArtifactType type);

// The walk's side of the tree: replays the progression, keeps the groups
// the walk is inside, marks content and feeds the contexts.
class TagWalk final {
 public:
  // `version` is the file's: background artifacts carry the page box in 1.7.
  explicit TagWalk(TagData& data, PdfVersion version = PdfVersion::Pdf17) : data_(data), version_(version) {
    open_.push_back(GroupId{0});
  }

  // Moves to the next recorded group (a tagged tag or the edge of a frame
  // group with a logical parent).
  void step();
  // Opens marked content for one drawn item on the surface and records it;
  // `box` is the item's bounding box on the page; `text` is the run drawn,
  // when it is one; `page_size` is the page's with its bleed. A run whose
  // language differs from its group's is marked with its language; the
  // first run of a group without one gives the group its language.
  void begin_item(Surface& surface, std::uint32_t page, const BBoxRect& box, const library::TextItem* text,
                  library::Size page_size);
  // Whether the next item's box counts: only for the innermost box of the
  // current logical context, and only while that box is on one page. The
  // box given `begin_item` and `begin_shape` is read only then, so that an
  // item need not be measured otherwise.
  bool wants_box() const;
  // Opens marked content for a shape: shapes draw the look of what holds
  // them (rules, borders, fills), so outside an artifact they are layout
  // artifacts rather than content of the current group; the box still
  // counts for the group's bounding box.
  void begin_shape(Surface& surface, std::uint32_t page, const BBoxRect& box, library::Size page_size);
  void end_item(Surface& surface);
  // The link group around the current group, for a link annotation drawn
  // there: the group, whether the annotation lies in an artifact, and the
  // link's alternative text. None when no link group holds it.
  struct LinkPlace {
    GroupId group;
    bool artifact = false;
    std::optional<std::string> alt;
    library::Span span = library::Span::detached();
  };
  std::optional<LinkPlace> link_place() const;
  // A new annotation of the link group: its slot, which the group holds.
  std::uint32_t add_annotation(GroupId link);
  void set_annotation(std::uint32_t slot, AnnotationId id);
  bool ua1() const { return data_.ua1; }
  // After the last page: figures, then tables, then grids.
  void finish_contexts();

 private:
  void enter(GroupId id);
  void leave(GroupId id, bool suspend);
  // The attributes of the text attribute groups the walk is inside, the
  // innermost first; a second kind of decoration is an error under PDF/UA-1.
  TextAttrs fold_attrs(const library::TextItem& text);
  // Grows the innermost box of the current logical context.
  void extend_box(std::uint32_t page, const BBoxRect& box);

  TagData& data_;
  PdfVersion version_;
  std::size_t cursor_ = 0;
  std::vector<GroupId> open_;
  // The groups a step enters, kept for the next step: every text run of a
  // long document is a step.
  std::vector<GroupId> chain_;
  std::vector<std::pair<GroupId, TextAttr>> attr_stack_;
  std::vector<std::pair<GroupId, Id<BBoxCtx>>> bbox_stack_;
  // Per open logical child: where its own text attributes and boxes begin
  // on the two stacks; what lies below belongs to the content around it.
  struct Context {
    GroupId group;
    std::size_t attrs = 0;
    std::size_t boxes = 0;
  };
  std::vector<Context> contexts_;
  std::size_t artifacts_ = 0;
  bool marked_ = false;
  // The cell record after the one a table took last.
  std::size_t next_record_ = 0;
};

// The groups as the writer's structure tree, or the collected diagnostics.
// Resolved, the data holds no groups any more, nor what only the walk read
// (the progression, breaks, located groups and logical children).
library::DiagResult<StructTree> resolve_tags(TagData& data);

// The structure tree as text, one element per line, for the tests.
std::string dump_structure(const StructTree& tree);

}  // namespace selvo::pdf::tags
