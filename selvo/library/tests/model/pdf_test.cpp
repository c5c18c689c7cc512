// The pdf module's attachments (data given or read through the world) and
// the table functions that mark tables and cells for accessible output.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/elements/model/asset_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/pdf/attach_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/natives.hpp"

namespace selvo::library {
namespace pdf_test {

using testing::ArgSpec;

// The result of VirtualPath::create is dereferenced unchecked, so callers must pass a path that is
// valid from the project root.
FileId file(std::string_view path) {
  return FileId::create(syntax::RootedPath(syntax::VirtualRoot::project(), *syntax::VirtualPath::create(path)));
}

Bytes bytes_of(std::string_view text) { return Bytes(std::vector<std::uint8_t>(text.begin(), text.end())); }

// Arguments written in the source file /chapters/one.pvr; each value's
// span is its number there.
Args args_in_chapter(std::vector<ArgSpec> specs) {
  // The file matters because a relative path is resolved against the directory of the file its
  // span belongs to: "data.csv" written here means chapters/data.csv, while "/data.csv" still
  // starts at the project root.
  return testing::make_args_in(file("/chapters/one.pvr"), std::move(specs));
}

// "resolved path | data | relationship" of an attachment, or the failure.
std::string describe_attach(const DiagResult<Content>& made) {
  // A failure is rendered as its message, then the span number after "@", then a hint after "|",
  // if there is one.
  if (!made) return testing::describe(made);
  const pdf::AttachElem& fields = fields_of<pdf::AttachElem>(*made);
  const std::span<const std::uint8_t> data = fields.data.as_slice();
  // Prints the resolved path, not the one given, and without a leading slash, so an outcome shows
  // both how the path was resolved and which bytes were taken.
  std::string out = std::string(fields.path.resolved.view()) + " | " + std::string(data.begin(), data.end());
  // Three states are kept apart: an unset field adds nothing, a field set to none adds "none", and
  // a set value adds its enumerator as an integer. The string "data" prints as 1, so reordering
  // the enumerators would change that outcome.
  if (fields.relationship.is_set()) {
    const auto& relationship = fields.relationship.get();
    out += relationship ? " | relationship " + std::to_string(static_cast<int>(*relationship)) : " | none";
  }
  return out;
}

TEST(PdfAttach, DataGivenOrReadThroughTheWorld) {
  const Value kPath = Value::from_str(Str("data.csv"));
  struct Case {
    const char* name;
    std::vector<ArgSpec> args;
    std::string outcome;
  };
  // A missing argument is reported at 3, a bad value at its own span. Since nowhere.bin is not in
  // the world, the first case succeeds because given bytes make reading unnecessary. From
  // /chapters, the first ".." of "../../x" reaches the project root and the second would leave it.
  const Case cases[] = {
      {"bytes given, the file is never read",
       {{"", Value::from_str(Str("nowhere.bin")), 5}, {"", Value::from_bytes(bytes_of("given")), 6}},
       "chapters/nowhere.bin | given"},
      {"the file read through the world", {{"", kPath, 5}}, "chapters/data.csv | a,b"},
      {"a path from the project root", {{"", Value::from_str(Str("/data.csv")), 5}}, "data.csv | root"},
      {"a missing file", {{"", Value::from_str(Str("gone.csv")), 5}}, "file not found (searched at /chapters/gone.csv) @ 5"},
      {"a path that leaves the project", {{"", Value::from_str(Str("../../x")), 5}}, "path `\"../../x\"` would escape the project root @ 5 | cannot access files outside of the project sandbox"},
      {"no path", {}, "missing argument: path @ 3"},
      {"data that are not bytes",
       {{"", kPath, 5}, {"", Value::from_int(4), 6}},
       "expected bytes, found integer @ 6"},
      {"a relationship",
       {{"", kPath, 5}, {"relationship", Value::from_str(Str("data")), 7}},
       "chapters/data.csv | a,b | relationship 1"},
      {"an unknown relationship",
       {{"", kPath, 5}, {"relationship", Value::from_str(Str("other")), 7}},
       "expected \"source\", \"data\", \"alternative\", \"supplement\", or none @ 7"},
  };
  for (const Case& c : cases) {
    testing::TestEngine t;
    // Both files are called data.csv but differ in content, so the printed bytes tell whether the
    // path was resolved from the chapter or from the root.
    t.world.set_file(file("/chapters/data.csv"), bytes_of("a,b"));
    t.world.set_file(file("/data.csv"), bytes_of("root"));
    Args args = args_in_chapter(c.args);
    EXPECT_EQ(describe_attach(pdf::AttachElem::kVtable.construct(t.engine, args)), c.outcome) << c.name;
  }
}

TEST(Asset, DataFromBytesOrText) {
  struct Case {
    const char* name;
    std::vector<ArgSpec> args;
    std::string outcome;
  };
  const Value kPath = Value::from_str(Str("css/site.css"));
  // An asset needs its data as an argument: a path alone fails at 3, where an attachment would
  // read the file. The accented letter must come out as the two UTF-8 bytes of U+00E9.
  const Case cases[] = {
      {"bytes", {{"", kPath, 5}, {"", Value::from_bytes(bytes_of("b{}")), 6}}, "css/site.css | b{}"},
      {"a string as UTF-8", {{"", kPath, 5}, {"", Value::from_str(Str("\u00E9")), 6}}, "css/site.css | \u00E9"},
      {"an integer", {{"", kPath, 5}, {"", Value::from_int(1), 6}}, "expected string or bytes, found integer @ 6"},
      {"no data", {{"", kPath, 5}}, "missing argument: data @ 3"},
      {"a backslash", {{"", Value::from_str(Str("a\\b")), 5}, {"", Value::from_str(Str("x")), 6}},
       "path must not contain a backslash @ 5 | use forward slashes instead: `\"a/b\"`"},
  };
  for (const Case& c : cases) {
    testing::TestEngine t;
    Args args = testing::make_args(c.args);
    auto made = model::AssetElem::kVtable.construct(t.engine, args);
    // Keeps the failure text; a successful construction overwrites it with path and data.
    std::string shown = testing::describe(made);
    if (made) {
      const model::AssetElem& fields = fields_of<model::AssetElem>(*made);
      const std::span<const std::uint8_t> data = fields.data.as_slice();
      shown = std::string(fields.path.vpath().text_without_slash()) + " | " + std::string(data.begin(), data.end());
    }
    EXPECT_EQ(shown, c.outcome) << c.name;
  }
}

Content text_content(std::string_view text) { return Content::pack(text::TextElem{Str(text)}); }

// The kind of the cell returned, or the failure.
std::string cell_kind(const DiagResult<Value>& result) {
  if (!result) return testing::describe(result);
  const auto* cell = result->as_content().to_packed<model::TableCell>();
  if (cell == nullptr) return "not a cell";
  const Smart<CellKind>& kind = (*cell)->kind;
  // A cell without an explicit kind prints "auto", so the outcomes also check that the functions
  // set one.
  return (*cell)->body.plain_text() + ": " + (kind.custom() ? kind.custom()->debug() : "auto");
}

TEST(PdfTableFunctions, CellKinds) {
  // The cell starts with an explicit header kind, so the outcome "h: Data" shows that marking
  // replaces an existing kind instead of just filling in a missing one.
  model::TableCell marked_header{.body = text_content("h")};
  marked_header.kind = Smart<CellKind>(CellKind::header(NonZeroU32{2}, TableHeaderScope::Row));
  const Value header_cell = Value::from_content(Content::pack(marked_header));
  const Value plain = Value::from_content(text_content("x"));
  struct Case {
    const char* name;
    const NativeFuncData* function;
    std::vector<ArgSpec> args;
    std::string outcome;
  };
  // With no level or scope given, the kind is level 1 and Column. A repeated named argument is no
  // error: of "row" at 6 and "both" at 7 the later one counts. The extra argument is reported at
  // 1006 although its value has span 6, so that error does not point at the value.
  const Case cases[] = {
      {"plain content becomes a header cell", &kPdfHeaderCell, {{"", plain, 5}}, "x: Header(1, Column)"},
      {"the last scope wins",
       &kPdfHeaderCell,
       {{"scope", Value::from_str(Str("row")), 6}, {"scope", Value::from_str(Str("both")), 7}, {"", plain, 5}},
       "x: Header(1, Both)"},
      {"a level", &kPdfHeaderCell, {{"level", Value::from_int(3), 6}, {"", plain, 5}}, "x: Header(3, Column)"},
      {"level zero", &kPdfHeaderCell, {{"level", Value::from_int(0), 6}, {"", plain, 5}},
       "number must be positive @ 6"},
      {"an unknown scope", &kPdfHeaderCell, {{"scope", Value::from_str(Str("all")), 6}, {"", plain, 5}},
       "expected \"both\", \"column\", or \"row\" @ 6"},
      {"no cell", &kPdfHeaderCell, {}, "missing argument: cell @ 3"},
      {"a header cell marked as data", &kPdfDataCell, {{"", header_cell, 5}}, "h: Data"},
      {"an extra argument", &kPdfDataCell, {{"", plain, 5}, {"", plain, 6}}, "unexpected argument @ 1006"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cell_kind(testing::call_native(*c.function, c.args)), c.outcome) << c.name;
  }
}

TEST(PdfTableFunctions, SummaryIsReplacedOrCleared) {
  const Value table = Value::from_content(Content::pack(model::TableElem{}));
  auto summarized = testing::call_native(kPdfTableSummary, {{"summary", Value::from_str(Str("first")), 6},
                                                            {"", table, 5}});
  ASSERT_TRUE(summarized.has_value());
  auto again = testing::call_native(kPdfTableSummary, {{"summary", Value::from_str(Str("second")), 6},
                                                       {"", *summarized, 5}});
  ASSERT_TRUE(again.has_value());
  // The outer optional tells whether the field is set, the inner one whether there is a summary.
  EXPECT_EQ(fields_of<model::TableElem>(again->as_content()).summary,
            std::optional<std::optional<Str>>(std::optional<Str>(Str("second"))));
  // Leaving the argument out does not keep "second": the call sets the field to none.
  auto cleared = testing::call_native(kPdfTableSummary, {{"", *again, 5}});
  ASSERT_TRUE(cleared.has_value());
  // Expects a filled outer optional around an empty one; a bare std::nullopt would mean an unset
  // field and compare unequal.
  EXPECT_EQ(fields_of<model::TableElem>(cleared->as_content()).summary,
            std::optional<std::optional<Str>>(std::optional<Str>()));
  EXPECT_EQ(testing::describe(testing::call_native(kPdfTableSummary, {{"", Value::from_str(Str("x")), 5}})),
            "expected table @ 5");
  EXPECT_EQ(testing::describe(testing::call_native(kPdfTableSummary, {})), "missing argument: table @ 3");
}

}  // namespace pdf_test
}  // namespace selvo::library
