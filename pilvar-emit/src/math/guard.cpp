/*
 * Decides whether a formula may enter the document, in two stages. `screen` reads the untranslated
 * source for its length and for words that define macros; the checks on syntax nodes then admit
 * only listed node kinds and names. They share one walk, whose steps pair a node with the role it
 * is judged in, and a step may queue further steps for the node's parts. A check returns nothing
 * when all is allowed, otherwise the reason for the first refusal.
 */
#include "pilvar/emit/math/guard.hpp"

#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

#include "pilvar/emit/math/latex.hpp"
#include "pilvar/emit/math/renames.hpp"
#include "selvo/syntax/kind.hpp"
#include "selvo/syntax/node.hpp"
#include "unicode_name.hpp"

namespace pilvar::emit::math::guard {

using selvo::syntax::SyntaxKind;
using selvo::syntax::SyntaxNode;

namespace {

// Compared as whole words without the backslash: `\def` is refused, `\default` is not.
constexpr std::array<std::string_view, 14> kMacroWords = {
    "def",         "let",          "gdef",           "edef",           "xdef",
    "csname",      "futurelet",    "newcommand",     "expandafter",    "renewcommand",
    "providecommand", "newenvironment", "renewenvironment", "DeclareRobustCommand"};

// Functions that may follow a "#" in translated text; they set their
// content as text inside the formula.
constexpr std::array<std::string_view, 10> kTextFunctions = {
    "emph", "textmd", "textbf", "textit", "textrm", "textup", "textsf", "texttt", "textmath", "textnormal"};

// Names that reach outside the formula: files, the document, its state and
// its layout.
constexpr std::array<std::string_view, 46> kForbiddenNames = {
    "itemize", "enumerate", "figure",  "table",    "toprule",   "midrule",  "bottomrule", "textwidth",
    "read",    "eval",      "image",   "plugin",   "include",   "import",   "json",       "csv",
    "xml",     "yaml",      "toml",    "cbor",     "bibliography", "cite",  "ref",        "label",
    "query",   "locate",    "state",   "counter",  "metadata",  "link",     "footnote",   "heading",
    "page",    "pagebreak", "document", "place",   "context",   "panic",    "assert",     "sys",
    "here",    "measure",   "layout",  "outline",  "raw",       "quote"};

// The cast is needed because `isalpha` is undefined for negative values other than EOF, which
// bytes above 127 may be where `char` is signed.
bool is_word_char(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '@'; }

// Dots are accepted so that a dotted path such as `space.nobreak` counts as one name.
bool is_name_text(std::string_view name) {
  if (name.empty()) return false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const int cp = detail::next_code_point(name, pos);
    if (cp != '.' && !detail::is_alnum(cp)) return false;
  }
  return true;
}

bool is_text_function(std::string_view name) {
  for (auto f : kTextFunctions)
    if (f == name) return true;
  return false;
}

// "arg" followed by one or more ASCII digits.
bool is_positional_name(std::string_view name) {
  // Four bytes is the shortest form: `arg0` and `arg12` pass, `arg` and `arg1x` do not.
  if (name.size() < 4 || name.substr(0, 3) != "arg") return false;
  for (char c : name.substr(3))
    if (c < '0' || c > '9') return false;
  return true;
}

// Drops ASCII white space only, so `block : false` becomes `block:false`, while anything else
// between the parts stays and spoils the comparison.
std::string without_spaces(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

using Reason = std::optional<std::string>;

// The check walks the tree with a stack of its own rather than by recursion,
// so that it holds for trees of any depth, not only those a length limit or
// the parser keeps shallow. Each step checks one node as far as it can on
// its own and leaves its parts to later steps, which run in text order: the
// first refusal found is the one a depth-first reading meets first.
class Walk final {
 public:
  // The role picks the rule: a ContentBlock passes as TextArgument but is refused as Math.
  enum class As : std::uint8_t {
    Math,            // a node of the formula
    Code,            // the code after a "#"
    TextArgument,    // an argument of a text function
    Markup,          // markup inside a text function's content
    InlineEquation,  // `math.equation(block: false, $...$)`
    BlockFalse,      // the named argument of an inline equation
    Refused,         // a node that is not allowed
    Failed,          // a reason found while queueing
  };

  // The step holds a pointer, so the tree must stay alive and in place until `run` returns.
  void add(As as, const SyntaxNode& node) { queued_.push_back({as, &node, nullptr}); }
  // The children of `node` from `first` on, as math.
  void add_rest(const SyntaxNode& node, std::size_t first) {
    const auto children = node.children();
    for (std::size_t i = first; i < children.size(); ++i) add(As::Math, children[i]);
  }

  // Queued steps go onto the pending stack in reverse. With C pending and A, B queued the stack
  // reads C, B, A, so A and everything below it is checked before B.
  Reason run() {
    while (!queued_.empty() || !pending_.empty()) {
      // What the last step queued comes next, in its order.
      pending_.insert(pending_.end(), queued_.rbegin(), queued_.rend());
      queued_.clear();
      // A copy, because the entry is popped before it is checked.
      const Step step = pending_.back();
      pending_.pop_back();
      if (auto r = check(step)) return r;
    }
    return std::nullopt;
  }

 private:
  // A step has either a node or a reason, the other being null. The reason is not copied, so it
  // must outlive the walk, as a string literal does.
  struct Step {
    As as;
    const SyntaxNode* node;
    const char* reason;
  };

  // Queued rather than returned, so that siblings standing earlier in the text are judged first:
  // for `x #`, a refusal of `x` wins over the lone hash.
  void fail(const char* reason) { queued_.push_back({As::Failed, nullptr, reason}); }

  Reason check(const Step& step) {
    // Answered before the dereference below, since such a step has no node.
    if (step.as == As::Failed) return std::string(step.reason);
    const SyntaxNode& node = *step.node;
    switch (step.as) {
      case As::Math:
        return math(node);
      case As::Code:
        return code(node);
      case As::TextArgument:
        if (node.kind() != SyntaxKind::ContentBlock) return refuse(node);
        for (const SyntaxNode& part : node.children()) {
          if (part.kind() == SyntaxKind::LeftBracket || part.kind() == SyntaxKind::RightBracket) continue;
          add(part.kind() == SyntaxKind::Markup ? As::Markup : As::Refused, part);
        }
        return std::nullopt;
      case As::Markup:
        // Returns no reason of its own; whatever it refuses is queued as a step.
        markup(node);
        return std::nullopt;
      case As::InlineEquation:
        return inline_equation(node);
      case As::BlockFalse:
        // Spacing is ignored, but any other name or value, `block: true` included, is refused.
        if (without_spaces(node.full_text()) != "block:false") return refuse(node);
        return std::nullopt;
      case As::Refused:
      case As::Failed:
        return refuse(node);
    }
    return std::nullopt;
  }

  // Leaf tokens pass by their kind, containers queue their children, and names are looked up.
  // Whatever is not listed falls to the default and is refused, so a node kind added to the parser
  // stays refused until it is entered here.
  Reason math(const SyntaxNode& node) {
    switch (node.kind()) {
      case SyntaxKind::Space:
      case SyntaxKind::Linebreak:
      case SyntaxKind::Escape:
      case SyntaxKind::Shorthand:
      case SyntaxKind::MathText:
      case SyntaxKind::MathShorthand:
      case SyntaxKind::MathAlignPoint:
      case SyntaxKind::LeftParen:
      case SyntaxKind::RightParen:
      case SyntaxKind::Comma:
      case SyntaxKind::Semicolon:
      case SyntaxKind::Colon:
      case SyntaxKind::Underscore:
      case SyntaxKind::Slash:
      case SyntaxKind::Hat:
      case SyntaxKind::Dot:
      case SyntaxKind::Root:
      case SyntaxKind::Bang:
      case SyntaxKind::Str:
        return std::nullopt;
      case SyntaxKind::Math:
      case SyntaxKind::MathArgs:
      case SyntaxKind::MathDelimited:
      case SyntaxKind::MathAttach:
      case SyntaxKind::MathPrimes:
      case SyntaxKind::MathFrac:
      case SyntaxKind::MathRoot: {
        // A hash takes the next child as code.
        const auto children = node.children();
        for (std::size_t i = 0; i < children.size(); ++i) {
          if (children[i].kind() != SyntaxKind::Hash) {
            add(As::Math, children[i]);
          } else if (i + 1 == children.size()) {
            fail("a lone #");
          } else {
            // The increment steps over the code node, which would otherwise be queued again as
            // math. Children `x`, `#`, call, `y` become math, code, math.
            add(As::Code, children[++i]);
          }
        }
        return std::nullopt;
      }
      case SyntaxKind::MathIdent:
      // A field access is looked up as one whole name, so allowing its first part does not admit
      // its fields.
      case SyntaxKind::MathFieldAccess:
        return check_name(node);
      case SyntaxKind::MathCall: {
        const auto children = node.children();
        if (children.empty()) return "empty call";
        const SyntaxNode& callee = children[0];
        if (callee.kind() != SyntaxKind::MathIdent && callee.kind() != SyntaxKind::MathFieldAccess)
          return refuse(callee);
        // The name is checked at once, so a refused function is reported before anything in its
        // arguments.
        if (auto r = check_name(callee)) return r;
        add_rest(node, 1);
        return std::nullopt;
      }
      case SyntaxKind::Named: {
        const auto children = node.children();
        if (children.empty()) return "empty named argument";
        if (!is_positional_name(children[0].full_text())) return refuse(node);
        // Hashes are not paired with code here: one that is a direct child is judged as math and
        // refused.
        add_rest(node, 1);
        return std::nullopt;
      }
      default:
        return refuse(node);
    }
  }

  // The only code let through is a call of a listed text function by its plain name.
  Reason code(const SyntaxNode& node) {
    if (node.kind() != SyntaxKind::FuncCall) return refuse(node);
    const auto children = node.children();
    if (children.empty()) return "empty call";
    const SyntaxNode& callee = children[0];
    if (callee.kind() != SyntaxKind::Ident || !is_text_function(callee.full_text())) return refuse(callee);
    if (children.size() == 1) return "no arguments";
    // The single-child case has returned above, so `children[1]` exists for the refusal too.
    if (children.size() != 2 || children[1].kind() != SyntaxKind::Args) return refuse(children[1]);
    // Every child of the argument list must be a content block, parentheses included, so
    // `#textbf[a]` passes and `#textbf("a")` does not.
    for (const SyntaxNode& arg : children[1].children()) add(As::TextArgument, arg);
    return std::nullopt;
  }

  // Plain text parts pass at once; the rest is queued in text order, so that the walk meets
  // refusals in reading order.
  void markup(const SyntaxNode& node) {
    const auto children = node.children();
    for (std::size_t i = 0; i < children.size(); ++i) {
      const SyntaxNode& child = children[i];
      switch (child.kind()) {
        case SyntaxKind::Text:
        case SyntaxKind::Space:
        case SyntaxKind::Linebreak:
        case SyntaxKind::Parbreak:
        case SyntaxKind::Escape:
        case SyntaxKind::Shorthand:
        case SyntaxKind::SmartQuote:
        case SyntaxKind::Semicolon:
          break;
        case SyntaxKind::Strong:
        case SyntaxKind::Emph:
          // The marks around the content are skipped, and the markup between them is held to the
          // same rules, however deeply emphasis is nested.
          for (const SyntaxNode& part : child.children()) {
            if (part.kind() == SyntaxKind::Star || part.kind() == SyntaxKind::Underscore) continue;
            add(part.kind() == SyntaxKind::Markup ? As::Markup : As::Refused, part);
          }
          break;
        case SyntaxKind::Hash: {
          if (i + 1 == children.size()) {
            fail("a lone #");
            break;
          }
          const SyntaxNode& code = children[++i];
          const auto parts = code.children();
          // An identifier in front only selects the role; `code` still demands a call of a text
          // function. The `math.equation` branch is thus for callees that are not a single
          // identifier.
          if (!parts.empty() && parts[0].kind() == SyntaxKind::Ident) {
            add(As::Code, code);
          } else if (parts.empty()) {
            fail("empty call");
          } else if (code.kind() == SyntaxKind::FuncCall && parts[0].full_text() == "math.equation") {
            add(As::InlineEquation, code);
          } else {
            add(As::Refused, code);
          }
          break;
        }
        default:
          add(As::Refused, child);
      }
    }
  }

  // `markup` queues this role only after reading the callee, so there is at least one child.
  Reason inline_equation(const SyntaxNode& call) {
    const auto children = call.children();
    if (children.size() == 1) return "no arguments";
    if (children.size() != 2 || children[1].kind() != SyntaxKind::Args) return refuse(call);
    for (const SyntaxNode& arg : children[1].children()) {
      switch (arg.kind()) {
        case SyntaxKind::Space:
        case SyntaxKind::LeftParen:
        case SyntaxKind::RightParen:
        case SyntaxKind::Comma:
          break;
        case SyntaxKind::Named:
          add(As::BlockFalse, arg);
          break;
        case SyntaxKind::Equation:
          // The maths between the dollar signs returns to the Math role, so a formula nested in
          // text gets no more freedom than the outer one.
          for (const SyntaxNode& part : arg.children()) {
            if (part.kind() == SyntaxKind::Space || part.kind() == SyntaxKind::Dollar) continue;
            add(part.kind() == SyntaxKind::Math ? As::Math : As::Refused, part);
          }
          break;
        default:
          add(As::Refused, arg);
      }
    }
    return std::nullopt;
  }

  std::vector<Step> queued_;   // what the current step adds, in text order
  std::vector<Step> pending_;  // what is left, the next at the back
};

Reason walk_from(Walk::As as, const SyntaxNode& node) {
  Walk walk;
  walk.add(as, node);
  return walk.run();
}

}  // namespace

// The limit counts bytes, not characters, and a source of exactly `kMaxSourceBytes` passes.
std::optional<std::string> screen(std::string_view source) {
  if (source.size() > kMaxSourceBytes) return std::string("longer than 16384 bytes");
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] != '\\') continue;
    std::size_t end = i + 1;
    while (end < source.size() && is_word_char(source[end])) ++end;
    // In `\\def` the first backslash escapes the second: `i` goes from 0 to 1 here and to 2 in the
    // loop header, so `def` is read as plain letters.
    if (end == i + 1) {
      ++i;  // an escaped character, a backslash included, starts no word
      continue;
    }
    const std::string_view word = source.substr(i + 1, end - i - 1);
    for (auto macro : kMacroWords)
      if (word == macro) return "defines a macro (\\" + std::string(word) + ")";
    // Leaves `i` on the word's last letter for the loop to step past: for `\sin x`, `end` is 4 and
    // `i` becomes 3.
    i = end - 1;
  }
  return std::nullopt;
}

