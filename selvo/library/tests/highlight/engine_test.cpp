// Loading definitions, lookup in the built-in set and the line engine.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "selvo/library/highlight/builtin.hpp"
#include "selvo/library/highlight/highlight.hpp"

namespace selvo::library::highlight {
namespace engine_test {

// Exercises the highlighter at three levels: finding a built-in syntax by extension or name,
// cutting lines into scoped pieces with ScopeTokenizer, and turning lines into styled pieces with
// LineHighlighter. Broad checks run from tables or over the whole built-in set, while small
// grammars written inline isolate single rules. Results are mostly reduced to strings before they
// are compared. Tokenizers and highlighters carry their state from one line to the next, so the
// order of calls within a test is part of what it checks.
struct LookupCase {
  const char* token;
  const char* name;  // empty: no syntax
};
// GoogleTest finds this by argument-dependent lookup and uses it to name the case in failure
// messages.
void PrintTo(const LookupCase& c, std::ostream* out) { *out << '"' << c.token << '"'; }

class BuiltinLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(BuiltinLookup, ByExtensionThenName) {
  const LookupCase& c = GetParam();
  const SyntaxSet& set = builtin_syntaxes();
  auto syntax = set.find_by_extension(c.token);
  // The name is only a fallback: a token that is one syntax's extension and another's name gives
  // the former.
  if (!syntax) syntax = set.find_by_name(c.token);
  if (std::string(c.name).empty()) {
    // The streamed part is evaluated only when the expectation fails, so syntax is not
    // dereferenced while it is empty.
    EXPECT_FALSE(syntax) << c.token << " found " << syntax->name();
    return;
  }
  ASSERT_TRUE(syntax) << c.token;
  EXPECT_EQ(syntax->name(), c.name) << c.token;
}

// Some rows settle tokens that could go several ways: h and m both give Objective-C, and fs gives
// GLSL. HASKELL and Hs show that case does not matter, and the empty token must find nothing by
// either lookup.
const LookupCase kLookupCases[] = {
    {"txt", "Plain Text"}, {"c", "C"},          {"h", "Objective-C"},   {"m", "Objective-C"},
    {"fs", "GLSL"},        {"sass", "Sass"},    {"v", "Verilog"},       {"hs", "Haskell"},
    {"haskell", "Haskell"}, {"HASKELL", "Haskell"}, {"Hs", "Haskell"}, {"cpp", "C++"},
    {"py", "Python"},      {"python", "Python"}, {"js", "JavaScript"},  {"ts", "TypeScript"},
    {"tsx", "TypeScriptReact"}, {"json", "JSON"}, {"yaml", "YAML"},     {"xml", "XML"},
    {"sql", "SQL"},        {"cs", "C#"},        {"java", "Java"},       {"go", "Go"},
    {"rust", "Rust"},      {"ruby", "Ruby"},    {"php", "PHP"},         {"bash", "Bourne Again Shell (bash)"},
    {"powershell", "PowerShell"}, {"ps1", "PowerShell"}, {"bat", "Batch File"}, {"ini", "INI"},
    {"toml", "TOML"},      {"css", "CSS"},      {"scss", "SCSS"},       {"kotlin", "Kotlin"},
    {"swift", "Swift"},    {"r", "R"},          {"lua", "Lua"},         {"perl", "Perl"},
    {"julia", "Julia"},    {"scala", "Scala"},  {"matlab", "MATLAB"},   {"md", "Markdown"},
    {"diff", "Diff"},      {"cobol", ""},       {"", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, BuiltinLookup, testing::ValuesIn(kLookupCases));

TEST(BuiltinSet, EveryDefinitionLoadsAndHighlights) {
  const SyntaxSet& set = builtin_syntaxes();
  const Theme theme;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const Syntax syntax = set.at(i);
    // One highlighter per syntax, shared by its three lines, so whatever the first line leaves
    // open carries into the second but not into the next syntax.
    LineHighlighter highlighter(syntax, theme);
    for (const char* line : {"int x = 1; // a \"b\" 'c'", "  <tag a=\"1\"> $x {y} [z]", ""}) {
      // The strict call is used here because highlight_line_or_plain would hide a failing
      // definition behind a plain line.
      auto pieces = highlighter.highlight_line(line);
      ASSERT_TRUE(pieces) << syntax.name();
      std::string joined;
      for (const StyledPiece& piece : *pieces) joined += piece.text;
      EXPECT_EQ(joined, line) << syntax.name();
    }
  }
}

// Writes each piece as text=scope, taking the last scope because the list runs from the outermost
// inwards: "a" under source.toy and variable.toy becomes "a=variable.toy". The call moves the
// tokenizer on by one line, so it matters even where the result is dropped.
std::vector<std::string> innermost(ScopeTokenizer& tokenizer, std::string_view line) {
  std::vector<std::string> out;
  auto pieces = tokenizer.tokenize_line(line);
  // A failed line becomes a single marker that matches none of the expected lists, so the
  // comparison reports it.
  if (!pieces) return {"<error>"};
  for (const ScopedPiece& piece : *pieces) {
    out.push_back(std::string(line.substr(piece.start, piece.end - piece.start)) + "=" + piece.scopes.back());
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(Sublime, ContextsPushSetPopPrototypeAndVariables) {
  // The rule for let has to stand before the one for ident, since both match at the same place and
  // the expected result is the keyword. The prototype reaches main without being named there,
  // while string opts out of it.
  auto set = SyntaxSet::load_sublime(R"(%YAML 1.2
---
name: Toy
file_extensions: [toy]
scope: source.toy
variables:
  ident: '[a-z]+'
contexts:
  prototype:
    - match: '#.*$'
      scope: comment.toy
  main:
    - match: '"'
      scope: punct.begin.toy
      push: string
    - match: 'let'
      scope: keyword.toy
      set: after-let
    - match: '{{ident}}'
      scope: variable.toy
  after-let:
    - meta_content_scope: meta.let.toy
    - match: '{{ident}}'
      scope: entity.name.toy
      pop: true
  string:
    - meta_include_prototype: false
    - meta_scope: string.toy
    - match: '"'
      scope: punct.end.toy
      pop: true
)");
  ASSERT_TRUE(set) << set.error().message;
  // The definition lists only the lower-case toy, so this lookup has to ignore case.
  ASSERT_TRUE(set->find_by_extension("TOY"));
  ScopeTokenizer tokenizer(*set->find_by_extension("toy"));
  // The same # gives two results: inside the quotes it is string text, because that context leaves
  // the prototype out, and after the closing quote it starts a comment.
  EXPECT_EQ(innermost(tokenizer, "a \"b # c\" d # e"),
            (Lines{"a=variable.toy", " =source.toy", "\"=punct.begin.toy", "b # c=string.toy",
                   "\"=punct.end.toy", " =source.toy", "d=variable.toy", " =source.toy", "# e=comment.toy"}));
  // The blank takes meta.let.toy from the context that replaced main, and x then pops that
  // context.
  EXPECT_EQ(innermost(tokenizer, "let x"), (Lines{"let=keyword.toy", " =meta.let.toy", "x=entity.name.toy"}));
  // The set replaced main, and its pop left nothing: the root stays.
  EXPECT_EQ(innermost(tokenizer, "y"), (Lines{"y=variable.toy"}));
}

TEST(Sublime, StateCarriesAcrossLines) {
  auto set = SyntaxSet::load_sublime(embedded_file("powershell.sublime-syntax").value());
  ASSERT_TRUE(set);
  ScopeTokenizer tokenizer(set->at(0));
  // Called only for its effect on the state: the string is left open for the next line.
  innermost(tokenizer, "$x = \"open");
  EXPECT_EQ(innermost(tokenizer, "still\" 1"),
            (Lines{"still=string.quoted.double.powershell", "\"=punctuation.definition.string.end.powershell",
                   " =source.powershell", "1=constant.numeric.powershell"}));
}

// The message is matched by a fragment but the line exactly, so a case with nullopt also requires
// that no line is reported.
struct LoadErrorCase {
  const char* text;
  const char* message_part;
  std::optional<std::size_t> line;
};
void PrintTo(const LoadErrorCase& c, std::ostream* out) { *out << c.message_part; }

class SublimeErrors : public testing::TestWithParam<LoadErrorCase> {};

TEST_P(SublimeErrors, AreReportedWithPosition) {
  const LoadErrorCase& c = GetParam();
  auto set = SyntaxSet::load_sublime(c.text);
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().message.find(c.message_part), std::string::npos) << set.error().message;
  EXPECT_EQ(set.error().line, c.line);
}

// Only the YAML syntax error carries a position. Its mismatched bracket is on the third line of
// the text and is reported as 2, so lines count from 0. In the last case the byte e8 is followed
// by a space, which cannot continue a UTF-8 sequence.
const LoadErrorCase kLoadErrors[] = {
    {"name: x\nscope: source.x\ncontexts: {main: [}\n", "YAML", 2},
    {"name: x\ncontexts:\n  main: []\n", "scope", std::nullopt},
    {"name: x\nscope: source.x\n", "contexts", std::nullopt},
    {"- a\n- b\n", "mapping", std::nullopt},
    {"%YAM\xe8 1.2\n---\nname: x\n", "UTF-8", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, SublimeErrors, testing::ValuesIn(kLoadErrors));

TEST(TextMate, BackReferencesWhileRulesCapturesAndNames) {
  // The raw string needs its own delimiter, because the patterns contain a parenthesis followed by
  // a quote, which would end a plain raw string early.
  auto set = SyntaxSet::load_textmate(R"json({
    "scopeName": "source.t", "name": "T", "fileTypes": ["t"],
    "patterns": [
      {"begin": "<<(\\w+)", "end": "^\\1$", "name": "string.here.t",
       "beginCaptures": {"1": {"name": "entity.name.tag.$1.t"}}},
      {"begin": "^>", "while": "^>", "name": "markup.quote.t"},
      {"match": "(\\w+)=(\\w+)", "captures": {
        "1": {"name": "key.t"},
        "2": {"patterns": [{"match": "\\d+", "name": "number.t"}]}}}
    ]})json");
  ASSERT_TRUE(set) << set.error().message;
  ScopeTokenizer tokenizer(set->at(0));
  // The begin match captures END, which both fills $1 in the tag's scope name and becomes the word
  // that the end pattern waits for.
  EXPECT_EQ(innermost(tokenizer, "x <<END"), (Lines{"x =source.t", "<<=string.here.t", "END=entity.name.tag.END.t"}));
  // The end pattern is anchored on both sides, so a line that merely starts with the word stays
  // inside the string.
  EXPECT_EQ(innermost(tokenizer, "END2"), (Lines{"END2=string.here.t"}));
  EXPECT_EQ(innermost(tokenizer, "END"), (Lines{"END=string.here.t"}));
  EXPECT_EQ(innermost(tokenizer, "> a"), (Lines{">=markup.quote.t", " a=markup.quote.t"}));
  EXPECT_EQ(innermost(tokenizer, "> b"), (Lines{">=markup.quote.t", " b=markup.quote.t"}));
  // This line does not start with >, so the while rule gives up its frame and the root patterns
  // apply again. The second group, a12, is then parsed by its own patterns: 12 becomes a number
  // and the a before it keeps the root scope.
  EXPECT_EQ(innermost(tokenizer, "c=a12"), (Lines{"c=key.t", "==source.t", "a=source.t", "12=number.t"}));
}

TEST(TextMate, NamesFilledFromCapturesLastAsLongAsTheirFrame) {
  auto set = SyntaxSet::load_textmate(R"json({"scopeName": "source.h", "patterns": [
    {"begin": "<<(\\w+)", "end": "^\\1$", "name": "meta.$1.h", "contentName": "string.$1.h"}]})json");
  ASSERT_TRUE(set);
  ScopeTokenizer tokenizer(set->at(0));
  innermost(tokenizer, "<<EOT");
  // Several lines in a row, since a name filled in when the rule began must not get lost or change
  // on later lines.
  for (int i = 0; i < 3; ++i) {
    auto pieces = tokenizer.tokenize_line("body");
    ASSERT_TRUE(pieces && pieces->size() == 1);
    // From the outermost inwards: the root, then name, then contentName, with $1 replaced by EOT
    // in both.
    EXPECT_EQ((*pieces)[0].scopes, (std::vector<std::string>{"source.h", "meta.EOT.h", "string.EOT.h"}));
  }
}

TEST(TextMate, CapturesParsedAgainNestOnlySoDeep) {
  // Capture 0 is the whole match, and $self applies the same rule to it again, so each level sees
  // the same 200 characters and makes no progress. Only a limit on the nesting ends this.
  auto set = SyntaxSet::load_textmate(R"json({"scopeName": "source.n", "patterns": [
    {"match": "a+", "name": "a.n", "captures": {"0": {"patterns": [{"include": "$self"}]}}}]})json");
  ASSERT_TRUE(set);
  ScopeTokenizer tokenizer(set->at(0));
  auto pieces = tokenizer.tokenize_line(std::string(200, 'a'));
  ASSERT_TRUE(pieces);
  // Wherever the nesting stops, the line must come back as one piece that reaches its end.
  ASSERT_EQ(pieces->size(), 1u);
  EXPECT_EQ(pieces->front().end, 200u);
}

