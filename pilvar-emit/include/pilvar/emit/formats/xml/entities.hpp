#pragma once
// Limits on the internal entities of a document type declaration, checked
// on the raw text before parsing: declaration count, markup per value,
// expansion size, self-reference and the number of references.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pilvar/emit/formats/xml/problem.hpp"

namespace pilvar::emit::formats::xml::entities {

inline constexpr std::size_t kMaxDeclarations = 1024;
inline constexpr std::size_t kMaxMarkupPerValue = 512;  // "<" characters
inline constexpr std::uint64_t kMaxExpandedBytes = 1u << 20;
inline constexpr std::size_t kMaxReferences = 200000;
inline constexpr std::size_t kMaxExpansionStack = 64;

struct Entity {
  std::string name;
  std::string value;
  // A parameter entity ("<!ENTITY % name ..."): counted by the checks like
  // the others, but never expanded in the document's content.
  bool parameter = false;
  friend bool operator==(const Entity&, const Entity&) = default;
};

struct Doctype {
  std::vector<Entity> entities;  // internal declarations with a value, in order
  std::size_t start = 0;         // offset of "<!DOCTYPE"
  std::size_t end = 0;           // offset just after its closing ">"
};

using EntityMap = std::unordered_map<std::string_view, std::string_view>;
using LengthMemo = std::unordered_map<std::string_view, std::uint64_t>;

// The document type declaration at the start of the text (after a byte
// order mark, white space, comments and processing instructions), or
// nothing when there is none that can be read.
std::optional<Doctype> doctype(std::string_view text);

// Nothing, or a problem reported at the offset of "<!DOCTYPE".
std::optional<parse::FoundProblem> check(std::string_view text);

// The byte length of `name` with its references to declared entities
// expanded, memoised in `memo`; nothing for a name that is undeclared, is
// already being expanded, nests more than the stack allows, or grows past
// `kMaxExpandedBytes`.
std::optional<std::uint64_t> expanded_len(std::string_view name, const EntityMap& declared, LengthMemo& memo,
                                          std::vector<std::string_view>& stack);

// Walks the entity references of a text: for each "&" the name up to the
// first "&", ";" or "<", yielded only when that is ";", the name is not
// empty and is not a character reference.
class References final {
 public:
  explicit References(std::string_view text) : text_(text) {}
  std::optional<std::string_view> next();

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
};

}  // namespace pilvar::emit::formats::xml::entities
