// Equations written in markup, shown by the HTML target's equation rule and
// dumped as MathML element trees, compared with golden dumps
// (PILVAR_UPDATE_GOLDEN=1 rewrites them); and the operator and style rules
// checked on single dumps.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "golden_file.hpp"
#include "html_harness.hpp"
#include "selvo/html/mathml.hpp"
#include "selvo/html/module.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/utils/fault.hpp"

namespace mathml_test {

using namespace selvo::library;
using selvo::html::testing::Harness;

void dump_into(std::string& out, const Content& content, int indent);

// The text of a body made of text only (in styled wrappers), if it is one.
std::optional<std::string> plain(const Content& content) {
  // Text gives its string and a styled wrapper gives whatever its child gives, at any depth.
  // Everything else gives nothing, even a sequence made only of text, so such a body is dumped on
  // indented lines of its own.
  if (const auto* text = content.to_packed<text::TextElem>()) return std::string((*text)->text.view());
  if (const auto* styled = content.to_packed<foundations::StyledElem>()) return plain((*styled)->child);
  return std::nullopt;
}

// An element with this kind of body is printed self-closed, just like one with no body at all.
bool is_empty_sequence(const Content& content) {
  const auto* sequence = content.to_packed<foundations::SequenceElem>();
  return sequence != nullptr && (*sequence)->children.empty();
}

// Appends to out, indenting two spaces per level, so indent must not be negative. Each branch that
// writes a line also ends it with a newline, so callers can join dumps without separators. Content
// that matches no branch ends up at the repr on the last line.
void dump_into(std::string& out, const Content& content, int indent) {
  const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
  if (const auto* packed = content.to_packed<html::HtmlElem>()) {
    const html::HtmlElem& elem = **packed;
    out += pad + "<" + std::string(elem.tag.text().view());
    if (elem.attrs.is_set()) {
      for (const auto& [attr, value] : elem.attrs.get()) {
        out += " " + std::string(attr.text().view()) + "=\"" + std::string(value.view()) + "\"";
      }
    }
    for (const html::CssProperty& property : elem.css) {
      out += " {" + std::string(property.name) + ": " + std::string(property.value.view()) + "}";
    }
    // An unset body, a body set to nothing and an empty sequence all print as "/>", so a golden
    // dump cannot tell them apart. The order of the tests matters, because the last one
    // dereferences what the first two have checked.
    if (!elem.body.is_set() || !elem.body.get() || is_empty_sequence(*elem.body.get())) {
      out += "/>\n";
      return;
    }
    const Content& body = *elem.body.get();
    // Text stays on the line of its tag. Since plain looks through styled wrappers, styled text
    // inside an element prints without the "styled" mark.
    if (std::optional<std::string> text = plain(body)) {
      out += ">" + *text + "</" + std::string(elem.tag.text().view()) + ">\n";
      return;
    }
    out += ">\n";
    dump_into(out, body, indent + 1);
    out += pad + "</" + std::string(elem.tag.text().view()) + ">\n";
    return;
  }
  if (const auto* sequence = content.to_packed<foundations::SequenceElem>()) {
    // A sequence adds no line and no indent of its own, so nested sequences come out flat, and an
    // empty one at this point writes nothing.
    for (const Content& child : (*sequence)->children) dump_into(out, child, indent);
    return;
  }
  if (const auto* block = content.to_packed<layout::BlockElem>()) {
    const auto& body = (*block)->body;
    // Only a block whose body is set, present and plain content is opened up. Any other block
    // falls through to the repr at the end.
    if (body.is_set() && body.get()) {
      if (const Content* inner = std::get_if<Content>(&body.get()->v)) {
        out += pad + "block\n";
        dump_into(out, *inner, indent + 1);
        return;
      }
    }
  }
  if (const auto* styled = content.to_packed<foundations::StyledElem>()) {
    // The wrapper marks the first line of what it wraps.
    std::string inner;
    // The child is dumped at the same indent, so its text begins with the same padding, which is
    // cut off before the mark goes in. At indent 1, "  <mi>x</mi>" becomes "  styled <mi>x</mi>".
    dump_into(inner, (*styled)->child, indent);
    out += pad + "styled " + inner.substr(pad.size());
    return;
  }
  if (content.is<introspection::TagElem>()) {
    // The dump shows where a tag stands but not what it marks.
    out += pad + "tag\n";
    return;
  }
  out += pad + content.repr() + "\n";
}

// Shows the equation that `text` (code) evaluates to with the HTML rules.
struct Shower {
  Harness harness;
  NativeRuleMap map;
  TracedSpan traced;