TEST(TextMate, RefusesWhatIsNoGrammar) {
  // The first text is JSON cut short; the second is valid JSON but an array where a grammar needs
  // an object.
  EXPECT_FALSE(SyntaxSet::load_textmate("{"));
  EXPECT_FALSE(SyntaxSet::load_textmate("[1, 2]"));
}

// Relies on the embedded theme being present and parsing. The tests below use it where they need
// comments and code to differ in style, which a default Theme does not provide.
Theme grayscale_theme() {
  const auto text = embedded_file("grayscale.tmTheme");
  return *Theme::from_plist(std::as_bytes(std::span(text->data(), text->size())));
}

TEST(LineHighlighting, MergesPiecesOfOneStyle) {
  const Theme theme;
  LineHighlighter highlighter(*builtin_syntaxes().find_by_extension("c"), theme);
  auto pieces = highlighter.highlight_line("int main(void) { return 0; }");
  ASSERT_TRUE(pieces);
  // The default theme styles nothing: one piece holds the whole line.
  ASSERT_EQ(pieces->size(), 1u);
  EXPECT_EQ((*pieces)[0].text, "int main(void) { return 0; }");
}

// A line met again is not parsed again when the state it starts in is the
// same; its pieces must still follow the state, lie in the text given this
// time, and leave the state the line leaves.
TEST(LineHighlighting, RepeatedLinesFollowTheStateTheyStartIn) {
  const Theme theme = grayscale_theme();
  LineHighlighter highlighter(*builtin_syntaxes().find_by_extension("c"), theme);
  // The line "x = 1;" comes up in both states: outside a comment at 0, 4 and 8, and inside one at
  // 2 and 6. The strings must outlive the collected pieces, whose text points into them.
  const std::vector<std::string> lines = {"x = 1;", "/* a", "x = 1;", "b */", "x = 1;",
                                          "/* a", "x = 1;", "b */", "x = 1;"};
  std::vector<std::vector<StyledPiece>> out;
  // Taken by reference, because the pointer checks below compare against this very buffer and the
  // pieces are kept after the loop body ends.
  for (const std::string& line : lines) {
    auto pieces = highlighter.highlight_line(line);
    ASSERT_TRUE(pieces) << line;
    std::string joined;
    for (const StyledPiece& piece : *pieces) {
      // Equal text is not enough: a piece reused from an earlier identical line would point into
      // that line's string instead.
      EXPECT_GE(piece.text.data(), line.data());
      EXPECT_LE(piece.text.data() + piece.text.size(), line.data() + line.size());
      joined += piece.text;
    }
    EXPECT_EQ(joined, line);
    out.push_back(std::move(*pieces));
  }
  // Reduces pieces to text and style, so results lying in different strings can be compared.
  const auto styles = [](const std::vector<StyledPiece>& pieces) {
    std::vector<std::pair<std::string, Style>> made;
    for (const StyledPiece& piece : pieces) made.emplace_back(std::string(piece.text), piece.style);
    return made;
  };
  // Code outside the comment is several pieces; inside, one in the
  // comment's style.
  ASSERT_GT(out[0].size(), 1u);
  ASSERT_EQ(out[2].size(), 1u);
  EXPECT_EQ(out[2][0].style, out[1].back().style);
  for (std::size_t i : {4u, 8u}) EXPECT_EQ(styles(out[i]), styles(out[0])) << i;
  EXPECT_EQ(styles(out[6]), styles(out[2]));
  EXPECT_EQ(styles(out[5]), styles(out[1]));
}

