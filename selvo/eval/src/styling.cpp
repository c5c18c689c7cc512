// Set and show rules: evaluated into a style list or a recipe, then applied
// to the rest of the block that holds them.

#include <string>
#include <utility>
#include <variant>

#include "rules.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/selector.hpp"

namespace selvo::eval {
namespace {

using library::Element;
using library::Recipe;
using library::Selector;
using library::Styles;

// The element's own set routine. Elements get theirs from the element
// records; until an element has one, its set rules are refused rather than
// silently ignored.
DiagResult<Styles> element_set(Engine& engine, Element elem, Args& args, Span span) {
  if (elem.vtable().set == nullptr) {
    return utils::unexpected(error_at(
        span, "set rules for " + std::string(elem.name()) + " cannot be evaluated yet"));
  }
  return elem.vtable().set(engine, args);
}

std::optional<Element> selected_element(const Recipe& recipe) {
  if (!recipe.selector || recipe.selector->as_elem() == nullptr) return std::nullopt;
  return recipe.selector->as_elem()->element;
}

// The two rules that are accepted but do nothing.
void warn_ineffective(Vm& vm, const Recipe& recipe) {
  std::optional<Element> elem = selected_element(recipe);
  if (!elem) return;
  if (*elem == library::layout::PageElem::elem()) {
    vm.warn(SourceDiagnostic::warning(recipe.span,
                                      "`show page` is not supported and has no effect")
                .with_hint("customize pages with `set page(..)` instead"));
    return;
  }
  const auto* styles = std::get_if<Styles>(&recipe.transform);
  if (*elem != library::model::ParElem::elem() || styles == nullptr) return;
  const Element block = library::layout::BlockElem::elem();
  const std::optional<std::uint8_t> above = block.field_id("above");
  const std::optional<std::uint8_t> below = block.field_id("below");
  for (const library::StyleEntry& entry : styles->entries()) {
    const library::Property* property = entry.property();
    if (property == nullptr || property->elem != block) continue;
    if (property->id == above || property->id == below) {
      vm.warn(SourceDiagnostic::warning(recipe.span,
                                        "`show par: set block(spacing: ..)` has no effect anymore")
                  .with_hint("write `set par(spacing: ..)` instead")
                  .with_hint("this is specific to paragraphs as they are not considered blocks "
                             "anymore"));
      return;
    }
  }
}

}  // namespace

DiagResult<Styles> eval_set_rule(Vm& vm, ast::SetRule rule) {
  if (std::optional<ast::Expr> cond = rule.condition()) {
    SELVO_TRY(bool holds, eval_condition(vm, *cond));
    if (!holds) return Styles();
  }
  const ast::Expr target = rule.target();
  SELVO_TRY(Value value, eval_expr(vm, target));
  utils::Expected<Func, HintedString> func = library::FromValue<Func>::cast(value);
  if (!func) {
    return utils::unexpected(
        error_at(target.span(), hint_if_shadowed_std(vm, target, std::move(func).error())));
  }
  std::optional<Element> elem = func->element();
  if (!elem) {
    return utils::unexpected(
        error_at(target.span(), "only element functions can be used in set rules"));
  }
  SELVO_TRY(Args args, eval_args(vm, rule.args()));
  if (args.span.is_detached()) args.span = rule.span();
  DiagResult<Styles> styles = element_set(vm.engine, *elem, args, target.span());
  if (!styles) return styles;
  SELVO_CHECK(std::move(args).finish());
  // Changing entries in place clears their cached hashes.
  for (library::StyleEntry& entry : styles->entries_mut()) {
    if (auto* property = std::get_if<library::Property>(&entry.style_mut())) {
      property->span = rule.span();
      property->liftable = true;
    }
  }
  return styles;
}

DiagResult<Recipe> eval_show_rule(Vm& vm, ast::ShowRule rule) {
  std::optional<Selector> selector;
  if (std::optional<ast::Expr> expr = rule.selector()) {
    SELVO_TRY(Value value, eval_expr(vm, *expr));
    utils::Expected<library::ShowableSelector, HintedString> cast = library::showable_selector(value);
    if (!cast) {
      return utils::unexpected(
          error_at(expr->span(), hint_if_shadowed_std(vm, *expr, std::move(cast).error())));
    }
    selector = std::move(cast).value().selector;
  }
  const ast::Expr transform = rule.transform();
  std::optional<library::Transformation> transformation_value;
  if (std::optional<ast::SetRule> set = transform.to<ast::SetRule>()) {
    SELVO_TRY(Styles styles, eval_set_rule(vm, *set));
    transformation_value.emplace(std::move(styles));
  } else {
    SELVO_TRY(Value value, eval_expr(vm, transform));
    utils::Expected<library::Transformation, HintedString> cast = library::transformation_from_value(value);
    if (!cast) return utils::unexpected(error_at(transform.span(), cast.error()));
    transformation_value.emplace(std::move(cast).value());
  }
  Recipe recipe{rule.span(), std::move(selector), std::move(*transformation_value), false};
  warn_ineffective(vm, recipe);
  return recipe;
}

DiagResult<std::optional<PendingRule>> eval_rule(Vm& vm, ast::Expr rule, bool alone) {
  if (std::optional<ast::SetRule> set = rule.to<ast::SetRule>()) {
    SELVO_TRY(Styles styles, eval_set_rule(vm, *set));
    if (vm.flow) return std::optional<PendingRule>();
    return std::optional<PendingRule>(PendingRule{std::move(styles), rule.span(), alone});
  }
  SELVO_TRY(Recipe recipe, eval_show_rule(vm, *rule.to<ast::ShowRule>()));
  if (vm.flow) return std::optional<PendingRule>();
  if (!recipe.selector) {
    return std::optional<PendingRule>(PendingRule{std::move(recipe), rule.span(), alone});
  }
  // A recipe with a selector only styles the rest, as a set rule does.
  Styles styles;
  styles.push(library::StyleEntry(std::move(recipe)));
  return std::optional<PendingRule>(PendingRule{std::move(styles), rule.span(), alone});
}

DiagResult<Content> unwind_rules(
    Vm& vm, std::vector<PendingRule>& rules, Content rest,
    const std::function<DiagResult<Content>(std::size_t, Content)>& join_before) {
  Content content = std::move(rest);
  // Style lists waiting to be applied, innermost first.
  std::vector<Styles> run;
  const auto flush = [&] {
    if (run.empty()) return;
    // Outermost first, as nested wrappers would have merged them.
    Styles merged = std::move(run.back());
    run.pop_back();
    for (; !run.empty(); run.pop_back()) {
      for (library::StyleEntry& entry : run.back().entries_mut()) merged.push(std::move(entry));
    }
    content = std::move(content).styled_with_map(std::move(merged));
  };
  for (std::size_t i = rules.size(); i-- > 0;) {
    PendingRule& pending = rules[i];
    if (auto* styles = std::get_if<Styles>(&pending.effect)) {
      run.push_back(std::move(*styles));
    } else {
      flush();
      SELVO_TRY(Content applied, library::styled_with_recipe(
          std::move(content), vm.engine, *vm.context, std::move(std::get<Recipe>(pending.effect))));
      content = std::move(applied);
    }
    if (pending.alone) continue;
    flush();
    SELVO_TRY(Content joined, join_before(i, std::move(content)));
    content = std::move(joined);
  }
  flush();
  return content;
}

}  // namespace selvo::eval