  // The map has to be filled before show looks a rule up in it.
  Shower() { selvo::html::rules::register_rules(map); }

  std::string show(std::string_view text) {
    DiagResult<Value> value = harness.run(text);
    // A snippet that fails to evaluate, or that yields something other than content, stops the
    // test here instead of ending up in a dump.
    if (!value || !value->is_content()) selvo::utils::fault("the text is no content");
    Content equation = value->as_content();
    // One styled wrapper around the equation is taken off, and its styles become the outer chain
    // that the rule sees. They are copied first, because the next assignment replaces the wrapper
    // they are read from.
    Styles outer;
    if (equation.is<foundations::StyledElem>()) {
      outer = fields_of<foundations::StyledElem>(equation).styles;
      equation = fields_of<foundations::StyledElem>(equation).child;
    }
    if (!equation.is<math::EquationElem>()) selvo::utils::fault("the text is no equation");
    equation = std::move(equation).located(Location(9));
    const StyleChain outer_chain(outer);
    // The equation's own set rules are worked out against the outer styles and then chained on top
    // of them, so the rule runs with both in effect.
    const Styles shown = math::EquationElem::show_set(equation, outer_chain);
    const StyleChain chain = outer_chain.chain(shown);
    Engine engine{&selvo::html::testing::html_routines(), Tracked<World>(harness.world),
                  Tracked<Introspector>(harness.introspector), Tracked<TracedSpan>(traced),
                  TrackedMut<Sink>(harness.sink), Route()};
    // A missing rule becomes dump text, so it turns up as a difference from the golden file.
    const std::optional<NativeShowRule> rule = map.get(Target::Html, equation);
    if (!rule) return "no rule\n";
    DiagResult<Content> result = rule->apply(equation, engine, chain);
    std::string out;
    // On failure the dump holds the error messages alone, without a tree or warnings.
    if (!result) {
      for (const SourceDiagnostic& error : result.error()) out += "error: " + error.message.str() + "\n";
      return out;
    }
    dump_into(out, *result, 0);
    // Warnings follow the tree, each with its place in the snippet. The sink belongs to this
    // Shower's harness and each golden case builds its own Shower, so none carry over between
    // formulas.
    for (const SourceDiagnostic& warning : harness.sink.warnings()) {
      out += "warning: " + warning.message.str() + " @ " + harness.at(warning.location) + "\n";
    }
    return out;
  }
};

// The name is also the stem of the golden file, so it must be unique among the rows; text is the
// code to evaluate.
struct Formula {
  const char* name;
  const char* text;
};

// GoogleTest prints a parameter through this operator, so a failing case is reported by its name.
std::ostream& operator<<(std::ostream& out, const Formula& f) { return out << f.name; }

class Golden : public ::testing::TestWithParam<Formula> {};

TEST_P(Golden, MathmlTreeMatchesItsDump) {
  // The dump opens with the formula itself, so editing a row's text changes the expected file even
  // if the tree stays the same. The row "fractions" is compared with mathml/fractions.txt.
  Shower shower;
  const Formula& formula = GetParam();
  selvo::library::testing::expect_golden_file(
      std::string(PILVAR_TEST_DATA) + "/mathml/" + formula.name + ".txt",
      std::string("formula: ") + formula.text + "\n" + shower.show(formula.text));
}

// Without a name generator, GoogleTest numbers the cases by position, so a row added in the middle
// shifts the numbers after it. Spaces just inside the dollar signs make an equation a block, which
// is what separates fractions from fractions_inline.
INSTANTIATE_TEST_SUITE_P(
    Formulas, Golden,
    ::testing::Values(
        Formula{"sum_of_terms", "$a + b = c$"},
        Formula{"unary_and_binary", "$-x + (-y) - 1$"},
        Formula{"fractions", "$ frac(a, b) + (x+1)/2 + binom(n, k) $"},
        Formula{"fractions_inline", "$frac(a, b)$"},
        Formula{"scripts", "$x_1^2 + y^n + z_i$"},
        Formula{"multiscripts", "$attach(x, tl: 1, br: 2) attach(y, bl: a, tr: b)$"},
        Formula{"primes", "$f'(x) + g''' + h'^2$"},
        Formula{"stretchy_parenthesis", "$ lr((a/b)) + (x) + lr(|x|, size: #120%) $"},
        // Sizes compose: 50% of 200% is exactly 100%, which asks for no
        // minimum size; 50% of 150% is 75%.
        Formula{"nested_stretches",
                "$ stretch(stretch(->, size: #50%), size: #200%) x stretch(stretch(->, size: #50%), size: #150%) $"},
        Formula{"limits", "$ sum_(i=0)^n i + integral_0^1 f $"},
        Formula{"limits_inline", "$sum_(i=0)^n i lim_(x -> 0) x$"},
        Formula{"matrix", "$mat(1, 2; 3, 4) vec(a, b)$"},
        Formula{"cases", "$f(x) = cases(1 &\"if\" x > 0, 0 &\"else\")$"},
        Formula{"aligned", "$ a &= b + c \\ &= d $"},
        Formula{"roots_and_accents", "$sqrt(x) root(3, y) hat(x) dot(i) dot(j, dotless: #false) underbrace(a + b, 2)$"},
        Formula{"text_and_numbers", "$\"if\" 12.5 x, y; op(\"lim\", limits: #true)$"},
        Formula{"ignored_constructs", "$cancel(x) frac(a, b, style: \"skewed\") overline(y) underline(z)$"},
        Formula{"html_in_math", "$x + #html.elem(\"mi\", attrs: (class: \"c\"))[y] + #html.elem(\"span\")[z]$"},
        Formula{"spacing", "$a #h(1em) b quad c$"},
        Formula{"unstretched_fence", "$( x class(\"binary\", \\/) y$"},
        Formula{"limits_moved_inline", "$limits(sum)_(i=0)^n i$"},
        Formula{"nested_scripts", "$x^(y^(z^w))$"},
        Formula{"many_primes", "$f''''' + g^(''''')$"},
        Formula{"display_numerator", "$frac(display(a), b)$"},
        Formula{"middle_bar", "$lr(( a mid(|) b ))$"},
        Formula{"identifiers", "$upright(x) x upright(Gamma) a class(\"normal\", \\,) b$"}));

TEST(Mathml, IntoContentOfAnEmptyListIsAnEmptyRow) {
  std::string out;
  dump_into(out, selvo::html::mathml::into_content({}), 0);
  EXPECT_EQ(out, "<mrow/>\n");
}

TEST(Mathml, MathTagsAnswerWithTheirBody) {
  // The function under test returns an optional inside an optional. The outer one says whether the
  // tag is answered for at all, the inner one whether the element has a body.
  const auto body = [](std::string_view tag, bool with_body) {
    html::HtmlElem elem{.tag = html::HtmlTag::known(tag), .attrs = {}, .body = {}, .css = {}, .parent = {}};
    if (with_body) elem.body = std::optional<Content>(Content::pack(text::TextElem{Str("x")}));
    return selvo::html::rules::html_mathml_body(Content::pack(std::move(elem)), StyleChain());
  };
  // Having a body is not enough: span and menclose both get no answer.
  EXPECT_FALSE(body("span", true).has_value());
  EXPECT_FALSE(body("menclose", true).has_value());
  ASSERT_TRUE(body("mi", true).has_value());
  EXPECT_TRUE(body("mi", true)->has_value());
  // The outer optional is asserted before it is dereferenced. Here it is present while the inner
  // one is empty, meaning a known tag without a body.
  ASSERT_TRUE(body("mmultiscripts", false).has_value());
  EXPECT_FALSE(body("mmultiscripts", false)->has_value());
  EXPECT_TRUE(body("annotation-xml", false).has_value());
  EXPECT_FALSE(selvo::html::rules::html_mathml_body(Content::pack(text::TextElem{Str("x")}), StyleChain()));
}

}  // namespace mathml_test
