/*
 * Checks how a load failure in raw data becomes a diagnostic. LineCol turns byte offsets into
 * zero-based lines and columns, LoadError pairs a message with an ErrorPosition, and
 * report_load_error picks the location and may write the position into the message. The tables run
 * from these small pieces up to whole reports, and the last test does the same for errors from an
 * XML reader. Text files get a range in the file itself, whereas bytes and binary files are
 * reported at the argument's span.
 */
#include "selvo/library/load_error.hpp"

#include <gtest/gtest.h>

#include <string>

#include "selvo/syntax/path.hpp"

namespace selvo::library {
namespace load_error_test {

// The result of VirtualPath::create is dereferenced without a test, so pass only paths it accepts.
// The leading slash does not show in messages: /data/x.csv is printed as data/x.csv.
FileId project_file(std::string_view path) {
  return FileId::create(
      syntax::RootedPath(syntax::VirtualRoot::project(), *syntax::VirtualPath::create(path)));
}

// Both the spec and the path must parse, as neither result is tested. Reports print such a file
// with the package first, as in @preview/pkg:1.0.0/lib/d.json.
FileId package_file(std::string_view spec, std::string_view path) {
  return FileId::create(
      syntax::RootedPath(syntax::VirtualRoot::package(*syntax::PackageSpec::from_str(spec)),
                         *syntax::VirtualPath::create(path)));
}

TEST(LineCol, FromBytePositionInBinaryData) {
  struct Case {
    const char* name;
    std::string data;
    std::size_t offset;
    LineCol expected;
  };
  // Columns count characters, not bytes, and the data need not be valid UTF-8. A truncated
  // sequence counts as one column, so E2 82 followed by a letter gives 2. An offset inside a
  // sequence counts the character it falls in: x plus a partly covered character is also 2. The
  // literal before the letter a is split because a hex escape would otherwise take that letter in
  // as another digit.
  const Case cases[] = {
      {"start", "abc", 0, {0, 0}},
      {"first line", "abc\ndef", 2, {0, 2}},
      {"after a newline", "abc\ndef", 4, {1, 0}},
      {"second line", "abc\ndef", 6, {1, 2}},
      {"truncated sequence and a letter", "\xE2\x82" "a", 3, {0, 2}},
      {"offset inside a sequence", "x\xE2\x82\xAC", 3, {0, 2}},
      {"each ill-formed byte counts", "\xFF\xFE", 2, {0, 2}},
      {"offset past the data", "ab", 9, {0, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineCol::try_from_byte_pos(c.offset, c.data), c.expected) << c.name;
  }
  // Zero is not a valid one-based number, yet it is accepted and stays at 0 instead of wrapping to
  // the largest value.
  EXPECT_EQ(LineCol::one_based(0, 0), (LineCol{0, 0}));
  EXPECT_EQ(LineCol::one_based(3, 1), (LineCol{2, 0}));
  // Numbers too large for the 32-bit field are clamped: 2^40 becomes 4294967295.
  EXPECT_EQ(LineCol::zero_based(std::uint64_t{1} << 40, 5), (LineCol{4294967295u, 5}));
  // The display number is one higher than the stored one, so it has to be computed in a type wider
  // than 32 bits. Otherwise the largest line would be shown as 0.
  EXPECT_EQ((LineCol{4294967295u, 0}).display_line(), 4294967296u);
}

TEST(LoadError, InvalidUtf8Ranges) {
  struct Case {
    std::string data;
    std::uint32_t start;
    std::uint32_t end;
  };
  // The range covers the ill-formed bytes only. With ten digits in front, FF gives 10..11, and E2
  // 82 followed by z gives 10..12 since z is not part of the fault. If the data stops in the
  // middle of a character, the range is empty at that character's start, 10..10.
  const Case cases[] = {
      {"0123456789\xFF", 10, 11},
      {"0123456789\xE2\x82", 10, 10},  // ends inside a character
      {"0123456789\xE2\x82z", 10, 12},
      {"ab\ncd\xFF", 5, 6},
  };
  for (const Case& c : cases) {
    LoadError error = LoadError::invalid_utf8(c.data);
    EXPECT_EQ(error.message, "failed to convert to string (file is not valid UTF-8)");
    EXPECT_EQ(error.position, ErrorPosition::range(c.start, c.end)) << c.data;
  }
}

TEST(LoadError, Reports) {
  // Stands for the argument in the calling document. Reports fall back to it when no position
  // inside the file can be shown.
  Span arg = Span::from_range(*FileId::from_raw(1), {3, 9});
  FileId csv = project_file("/data/x.csv");
  FileId in_package = package_file("@preview/pkg:1.0.0", "/lib/d.json");
  // Lines start at bytes 0, 4 and 8 and the text is 13 bytes long, which gives the expected ranges
  // below. A whole-file location is therefore 0..13.
  const std::string text = "one\ntwo\nthree";
  LoadError base = LoadError::make({}, "failed to parse JSON", "bad token");

  struct Case {
    const char* name;
    ErrorPosition position;
    std::optional<FileId> origin;
    std::string data;
    std::string message;
    DiagnosticSpan location;
    // Rows that leave this out use the common message. The position goes in before the closing
    // parenthesis, so the message has to end in one for the result to read well.
    std::string base_message = "failed to parse JSON (bad token)";
  };
  const Case cases[] = {
      {"file, range", ErrorPosition::range(4, 7), csv, text,
       "failed to parse JSON (bad token)", DiagnosticSpan::file_range(csv, 4, 7)},
      {"file, range and line", ErrorPosition::range_and_line_col(4, 7, {1, 0}), csv, text,
       "failed to parse JSON (bad token)", DiagnosticSpan::file_range(csv, 4, 7)},
      {"file, line and column", ErrorPosition::at_line_col({1, 2}), csv, text,
       "failed to parse JSON (bad token)", DiagnosticSpan::file_range(csv, 6, 6)},
      {"file, column at the line's end", ErrorPosition::at_line_col({0, 4}), csv, text,
       "failed to parse JSON (bad token)", DiagnosticSpan::file_range(csv, 4, 4)},
      {"file, column past the line", ErrorPosition::at_line_col({0, 5}), csv, text,
       "failed to parse JSON (bad token at 1:6)", DiagnosticSpan::file_range(csv, 0, 13)},
      {"file, missing line", ErrorPosition::at_line_col({7, 0}), csv, text,
       "failed to parse JSON (bad token at 8:1)", DiagnosticSpan::file_range(csv, 0, 13)},
      {"file, unknown", ErrorPosition::unknown(), csv, text, "failed to parse JSON (bad token)",
       DiagnosticSpan::file_range(csv, 0, 13)},
      {"bytes, range", ErrorPosition::range(9, 10), std::nullopt, text,
       "failed to parse JSON (bad token at 3:2)", DiagnosticSpan::at(arg)},
      {"bytes, range past the text", ErrorPosition::range(99, 100), std::nullopt, text,
       "failed to parse JSON (bad token)", DiagnosticSpan::at(arg)},
      {"bytes, line and column", ErrorPosition::at_line_col({0, 0}), std::nullopt, text,
       "failed to parse JSON (bad token at 1:1)", DiagnosticSpan::at(arg)},
      {"bytes, unknown", ErrorPosition::unknown(), std::nullopt, text,
       "failed to parse JSON (bad token)", DiagnosticSpan::at(arg)},
      {"binary file, range", ErrorPosition::range(5, 6), csv, "ab\ncd\xFF",
       "failed to parse JSON (bad token in data/x.csv:2:3)", DiagnosticSpan::at(arg)},
      {"binary package file, unknown", ErrorPosition::unknown(), in_package, "\xFF",
       "failed to parse JSON (bad token in @preview/pkg:1.0.0/lib/d.json)",
       DiagnosticSpan::at(arg)},
      {"not text, file", ErrorPosition::not_text(), csv, text,
       "failed to parse JSON (bad token in data/x.csv)", DiagnosticSpan::at(arg)},
      {"not text, bytes", ErrorPosition::not_text(), std::nullopt, text,
       "failed to parse JSON (bad token)", DiagnosticSpan::at(arg)},
      {"binary bytes, line and column", ErrorPosition::at_line_col({4, 1}), std::nullopt, "\xFF",
       "failed to parse JSON (bad token at 5:2)", DiagnosticSpan::at(arg)},
      {"empty message", ErrorPosition::at_line_col({0, 0}), std::nullopt, text, " at 1:1)",
       DiagnosticSpan::at(arg), ""},
      {"non-ASCII last character", ErrorPosition::at_line_col({0, 0}), std::nullopt, text,
       "fail\xC3\xA9 at 1:1)", DiagnosticSpan::at(arg), "fail\xC3\xA9\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    // Built directly from its two fields, so that a row can give a message without the usual
    // closing parenthesis.
    LoadError error{c.position, SharedString(c.base_message)};
    DiagList report = report_load_error(error, {arg, c.origin}, c.data);
    // Must stop the test on failure, because the lines below index the first entry.
    ASSERT_EQ(report.size(), 1u) << c.name;
    EXPECT_EQ(report[0].level, DiagnosticLevel::Error);
    EXPECT_EQ(report[0].message, c.message) << c.name;
    EXPECT_EQ(report[0].location, c.location) << c.name;
    EXPECT_TRUE(report[0].hints.empty());
  }
}

TEST(LoadError, InvalidUtf8FromAProjectFile) {
  FileId csv = project_file("/data/x.csv");
  Span arg = Span::from_range(*FileId::from_raw(1), {20, 32});
  std::string data = "ab\ncd\xFF";
  // The same bytes go in twice: first to find the faulty range, 5..6, then to turn it into a line
  // and column. As the data is not text, no range in the file can be marked, so the path and 2:3
  // go into the message and the location is the argument.
  DiagList report = report_load_error(LoadError::invalid_utf8(data), {arg, csv}, data);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].message,
            "failed to convert to string (file is not valid UTF-8 in data/x.csv:2:3)");
  EXPECT_EQ(report[0].location, DiagnosticSpan::at(arg));
}

TEST(XmlErrors, MessagesAndPositions) {
  struct Case {
    XmlReaderError error;
    const char* message;
    LineCol at;
  };
  using Kind = XmlReaderError::Kind;
  // The reader counts lines and columns from one, so 3 and 7 become 2 and 6. A missing position
  // and a position of 0, 0 both end up at the very start. For mismatched tags, the first string is
  // printed as the tag found and the second as the one it should have been.
  const Case cases[] = {
      {{Kind::ClosingTagMismatch, SharedString("b"), SharedString("a"), {}, {}, 3, 7},
       "failed to parse XML (found closing tag 'b' instead of 'a')",
       {2, 6}},
      {{Kind::UnknownEntity, {}, {}, SharedString("nbsp"), {}, 1, 1},
       "failed to parse XML (unknown entity 'nbsp')",
       {0, 0}},
      {{Kind::DuplicateAttribute, {}, {}, SharedString("id"), {}, 2, 1},
       "failed to parse XML (duplicate attribute 'id')",
       {1, 0}},
      {{Kind::NoRootElement, {}, {}, {}, {}, std::nullopt, std::nullopt},
       "failed to parse XML (missing root node)",
       {0, 0}},
      {{Kind::Other, {}, {}, {}, SharedString("unexpected end of data"), 0, 0},
       "failed to parse XML (unexpected end of data)",
       {0, 0}},
  };
  for (const Case& c : cases) {
    LoadError error = format_xml_like_error("XML", c.error);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.position, ErrorPosition::at_line_col(c.at));
  }

  // At 1:1 in a text file: the empty range at byte 0, message kept; in bytes
  // given by the document: the position appended, at the argument's span.
  LoadError at_start = format_xml_like_error("XML", {Kind::NoRootElement, {}, {}, {}, {}, 1, 1});
  FileId xml = project_file("/a.xml");
  Span arg = Span::from_range(*FileId::from_raw(1), {0, 4});
  DiagList in_file = report_load_error(at_start, {arg, xml}, "<a>");
  EXPECT_EQ(in_file[0].message, "failed to parse XML (missing root node)");
  EXPECT_EQ(in_file[0].location, DiagnosticSpan::file_range(xml, 0, 0));
  DiagList in_bytes = report_load_error(at_start, {arg, std::nullopt}, "<a>");
  EXPECT_EQ(in_bytes[0].message, "failed to parse XML (missing root node at 1:1)");
  EXPECT_EQ(in_bytes[0].location, DiagnosticSpan::at(arg));
}

}  // namespace load_error_test
}  // namespace selvo::library
