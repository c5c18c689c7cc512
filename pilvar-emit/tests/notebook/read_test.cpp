/*
 * Feeds notebook JSON to the reader and checks which texts are refused, with which error, and what
 * the model keeps of the accepted ones. Most tests go through read_text, which returns the value
 * or the error, or through read_ok, which records a failure and still returns a usable notebook.
 * Input that breaks a limit or isn't a JSON object with cells is an error, while odd values inside
 * a good notebook are dropped or emptied. The last tests build the model by hand, without the
 * reader, and check how it measures its text. The tests share no changing state, so they can run
 * in any order.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pilvar/emit/formats/notebook/model.hpp"
#include "pilvar/emit/formats/notebook/read.hpp"

namespace pilvar::emit::formats::notebook {
namespace read_test {

using Result = selvo::utils::Expected<std::shared_ptr<const Notebook>, FormatError>;

// Passes the exact bytes with an explicit length, so invalid UTF-8 and control characters in a
// test text reach the parser unchanged.
Result read_text(std::string_view text) {
  return read::parse(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// ASSERT macros need a void function, so a failed parse is recorded with EXPECT and an empty
// notebook is returned in its place. Callers can therefore always dereference the result, but
// should check the number of cells before they index into it.
std::shared_ptr<const Notebook> read_ok(std::string_view text) {
  Result result = read_text(text);
  // error() may only be read when there is no value, hence the second test inside the message.
  EXPECT_TRUE(result.has_value()) << (result.has_value() ? "" : result.error().fmt());
  return result.has_value() ? result.value() : std::make_shared<const Notebook>();
}

// The empty cells list makes the text a valid notebook apart from its depth, so nesting is the
// only possible reason for a refusal. The arrays sit inside the top-level object, so the deepest
// level is depth + 1.
std::string nested_arrays(std::size_t depth) {
  return R"({"cells": [], "x": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Holds the whole expected error, so a case checks the message or version number as well as the
// kind.
struct FailCase {
  std::string name;
  std::string text;
  FormatError error;
};

TEST(NotebookRead, RefusesWithTheRightKind) {
  using E = FormatError;
  // A version of 3 or lower is refused as old even when cells are there, and worksheets without a
  // usable cells array mean an old file whatever the version. The error carries nbformat if it is
  // a non-negative integer, as with 17; for "2", -1, 2.0 or no version at all it carries 3. With
  // neither worksheets nor a cells array, the file counts as damaged.
  const std::vector<FailCase> cases = {
      {"array at top", "[]", E::notebook_damaged("the file isn't a JSON object")},
      {"string at top", R"("cells")", E::notebook_damaged("the file isn't a JSON object")},
      {"no cells", "{}", E::notebook_damaged("the file has no cells")},
      {"cells an object", R"({"cells": {}})", E::notebook_damaged("the file has no cells")},
      {"cells null, nbformat 4", R"({"nbformat": 4, "cells": null})", E::notebook_damaged("the file has no cells")},
      {"nbformat 3 with cells", R"({"nbformat": 3, "cells": []})", E::notebook_old_format(3)},
      {"nbformat 0", R"({"nbformat": 0, "cells": []})", E::notebook_old_format(0)},
      {"nbformat 4 with worksheets", R"({"nbformat": 4, "worksheets": []})", E::notebook_old_format(4)},
      {"nbformat 17 with worksheets", R"({"nbformat": 17, "worksheets": 1})", E::notebook_old_format(17)},
      {"only worksheets", R"({"worksheets": [{"cells": []}]})", E::notebook_old_format(3)},
      {"nbformat a string", R"({"nbformat": "2", "worksheets": []})", E::notebook_old_format(3)},
      {"nbformat negative", R"({"nbformat": -1, "worksheets": []})", E::notebook_old_format(3)},
      {"nbformat a fraction", R"({"nbformat": 2.0, "worksheets": []})", E::notebook_old_format(3)},
      {"cells not an array beside worksheets", R"({"cells": "x", "worksheets": []})", E::notebook_old_format(3)},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = read_text(c.text);
    // Ends the whole test at the first accepted text, because the error read below exists only on
    // failure.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error) << result.error().fmt();
  }
}

// Text that is not one JSON value fails as damaged, with the reader's
// position and without the text it stumbled on.
TEST(NotebookRead, UnreadableJsonIsDamagedWithAPosition) {
  const std::vector<std::string> cases = {
      "",
      "   ",
      "{\"cells\": [",
      "{\"cells\": []} x",
      "{\"cells\": []}{}",
      "{\"cells\": [secret]}",
      "{\"cells\": [], \"a\": \"\xff\"}",
      "{\"cells\": [], \"a\": 01}",
      "{\"cells\": [],}",
      "{\"cells\": []} // note",
      "\xEF\xBB\xBF\xEF\xBB\xBF{\"cells\": []}",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    const Result result = read_text(text);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), FormatError::Kind::NotebookDamaged);
    // An error without detail turns into an empty string, which then fails the position check.
    const std::string detail(result.error().detail().value_or(""));
    EXPECT_NE(detail.find("line 1, column "), std::string::npos) << detail;
    // Only one case contains this word; the check keeps notebook content from leaking into error
    // messages.
    EXPECT_EQ(detail.find("secret"), std::string::npos) << detail;
  }
}

TEST(NotebookRead, AcceptsTrailingWhiteSpaceAndOneByteOrderMark) {
  EXPECT_TRUE(read_text("{\"cells\": []} \t\r\n").has_value());
  EXPECT_TRUE(read_text("\xEF\xBB\xBF{\"cells\": []}").has_value());
  EXPECT_TRUE(read_text(" \n{\"cells\": []}").has_value());
}

TEST(NotebookRead, NestingLimitIs128Levels) {
  // The top-level object is the first level.
  EXPECT_TRUE(read_text(nested_arrays(127)).has_value());

  const std::string text = nested_arrays(128);
  const Result result = read_text(text);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), FormatError::Kind::NotebookDamaged);
  // Column of the bracket that goes too deep. The search starts at "x" to skip the bracket of the
  // cells list. Here the first nested bracket is at offset 19, the 128th is 127 further on at 146,
  // and columns count from 1, which gives 147. With the object as level 1, that bracket would open
  // level 129.
  const std::string column = std::to_string(text.find('[', text.find("\"x\"")) + 127 + 1);
  EXPECT_EQ(result.error().detail(), "nested more than 128 levels deep at line 1, column " + column);
}

// A file of the given size that opens a string and holds only NUL bytes
// after it. Its pages are never written, so they cost no memory, and huge
// zero pages (where the system offers them) keep a full pass over it quick.
class QuotedZeros final {
 public:
  // The mapping is private and anonymous, so untouched pages read as zeros. size_ is kept because
  // munmap needs the same length again.
  explicit QuotedZeros(std::size_t size)
      : size_(size),
        data_(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {
    if (data_ == MAP_FAILED) return;
    // Only a hint: its result is ignored, since the test gives the same answer without huge pages,
    // just more slowly.
    madvise(data_, size, MADV_HUGEPAGE);
    // The one write to the mapping. The opening quote makes everything after it string content, so
    // the zeros are scanned as part of a string.
    static_cast<char*>(data_)[0] = '"';
  }
  ~QuotedZeros() {
    if (data_ != MAP_FAILED) munmap(data_, size_);
  }
  // A copy would unmap the same pages a second time in its destructor.
  QuotedZeros(const QuotedZeros&) = delete;
  QuotedZeros& operator=(const QuotedZeros&) = delete;

  bool ok() const { return data_ != MAP_FAILED; }
  // The span borrows the mapping and must not outlive this object. n is not checked against size_,
  // so the caller has to keep it within the mapped size.
  std::span<const std::uint8_t> first(std::size_t n) const { return {static_cast<const std::uint8_t*>(data_), n}; }

 private:
  std::size_t size_;
  void* data_;
};

TEST(NotebookRead, SizeLimitIsInclusive) {
  // One byte more than the limit, so a single mapping serves both the longest accepted size and
  // the first refused one.
  const QuotedZeros file(read::kMaxBytes + 1);
  ASSERT_TRUE(file.ok());
  // Exactly the limit passes the size test and fails later, on the NUL bytes.
  Result result = read::parse(file.first(read::kMaxBytes));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), FormatError::Kind::NotebookDamaged);

  result = read::parse(file.first(read::kMaxBytes + 1));
  ASSERT_FALSE(result.has_value());
  // The arguments are the actual size and then the limit. The literals also pin kMaxBytes to 256 ×
  // 1024 × 1024 = 268435456.
  EXPECT_EQ(result.error(), FormatError::notebook_too_large(268435457, 268435456));
  EXPECT_EQ(result.error().fmt(), "notebook.too_large");
}

TEST(NotebookRead, PrescanCountsStructureOutsideStrings) {
  // 1 + "[" + 4,999,998 commas is exactly the limit: the scan lets it
  // through and the parser refuses the commas.
  std::string text = "[" + std::string(4'999'998, ',');
  Result result = read_text(text);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), FormatError::Kind::NotebookDamaged);

  // One more structural character makes the count 5,000,001. The text is refused for its
  // complexity before the parser can complain about the commas.
  text.push_back('{');
  result = read_text(text);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), FormatError::notebook_too_complex(5'000'000));

  // Inside strings nothing counts, and an escaped quote does not end one.
  // (The control character makes the parser give up at once.)
  const std::string many(6'000'000, ',');
  // The second text has a backslash and a quote before the commas. If that quote ended the string,
  // 6,000,000 commas would count and the error would be too complex instead of damaged.
  for (const std::string& s : {"\"\x01" + many + "\"", "\"\x01\\\"" + many + "\""}) {
    result = read_text(s);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), FormatError::Kind::NotebookDamaged);
  }
  // A closing quote after an escaped backslash ends the string.
  result = read_text("\"\\\\\"" + many);
  ASSERT_FALSE(result.has_value());
  // The two backslashes form one escaped backslash, so the next quote really closes the string and
  // the 6,000,000 commas behind it count against the limit of 5,000,000.
  EXPECT_EQ(result.error().kind(), FormatError::Kind::NotebookTooComplex);
}

// Mixes good entries with ones of the wrong type. Of the nine cells five survive: the heading, the
// number 42, the cell whose type is a list and the cell without a type are dropped. Of the first
// code cell's eight outputs six survive, without clear_output and "junk". The indexes in the test
// below count survivors only, so adding or removing an entry here shifts them.
constexpr std::string_view kNotebook = R"({
  "nbformat": 4,
  "nbformat_minor": 5,
  "metadata": {"title": " Report ", "kernelspec": {"language": "  ", "name": "python3"},
               "language_info": {"name": " Julia "}},
  "cells": [
    {"cell_type": "markdown", "source": ["a\n", 5, "b"], "metadata": {"tags": ["x"]},
     "attachments": {"img.png": {"image/png": ["iVBO", "Rw=="], "text/plain": "p", "x/num": 7},
                     "bad": "x", "empty": {}}},
    {"cell_type": "heading", "source": "old", "level": 1},
    42,
    {"cell_type": "code", "execution_count": -1, "source": "x = 1", "metadata": [], "outputs": [
      {"output_type": "stream", "name": "STDERR", "text": ["p\n", "q"]},
      {"output_type": "stream", "name": "stderr", "text": "e"},
      {"output_type": "clear_output"},
      "junk",
      {"output_type": "execute_result", "execution_count": 7, "data": {"text/plain": ["7"]}, "metadata": {"a": 1}},
      {"output_type": "display_data", "execution_count": 3.0, "data": [1], "metadata": 1},
      {"output_type": "error", "ename": "ValueError", "evalue": 5, "traceback": ["l1", 2, "l2"]},
      {"output_type": "error"}
    ]},
    {"cell_type": "code", "execution_count": 3.0, "source": 7, "outputs": {}},
    {"cell_type": "code", "execution_count": 12, "source": "y", "attachments": {"a": {"b": "c"}}},
    {"cell_type": "raw", "source": "r", "metadata": {"format": "text/markdown"}},
    {"cell_type": ["code"], "source": "z"},
    {"source": "no type"}
  ]
})";

TEST(NotebookRead, KeepsWhatTheModelHoldsAndSkipsTheRest) {
  const auto nb = read_ok(kNotebook);
  EXPECT_EQ(nb->title, "Report");
  // The kernelspec language is blank, so the name in language_info is used, trimmed. The
  // kernelspec's own name, python3, is not a fallback.
  EXPECT_EQ(nb->language, "Julia");
  ASSERT_EQ(nb->cells.size(), 5u);

  const auto& md = std::get<Cell::Markdown>(nb->cells[0].kind);
  EXPECT_EQ(md.source, "a\nb");
  ASSERT_TRUE(md.metadata.has_value());
  EXPECT_EQ(*md.metadata, Json::parse(R"({"tags": ["x"]})"));
  // Attachments come sorted by name, and a list of strings is joined, so "iVBO" and "Rw==" become
  // one value. The number under x/num and the non-object "bad" are dropped, but an attachment with
  // an empty bundle stays.
  const Attachments attachments = {{"empty", {}}, {"img.png", {{"image/png", "iVBORw=="}, {"text/plain", "p"}}}};
  EXPECT_EQ(md.attachments, attachments);

  const auto& code = std::get<Cell::Code>(nb->cells[1].kind);
  EXPECT_EQ(code.execution_count, std::nullopt);
  EXPECT_EQ(code.source, "x = 1");
  // Metadata that isn't an object is left out altogether, as opposed to being kept as an empty
  // object.
  EXPECT_FALSE(code.metadata.has_value());
  ASSERT_EQ(code.outputs.size(), 6u);
  const auto& shout = std::get<Output::Stream>(code.outputs[0].kind);
  // The stream name is compared with exact case, so "STDERR" counts as ordinary output.
  EXPECT_FALSE(shout.is_stderr);
  EXPECT_EQ(shout.text, "p\nq");
  const auto& err = std::get<Output::Stream>(code.outputs[1].kind);
  EXPECT_TRUE(err.is_stderr);
  EXPECT_EQ(err.text, "e");
  const auto& result = std::get<Output::Data>(code.outputs[2].kind);
  EXPECT_TRUE(result.execute_result);
  EXPECT_EQ(result.execution_count, 7u);
  EXPECT_EQ(result.data, Json::parse(R"({"text/plain": ["7"]})"));
  EXPECT_EQ(result.metadata, Json::parse(R"({"a": 1})"));
  const auto& display = std::get<Output::Data>(code.outputs[3].kind);
  EXPECT_FALSE(display.execute_result);
  EXPECT_EQ(display.execution_count, std::nullopt);
  // Data of the wrong type becomes an empty object while metadata of the wrong type becomes no
  // value, so code that reads data can rely on an object.
  EXPECT_EQ(display.data, Json::object());
  EXPECT_FALSE(display.metadata.has_value());
  const auto& error = std::get<Output::Error>(code.outputs[4].kind);
  EXPECT_EQ(error.ename, "ValueError");
  EXPECT_EQ(error.evalue, "");
  EXPECT_EQ(error.traceback, (std::vector<std::string>{"l1", "l2"}));
  const auto& bare = std::get<Output::Error>(code.outputs[5].kind);
  EXPECT_EQ(bare.ename, "");
  EXPECT_TRUE(bare.traceback.empty());

  const auto& fraction = std::get<Cell::Code>(nb->cells[2].kind);
  // 3.0 is a whole number but is written as a fraction, so it is no count. The wrongly typed
  // source and outputs become empty and the cell itself is kept.
  EXPECT_EQ(fraction.execution_count, std::nullopt);
  EXPECT_EQ(fraction.source, "");
  EXPECT_TRUE(fraction.outputs.empty());

  // The cell of the next index keeps its place after the dropped ones.
  const auto& counted = std::get<Cell::Code>(nb->cells[3].kind);
  EXPECT_EQ(counted.execution_count, 12u);
  EXPECT_EQ(counted.source, "y");
  EXPECT_TRUE(counted.outputs.empty());

  // A raw cell's metadata may say it is Markdown; the model keeps it as raw.
  const auto& raw = std::get<Cell::Raw>(nb->cells[4].kind);
  EXPECT_EQ(raw.source, "r");
  EXPECT_EQ(raw.metadata, Json::parse(R"({"format": "text/markdown"})"));
}

TEST(NotebookRead, ObjectMembersAreInKeyOrderAndTheLastDuplicateWins) {
  const auto nb = read_ok(R"({"cells": [{"cell_type": "code", "source": "", "outputs": [
      {"output_type": "display_data", "data": {"text/plain": "a", "image/png": "b", "text/plain": "c"}}]}]})");
  const auto& data = std::get<Output::Data>(std::get<Cell::Code>(nb->cells[0].kind).outputs[0].kind).data;
  std::vector<std::string> keys;
  for (const auto& [key, value] : data.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"image/png", "text/plain"}));
  EXPECT_EQ(data["text/plain"], "c");
}

struct MetaCase {
  std::string metadata;
  std::optional<std::string> title;
  std::optional<std::string> language;
};

// The title and language are trimmed of Unicode spaces too, here U+00A0 and U+2003, and a blank
// result counts as absent. For the language, a non-blank kernelspec value wins; a blank, missing
// or wrongly typed one gives way to language_info.
TEST(NotebookRead, TitleAndLanguage) {
  const std::vector<MetaCase> cases = {
      {"null", std::nullopt, std::nullopt},
      {"[]", std::nullopt, std::nullopt},
      {R"({"title": "\u00a0Notes\u2003"})", "Notes", std::nullopt},
      {R"({"title": "  "})", std::nullopt, std::nullopt},
      {R"({"title": 5})", std::nullopt, std::nullopt},
      {R"({"kernelspec": {"language": " Python3 "}, "language_info": {"name": "r"}})", std::nullopt, "Python3"},
      {R"({"kernelspec": {"language": ""}, "language_info": {"name": "r"}})", std::nullopt, "r"},
      {R"({"kernelspec": "python", "language_info": {"name": "r"}})", std::nullopt, "r"},
      {R"({"kernelspec": {"name": "ir"}, "language_info": {"name": 7}})", std::nullopt, std::nullopt},
      {R"({"language_info": {"name": "\t"}})", std::nullopt, std::nullopt},
  };
  for (const MetaCase& c : cases) {
    SCOPED_TRACE(c.metadata);
    const auto nb = read_ok(R"({"cells": [], "metadata": )" + c.metadata + "}");
    EXPECT_EQ(nb->title, c.title);
    EXPECT_EQ(nb->language, c.language);
    EXPECT_TRUE(nb->cells.empty());
  }
}

// value is raw JSON pasted into the notebook text, so a string case has to bring its own quotes.
struct CountCase {
  std::string value;
  std::optional<std::uint64_t> count;
};

TEST(NotebookRead, ExecutionCountsAreNonNegativeIntegers) {
  // The largest 64-bit value must arrive without loss. 1e2 gives no count although it equals 100,
  // because only plain integer notation is accepted.
  const std::vector<CountCase> cases = {
      {"0", 0u},         {"12", 12u},     {"18446744073709551615", UINT64_MAX},
      {"-1", std::nullopt}, {"3.0", std::nullopt}, {"1e2", std::nullopt},
      {"\"4\"", std::nullopt}, {"null", std::nullopt}, {"true", std::nullopt},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.value);
    const auto nb = read_ok(R"({"cells": [{"cell_type": "code", "source": "", "execution_count": )" + c.value +
                            R"(, "outputs": [{"output_type": "execute_result", "execution_count": )" + c.value +
                            "}]}]}");
    // at() throws if the cell or output was dropped, where plain indexing would read past the end.
    const auto& code = std::get<Cell::Code>(nb->cells.at(0).kind);
    EXPECT_EQ(code.execution_count, c.count);
    EXPECT_EQ(std::get<Output::Data>(code.outputs.at(0).kind).execution_count, c.count);
  }
}

struct TextCase {
  std::string object;
  std::string text;
};

TEST(NotebookRead, TakeTextReadsStringsAndListsAndRemovesTheKey) {
  // Only the strings directly in a list are joined: the number, the null and the inner list ["c"]
  // add nothing. The key is removed even when its value was no text.
  const std::vector<TextCase> cases = {
      {R"({"k": "one"})", "one"},
      {R"({"k": ["a\n", 5, "b", null, ["c"]]})", "a\nb"},
      {R"({"k": []})", ""},
      {R"({"k": 5})", ""},
      {R"({"k": null})", ""},
      {R"({"k": {"a": "b"}})", ""},
      {R"({"other": "x"})", ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.object);
    Json object = Json::parse(c.object);
    EXPECT_EQ(read::take_text(object, "k"), c.text);
    EXPECT_FALSE(object.contains("k"));
  }
  Json not_object = Json::array({"k"});
  EXPECT_EQ(read::take_text(not_object, "k"), "");
}

// Unlike take_text, value_text tells an empty text from a value that is no text: an empty list
// gives "", while a number, object or null gives no value.
TEST(NotebookModel, ValueText) {
  EXPECT_EQ(value_text(Json("x")), "x");
  EXPECT_EQ(value_text(Json::parse(R"(["a", 1, "b"])")), "ab");
  EXPECT_EQ(value_text(Json::array()), "");
  EXPECT_EQ(value_text(Json(1)), std::nullopt);
  EXPECT_EQ(value_text(Json::object()), std::nullopt);
  EXPECT_EQ(value_text(Json(nullptr)), std::nullopt);
}

// Each line takes two bytes and the last one ends in a newline too, which matters for the limits
// tested below.
std::string lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "a\n";
  return text;
}

TEST(NotebookModel, TextLenCutsOutputsToTheLineLimit) {
  Notebook nb;
  EXPECT_EQ(nb.text_len(0, true, true), 0u);

  Cell::Code code;
  code.source = "12345";
  code.outputs.push_back(Output{Output::Stream{false, lines(300)}});
  nb.cells.push_back(Cell{code});
  // The first 200 lines are 200 letters with 199 newlines between them, 399 bytes; the newline
  // after the last kept line is not counted. A limit of 0 means no limit. The final newline opens
  // an empty 301st line, so a limit of 300 still cuts one byte and 301 cuts nothing.
  EXPECT_EQ(nb.text_len(200, true, true), 5u + 399u);
  EXPECT_EQ(nb.text_len(0, true, true), 5u + 600u);
  EXPECT_EQ(nb.text_len(300, true, true), 5u + 599u);
  EXPECT_EQ(nb.text_len(301, true, true), 5u + 600u);
  EXPECT_EQ(nb.text_len(200, false, true), 399u);
  EXPECT_EQ(nb.text_len(200, true, false), 5u);
  EXPECT_EQ(nb.text_len(200, false, false), 0u);

  nb.cells.push_back(Cell{Cell::Markdown{"# Title", {}, std::nullopt}});
  nb.cells.push_back(Cell{Cell::Raw{"raw", std::nullopt}});
  // "# Title" and "raw" give 7 + 3. The two flags switch only the source and the outputs of code
  // cells, so this text counts even with both off.
  EXPECT_EQ(nb.text_len(200, false, false), 10u);
  EXPECT_EQ(nb.text_len(200, true, true), 5u + 399u + 10u);
}

TEST(NotebookModel, TextLenOfErrorsAndRichResults) {
  // The cell's source is empty, so the length returned is that of the output alone.
  const auto len_of = [](Output output, std::uint32_t limit) {
    Notebook nb;
    nb.cells.push_back(Cell{Cell::Code{std::nullopt, "", {std::move(output)}, std::nullopt}});
    return nb.text_len(limit, true, true);
  };
  const Output error{Output::Error{"Err", "bad", {"one", "two\nthree", "four"}}};
  EXPECT_EQ(len_of(error, 0), 3u + 3u + std::string("one\ntwo\nthree\nfour").size());
  // The limit counts lines, not traceback entries: the entry "two\nthree" is cut in its middle.
  // The error's name and value are added outside the limit, 3 bytes each.
  EXPECT_EQ(len_of(error, 2), 3u + 3u + std::string("one\ntwo").size());

  const auto data = [](const char* bundle) {
    return Output{Output::Data{true, std::nullopt, Json::parse(bundle), std::nullopt}};
  };
  EXPECT_EQ(len_of(data(R"({"image/png": "iVBORw0KGgo="})"), 0), 0u);
  EXPECT_EQ(len_of(data(R"({})"), 0), 0u);
  // HTML is preferred to plain text: 8 is the length of the HTML, while the joined plain text
  // would give 5. An image alone counts as 0.
  EXPECT_EQ(len_of(data(R"({"text/plain": ["ab\n", "cd"], "text/html": "<b>x</b>"})"), 0), 8u);
  EXPECT_EQ(len_of(data(R"({"text/plain": ["ab\n", "cd"], "text/html": "<b>x</b>"})"), 1), 8u);
  EXPECT_EQ(len_of(data(R"({"text/markdown": "a\nb\nc", "text/latex": 5})"), 2), 3u);
  // Compact JSON, never cut to lines.
  EXPECT_EQ(len_of(data(R"({"application/json": {"b": [1, 2], "a": "x\ny"}, "text/plain": "z"})"), 1),
            std::string(R"({"a":"x\ny","b":[1,2]})").size());
}

}  // namespace read_test
}  // namespace pilvar::emit::formats::notebook
