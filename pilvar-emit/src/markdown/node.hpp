#pragma once
// The parse tree the Markdown writers read: the parser's tree copied into
// nodes of our own, with the syntax the parser lacks (alerts, maths, front
// matter, footnote names and numbers) already resolved, and its depth
// bounded so that every walk over it may recurse.

#include <cstdint>
#include <string>
#include <vector>

namespace pilvar::emit::markdown {

enum class Kind : std::uint8_t {
  Document,
  FrontMatter,
  BlockQuote,
  Alert,
  List,
  Item,
  TaskItem,
  CodeBlock,
  HtmlBlock,
  Paragraph,
  Heading,
  ThematicBreak,
  FootnoteDefinition,
  Table,
  TableRow,
  TableCell,
  Text,
  SoftBreak,
  LineBreak,
  Code,
  HtmlInline,
  Emph,
  Strong,
  Strike,
  Link,
  Image,
  FootnoteReference,
  Math,
};

bool is_block(Kind kind);

enum class Align : std::uint8_t { None, Left, Center, Right };

struct Node {
  Kind kind = Kind::Document;
  // Text, code, HTML and code-block literals; the URL of links and
  // images; the name of footnotes; the LaTeX of maths; the kind of an
  // alert ("note", ...); the literal of front matter.
  std::string literal;
  std::string info;  // a code block's info string; an alert's own title
  std::uint32_t line = 0;    // 1-based source line of the node's start
  std::uint32_t column = 0;  // 1-based byte column
  std::uint8_t level = 0;    // headings
  // Tight list, checked task, display maths, header row, alert with a title;
  // on the document, that some of its text was past the parser's budgets
  // and is shown as written.
  bool flag = false;
  bool ordered = false;
  std::int64_t start = 1;           // ordered lists
  std::uint32_t note_index = 0;     // footnote references: order of first reference, from 1
  std::uint32_t ref_number = 0;     // footnote references: 1 for the first to its note
  std::uint32_t ref_count = 0;      // footnote definitions
  std::vector<Align> aligns;        // tables
  std::vector<Node> children;
};

}  // namespace pilvar::emit::markdown