// Built on the first call and then shared; the language makes the initialisation of a local static
// safe between threads.
const NameSet& allowed_names() {
  static const auto kNames = [] {
    NameSet set;
    for (const latex::Command& command : latex::default_translator().commands()) {
      const std::string_view name = command.alias.empty() ? command.name : command.alias;
      if (!is_name_text(name)) continue;
      // The checked tree comes from renamed text, so the set must hold the new name in place of
      // the old.
      if (auto renamed = renames::renamed(name)) {
        set.emplace(*renamed);
      } else {
        set.emplace(name);
      }
    }
    for (std::string_view extra : {"lr", "zws", "space.nobreak", "argmax", "argmin"}) set.emplace(extra);
    // Erasing comes after all additions, so a forbidden name stays out even when the translator
    // has a command for it.
    for (auto name : kForbiddenNames) set.erase(std::string(name));
    // The plain forms of these four went with the list above; this removes their prefixed forms.
    for (std::string_view own : {"cite", "ref", "image", "label"})
      set.erase(std::string(latex::kScopePrefix) + std::string(own));
    return set;
  }();
  return kNames;
}

std::optional<std::string> check(const SyntaxNode& node) { return walk_from(Walk::As::Math, node); }

std::optional<std::string> check_name(const SyntaxNode& node) {
  std::string name = node.full_text();
  if (allowed_names().contains(name)) return std::nullopt;
  return "the name " + name + " is not allowed";
}

// For a caller that has judged the leading children itself. A `first` at or past the end queues
// nothing, and the node passes.
std::optional<std::string> check_rest(const SyntaxNode& node, std::size_t first) {
  Walk walk;
  walk.add_rest(node, first);
  return walk.run();
}

std::optional<std::string> check_code(const SyntaxNode& node) { return walk_from(Walk::As::Code, node); }

std::optional<std::string> check_markup(const SyntaxNode& node) { return walk_from(Walk::As::Markup, node); }

// Quotes only the start of the node's text, so that refusing a large node still gives a short
// reason.
std::string refuse(const SyntaxNode& node) {
  const std::string text = node.full_text();
  std::string reason(selvo::syntax::variant_name(node.kind()));
  reason += " is not allowed: ";
  reason += detail::first_chars(text, 40);
  return reason;
}

}  // namespace pilvar::emit::math::guard