TEST(LineHighlighting, OverlongLinesArePlainAndLeaveTheStateAlone) {
  const Theme theme = grayscale_theme();
  LineHighlighter highlighter(*builtin_syntaxes().find_by_extension("c"), theme);
  ASSERT_TRUE(highlighter.highlight_line("/* open"));
  // One byte over the limit, the shortest line that is refused.
  const std::string minified(kMaxLineBytes + 1, 'x');
  // The strict form refuses the line, while the fallback below returns it whole in the theme's
  // base style. Neither call may disturb the open comment.
  EXPECT_FALSE(highlighter.highlight_line(minified));
  const auto plain = highlighter.highlight_line_or_plain(minified);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].text.size(), minified.size());
  EXPECT_EQ(plain[0].style, highlighter.theme().base());
  // Still inside the comment opened before the long line.
  auto after = highlighter.highlight_line("close */ int");
  ASSERT_TRUE(after);
  ASSERT_FALSE(after->empty());
  // Italic at the front shows the comment was still open; bold at the end shows that it closed and
  // int was parsed as code.
  EXPECT_EQ((*after)[0].style.font_style, kItalic);
  EXPECT_EQ(after->back().style.font_style, kBold);
}

TEST(LineHighlighting, PathologicalPatternsEndInPlainLines) {
  auto set = SyntaxSet::load_textmate(R"json({"scopeName": "source.p", "patterns": [
    {"match": "(a+)+$", "name": "bad.p"}]})json");
  ASSERT_TRUE(set);
  const Theme theme;
  LineHighlighter highlighter(set->at(0), theme);
  // The b makes the match fail at the end of the line, and a backtracking matcher may then try
  // each way of dividing 40 letters into groups, 2 to the power of 39 of them. The test asks only
  // that the text survives, whether styled or plain.
  const std::string line = std::string(40, 'a') + "b";
  const auto pieces = highlighter.highlight_line_or_plain(line);
  std::string joined;
  for (const StyledPiece& piece : pieces) joined += piece.text;
  EXPECT_EQ(joined, line);
}

