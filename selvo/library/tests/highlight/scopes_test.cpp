// A few lines of each shipped syntax give the expected scopes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selvo/library/highlight/builtin.hpp"
#include "selvo/library/highlight/highlight.hpp"

namespace selvo::library::highlight {
namespace scopes_test {

// The scopes of the first piece that holds `needle` on the last line of
// `text`, innermost last, joined with spaces.
std::string scopes_of(const std::string& language, const std::string& text, const std::string& needle) {
  // The key is tried as a file extension first and as a syntax name only when that finds nothing,
  // so a key that fits both resolves by extension.
  auto syntax = builtin_syntaxes().find_by_extension(language);
  if (!syntax) syntax = builtin_syntaxes().find_by_name(language);
  if (!syntax) return "<no syntax>";
  ScopeTokenizer tokenizer(*syntax);
  std::string_view rest = text;
  std::vector<ScopedPiece> pieces;
  std::string_view line;
  while (true) {
    const std::size_t newline = rest.find('\n');
    // Without a newline, `newline` is npos and substr takes all that is left, so the last line is
    // still tokenized before the loop ends. A text that ends in a newline has an empty last line.
    line = rest.substr(0, newline);
    auto result = tokenizer.tokenize_line(line);
    if (!result) return "<error: " + result.error().message + ">";
    // Overwritten for each line, so after the loop the pieces belong to `line`, and their offsets
    // count from its start.
    pieces = std::move(*result);
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  const std::size_t at = line.find(needle);
  if (at == std::string_view::npos) return "<needle not on the last line>";
  for (const ScopedPiece& piece : pieces) {
    // The range is half open and only the needle's first character decides. In "return 42;" the
    // needle "42" starts at 7, so a piece [0, 7) does not hold it and a piece [7, 9) does.
    if (piece.start <= at && at < piece.end) {
      std::string out;
      for (const std::string& scope : piece.scopes) out += (out.empty() ? "" : " ") + scope;
      return out;
    }
  }
  return "<not covered>";
}

struct ScopeCase {
  const char* language;
  const char* text;
  const char* needle;
  const char* innermost;  // the innermost scope expected at the needle
};

// GoogleTest finds this overload through the namespace of ScopeCase, so it must stay beside the
// struct; otherwise failures show the raw bytes of the parameter.
void PrintTo(const ScopeCase& c, std::ostream* out) { *out << c.language << ": " << c.needle; }

class ShippedSyntaxes : public testing::TestWithParam<ScopeCase> {};

TEST_P(ShippedSyntaxes, GiveTheExpectedScope) {
  const ScopeCase& c = GetParam();
  const std::string scopes = scopes_of(c.language, c.text, c.needle);
  // Scopes are joined with spaces and the innermost is last, so the text after the last space is
  // compared. A single scope such as "text.plain" has no space and is taken whole. An error text
  // from scopes_of is cut as well, which is why the failure message prints the full string.
  const std::size_t space = scopes.rfind(' ');
  const std::string innermost = space == std::string::npos ? scopes : scopes.substr(space + 1);
  EXPECT_EQ(innermost, c.innermost) << "all scopes: " << scopes;
}

// Several rows repeat a text with another needle to check neighbouring scopes. In "<# one\ntwo #>
// $true", "two" must still be in the comment carried over from the first line, while "$true" must
// be out of it on the same line.
const ScopeCase kCases[] = {
    {"c", "int main(void) {", "int", "storage.type.built-in.primitive.c"},
    {"c", "// hello", "hello", "comment.line.double-slash.c"},
    {"c", "/* one\n   two */ x", "two", "comment.block.c"},
    {"c", "char *s = \"hi\\n\";", "hi", "string.quoted.double.c"},
    {"c", "char *s = \"hi\\n\";", "\\n", "constant.character.escape.c"},
    {"c", "#include <stdio.h>", "include", "keyword.control.directive.include.c"},
    {"c", "return 42;", "42", "constant.numeric.decimal.c"},
    {"cpp", "class Foo {};", "class", "storage.type.class.cpp"},
    {"json", "{\"key\": 1}", "key", "support.type.property-name.json"},
    {"json", "{\"key\": true}", "true", "constant.language.json"},
    {"py", "def f(x):", "def", "storage.type.function.python"},
    {"py", "# note", "note", "comment.line.number-sign.python"},
    {"js", "const x = 'a';", "const", "storage.type.js"},
    {"ts", "let y: number = 1;", "number", "support.type.primitive.ts"},
    {"rs", "fn main() {}", "fn", "keyword.other.fn.rust"},
    {"go", "func main() {}", "func", "keyword.function.go"},
    {"java", "public class A {}", "public", "storage.modifier.java"},
    {"cs", "namespace N {}", "namespace", "storage.type.namespace.cs"},
    {"sh", "echo $HOME", "HOME", "variable.other.normal.shell"},
    {"yaml", "key: value", "key", "entity.name.tag.yaml"},
    {"xml", "<a href=\"x\"/>", "href", "entity.other.attribute-name.localname.xml"},
    {"css", "a { color: red; }", "color", "support.type.property-name.css"},
    {"hs", "main = putStrLn \"x\"", "x", "string.quoted.double.haskell"},
    {"v", "module top;", "module", "storage.type.module.verilog"},
    {"sass", "// c", "c", "comment.line.sass"},
    {"fs", "uniform vec4 c;", "uniform", "storage.modifier.glsl"},
    {"m", "@interface A", "interface", "storage.type.objc"},
    {"sql", "SELECT 1", "SELECT", "keyword.other.DML.sql"},
    {"toml", "a = 1", "1", "constant.numeric.integer.toml"},
    {"ps1", "Get-Item -Path $env:TEMP # x", "Get-Item", "support.function.powershell"},
    {"ps1", "Get-Item -Path $env:TEMP # x", "-Path", "entity.other.attribute-name.parameter.powershell"},
    {"ps1", "Get-Item -Path $env:TEMP # x", "$env", "variable.other.readwrite.powershell"},
    {"ps1", "Get-Item -Path $env:TEMP # x", "# x", "comment.line.number-sign.powershell"},
    {"ps1", "if ($a -eq 1) { }", "-eq", "keyword.operator.powershell"},
    {"ps1", "\"a `n $x\"", "`n", "constant.character.escape.powershell"},
    {"ps1", "\"a `n $x\"", "a", "string.quoted.double.powershell"},
    {"ps1", "<# one\ntwo #> $true", "two", "comment.block.powershell"},
    {"ps1", "<# one\ntwo #> $true", "$true", "constant.language.powershell"},
    {"ps1", "$s = @\"\nhello $name\n\"@", "\"@", "string.quoted.double.heredoc.powershell"},
    {"ps1", "[string[]]$a = 0x1F", "[string[]]", "storage.type.powershell"},
    {"ps1", "[string[]]$a = 0x1F", "0x1F", "constant.numeric.powershell"},
    {"txt", "plain words", "words", "text.plain"},
};

// Cases are named by their index in the table, so a row put in the middle renumbers those after
// it.
INSTANTIATE_TEST_SUITE_P(Table, ShippedSyntaxes, testing::ValuesIn(kCases));

}  // namespace scopes_test
}  // namespace selvo::library::highlight
