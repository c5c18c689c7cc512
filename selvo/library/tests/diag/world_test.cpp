/*
 * Tests code that reads files through a World and records those reads. A Tracked<World> view notes
 * each question asked in a Constraint, which can later be validated against a world to see whether
 * the answers still hold. The tests use this to check when resolving a span needs the source, how
 * traces are attached to errors, and when a memoised result may be reused. The final test runs the
 * operations of FakeWorld itself through the same record-and-validate cycle, since the others rest
 * on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "fake_world.hpp"
#include "font_builder.hpp"

namespace selvo::library {
namespace world_test {

// A real face with nothing but a family name.
Font font_named(std::u16string_view family) {
  return *Font::make(Bytes(testing::FontBuilder::named(family).build()), 0);
}

using library::testing::FakeWorld;
using syntax::LinkedNode;
using syntax::Source;

// Calls value() on the parsed path, so the path must be a valid one. Equal paths are expected to
// give the same file, which lets tests name a file again by its path.
FileId file(std::string_view path) {
  return FileId::create(syntax::RootedPath(syntax::VirtualRoot::project(),
                                           syntax::VirtualPath::create(path).value()));
}

std::vector<std::string> messages(const DiagList& list) {
  std::vector<std::string> out;
  for (const SourceDiagnostic& diagnostic : list) out.push_back(diagnostic.message.str());
  return out;
}

// "= Title\n*strong* text": the strong node covers bytes 8..16.
struct SourceWorld {
  // The order of these members matters: source and world are both initialised from id, and members
  // are initialised in the order they are declared.
  FileId id = file("/world-test/main.sv");
  FileId missing = file("/world-test/missing.sv");
  Source source = Source::create(id, "= Title\n*strong* text");
  FakeWorld world{id};

  // Only id gets a source. The file called missing is left out on purpose, so that reading it
  // through the world fails.
  SourceWorld() { world.set_source(id, source); }

  // Looks up the node that covers the range and returns that node's own span. Unlike the range
  // span used for the lookup, this one can only be resolved with the source at hand. It throws if
  // no node matches, so pass the exact range of a node, such as 8..16 for the strong node.
  Span node_at(ByteRange range) const {
    return source.find(Span::from_range(id, range)).value().get().span();
  }
};

TEST(WorldRange, EveryNodeSpanResolvesToItsNode) {
  SourceWorld fixture;
  Tracked<World> world(fixture.world);
  std::size_t nodes = 0;
  // Held in a std::function because the lambda calls itself for the children, which a lambda
  // stored in auto could not do by name.
  std::function<void(const LinkedNode&)> visit = [&](const LinkedNode& node) {
    ++nodes;
    EXPECT_EQ(world_range(world, node->span()), node.range());
    for (const LinkedNode& child : node.children()) visit(child);
  };
  visit(LinkedNode(fixture.source.root()));
  // Guards against an empty pass: if the walk met just the root, the comparisons above would prove
  // little.
  EXPECT_GT(nodes, 3u);
}

TEST(WorldRange, ReadsTheSourceOnlyForNodeSpans) {
  SourceWorld fixture;
  const Span strong = fixture.node_at({8, 16});
  struct Case {
    const char* name;
    DiagnosticSpan location;
    std::optional<ByteRange> expected;
    bool reads_source;
  };
  // A sub-range is relative to the start of its span. Within the node at 8..16, 1..7 means 9..15,
  // and within the compact range 2..9, 1..3 means 3..5. Spans that already hold their range must
  // be resolved without touching the source, or results would depend on text they never used. An
  // unknown node number and an unreadable file give no range, but both count as reads, because a
  // changed source could change that answer.
  const Case cases[] = {
      {"node", DiagnosticSpan::at(strong), ByteRange{8, 16}, true},
      {"node with a sub-range", {strong, syntax::pack_range(1, 7)}, ByteRange{9, 15}, true},
      {"number no node has", DiagnosticSpan::at(*Span::from_number(fixture.id, 1u << 20)),
       std::nullopt, true},
      {"node of a file the world cannot read",
       DiagnosticSpan::at(*Span::from_number(fixture.missing, 2)), std::nullopt, true},
      {"compact range", DiagnosticSpan::at(Span::from_range(fixture.id, {2, 5})), ByteRange{2, 5},
       false},
      {"compact range with a sub-range",
       {Span::from_range(fixture.id, {2, 9}), syntax::pack_range(1, 3)},
       ByteRange{3, 5},
       false},
      {"wide range", DiagnosticSpan::file_range(fixture.id, 3, 9), ByteRange{3, 9}, false},
      {"detached", DiagnosticSpan::detached(), std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Each row gets a new constraint, so its size counts the reads of that row alone.
    utils::Constraint<World> reads;
    // The world is shared by the rows and its counter keeps growing, so the check compares the
    // difference.
    int before = fixture.world.calls(World::Op::Source);
    EXPECT_EQ(world_range(Tracked<World>(fixture.world, &reads), c.location), c.expected) << c.name;
    EXPECT_EQ(reads.size(), c.reads_source ? 1u : 0u) << c.name;
    EXPECT_EQ(fixture.world.calls(World::Op::Source) - before, c.reads_source ? 1 : 0) << c.name;
    // The recorded read holds while the source is unchanged.
    EXPECT_TRUE(reads.validate(fixture.world)) << c.name;
  }
}

TEST(WithTrace, EnclosureOfNodeSpansIsJudgedThroughTheWorld) {
  SourceWorld fixture;
  const Span strong = fixture.node_at({8, 16});
  const Span strong_text = fixture.node_at({9, 15});
  const Span heading = fixture.node_at({0, 7});
  // Builds a failed result with one error per span, in the order given, so the indices below match
  // the order of the arguments.
  auto fail = [](std::vector<Span> spans) -> DiagResult<int> {
    DiagList errors;
    for (Span span : spans) errors.push_back(SourceDiagnostic::error(span, "boom"));
    return utils::unexpected(std::move(errors));
  };
  auto entry = [] { return TracePoint::call(SharedString("f")); };

  // The step being traced is the strong node at 8..16. The text at 9..15 lies within it and the
  // node itself counts as enclosed, so neither gets a trace entry. The heading at 0..7 lies
  // outside and gets one that points at the step.
  auto traced = with_trace(fail({strong_text, strong, heading}), Tracked<World>(fixture.world),
                           entry, strong);
  ASSERT_FALSE(traced.has_value());
  EXPECT_TRUE(traced.error()[0].trace.empty());  // inside the step
  EXPECT_TRUE(traced.error()[1].trace.empty());  // the step itself
  ASSERT_EQ(traced.error()[2].trace.size(), 1u);
  EXPECT_EQ(traced.error()[2].trace[0],
            (TraceEntry{{TraceKind::NamedCall, SharedString("f")}, strong}));

  // Without the source the step's own range is unknown: errors pass unchanged.
  fixture.world.remove(fixture.id);
  // The heading is the span that was given an entry above. With the source gone its enclosure
  // cannot be judged, and the error must come through without one.
  auto unknown = with_trace(fail({heading}), Tracked<World>(fixture.world), entry, strong);
  EXPECT_TRUE(unknown.error()[0].trace.empty());
}

// A memoised reader of one file through the world that counts lines; a file
// that cannot be read gives 0 and a warning with the reason.
struct LineCounter {
  using Read =
      std::function<utils::Expected<std::size_t, FileError>(const Tracked<World>&, FileId)>;

  explicit LineCounter(Read read) : read(std::move(read)) {}

  Read read;
  utils::MemoCache<std::size_t, Tracked<World>, TrackedMut<Sink>> cache;
  // Goes up only when the memoised body really runs, so tests can tell a reused result from a new
  // one.
  int runs = 0;

  std::size_t operator()(FileId id, Span at, Tracked<World> world, TrackedMut<Sink> sink) {
    // The key holds only the file and the span. The world is not part of it: whether a stored
    // result fits is decided by the reads recorded while it was made. The lambda's parameters hide
    // the outer world and sink on purpose, because reads and warnings have to pass through the
    // ones the cache hands in to be recorded and replayed.
    return cache.call(
        utils::memo_key(id, at),
        [&](Tracked<World> world, TrackedMut<Sink> sink) -> std::size_t {
          ++runs;
          auto lines = read(world, id);
          if (lines.has_value()) return lines.value();
          // The failure is turned into a warning and a normal result of 0, so it is memoised like
          // a success.
          sink.warn(SourceDiagnostic::warning(at, SharedString(lines.error().to_string())));
          return 0;
        },
        world, sink);
  }
};

TEST(MemoisedWorldReads, FollowTheBytesAndReplayTheWarning) {
  struct Case {
    const char* name;
    std::function<void(FakeWorld&, FileId, std::string)> put;
    LineCounter::Read read;
  };
  const Case cases[] = {
      {"file",
       [](FakeWorld& world, FileId id, std::string text) {
         world.set_file(id, Bytes(SharedString(text)));
       },
       [](const Tracked<World>& world, FileId id) -> utils::Expected<std::size_t, FileError> {
         SELVO_TRY(auto bytes, world.file(id));
         auto data = bytes.as_slice();
         // Lines are newlines plus one, so the text with a single newline used below counts as 2,
         // in step with the source reader.
         return 1 + static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n'));
       }},
      // Each put parses afresh: a source with the same text must still be
      // taken as the same answer.
      {"source",
       [](FakeWorld& world, FileId id, std::string text) {
         world.set_source(id, Source::create(id, std::move(text)));
       },
       [](const Tracked<World>& world, FileId id) -> utils::Expected<std::size_t, FileError> {
         SELVO_TRY(auto source, world.source(id));
         return source.lines().len_lines();
       }},
  };
  for (const Case& c : cases) {
    // Each row has its own file, world and counter, so the expected run counts start from zero for
    // both readers.
    const FileId id = file(std::string("/world-test/memo-") + c.name + ".sv");
    const Span at = Span::from_range(id, {0, 1});
    FakeWorld world(id);
    LineCounter count(c.read);
    auto run = [&](Sink& sink) {
      return count(id, at, Tracked<World>(world), TrackedMut<Sink>(sink));
    };
    Sink sink;

    c.put(world, id, "*a*\nb");
    EXPECT_EQ(run(sink), 2u) << c.name;
    EXPECT_EQ(run(sink), 2u) << c.name;
    // Puts the same text again as a new value. Reuse has to depend on the content of the answer
    // and not on which object holds it.
    c.put(world, id, "*a*\nb");
    EXPECT_EQ(run(sink), 2u) << c.name;
    EXPECT_EQ(count.runs, 1) << c.name << ": equal answers reuse";

    c.put(world, id, "*a*\nb\nc");
    EXPECT_EQ(run(sink), 3u) << c.name;
    EXPECT_EQ(count.runs, 2) << c.name << ": changed bytes recompute";
    // The first result must still be stored next to the newer one under the same key. A cache with
    // a single entry per key would run a third time here.
    c.put(world, id, "*a*\nb");
    EXPECT_EQ(run(sink), 2u) << c.name;
    EXPECT_EQ(count.runs, 2) << c.name << ": going back reuses the first result";
    EXPECT_TRUE(sink.warnings().empty()) << c.name;

    // Removing the file changes the recorded answer from a success to an error, so neither stored
    // result fits and the body runs once more.
    world.remove(id);
    Sink first;
    EXPECT_EQ(run(first), 0u) << c.name;
    EXPECT_EQ(count.runs, 3) << c.name;
    ASSERT_EQ(first.warnings().size(), 1u) << c.name;
    const std::string warning = first.warnings()[0].message.str();
    EXPECT_NE(warning.find("not found"), std::string::npos) << c.name << ": " << warning;

    // A new sink shows that the warning comes from the stored result: the body does not run again,
    // yet the same text arrives at the same span.
    Sink second;
    EXPECT_EQ(run(second), 0u) << c.name;
    EXPECT_EQ(count.runs, 3) << c.name;
    EXPECT_EQ(messages(second.warnings()), std::vector<std::string>{warning}) << c.name;
    EXPECT_EQ(second.warnings()[0].location, DiagnosticSpan::at(at)) << c.name;
  }
}

// Every operation of the world is recorded once and its record fails as soon
// as the world answers differently.
TEST(FakeWorld, EveryOperationIsRecordedAndValidated) {
  const FileId id = file("/world-test/ops.sv");
  struct Case {
    World::Op op;
    std::function<void(const Tracked<World>&)> ask;
    std::function<void(FakeWorld&)> change;
  };
  // Each change has to alter the answer to the very question asked. The world starts with one
  // font, so adding a second changes what font 1 gives, and the file and source rows go from a
  // failed read to a successful one.
  const Case cases[] = {
      {World::Op::Library, [](const Tracked<World>& world) { world.library(); },
       [](FakeWorld& world) {
         world.set_library(std::make_shared<const utils::LazyHash<Library>>(
             LibraryBuilder{.features = {.assets = true}}.build()));
       }},
      {World::Op::FontBook, [](const Tracked<World>& world) { world.font_book(); },
       [](FakeWorld& world) {
         FontBook book;
         book.add_alias("serif", "sans");
         world.set_font_book(std::make_shared<const utils::LazyHash<FontBook>>(std::move(book)));
       }},
      {World::Op::Font, [](const Tracked<World>& world) { world.font(1); },
       [](FakeWorld& world) { world.add_font(font_named(u"Sans")); }},
      {World::Op::Today, [](const Tracked<World>& world) { world.today(std::nullopt); },
       [](FakeWorld& world) {
         world.set_today([](std::optional<Duration>) { return Datetime::from_ymd(2024, 2, 29); });
       }},
      {World::Op::File, [id](const Tracked<World>& world) { (void)world.file(id); },
       [id](FakeWorld& world) { world.set_file(id, Bytes(SharedString("x"))); }},
      {World::Op::Source, [id](const Tracked<World>& world) { (void)world.source(id); },
       [id](FakeWorld& world) { world.set_source(id, Source::create(id, "x")); }},
  };
  for (const Case& c : cases) {
    const auto index = static_cast<int>(c.op);
    FakeWorld world(id);
    // The library, the font book and one font are set before recording, so that the changes
    // replace known answers.
    world.set_library(std::make_shared<const utils::LazyHash<Library>>(LibraryBuilder{}.build()));
    world.set_font_book(std::make_shared<const utils::LazyHash<FontBook>>(FontBook()));
    world.add_font(font_named(u"Serif"));

    utils::Constraint<World> reads;
    Tracked<World> view(world, &reads);
    c.ask(view);
    c.ask(view);
    // Both questions reach the world, since tracking does not cache answers, but the equal reads
    // are kept as one record.
    EXPECT_EQ(world.calls(c.op), 2) << index;
    EXPECT_EQ(reads.size(), 1u) << index;
    EXPECT_TRUE(reads.validate(world)) << index;
    c.change(world);
    EXPECT_FALSE(reads.validate(world)) << index;
  }

  // The main file is given when the world is built, so this check compares against a second world
  // instead of changing the first.
  FakeWorld world(id);
  utils::Constraint<World> reads;
  EXPECT_EQ(Tracked<World>(world, &reads).main_file(), id);
  EXPECT_TRUE(reads.validate(world));
  EXPECT_FALSE(reads.validate(FakeWorld(file("/world-test/other.sv"))));
}

}  // namespace world_test
}  // namespace selvo::library
