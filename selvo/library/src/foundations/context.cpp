#include "selvo/library/foundations/context.hpp"

#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/tracked_context.hpp"

namespace selvo::library {

HintedString context_error() {
  return HintedString{
      "can only be used when context is known",
      {"try wrapping this in a `context` expression",
       "the `context` expression should wrap everything that depends on this function"}};
}

utils::Expected<Location, HintedString> Context::location_or_error() const {
  if (!location) return utils::unexpected(context_error());
  return *location;
}

utils::Expected<const StyleChain*, HintedString> Context::styles_or_error() const {
  if (styles == nullptr) return utils::unexpected(context_error());
  return styles;
}

utils::Expected<void, HintedString> Context::introspect() const {
  if (!location && styles == nullptr) return utils::unexpected(context_error());
  return {};
}

// ---- Answers of the tracked form -------------------------------------------------

namespace {

// Ok answers write 0 first, errors 1, so no answer of one shape hashes as
// one of the other.
template <class T, class Ok>
utils::Hash128 hash_answer(const utils::Expected<T, HintedString>& answer, Ok&& ok) {
  utils::StableHasher hasher;
  if (!answer) {
    hasher.write_usize(1);
    hash_into(hasher, answer.error().message);
    hasher.write_usize(answer.error().hints.size());
    for (const std::string& hint : answer.error().hints) hash_into(hasher, hint);
  } else {
    hasher.write_usize(0);
    ok(hasher);
  }
  return hasher.finish128();
}

}  // namespace

utils::Hash128 ContextAnswerHash::operator()(
    const utils::Expected<Location, HintedString>& answer) const {
  return hash_answer(answer, [&](utils::StableHasher& hasher) { hash_into(hasher, answer->bits()); });
}

utils::Hash128 ContextAnswerHash::operator()(
    const utils::Expected<const StyleChain*, HintedString>& answer) const {
  return hash_answer(answer, [&](utils::StableHasher& hasher) {
    for (const StyleChain* link = *answer; link != nullptr; link = link->tail()) {
      hasher.write_usize(link->head().size());
      for (const StyleEntry& entry : link->head()) hash_into(hasher, entry.hash());
    }
  });
}

utils::Hash128 ContextAnswerHash::operator()(
    const utils::Expected<void, HintedString>& answer) const {
  return hash_answer(answer, [](utils::StableHasher&) {});
}

}  // namespace selvo::library
