/*
 * Turns a byte offset into a line number counted from one, and a problem kind into the XML
 * warning's value where it has one.
 */
#include "pilvar/emit/formats/xml/problem.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace pilvar::emit::formats::xml::parse {

std::uint64_t line_at(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  return 1 + static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
}

// The XML kinds mirror the warning's problems value for value, so that the
// conversion below is a cast.
static_assert([] {
  using P = core::XmlProblem;
  using K = ProblemKind;
  constexpr std::pair<K, P> mirrored[] = {
      {K::MismatchedTag, P::MismatchedTag}, {K::UnexpectedEnd, P::UnexpectedEnd},
      {K::BadAttribute, P::BadAttribute},   {K::UnknownEntity, P::UnknownEntity},
      {K::BadCharacter, P::BadCharacter},   {K::EntitiesTooLarge, P::EntitiesTooLarge},
      {K::TooDeep, P::TooDeep},             {K::NoRoot, P::NoRoot},
      {K::TooComplex, P::TooComplex},       {K::Other, P::Other},
  };
  for (auto [kind, problem] : mirrored) {
    if (static_cast<int>(kind) != static_cast<int>(problem)) return false;
  }
  // With Other as the last XML kind, a kind added before it without a pair here stops the build.
  return std::size(mirrored) == static_cast<std::size_t>(K::Other) + 1;
}());

std::optional<core::XmlProblem> xml_problem(ProblemKind kind) {
  // Relies on the XML kinds being declared ahead of JsonSyntax.
  if (kind >= ProblemKind::JsonSyntax) return std::nullopt;
  return static_cast<core::XmlProblem>(kind);
}

}  // namespace pilvar::emit::formats::xml::parse