TEST(LineHighlighting, EmptyMatchesDoNotLoop) {
  // Each of these patterns can match without consuming a character. The begin and end rules even
  // hold at the same position, so a tokenizer that did not force progress could open and close the
  // rule there forever.
  auto set = SyntaxSet::load_textmate(R"json({"scopeName": "source.e", "patterns": [
    {"begin": "(?=x)", "end": "(?=x)", "name": "e.e"}, {"match": "", "name": "nothing.e"}]})json");
  ASSERT_TRUE(set);
  ScopeTokenizer tokenizer(set->at(0));
  auto pieces = tokenizer.tokenize_line("xxxx");
  ASSERT_TRUE(pieces);
  ASSERT_FALSE(pieces->empty());
  // The pieces must reach the end of the four characters.
  EXPECT_EQ(pieces->back().end, 4u);
}

struct DeepCase {
  const char* language;  // an extension or a name
  char bracket;
};
void PrintTo(const DeepCase& c, std::ostream* out) { *out << c.language << ' ' << c.bracket; }

class UnclosedBrackets : public testing::TestWithParam<DeepCase> {};

// Feeds one line and glues the pieces back together, so comparing the result with the line shows
// whether text was lost or repeated. The highlighter keeps the state the line leaves.
std::string highlighted_text(LineHighlighter& highlighter, std::string_view line) {
  std::string joined;
  for (const StyledPiece& piece : highlighter.highlight_line_or_plain(line)) joined += piece.text;
  return joined;
}

