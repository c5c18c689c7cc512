#pragma once
// The program's typesetting world: the main markup, the embedded templates,
// code theme and syntaxes, and the document's in-memory files, all held in
// memory; every other path is not found and packages are never fetched.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pilvar/render/error.hpp"
#include "pilvar/render/fonts.hpp"
#include "pilvar/render/settings.hpp"
#include "selvo/kit/time.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/syntax/source.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::render {

using selvo::syntax::FileId;

// A document's in-memory file.
using WorldFile = std::pair<FileId, selvo::library::Bytes>;

namespace world {

// The identifier of a fixed virtual path of the project root; "." and ".."
// pieces and repeated slashes are resolved. A path that is not valid (a
// backslash in a piece, a ".." above the root) is an internal fault: only
// the program's own paths reach it.
FileId project_id(std::string_view path);

// The routine table of every compilation: the evaluator's slots with
// realization and layout filled in.
const selvo::library::RoutineTable& routines();

// Builds what every world of the process shares (the standard library and
// the templates' sources) ahead of the first world, which otherwise builds
// it, and evaluates the templates, which the evaluator then keeps for the
// first document's import: the developer tool does it on the pool while it
// reads its input.
void prepare_shared();

}  // namespace world

class PvrWorld final : public selvo::library::World {
 public:
  // Fails only for a fixed date that is not a date. With `text_outlives`
  // the caller keeps `main_text` until the world is gone, and the world
  // reads it there once it let go of the tree rather than keep a copy.
  static selvo::utils::Expected<std::unique_ptr<PvrWorld>, RenderError> with_fonts(
      std::string_view main_text, std::vector<WorldFile> files, const RenderSettings& settings,
      std::shared_ptr<const FontSet> fonts, bool text_outlives = false);

  PvrWorld(const PvrWorld&) = delete;
  PvrWorld& operator=(const PvrWorld&) = delete;

  std::shared_ptr<const selvo::utils::LazyHash<selvo::library::Library>> library() const override;
  std::shared_ptr<const selvo::utils::LazyHash<selvo::library::FontBook>> font_book() const override;
  FileId main_file() const override;
  selvo::library::FileResult<selvo::syntax::Source> source(FileId id) const override;
  selvo::library::FileResult<selvo::library::Bytes> file(FileId id) const override;
  std::optional<selvo::library::Font> font(std::uint64_t index) const override;
  std::optional<selvo::library::Datetime> today(std::optional<selvo::library::Duration> offset) const override;

  // The main markup as a source, parsed again if its tree was let go.
  selvo::syntax::Source main_source() const;

  // Lets go of the main markup's parsed tree, keeping its text: a document
  // past evaluation rarely reads its own source again (an error's place in
  // the markup, a warning about a literal), and its tree is by far the
  // largest thing the world holds, many times the text itself. No answer
  // changes: a source is made from its id and text alone, so a request
  // after this parses the same source anew (once) and hashes as before.
  void release_main_tree() const;

 private:
  PvrWorld(std::vector<WorldFile> files, selvo::kit::Time time, selvo::syntax::Source main,
           std::shared_ptr<const FontSet> fonts);

  std::vector<WorldFile> files_;
  selvo::kit::Time time_;
  FileId main_id_;
  // Guards the two below; the layout asks for sources from many threads.
  mutable std::mutex main_mutex_;
  // The parsed main markup, none once released until asked for again.
  mutable std::optional<selvo::syntax::Source> main_;
  // The main markup's text while `main_`, which otherwise holds it, is none.
  mutable std::string main_text_;
  // The caller's text of the main markup, when it outlives the world: read
  // in place of `main_text_`, which then stays empty.
  std::optional<std::string_view> borrowed_text_;
  std::shared_ptr<const FontSet> fonts_;
};

}  // namespace pilvar::render
