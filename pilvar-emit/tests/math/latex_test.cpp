/*
 * Feeds LaTeX formulas to convert_uncached and compares each outcome as one string: the translated
 * markup, or a prefixed reason when the formula is turned down. markup_of does that flattening, so
 * the table tests need a single comparison per row for success and refusal alike. The last test
 * walks the translator's own command table instead and looks at the Conversion variant directly,
 * because there a refusal is acceptable and a rejection is not.
 */
#include <gtest/gtest.h>

#include <string>

#include "pilvar/emit/math/convert.hpp"
#include "pilvar/emit/math/latex.hpp"

namespace pilvar::emit::math {
namespace latex_test {

// Flattens the three outcomes into text. The prefix keeps a refusal apart from a rejection, and
// both apart from markup, so a row that expects markup fails with the reason visible in the test
// output.
std::string markup_of(std::string_view source) {
  const Conversion c = convert_uncached(source);
  if (const auto* m = std::get_if<Conversion::Markup>(&c.value)) return m->text;
  std::string out;
  if (const auto* r = std::get_if<Conversion::Refused>(&c.value)) out.append("refused: ").append(r->reason);
  if (const auto* r = std::get_if<Conversion::Rejected>(&c.value)) out.append("rejected: ").append(r->reason);
  return out;
}

TEST(Translator, TranslatesAndPassesTheCheck) {
  struct Case {
    std::string_view source;
    std::string_view markup;
  };
  // A doubled backslash in these literals is one backslash in LaTeX. An argument without braces is
  // a single token, so \frac12 gives frac(1, 2), while 3.14 outside an argument stays one number.
  // An empty matrix cell becomes zws, yet a row break right before \end adds no row.
  const Case cases[] = {
      {"x^2 + y_{i,j}", "x^(2) + y_(i \\, j)"},
      {"ab", "a b"},
      {"3.14 r", "3.14 r"},
      {"\\frac{a}{b}", "frac(a, b)"},
      {"\\frac12", "frac(1, 2)"},
      {"\\dfrac{1}{x} \\tfrac ab", "display(frac(1, x)) inline(frac(a, b))"},
      {"\\binom{n}{k}", "binom(n, k)"},
      {"\\sqrt{x} \\sqrt[3]{y} \\sqrt[]{z}", "sqrt(x) root(3, y) sqrt(z)"},
      {"\\begin{pmatrix} & a \\\\ b & \\end{pmatrix}", "mat(zws, a; b, zws)"},
      {"\\begin{pmatrix} a & b \\\\[2pt] \\hline c & d \\\\ \\end{pmatrix}", "mat(a, b; c, d)"},
      {"\\begin{pmatrix} \\begin{pmatrix} 1 \\end{pmatrix} & 2 \\end{pmatrix}", "mat(mat(1), 2)"},
      {"\\alpha\\beta \\Omega", "alpha beta Omega"},
      {"a \\leq b \\to c", "a lt.equals b arrow.right c"},
      {"\\left( \\frac{a}{b} \\right)", "lr(paren.left frac(a, b) paren.right)"},
      {"\\left\\{ x \\right.", "lr(brace.left x)"},
      {"\\text{if } x", "\"if \" x"},
      {"\\mathbb{R} \\mathcal{F}", "bb(R) cal(F)"},
      {"\\operatorname{rank} A", "op(\"rank\") A"},
      {"\\hat{x} \\vec v", "accent(x, hat) accent(v, arrow.right)"},
      {"\\overline{AB}", "overline(A B)"},
      {"\\sum_{i=1}^{n} i", "sum_(i = 1)^(n) i"},
      {"\\int_0^\\infty f", "integral_(0)^(infinity) f"},
      {"\\lim_{x \\to 0}", "lim_(x arrow.right 0)"},
      {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}", "mat(a, b; c, d)"},
      {"\\begin{bmatrix} 1 & 2 \\end{bmatrix}", "bmat(1, 2)"},
      {"\\begin{cases} 1 & x > 0 \\\\ 0 & \\text{otherwise} \\end{cases}",
       "cases(1 & x > 0, 0 & \"otherwise\")"},
      {"\\begin{aligned} a &= b \\\\ &= c \\end{aligned}", "a & = b \\ & = c"},
      {"a \\, b \\quad c", "a thin b quad c"},
      {"|x|", "|x|"},
      {"f'(x)", "f' \\( x \\)"},
      {"^2", "zws^(2)"},
      {"{a+b}^2", "lr(a + b)^(2)"},
      {"x % comment\n + 1", "x + 1"},
      {"\\sum\\limits_{i} \\int\\nolimits^1", "sum_(i) integral^(1)"},
      {"\\argmax_x", "argmax_(x)"},
      {"\\left( x \\right)^2", "lr(paren.left x paren.right)^(2)"},
      {"{a}^2", "a^(2)"},
      {"a \\not= b \\not\\in C", "a eq.negated b element.negated C"},
      {"\\sum_{\\substack{i<j \\\\ k}} x", "sum_(i < j \\ k) x"},
      {"x \\tag{1} \\label{eq:a}", "x"},
      {"\\textcolor{red}{x} \\colorbox{blue}{y}", "x \"y\""},
      {"\u03b1\u03b2 e\u0301", "\u03b1 \u03b2 e\u0301"},
      {"\u221a2", "\"\u221a\" 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(markup_of(c.source), c.markup) << c.source;
}

TEST(Translator, RefusesWhatItCannotTranslate) {
  struct Case {
    std::string_view source;
    std::string_view reason;
  };
  // The expected text includes the prefix from markup_of, so a formula that comes back Rejected
  // fails its row even if the reason reads the same.
  const Case cases[] = {
      {"\\foo", "refused: unknown command \\foo"},
      {"\\frac{a}", "refused: missing argument"},
      {"{a", "refused: unbalanced {"},
      {"a}", "refused: unbalanced }"},
      {"\\left( x", "refused: \\left without \\right"},
      {"\\begin{tabular}x\\end{tabular}", "refused: unknown environment tabular"},
      {"\\begin{pmatrix} a", "refused: \\begin{pmatrix} without \\end"},
      {"\\begin{pmatrix} a \\end{bmatrix}", "refused: \\begin{pmatrix} ended by another environment"},
      {"\\sqrt[3", "refused: unbalanced ["},
      {"\\image", "refused: unknown command \\image"},
      {"\\not\\alpha", "refused: cannot negate alpha"},
  };
  for (const Case& c : cases) EXPECT_EQ(markup_of(c.source), c.reason) << c.source;
  // The braces balance, 100 opened and 100 closed, so that depth is the cause of the refusal and
  // not a missing brace.
  std::string deep(100, '{');
  deep.append(100, '}');
  EXPECT_EQ(markup_of(deep), "refused: nested too deeply");
}

TEST(Translator, EveryCommandOfTheTableTranslatesToCheckedMarkup) {
  for (const latex::Command& command : latex::default_translator().commands()) {
    // An empty name would build \{a}{b}, which begins with an escaped brace and exercises no
    // command.
    if (command.name.empty()) continue;
    std::string source = "\\";
    source.append(command.name).append("{a}{b}");
    const Conversion c = convert_uncached(source);
    // Only Rejected fails the test. A command that cannot take two braced arguments may come back
    // Refused, and that passes.
    const auto* rejected = std::get_if<Conversion::Rejected>(&c.value);
    EXPECT_EQ(rejected, nullptr) << source << ": " << (rejected ? rejected->reason : "");
  }
}

}  // namespace latex_test
}  // namespace pilvar::emit::math
