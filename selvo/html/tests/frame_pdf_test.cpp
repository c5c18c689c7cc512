// A document that places content through `html.frame` compiles to a PDF:
// paged output lays the frame's body out where the frame stands.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "fake_world.hpp"
#include "selvo/eval/eval.hpp"
#include "selvo/kit/embedded_fonts.hpp"
#include "selvo/layout/document.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/library/elements/foundations/target_elem.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/library.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/pdf/export.hpp"
#include "selvo/realize/realize.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/syntax/source.hpp"

namespace frame_pdf_test {

using namespace selvo;
using namespace selvo::library;

// Extends the evaluator's routines with those of layout, which this test needs to produce pages.
// The table is static because the library, the evaluator and the engine are given its address.
const RoutineTable& paged_routines() {
  static const RoutineTable table = [] {
    RoutineTable built = eval::evaluator_routines();
    selvo::layout::fill_layout_routines(built);
    return built;
  }();
  return table;
}

// The text of `qpdf --check` on the bytes, and its exit status.
int qpdf_check(const std::vector<std::uint8_t>& pdf, std::string& output) {
  // mkstemp replaces the X characters in place, so this must be a writable array.
  char path[] = "/tmp/frame_pdf_testXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  // Only the name is needed from here on; the file stays and is reopened through its path.
  close(fd);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before qpdf reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                              static_cast<std::streamsize>(pdf.size()));
  // Errors go to stderr, so it is joined to the output that popen captures.
  const std::string command = std::string("qpdf --check ") + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[256];
  while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // pclose gives a wait status, not the bare exit code: an exit with 3 arrives as 768. Zero still
  // means success, and -1 stands for a pipe that did not open.
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  std::remove(path);
  return status;
}

TEST(FramePdf, AFrameIsLaidOutOnThePage) {
  const FileId main = FileId::create(syntax::RootedPath(syntax::VirtualRoot::project(),
                                                        syntax::VirtualPath::create("/main.svo").value()));
  library::testing::FakeWorld world{main};
  FontBook book;
  for (const kit::EmbeddedFont& embedded : kit::embedded_fonts()) {
    // A font that cannot be parsed is skipped in both places, so the book and the world list the
    // same fonts in the same order.
    if (auto font = Font::make(Bytes::from_static(embedded.data), 0)) {
      book.push(font->info());
      world.add_font(*font);
    }
  }
  // The book is moved from here, so it must be filled before this point.
  world.set_font_book(std::make_shared<const utils::LazyHash<FontBook>>(std::move(book)));
  // The html feature is switched on although the output is paged, since the snippet calls
  // html.frame.
  const auto library = std::make_shared<const utils::LazyHash<Library>>(
      LibraryBuilder{.routines = &paged_routines(), .features = {.html = true}}.build());
  world.set_library(library);
  const syntax::Source source = syntax::Source::create(
      main, "#set page(width: 120pt, height: 80pt)\nBefore #html.frame[framed *text*] after.\n");

  Sink sink;
  TracedSpan traced;
  Route route;
  auto module = eval::eval(eval::StdLib::of(*library, &paged_routines()), Tracked<World>(world),
                           Tracked<TracedSpan>(traced), TrackedMut<Sink>(sink), route.track(),
                           Tracked<Introspector>(EmptyIntrospector::get()), source);
  // Stops the test on failure, because the module is dereferenced below.
  ASSERT_TRUE(module) << module.error()[0].message.str();

  Styles target;
  // Selects paged output explicitly; the setting is chained on top of the library's own styles for
  // layout.
  foundations::TargetElem::set_target(target, Target::Paged);
  const StyleChain base(library->get().styles);
  Engine engine{&paged_routines(),
                Tracked<World>(world),
                Tracked<Introspector>(EmptyIntrospector::get()),
                Tracked<TracedSpan>(traced),
                TrackedMut<Sink>(sink),
                Route()};
  auto document = selvo::layout::pages::layout_document(engine, display_content(std::move(*module).content()),
                                                 base.chain(target));
  ASSERT_TRUE(document) << document.error()[0].message.str();
  // The text and the framed body fit together on one page of 120pt by 80pt, so a second page would
  // mean that the frame was not placed in the flow as expected.
  ASSERT_EQ(document->pages.size(), 1u);

  pdf::PdfExportOptions options;
  options.tagged = false;
  auto pdf = pdf::write_pdf(*document, options);
  ASSERT_TRUE(pdf) << pdf.error()[0].message.str();
  std::string output;
  // Zero means that qpdf accepted the file; otherwise its report becomes the failure message.
  EXPECT_EQ(qpdf_check(*pdf, output), 0) << output;
}

}  // namespace frame_pdf_test
