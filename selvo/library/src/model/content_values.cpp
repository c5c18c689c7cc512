// The model values that hold content or something else: supplements and
// footnote bodies.

#include "selvo/library/model/footnote_body.hpp"
#include "selvo/library/model/supplement.hpp"

#include "selvo/library/elements/text.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/terms.hpp"

namespace selvo::library {

DiagResult<Content> Supplement::resolve(Engine& engine, const StyleChain& styles,
                                        const Content& element) const {
  if (const Content* content = as_content()) return *content;
  const Context context{std::nullopt, &styles};
  DiagResult<Value> result = as_func()->call_with_content(engine, context, element);
  if (!result.has_value()) return utils::unexpected(std::move(result).error());
  return display_content(*result);
}

DiagResult<Content> synthesize_supplement(const Smart<std::optional<Supplement>>& given,
                                          std::string_view term, Engine& engine,
                                          const StyleChain& styles, const Content& element) {
  if (given.is_auto()) {
    return Content::pack(text::TextElem{Str(localized_str(get_text_lang(styles), get_text_region(styles), term))});
  }
  if (!*given.custom()) return Content::empty();
  return (*given.custom())->resolve(engine, styles, element);
}

Value Supplement::into_value() const {
  if (const Content* content = as_content()) return Value::from_content(*content);
  return Value::from_func(*as_func());
}

void hash_into(utils::StableHasher& hasher, const Supplement& supplement) {
  hasher.write_usize(supplement.value_.index());
  if (const Content* content = supplement.as_content()) {
    hash_into(hasher, *content);
  } else {
    hash_into(hasher, *supplement.as_func());
  }
}

namespace {

bool content_like(const Value& value) {
  return value.is_none() || value.is(Kind::Symbol) || value.is(Kind::Str) || value.is(Kind::Content);
}

}  // namespace

CastInfo FromValue<Supplement>::info() { return CastInfo::of(Kind::Content) + CastInfo::of(Kind::Func); }

bool FromValue<Supplement>::castable(const Value& value) {
  return content_like(value) || FromValue<Func>::castable(value);
}

utils::Expected<Supplement, HintedString> FromValue<Supplement>::cast(const Value& value) {
  if (content_like(value)) {
    auto content = FromValue<Content>::cast(value);
    if (!content.has_value()) return utils::unexpected(std::move(content).error());
    return Supplement(std::move(content).value());
  }
  if (FromValue<Func>::castable(value)) {
    auto func = FromValue<Func>::cast(value);
    if (!func.has_value()) return utils::unexpected(std::move(func).error());
    return Supplement(std::move(func).value());
  }
  return utils::unexpected(info().error(value));
}

Value FootnoteBody::into_value() const {
  if (const Content* content = as_content()) return Value::from_content(*content);
  return Value::from_label(*as_label());
}

CastInfo FromValue<FootnoteBody>::info() { return CastInfo::of(Kind::Content) + CastInfo::of(Kind::Label); }

bool FromValue<FootnoteBody>::castable(const Value& value) {
  return content_like(value) || value.is(Kind::Label);
}

utils::Expected<FootnoteBody, HintedString> FromValue<FootnoteBody>::cast(const Value& value) {
  if (value.is(Kind::Label)) return FootnoteBody(value.as_label());
  if (!content_like(value)) return utils::unexpected(info().error(value));
  auto content = FromValue<Content>::cast(value);
  if (!content.has_value()) return utils::unexpected(std::move(content).error());
  return FootnoteBody(std::move(content).value());
}

}  // namespace selvo::library