// Brackets left open line after line once copied and walked the whole
// stack per line and per piece, so each line cost more than the last;
// past a bounded depth the lines are plain and no text is lost.
TEST_P(UnclosedBrackets, LoseNoText) {
  const DeepCase& c = GetParam();
  const SyntaxSet& set = builtin_syntaxes();
  auto syntax = set.find_by_extension(c.language);
  if (!syntax) syntax = set.find_by_name(c.language);
  ASSERT_TRUE(syntax) << c.language;
  const Theme theme = grayscale_theme();
  LineHighlighter highlighter(*syntax, theme);
  const std::string line(1000, c.bracket);
  // The same highlighter takes all the lines, so the open brackets add up to 50,000 by the end.
  // The assertion stops at the first line that differs.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(highlighted_text(highlighter, line), line) << "line " << i;
  // A short ordinary line must still come back whole after that depth.
  EXPECT_EQ(highlighted_text(highlighter, "x"), "x");
}

// A megabyte of them, which took minutes, and code after it is still
// highlighted.
TEST(LineHighlighting, AMegabyteOfUnclosedBracesStaysCheap) {
  const Theme theme = grayscale_theme();
  LineHighlighter highlighter(*builtin_syntaxes().find_by_extension("c"), theme);
  const std::string line(1000, '{');
  // A thousand lines of a thousand braces. No time is measured, so a return of the growing cost
  // would show only as a very slow test.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(highlighted_text(highlighter, line), line) << "line " << i;
  const auto after = highlighter.highlight_line("int x; // done");
  ASSERT_TRUE(after);
  // More than one piece means that the line was really styled, since a plain line comes back as a
  // single piece.
  EXPECT_GT(after->size(), 1u);
}

