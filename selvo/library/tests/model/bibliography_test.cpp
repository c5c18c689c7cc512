// Bibliographies built by the element's constructor: the sources' formats
// by extension or by guessing, the messages of their failures, empty and
// repeated keys, source order, and the memoised decoding.

#include "selvo/library/model/bibliography.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {
namespace bibliography_test {

using model::BibliographyElem;
using syntax::RootedPath;
using syntax::VirtualPath;
using syntax::VirtualRoot;

// Runs the bibliography constructor against files held in a test world and reads the outcome back
// as a list of keys or as a failure text. The arguments are placed in /doc/main.svo, so a plain
// name such as refs.bib is looked up in /doc. The numbers passed with the arguments are spans, and
// they return after the @ in the messages. The tables build a new Fixture for each row, while the
// memoisation test keeps a single one so that its calls can share results.
FileId file(std::string_view path) {
  return FileId::create(RootedPath(VirtualRoot::project(), *VirtualPath::create(path)));
}

// As a source, bytes are the bibliography text itself, while a string is the path of a file to
// read. Both wrap the same kind of text, so the choice of helper decides which route a case takes.
Value bytes(std::string_view text) { return Value::from_bytes(Bytes(Str(text))); }
Value str(std::string_view text) { return Value::from_str(Str(text)); }
Value array(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }

// The two samples hold one entry each, with different keys. The keys in an outcome thus tell which
// reader ran and in which order the sources were taken.
constexpr std::string_view kYaml = "yam:\n  type: book\n  title: From YAML\n";
constexpr std::string_view kBib = "@book{bib, title = {From BibLaTeX}}\n";

// The files every case can name, beside the document /doc/main.svo.
struct Fixture {
  testing::TestEngine t;
  // Gives the arguments a place in the project. No text is stored for it here, since its path is
  // what the lookups need.
  FileId main = file("/doc/main.svo");

  Fixture() {
    t.world.set_file(file("/doc/refs.yaml"), Bytes(Str(kYaml)));
    t.world.set_file(file("/doc/refs.yml"), Bytes(Str(kYaml)));
    t.world.set_file(file("/doc/refs.bib"), Bytes(Str(kBib)));
    // The same entry as refs.bib under another name. It serves the check on upper-case extensions
    // and also the one for a key repeated across two files.
    t.world.set_file(file("/doc/REFS.BIB"), Bytes(Str(kBib)));
    // This file and the one without an extension contain valid YAML, so their rejection can be due
    // to nothing but the name.
    t.world.set_file(file("/doc/refs.json"), Bytes(Str(kYaml)));
    t.world.set_file(file("/doc/refs"), Bytes(Str(kYaml)));
    // A lone 0xE9 at the end is not valid UTF-8. The extension is one that is refused as well,
    // which shows which of the two checks comes first.
    t.world.set_file(file("/doc/latin1.json"), Bytes(Str("caf\xE9")));
    // The key a appears three times and b once. Each repeat after the first is listed, so the
    // message reads "a, a".
    t.world.set_file(file("/doc/dup.bib"), Bytes(Str("@misc{a,}\n@misc{b,}\n@misc{a,}\n@misc{a,}\n")));
    t.world.set_file(file("/doc/empty-key.bib"), Bytes(Str("@misc{, title = {x}}\n")));
    // Both entries are faulty, the first by its month and the second by its syntax, to show that
    // one error is reported and that it is the first.
    t.world.set_file(file("/doc/broken.bib"), Bytes(Str("@misc{a, date = {2001-13}}\n@misc{b c}\n")));
  }

