/*
 * Turns formula source into checked markup. The source is screened, translated, put through the
 * renames, parsed and walked by the guard; it ends as Refused before parsing, Rejected after it,
 * or Markup. The cache keeps each of these outcomes by source text, and `mark_failed` overwrites
 * an entry with Failed.
 */
#include "pilvar/emit/math/convert.hpp"

#include <utility>

#include "pilvar/core/caught.hpp"
#include "pilvar/emit/math/guard.hpp"
#include "pilvar/emit/math/latex.hpp"
#include "pilvar/emit/math/renames.hpp"
#include "selvo/syntax/node.hpp"
#include "selvo/syntax/parser.hpp"
#include "selvo/utils/fault.hpp"

namespace pilvar::emit::math {

namespace {

// Runs the translator so that any abnormal failure in it becomes a refusal
// of this one formula instead of ending the render.
Conversion translate_guarded(std::string_view source, const latex::Translator& translator,
                             std::string& out) {
  // Declared outside the try block, so that it is still alive while the handlers run.
  core::CaughtScope caught;
  try {
    auto result = translator.translate(source);
    if (!result.has_value()) return {Conversion::Refused{result.error().str()}};
    out = std::move(result.value());
    // Only a sign of success: the text travels in `out`, and the caller builds the final Markup
    // once the guard has passed it.
    return {Conversion::Markup{}};
  } catch (const selvo::utils::InternalError& fault) {
    core::report_caught(fault);
    return {Conversion::Refused{"the converter stopped"}};
  } catch (...) {
    return {Conversion::Refused{"the converter stopped"}};
  }
}

}  // namespace

Conversion convert_uncached(std::string_view source, const latex::Translator& translator) {
  if (auto reason = guard::screen(source)) return {Conversion::Refused{std::move(*reason)}};
  std::string translated;
  Conversion translation = translate_guarded(source, translator, translated);
  if (!std::holds_alternative<Conversion::Markup>(translation.value)) return translation;
  std::string text = renames::apply(translated);
  // Parses the renamed text, so that the guard judges exactly what is returned.
  const selvo::syntax::SyntaxNode root = selvo::syntax::parse_math(text);
  if (auto reason = guard::check(root)) return {Conversion::Rejected{std::move(*reason)}};
  return {Conversion::Markup{std::move(text)}};
}

Conversion convert_uncached(std::string_view source) {
  return convert_uncached(source, latex::default_translator());
}

ConversionCache& ConversionCache::shared() {
  static ConversionCache cache(latex::default_translator());
  return cache;
}

std::shared_ptr<const Conversion> ConversionCache::convert(std::string_view source) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = map_.find(source); it != map_.end()) return it->second;
  }
  // Converted without the lock, so a slow formula holds up no other thread. Two threads may
  // convert the same source at once; the later insert then replaces the entry, and the earlier
  // caller keeps its own pointer.
  auto entry = std::make_shared<const Conversion>(convert_uncached(source, translator_));
  insert(source, entry);
  return entry;
}

void ConversionCache::mark_failed(std::string_view source) {
  insert(source, std::make_shared<const Conversion>(Conversion{Conversion::Failed{}}));
}

std::size_t ConversionCache::size() const {
  std::lock_guard lock(mutex_);
  return map_.size();
}

void ConversionCache::insert(std::string_view source, std::shared_ptr<const Conversion> entry) {
  std::lock_guard lock(mutex_);
  // Clearing rather than tracking use keeps the bound a plain count.
  if (map_.size() >= kLimit) map_.clear();
  // Replaces explicitly, since `emplace` would leave an existing entry alone and `mark_failed`
  // would not affect a converted formula.
  if (auto it = map_.find(source); it != map_.end()) {
    it->second = std::move(entry);
  } else {
    map_.emplace(std::string(source), std::move(entry));
  }
}

std::shared_ptr<const Conversion> convert(std::string_view source) {
  return ConversionCache::shared().convert(source);
}

void mark_failed(std::string_view source) { ConversionCache::shared().mark_failed(source); }

}  // namespace pilvar::emit::math