const DeepCase kDeepCases[] = {
    {"c", '{'},    {"c", '['},    {"cpp", '{'},  {"ts", '['},   {"ts", '{'},    {"json", '['},
    {"json", '{'}, {"yaml", '['}, {"yaml", '{'}, {"bash", '['}, {"r", '{'},     {"r", '['},
    {"julia", '['}, {"julia", '{'}, {"fs", '{'},  {"fs", '['},
};

INSTANTIATE_TEST_SUITE_P(Table, UnclosedBrackets, testing::ValuesIn(kDeepCases));


TEST(TextMate, GAnchorsWhereTheRuleBeganAndAOnlyOnTheFirstLine) {
  // Two anchors are under test: \A should hold only on the first line the tokenizer reads, and \G
  // only right where the begin match ended.
  auto set = SyntaxSet::load_textmate(R"json({"scopeName": "source.g", "patterns": [
    {"match": "\\A#!.*", "name": "shebang.g"},
    {"begin": "<\\n?", "end": ">", "name": "tag.g", "patterns": [{"match": "\\Gy", "name": "first.g"}]}]})json");
  ASSERT_TRUE(set) << set.error().message;
  ScopeTokenizer tokenizer(set->at(0));
  EXPECT_EQ(innermost(tokenizer, "#!a"), (Lines{"#!a=shebang.g"}));
  // The same form as the line before, but no longer the first line, so it gets only the root
  // scope.
  EXPECT_EQ(innermost(tokenizer, "#!b"), (Lines{"#!b=source.g"}));
  // The first y directly follows the begin match and takes first.g; the second is one character
  // too late and keeps the tag's scope.
  EXPECT_EQ(innermost(tokenizer, "<yy>"), (Lines{"<=tag.g", "y=first.g", "y=tag.g", ">=tag.g"}));
  EXPECT_EQ(innermost(tokenizer, "<"), (Lines{"<=tag.g"}));
  // The begin match took the rest of its line, its line feed included, so
  // \G holds at the start of the next.
  EXPECT_EQ(innermost(tokenizer, "y>"), (Lines{"y=first.g", ">=tag.g"}));
}

