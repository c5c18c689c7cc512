// Markup: the children of a markup node joined into content, labels
// attached to what precedes them, and the elements of the markup syntax.

#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rules.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/enum_item.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/link_elem.hpp"
#include "selvo/library/elements/model/list_item.hpp"
#include "selvo/library/elements/model/ref_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/term_item.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/model/link.hpp"
#include "selvo/library/model/supplement.hpp"
#include "selvo/syntax/kind.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::eval {
namespace {

using library::Label;
using library::RawContent;
using library::Str;
using syntax::SyntaxKind;
namespace model = library::model;
namespace text = library::text;

// Unused room, in pieces, from which a markup's list of pieces is made
// exact before its sequence keeps it.
constexpr std::size_t kSpareRoomGivenBack = 2;

bool is_rule(SyntaxKind kind) { return kind == SyntaxKind::SetRule || kind == SyntaxKind::ShowRule; }

bool is_statement(SyntaxKind kind) {
  return kind == SyntaxKind::LetBinding || kind == SyntaxKind::SetRule ||
         kind == SyntaxKind::ShowRule || kind == SyntaxKind::ModuleImport ||
         kind == SyntaxKind::ModuleInclude;
}

// Attaches a label to the last piece that a label does not pass over,
// among the pieces since the last rule.
void attach_label(Vm& vm, std::span<Content> pieces, Label label, Span label_span) {
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    if (piece->elem().capability<library::LabelSkipped>() != nullptr) continue;
    if (piece->label()) {
      vm.warn(SourceDiagnostic::warning(piece->span(), "content labelled multiple times")
                  .with_hint("only the last label is used, the rest are ignored"));
    }
    piece->set_label(label);
    return;
  }
  vm.warn(SourceDiagnostic::warning(label_span, "label `" + library::repr(label) +
                                                    "` is not attached to anything"));
}

Label make_label(std::string_view name, std::string_view what) {
  if (name.empty()) utils::fault("unexpected empty " + std::string(what));
  return Label(utils::PicoStr::intern(name));
}

DiagResult<Value> body_of(Vm& vm, ast::Markup body, auto make) {
  SELVO_TRY(Content content, eval_markup_body(vm, body));
  return Value::from_content(make(std::move(content)));
}

DiagResult<Value> link(ast::Link node) {
  auto url = library::Url::from_str(node.get());
  if (!url.has_value()) return utils::unexpected(error_at(node.span(), url.error()));
  Content body = library::body_from_url(*url);
  return Value::from_content(
      Content::pack(model::LinkElem{library::Destination(std::move(url).value()), std::move(body)}));
}

Value raw(ast::Raw node) {
  text::RawElem elem;
  std::vector<RawContent::Line> lines;
  for (ast::Text line : node.lines()) lines.push_back({line.get(), line.to_untyped().span()});
  elem.text = RawContent(std::move(lines));
  elem.block = node.block();
  if (std::optional<ast::RawLang> lang = node.lang()) {
    elem.lang = std::optional<Str>(Str(lang->get()));
  }
  return Value::from_content(Content::pack(std::move(elem)));
}

}  // namespace

MarkupCursor::MarkupCursor(ast::Markup markup) {
  std::span<const syntax::SyntaxNode> children = markup.to_untyped().children();
  at_ = children.data();
  end_ = children.data() + children.size();
}

std::optional<ast::Expr> MarkupCursor::next() {
  while (at_ != end_) {
    const syntax::SyntaxNode& child = *at_++;
    const bool after_statement = std::exchange(after_statement_, is_statement(child.kind()));
    if (child.kind() == SyntaxKind::Space) {
      if (after_statement) continue;
      return ast::Expr(*ast::Space::from_untyped(child));
    }
    if (std::optional<ast::Expr> expr = ast::Expr::from_untyped(child)) return expr;
  }
  return std::nullopt;
}

