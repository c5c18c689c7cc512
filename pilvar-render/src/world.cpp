/*
 * Answers what the evaluator and layout ask of their surroundings: library, sources, file bytes,
 * fonts and the date. What all documents have in common is built once by shared(), while each
 * PvrWorld adds its main text, files, fonts and clock. Lookups by id try the main file first, then
 * the shared files, then the world's own. The main source can be dropped with release_main_tree
 * and is parsed again on the next request, with a mutex guarding that state. prepare_shared does
 * the shared work ahead of the first document.
 */
#include "pilvar/render/world.hpp"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "pilvar/emit/svo/templates.hpp"
#include "pilvar/render/templates.hpp"
#include "selvo/eval/eval.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/library.hpp"
#include "selvo/realize/realize.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"

namespace pilvar::render {

namespace lib = selvo::library;
namespace syn = selvo::syntax;
using selvo::utils::unexpected;

namespace world {

// Splits the path at its slashes and pushes one component per piece: "/main.svo" gives the root
// and then "main.svo". A path that can't be represented is a fault, not an error value, so this is
// for paths fixed in the program, not for names from input.
FileId project_id(std::string_view path) {
  syn::Segments segments;
  bool first = true;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view piece = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    selvo::utils::Expected<void, syn::PathError> pushed;
    if (piece.empty()) {
      // Only an empty first piece, from a leading slash, means the root. Later ones, from a
      // doubled or trailing slash, add nothing, so "a//b/" gives the same segments as "a/b".
      if (first && !path.empty()) pushed = segments.push_component(syn::Component::root());
    } else if (piece == ".") {
      pushed = segments.push_component(syn::Component::cur_dir());
    } else if (piece == "..") {
      pushed = segments.push_component(syn::Component::parent_dir());
    } else {
      auto segment = syn::Segment::create(piece);
      if (!segment) selvo::utils::fault("static paths are valid");
      pushed = segments.push_component(syn::Component::normal(*segment));
    }
    if (!pushed) selvo::utils::fault("static paths are valid");
    first = false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return FileId::create(syn::RootedPath(syn::VirtualRoot::project(), std::move(segments).finish()));
}

// Built once, on the first call, and at a fixed address from then on, which matters because the
// library builder is given a pointer to it.
const lib::RoutineTable& routines() {
  static const lib::RoutineTable table = [] {
    lib::RoutineTable built = selvo::eval::evaluator_routines();
    built.realize = [](lib::RealizeMode mode, lib::Engine& engine, lib::SplitLocator& locator,
                       lib::Arenas& arenas, const lib::Content& content, lib::StyleChain styles) {
      return selvo::realize::realize(mode, engine, locator, arenas, content, styles);
    };
    selvo::layout::fill_layout_routines(built);
    return built;
  }();
  return table;
}

}  // namespace world

namespace {

// What every world of the process shares, built on first use and, like the
// memo caches that hold results made from it, kept until the process ends.
struct Shared {
  std::shared_ptr<const selvo::utils::LazyHash<lib::Library>> library;
  FileId main;
  // In the order of the embedded table.
  std::vector<syn::Source> templates;
  // Just the id; file() takes the bytes from the embedded data.
  FileId code_theme;
  std::vector<std::pair<FileId, lib::Bytes>> syntaxes;
};

// Borrows the text without copying it, so the text must live until the process ends, as embedded
// data and the shared templates' sources do.
lib::Bytes static_text(std::string_view text) {
  return lib::Bytes::from_static({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

Shared build_shared() {
  lib::LibraryBuilder builder;
  builder.routines = &world::routines();
  // Parsing the templates takes most of the build: each is parsed on its
  // own, and the list keeps the table's order. Isolated: the build runs
  // once, under the guard of its first caller, and a thread waiting for its
  // share must not take outside work that could ask for the build again.
  const std::span<const templates::Embedded> table = templates::table();
  // The ids are made before the parallel part, so the tasks only read them.
  std::vector<FileId> ids;
  ids.reserve(table.size());
  for (const templates::Embedded& file : table) ids.push_back(world::project_id(file.path));
  std::vector<std::optional<syn::Source>> parsed(table.size());
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(std::size_t{0}, table.size(), [&](std::size_t i) {
      // Each task writes its own slot, so no lock is needed and the slot number keeps the order
      // whichever task ends first.
      parsed[i] = syn::Source::create(ids[i], std::string(table[i].text));
    });
  });
  std::vector<syn::Source> templates;
  templates.reserve(table.size());
  // Every slot is filled once parallel_for has returned, so the optionals can be opened without a
  // test.
  for (std::optional<syn::Source>& source : parsed) templates.push_back(std::move(*source));
  std::vector<std::pair<FileId, lib::Bytes>> syntaxes;
  const templates::Embedded syntax = templates::code_syntax();
  syntaxes.emplace_back(world::project_id(syntax.path), static_text(syntax.text));
  return Shared{std::make_shared<const selvo::utils::LazyHash<lib::Library>>(builder.build()),
                world::project_id("/main.svo"), std::move(templates), world::project_id(templates::code_theme().path),
                std::move(syntaxes)};
}

// Concurrent first callers wait for the one that builds. build_shared must not call this function,
// directly or through a helper, since re-entering the initialisation of a static is undefined. The
// object is never deleted, so its destructor can't run at exit while something still refers to it.
const Shared& shared() {
  static const Shared& value = *new Shared(build_shared());
  return value;
}

// An id rooted in a package is reported as a missing package, any other by its path without the
// leading slash.
lib::FileError not_found(FileId id) {
  const syn::RootedPath& path = id.get();
  if (const syn::PackageSpec* package = path.root().package()) {
    return lib::FileError::Package{lib::PackageError(lib::PackageError::NotFound{*package})};
  }
  return lib::FileError::NotFound{std::string(path.vpath().text_without_slash())};
}

}  // namespace

// Optional work done early: the evaluation's result and warnings are discarded, and if the world
// can't be made, the shared data is built all the same.
void world::prepare_shared() {
  const Shared& all = shared();
  // The theme, which imports every other template, evaluated as a
  // document's import of it evaluates it: the evaluator keeps the modules,
  // and the first document's import finds them made. Evaluating a module
  // reads nothing of the world but the templates, so any world serves.
  const FileId theme = world::project_id(emit::svo::templates::kThemePath);
  const auto source = std::find_if(all.templates.begin(), all.templates.end(),
                                   [&](const syn::Source& template_source) { return template_source.id() == theme; });
  if (source == all.templates.end()) selvo::utils::fault("the theme is among the templates");
  auto made = PvrWorld::with_fonts("", {}, RenderSettings{}, FontSet::embedded_only());
  if (!made) return;
  const PvrWorld& world = **made;
  // Held in a local because StdLib::of is given a reference to the library, which has to stay
  // alive through the evaluation.
  const auto library = world.library();
  const selvo::utils::Tracked<lib::World> tracked(world);
  lib::TracedSpan traced;
  lib::Sink sink;
  lib::Route route;
  (void)selvo::eval::eval(selvo::eval::StdLib::of(*library, &world::routines()), tracked,
                          selvo::utils::Tracked<lib::TracedSpan>(traced), selvo::utils::TrackedMut<lib::Sink>(sink),
                          route.track(), selvo::utils::Tracked<lib::Introspector>(lib::EmptyIntrospector::get()),
                          *source);
}

// Returns what is wrong with the date, or nothing if it exists in the calendar. The month has to
// be checked before the day, because it indexes the table of month lengths.
std::optional<std::string> check_fixed_date(const FixedDate& date) {
  if (date.year < lib::Datetime::kMinYear || date.year > lib::Datetime::kMaxYear) {
    return "the year " + std::to_string(date.year) + " lies outside -9999 to 9999";
  }
  if (date.month < 1 || date.month > 12) return "there is no month " + std::to_string(date.month);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year and 1900 is not: 1900 divides by 100 but leaves 300 when divided by 400,
  // so its February keeps 28 days and the 29th is refused. Negative years work too, since the
  // remainders are only compared with zero.
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  const int length = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
  if (date.day < 1 || date.day > length) {
    return "month " + std::to_string(date.month) + " of " + std::to_string(date.year) + " has no day " +
           std::to_string(date.day);
  }
  return std::nullopt;
}

// The date is settled before the main text is parsed, so a bad setting fails early. With
// text_outlives the caller promises that the memory behind main_text lives as long as the world,
// which may then keep a view of it instead of a copy.
selvo::utils::Expected<std::unique_ptr<PvrWorld>, RenderError> PvrWorld::with_fonts(
    std::string_view main_text, std::vector<WorldFile> files, const RenderSettings& settings,
    std::shared_ptr<const FontSet> fonts, bool text_outlives) {
  selvo::kit::Time time = selvo::kit::Time::system();
  if (settings.fixed_date) {
    const FixedDate& date = *settings.fixed_date;
    if (std::optional<std::string> problem = check_fixed_date(date)) {
      return unexpected(RenderError::plain("the fixed date of the render settings is not a date: " + *problem));
    }
    std::optional<lib::Datetime> midnight = lib::Datetime::from_ymd(date.year, date.month, date.day);
    if (!midnight) return unexpected(RenderError::plain("the fixed date of the render settings is not a date"));
    auto fixed = selvo::kit::Time::fixed(*midnight);
    if (!fixed) {
      return unexpected(RenderError::plain("the fixed date of the render settings is refused: " +
                                           std::string(fixed.error().view())));
    }
    time = std::move(*fixed);
  }
  // The main file has the same id in every world; only its text differs.
  syn::Source main = syn::Source::create(shared().main, std::string(main_text));
  auto world =
      std::unique_ptr<PvrWorld>(new PvrWorld(std::move(files), std::move(time), std::move(main), std::move(fonts)));
  // Borrowed only as the source holds it, so that a source made again
  // from it is the same.
  if (text_outlives && world->main_->text() == main_text) world->borrowed_text_ = main_text;
  return world;
}

PvrWorld::PvrWorld(std::vector<WorldFile> files, selvo::kit::Time time, syn::Source main,
                   std::shared_ptr<const FontSet> fonts)
    : files_(std::move(files)),
      time_(std::move(time)),
      main_id_(main.id()),
      main_(std::move(main)),
      fonts_(std::move(fonts)) {}

std::shared_ptr<const selvo::utils::LazyHash<lib::Library>> PvrWorld::library() const { return shared().library; }

std::shared_ptr<const selvo::utils::LazyHash<lib::FontBook>> PvrWorld::font_book() const { return fonts_->book(); }

FileId PvrWorld::main_file() const { return main_id_; }

// Const to callers, yet it may parse the text again after a release. The copy it returns is made
// while the lock is still held, so a release on another thread can't empty main_ halfway through.
syn::Source PvrWorld::main_source() const {
  const std::lock_guard lock(main_mutex_);
  if (!main_) {
    // The id and text are those of the released source. A borrowed text is copied because the view
    // must serve again after the next release; an owned one is moved, since the new source holds
    // it from here on.
    main_ = syn::Source::create(main_id_, borrowed_text_ ? std::string(*borrowed_text_) : std::move(main_text_));
    main_text_ = std::string();
  }
  return *main_;
}

void PvrWorld::release_main_tree() const {
  const std::lock_guard lock(main_mutex_);
  // A second release in a row must stop here: there is no source left to take the text from, and
  // main_text_ already holds it unless it is borrowed.
  if (!main_) return;
  // The text has to be saved before the reset, or an unborrowed source could not be made again.
  if (!borrowed_text_) main_text_ = main_->text();
  main_.reset();
}

// Templates are tried before the world's own files, so an added file with a template's id is never
// reached.
lib::FileResult<syn::Source> PvrWorld::source(FileId id) const {
  if (id == main_id_) return main_source();
  for (const syn::Source& source : shared().templates) {
    if (source.id() == id) return source;
  }
  for (const WorldFile& file : files_) {
    // The file exists but is not markup, which is a different error from an unknown id. The code
    // theme and the syntaxes get no such answer here and end as not found.
    if (file.first == id) return unexpected(lib::FileError(lib::FileError::NotSource{}));
  }
  return unexpected(not_found(id));
}

lib::FileResult<lib::Bytes> PvrWorld::file(FileId id) const {
  // Copied on request: a document rarely reads its own markup as bytes,
  // and a copy kept beside the source doubled the largest text in memory.
  if (id == main_id_) {
    // The text may sit in the parsed source, the borrowed view or the saved string, and a release
    // or a new parse moves it between them, so the choice and the copy happen under one lock.
    const std::lock_guard lock(main_mutex_);
    return lib::Bytes(selvo::utils::SharedString(main_             ? main_->text()
                                                 : borrowed_text_ ? *borrowed_text_
                                                                  : std::string_view(main_text_)));
  }
  const Shared& all = shared();
  // The templates and the theme live as long as the process.
  for (const syn::Source& source : all.templates) {
    if (source.id() == id) return static_text(source.text());
  }
  if (id == all.code_theme) return static_text(templates::code_theme().text);
  for (const auto& [syntax, bytes] : all.syntaxes) {
    if (syntax == id) return bytes;
  }
  for (const WorldFile& file : files_) {
    if (file.first == id) return file.second;
  }
  return unexpected(not_found(id));
}

std::optional<lib::Font> PvrWorld::font(std::uint64_t index) const { return fonts_->font(index); }

// Without an offset the clock gets an empty shift, not a shift of zero. The clock is the fixed
// date when the settings name one and the system's otherwise.
std::optional<lib::Datetime> PvrWorld::today(std::optional<lib::Duration> offset) const {
  std::optional<lib::TodayOffset> shift;
  if (offset) shift = lib::TodayOffset::from_duration(*offset);
  return time_.today(shift);
}

}  // namespace pilvar::render
