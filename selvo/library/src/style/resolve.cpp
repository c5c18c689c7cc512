#include "selvo/library/style/resolve.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/text/lang.hpp"

namespace selvo::library {

namespace {

// A finite value, else 0.
double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

// The text element's settings are read through its field table, whatever
// type stores them: the table gives each as a value of the language (a
// length, auto or a direction, a string). A field whose type is not built
// yet reads as its default.
const ElementField& text_field(std::string_view name) {
  const Element elem = text::TextElem::elem();
  return elem.vtable().fields[*elem.field_id(name)];
}

std::optional<Value> text_setting(const ElementField& field, const StyleChain& chain) {
  if (!field.reads_styles()) return std::nullopt;
  return field.get_from_styles(chain);
}

}  // namespace

Length fold_text_size(const Length& inner, const Length& outer) {
  const double em = inner.em.get();
  const double abs = finite_or_zero(inner.abs.to_raw() + finite_or_zero(em * outer.abs.to_raw()));
  return {Abs::raw(std::max(abs, 0.0)), Em(finite_or_zero(em * outer.em.get()))};
}

std::string debug(MathSize size) {
  switch (size) {
    case MathSize::ScriptScript: return "ScriptScript";
    case MathSize::Script: return "Script";
    case MathSize::Text: return "Text";
    case MathSize::Display: return "Display";
  }
  return "?";
}

std::string debug(const ScriptScale& scale) {
  return "(" + std::to_string(scale.script) + ", " + std::to_string(scale.script_script) + ")";
}

void hash_into(utils::StableHasher& hasher, const ScriptScale& scale) {
  hash_into(hasher, scale.script);
  hash_into(hasher, scale.script_script);
}

Abs scale_font_size(Abs size, MathSize level, const ScriptScale& scale) {
  std::int16_t percent = 100;
  if (level == MathSize::Script) percent = scale.script;
  if (level == MathSize::ScriptScript) percent = scale.script_script;
  const double scaled = size.to_raw() * (std::max<std::int16_t>(percent, 0) / 100.0);
  return Abs::raw(std::max(finite_or_zero(scaled), 0.0));
}

Length text_size_in(const StyleChain& chain) {
  static const ElementField& kSize = text_field("size");
  const std::optional<Value> size = text_setting(kSize, chain);
  // Folding the default in once more leaves a folded size as it is and
  // keeps the result finite and not negative whatever the stored fold did.
  return fold_text_size(size ? size->as_length() : kDefaultTextSize, kDefaultTextSize);
}

Abs resolve_font_size(const StyleChain& chain) {
  const Abs size = text_size_in(chain).abs;
  const Element equation = math::EquationElem::elem();
  const MathSize* level = chain.find_as<MathSize>(equation, kEquationMathSizeField);
  if (level == nullptr) return size;
  const ScriptScale* scale = chain.find_as<ScriptScale>(equation, kEquationScriptScaleField);
  return scale_font_size(size, *level, scale != nullptr ? *scale : ScriptScale{});
}

Dir resolve_text_dir(const StyleChain& chain) {
  static const ElementField& kDir = text_field("dir");
  static const ElementField& kLang = text_field("lang");
  if (const std::optional<Value> dir = text_setting(kDir, chain)) {
    if (std::optional<Dir> explicit_dir = Dir::from_value(*dir)) return *explicit_dir;
  }
  std::optional<Lang> lang;
  if (const std::optional<Value> code = text_setting(kLang, chain); code && code->is(Kind::Str)) {
    lang = Lang::from_code(code->as_str().view());
  }
  return lang.value_or(Lang::english()).dir();
}

Abs resolve(Em em, const StyleChain& chain) {
  if (em.is_zero()) return Abs::zero();
  return em.at_size(resolve_font_size(chain));
}

Abs resolve(const Length& length, const StyleChain& chain) { return length.abs + resolve(length.em, chain); }

Axes<SettledAlignment> resolve(Alignment align, const StyleChain& chain) {
  return align.resolve(resolve_text_dir(chain));
}

}  // namespace selvo::library