DiagResult<Content> eval_markup(Vm& vm, MarkupCursor& cursor) {
  std::optional<FlowEvent> outer = std::exchange(vm.flow, std::nullopt);
  std::optional<ast::Expr> expr = cursor.next();
  if (expr && cursor.left() == 0 && !is_rule(expr->kind())) {
    // The only child, as in the body of most strong, emphasized, heading
    // and list markup: its piece is the content, with no list to hold it.
    SELVO_TRY(Value value, eval_expr(vm, *expr));
    if (value.is_label()) {
      attach_label(vm, {}, value.as_label(), expr->span());
      if (outer) vm.flow = std::move(outer);
      return Content::empty();
    }
    Content content = display(std::move(value));
    if (content.span().is_detached()) content.set_span(expr->span());
    if (outer) vm.flow = std::move(outer);
    return content;
  }
  // Each rule styles the rest of this markup; the pieces before each rule
  // wait in the same list until the end, and `starts[i]` is where the
  // pieces after rule i begin. One list reserved once: a list per rule
  // reserved for the rest would cost quadratic memory in a run of rules.
  std::vector<PendingRule> rules;
  std::vector<std::size_t> starts;
  std::vector<Content> pieces;
  if (expr) pieces.reserve(cursor.left() + 1);
  for (; expr; expr = cursor.next()) {
    if (is_rule(expr->kind())) {
      const bool alone = pieces.size() == (starts.empty() ? 0 : starts.back());
      SELVO_TRY(std::optional<PendingRule> rule, eval_rule(vm, *expr, alone));
      if (!rule) break;
      rules.push_back(std::move(*rule));
      starts.push_back(pieces.size());
      continue;
    }
    SELVO_TRY(Value value, eval_expr(vm, *expr));
    if (value.is_label()) {
      attach_label(vm, std::span<Content>(pieces).subspan(starts.empty() ? 0 : starts.back()),
                   value.as_label(), expr->span());
    } else {
      Content piece = display(std::move(value));
      if (piece.span().is_detached()) piece.set_span(expr->span());
      pieces.push_back(std::move(piece));
    }
    if (vm.flow) break;
  }
  // The pieces from `begin` to the end, taken out of the list.
  const auto take_from = [&pieces](std::size_t begin) {
    if (begin == 0) {
      std::vector<Content> all = std::exchange(pieces, {});
      // The list was reserved for every node of the markup, spaces and
      // hashes too, and the sequence made of it may be kept until the
      // export (a listing keeps one per line): large room left over goes.
      if (all.size() > 1 && all.capacity() - all.size() >= kSpareRoomGivenBack) all.shrink_to_fit();
      return all;
    }
    const auto first = pieces.begin() + static_cast<std::ptrdiff_t>(begin);
    std::vector<Content> part(std::make_move_iterator(first), std::make_move_iterator(pieces.end()));
    pieces.erase(first, pieces.end());
    return part;
  };
  Content rest = sequence(take_from(starts.empty() ? 0 : starts.back()));
  DiagResult<Content> content =
      unwind_rules(vm, rules, std::move(rest), [&](std::size_t i, Content styled) {
        std::vector<Content> part = take_from(i == 0 ? 0 : starts[i - 1]);
        part.push_back(std::move(styled));
        return DiagResult<Content>(sequence(std::move(part)));
      });
  if (!content) return content;
  if (outer) vm.flow = std::move(outer);
  return content;
}

DiagResult<Content> eval_markup_body(Vm& vm, ast::Markup markup) {
  MarkupCursor cursor(markup);
  return eval_markup(vm, cursor);
}

DiagResult<Value> eval_content_block(Vm& vm, ast::ContentBlock block) {
  vm.scopes.enter();
  SELVO_TRY(Content content, eval_markup_body(vm, block.body()));
  vm.scopes.exit();
  return Value::from_content(std::move(content));
}

std::optional<DiagResult<Value>> eval_markup_node(Vm& vm, ast::Expr expr) {
  switch (expr.kind()) {
    case SyntaxKind::Text:
      return Value::from_content(Content::pack(text::TextElem{expr.to<ast::Text>()->get()}));
    case SyntaxKind::SmartQuote: {
      text::SmartQuoteElem elem;
      elem.double_ = expr.to<ast::SmartQuote>()->double_();
      return Value::from_content(Content::pack(std::move(elem)));
    }
    case SyntaxKind::Strong:
      return body_of(vm, expr.to<ast::Strong>()->body(), [](Content body) {
        model::StrongElem elem;
        elem.body = std::move(body);
        return Content::pack(std::move(elem));
      });
    case SyntaxKind::Emph:
      return body_of(vm, expr.to<ast::Emph>()->body(), [](Content body) {
        return Content::pack(model::EmphElem{std::move(body)});
      });
    case SyntaxKind::Raw: return raw(*expr.to<ast::Raw>());
    case SyntaxKind::Link: return link(*expr.to<ast::Link>());
    case SyntaxKind::Label:
      return Value::from_label(make_label(expr.to<ast::Label>()->get(), "label"));
    case SyntaxKind::Ref: {
      ast::Ref node = *expr.to<ast::Ref>();
      model::RefElem elem{.target = make_label(node.target(), "reference")};
      if (std::optional<ast::ContentBlock> block = node.supplement()) {
        SELVO_TRY(Value supplement, eval_content_block(vm, *block));
        elem.supplement = library::Smart<std::optional<library::Supplement>>(
            std::optional<library::Supplement>(display(supplement)));
      }
      return Value::from_content(Content::pack(std::move(elem)));
    }
    case SyntaxKind::Heading: {
      ast::Heading node = *expr.to<ast::Heading>();
      // The parser gives every heading a depth of at least one.
      const library::NonZeroU64 depth{node.depth()};
      return body_of(vm, node.body(), [depth](Content body) {
        model::HeadingElem elem;
        elem.depth = depth;
        elem.body = std::move(body);
        return Content::pack(std::move(elem));
      });
    }
    case SyntaxKind::ListItem:
      return body_of(vm, expr.to<ast::ListItem>()->body(), [](Content body) {
        return Content::pack(model::ListItem{std::move(body)});
      });
    case SyntaxKind::EnumItem: {
      ast::EnumItem node = *expr.to<ast::EnumItem>();
      return body_of(vm, node.body(), [number = node.number()](Content body) {
        model::EnumItem elem;
        if (number) elem.number = library::Smart<std::uint64_t>(*number);
        elem.body = std::move(body);
        return Content::pack(std::move(elem));
      });
    }
    case SyntaxKind::TermItem: {
      ast::TermItem node = *expr.to<ast::TermItem>();
      SELVO_TRY(Content term, eval_markup_body(vm, node.term()));
      SELVO_TRY(Content description, eval_markup_body(vm, node.description()));
      return Value::from_content(Content::pack(
          model::TermItem{std::move(term), std::move(description)}));
    }
    default: return std::nullopt;
  }
}

}  // namespace selvo::eval