  // The constructor called with these arguments, all at spans of main.
  DiagResult<Content> construct(std::vector<testing::ArgSpec> specs) {
    // Placing the spans in main is what lets relative paths resolve beside it.
    Args args = testing::make_args_in(main, std::move(specs));
    return BibliographyElem::kVtable.construct(t.engine, args);
  }
};

// The keys in order, or the failure.
std::string keys_of(const DiagResult<Content>& result) {
  // A failure comes back as its message with the span, so one expected string per row covers both
  // success and failure.
  if (!result) return testing::describe(result);
  const auto* elem = result->to_packed<BibliographyElem>();
  if (elem == nullptr) return "(no bibliography)";
  std::string out;
  for (const csl::Entry& entry : (*elem)->sources.derived.entries()) {
    // The separator goes in before every key but the first. A bibliography without entries gives
    // an empty string, which is the expected outcome for an empty source array.
    if (!out.empty()) out += " ";
    out += entry.key();
  }
  return out;
}

// Returns a reference into the content held by the result, so the result must outlive it. Neither
// success nor the element type is checked here; callers assert success first.
const Bibliography& bibliography_of(const DiagResult<Content>& result) {
  return (*result->to_packed<BibliographyElem>())->sources.derived;
}

TEST(BibliographyConstruct, SourcesFormatsAndFailures) {
  struct Case {
    const char* name;
    std::vector<testing::ArgSpec> args;
    const char* outcome;  // the keys in order, or the failure
  };
  // Formats follow the extension, whatever its case, and sources keep the order of the array: YAML
  // first gives "yam bib", BibLaTeX first "bib yam". An empty array is accepted, whereas leaving
  // the sources out is an error. Faults in the sources stand at 4, those in a style or full
  // argument at 5.
  const Case cases[] = {
      {"no argument", {}, "missing argument: sources @ 3"},
      {"only a title", {{"title", str("Works"), 4}}, "missing argument: sources @ 3"},
      {"a number", {{"", Value::from_int(1), 4}}, "expected path, string, bytes, or array, found integer @ 4"},
      {"a missing file", {{"", str("nope.bib"), 4}}, "file not found (searched at /doc/nope.bib) @ 4"},
      {"YAML", {{"", str("refs.yaml"), 4}}, "yam"},
      {"YML", {{"", str("refs.yml"), 4}}, "yam"},
      {"BibLaTeX", {{"", str("refs.bib"), 4}}, "bib"},
      {"upper-case extension", {{"", str("REFS.BIB"), 4}}, "bib"},
      {"JSON", {{"", str("refs.json"), 4}}, "unknown bibliography format (must be .yaml/.yml or .bib) @ 4"},
      {"no extension", {{"", str("refs"), 4}}, "unknown bibliography format (must be .yaml/.yml or .bib) @ 4"},
      {"YAML, then BibLaTeX", {{"", array({str("refs.yaml"), str("refs.bib")}), 4}}, "yam bib"},
      {"BibLaTeX, then YAML", {{"", array({str("refs.bib"), str("refs.yaml")}), 4}}, "bib yam"},
      {"no sources", {{"", array({}), 4}}, ""},
      {"one key in two files", {{"", array({str("refs.bib"), str("REFS.BIB")}), 4}},
       "duplicate bibliography keys: bib @ 4"},
      {"a key three times", {{"", str("dup.bib"), 4}}, "duplicate bibliography keys: a, a @ 4"},
      {"an empty key", {{"", str("empty-key.bib"), 4}}, "bibliography contains entry with empty key @ 4"},
      {"YAML bytes", {{"", bytes(kYaml), 4}}, "yam"},
      {"BibLaTeX bytes", {{"", bytes(kBib), 4}}, "bib"},
      // No YAML document, and no BibLaTeX entry: the YAML failure is shown.
      {"empty bytes", {{"", bytes(""), 4}}, "failed to parse YAML (unexpected end of stream) @ 4"},
      {"a bad style", {{"", bytes(kBib), 4}, {"style", str("no-such-style"), 5}}, "unknown style: no-such-style @ 5"},
      {"a wrong full", {{"", bytes(kBib), 4}, {"full", Value::from_int(1), 5}}, "expected boolean, found integer @ 5"},
  };
  for (const Case& c : cases) {
    Fixture f;
    EXPECT_EQ(keys_of(f.construct(c.args)), c.outcome) << c.name;
  }
}

// What a failing source reports: the reader's load error, positioned in
// the file, or at the argument with the line and column appended.
TEST(BibliographyConstruct, ReaderFailuresAndTheFormatGuess) {
  struct Case {
    const char* name;
    Value source;
    const char* message;
  };
  // For bytes that neither reader accepts, the text decides whose error is shown. "@misc{a, title
  // = {x}" has braces and no colon, so BibLaTeX reports; "a: b: c: {" has three colons to one
  // brace, so YAML does. One brace against one colon goes to BibLaTeX, and prose with neither goes
  // to YAML. Columns count from 1: the first text is 20 characters long, so its end is at 1:21.
  const Case cases[] = {
      {"not UTF-8, whatever the extension", str("latin1.json"),
       "failed to convert to string (file is not valid UTF-8 in doc/latin1.json:1:4)"},
      {"not UTF-8 bytes", bytes("caf\xE9"), "failed to convert to string (file is not valid UTF-8 at 1:4)"},
      {"only the first BibLaTeX error", str("broken.bib"),
       "failed to parse BibLaTeX (month out of range (must be between 1 and 12))"},
      {"prose", bytes("Just some prose."), "failed to parse YAML (invalid type: string, expected a mapping of citation "
                                           "keys to entries at 1:1)"},
      {"more braces than colons", bytes("@misc{a, title = {x}"), "failed to parse BibLaTeX (unexpected end of file at 1:21)"},
      {"more colons than braces", bytes("a: b: c: {"),
       "failed to parse YAML (invalid nested block mapping on the same line at 1:5)"},
      {"as many braces as colons", bytes("@misc{a: b"), "failed to parse BibLaTeX (expected comma at 1:10)"},
  };
  for (const Case& c : cases) {
    Fixture f;
    const DiagResult<Content> result = f.construct({{"", c.source, 4}});
    ASSERT_FALSE(result.has_value()) << c.name;
    // Exactly one diagnostic is allowed, even for broken.bib with its two faulty entries.
    ASSERT_EQ(result.error().size(), 1U) << c.name;
    EXPECT_EQ(result.error().front().message.str(), c.message) << c.name;
  }
}

// A reader's error in a file stands on the offending bytes of that file.
TEST(BibliographyConstruct, ReaderErrorsStandInTheFile) {
  Fixture f;
  const DiagResult<Content> result = f.construct({{"", str("broken.bib"), 4}});
  ASSERT_FALSE(result.has_value());
  ASSERT_EQ(result.error().size(), 1U);
  const SourceDiagnostic& error = result.error().front();
  // The range is counted in bytes from 0 and excludes its end. In "@misc{a, date = {2001-13}}" the
  // opening brace of the date is byte 16 and the value "{2001-13}" is 9 bytes long, which gives 16
  // to 25.
  EXPECT_EQ(error.location, DiagnosticSpan::file_range(file("/doc/broken.bib"), 16, 25));
}

TEST(BibliographyConstruct, TheFieldsReadBack) {
  Fixture f;
  const DiagResult<Content> result =
      f.construct({{"", array({str("refs.bib")}), 4}, {"full", Value::from_bool(true), 5}});
  ASSERT_TRUE(result.has_value()) << testing::describe(result);
  // The field reads back as the array that was passed, path and all, and not as the decoded
  // entries. The trailing comma marks an array of one item.
  EXPECT_EQ(repr(*result->field("sources")), "(\"refs.bib\",)");
  EXPECT_EQ(repr(*result->field("full")), "true");
  const Bibliography& bibliography = bibliography_of(result);
  EXPECT_EQ(bibliography.size(), 1U);
  // Lookup goes by label, so the key has to be interned first. The assertion on the pointer guards
  // the dereference that follows.
  const csl::Entry* entry = bibliography.find(Label(utils::PicoStr::intern("bib")));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(*entry->text("title"), "From BibLaTeX");
  EXPECT_FALSE(bibliography.contains(Label(utils::PicoStr::intern("nope"))));
}

// Synthesis records the text language and region where the bibliography
// stands; without a text setting they are English and no region.
TEST(BibliographySynthesis, RecordsTheTextLocale) {
  struct Case {
    const char* lang;  // none: no text setting
    const char* region;
    const char* locale;
  };
  const Case cases[] = {{nullptr, nullptr, "en"}, {"de", nullptr, "de"}, {"de", "CH", "de-CH"}};
  for (const Case& c : cases) {
    Fixture f;
    DiagResult<Content> result = f.construct({{"", bytes(kBib), 4}});
    ASSERT_TRUE(result.has_value());
    Styles styles;
    if (c.lang != nullptr) text::TextElem::set_lang(styles, *Lang::from_code(c.lang));
    // The optional from from_code is handed on as it is, so a region code that was not recognised
    // would leave no region and fail the comparison with de-CH.
    if (c.region != nullptr) text::TextElem::set_region(styles, Region::from_code(c.region));
    // Called directly on the constructed content, which it changes in place; the fields are read
    // from the same result afterwards.
    ASSERT_TRUE(BibliographyElem::synthesize(*result, f.t.engine, StyleChain(styles)).has_value());
    const BibliographyElem& fields = fields_of<BibliographyElem>(*result);
    ASSERT_TRUE(fields.lang.has_value()) << c.locale;
    const Locale recorded{*fields.lang, fields.region};
    EXPECT_EQ(recorded.to_code(), c.locale);
  }
}

// A decoding is shared while the sources are the same bytes at the same
// place; a changed byte or another call site decodes anew.
TEST(BibliographyDecode, MemoisedOnTheSourcesAndTheirPlace) {
  // One fixture serves all calls, so the path and the world stay the same and a call differs from
  // the first in its span number or in the bytes of the file.
  Fixture f;
  const auto at = [&](std::uint64_t number) {
    return f.construct({{"", str("refs.bib"), number}});
  };
  const DiagResult<Content> first = at(40);
  const DiagResult<Content> again = at(40);
  const DiagResult<Content> elsewhere = at(41);
  ASSERT_TRUE(first && again && elsewhere);
  // Equal addresses of the entry storage show that the decoding was shared, which equal contents
  // alone would not. All results stay alive during the comparisons, so a released buffer cannot be
  // reused and match by accident.
  EXPECT_EQ(bibliography_of(first).entries().data(), bibliography_of(again).entries().data());
  EXPECT_EQ(bibliography_of(first), bibliography_of(again));
  EXPECT_NE(bibliography_of(first).entries().data(), bibliography_of(elsewhere).entries().data());
  // The entries are the same text, yet the hashes differ: the place of the call is part of a
  // bibliography's identity.
  EXPECT_NE(bibliography_of(first).hash(), bibliography_of(elsewhere).hash());

  // One letter changes and the length does not, while path and call number stay as in the first
  // call. The new decoding must therefore come from comparing the contents.
  f.t.world.set_file(file("/doc/refs.bib"), Bytes(Str("@book{bib, title = {From BibLaTeY}}\n")));
  const DiagResult<Content> changed = at(40);
  ASSERT_TRUE(changed.has_value());
  EXPECT_NE(bibliography_of(first).entries().data(), bibliography_of(changed).entries().data());
  EXPECT_EQ(*bibliography_of(changed).entries()[0].text("title"), "From BibLaTeY");

  // Failures are kept too: the same failing sources fail alike.
  f.t.world.set_file(file("/doc/refs.bib"), Bytes(Str("@misc{")));
  // There are no entries to compare for a failure, so the check is on the described message and
  // its position.
  EXPECT_EQ(testing::describe(at(40)), testing::describe(at(40)));
}

}  // namespace bibliography_test
}  // namespace selvo::library