// Real scripts: the pieces of every line, each as its text and innermost
// scope, in brackets.
std::vector<std::string> scoped_lines(std::string_view token, const std::string& file) {
  // A file that cannot be opened reads as empty and gives no lines, which the size check in the
  // test then reports.
  std::ifstream in(std::string(PILVAR_TEST_DATA "/highlight/") + file);
  std::stringstream text;
  text << in.rdbuf();
  auto syntax = builtin_syntaxes().find_by_extension(token);
  if (!syntax) return {};
  // One tokenizer reads the whole file, so here-documents and conditional blocks stay open across
  // lines.
  ScopeTokenizer tokenizer(*syntax);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(text, line)) {
    std::string shown;
    // Pieces are joined with nothing between them, so a case can ask for several neighbouring
    // pieces with one search string.
    for (const std::string& piece : innermost(tokenizer, line)) shown += "[" + piece + "]";
    out.push_back(shown);
  }
  return out;
}

struct ScriptCase {
  const char* file;
  const char* token;
  std::size_t line;   // counted from 0
  const char* piece;  // "[text=scope]" somewhere in that line
};
// Prints the line counted from 1, as editors do, though the table counts from 0.
void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.file << ":" << c.line + 1 << " " << c.piece; }

class RealScripts : public testing::TestWithParam<ScriptCase> {};

TEST_P(RealScripts, ScopesCloseWhereTheCodeSays) {
  const ScriptCase& c = GetParam();
  const std::vector<std::string> lines = scoped_lines(c.token, c.file);
  // Guards the index below, and also catches an unknown token, for which the list is empty.
  ASSERT_GT(lines.size(), c.line);
  EXPECT_NE(lines[c.line].find(c.piece), std::string::npos) << lines[c.line];
}

// Nested command substitutions close one by one, a here-document ends at
// its word, and a directive inside a conditional block is still one.
const ScriptCase kScriptCases[] = {
    {"nested.sh", "sh", 2, "[$(=punctuation.definition.subshell.single.shell][basename=entity.name.command.shell]"},
    {"nested.sh", "sh", 2, "[)=punctuation.definition.subshell.single.shell][ =meta.statement.command.shell][|=keyword.operator.pipe.shell]"},
    {"nested.sh", "sh", 2, "[s/^S[0-9]*//=string.quoted.single.shell]['=punctuation.definition.string.end.shell][)=punctuation.definition.subshell.single.shell]"},
    {"nested.sh", "sh", 3, "[PIDFILE=variable.other.assignment.shell]"},
    {"nested.sh", "sh", 10, "[$(=punctuation.definition.subshell.single.shell][cat=entity.name.command.shell]"},
    {"nested.sh", "sh", 11, "[EOF=punctuation.definition.string.heredoc.delimiter.shell]"},
    {"nested.sh", "sh", 12, "[;;=punctuation.terminator.statement.case.shell]"},
    {"nested.sh", "sh", 18, "[exit=support.function.builtin.shell]"},
    {"nested.c", "c", 1, "[include=keyword.control.directive.include.c]"},
    {"nested.c", "c", 3, "[include=keyword.control.directive.include.c]"},
    {"nested.c", "c", 5, "[endif=keyword.control.directive.conditional.c]"},
    {"nested.c", "c", 10, "[printf=entity.name.function.c]"},
};

INSTANTIATE_TEST_SUITE_P(Table, RealScripts, testing::ValuesIn(kScriptCases));

}  // namespace engine_test
}  // namespace selvo::library::highlight
