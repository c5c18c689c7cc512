/*
 * Finds out whether the entities a text declares would expand to too much, without building any
 * expanded text. The declaration is read first, then the full length of each entity is worked out
 * by following its references, and last the lengths of all references after the declaration are
 * added up. The memo and the stack hold views of the map's keys, so the map must outlive both and
 * keep its entries.
 */
#include "pilvar/emit/formats/xml/entities.hpp"

#include <algorithm>
#include <limits>

#include "pilvar/emit/formats/xml/lexer.hpp"

namespace pilvar::emit::formats::xml::entities {
namespace {

constexpr std::size_t kNpos = std::string_view::npos;

// Stops at the largest value instead of wrapping, since a wrapped sum would look small and pass
// the limit.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t sub_saturating(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// A cursor that the reading functions share and also move directly through `at`. A failed
// skip_past leaves it where it was; a failed skip_past_gt_quoted leaves it at the end of the text.
class Scanner final {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::size_t at = 0;

  bool done() const { return at >= text_.size(); }
  // `at` may equal the text's size but not exceed it, as compare throws beyond that.
  bool looking_at(std::string_view s) const { return text_.compare(at, s.size(), s) == 0; }

  void skip_space() {
    while (at < text_.size() && lexer::is_xml_space(text_[at])) ++at;
  }

  // Moves just after the next `delimiter`; false when there is none.
  bool skip_past(std::string_view delimiter) {
    const std::size_t found = text_.find(delimiter, at);
    if (found == kNpos) return false;
    at = found + delimiter.size();
    return true;
  }

  // Moves just after the first ">" outside quotes; false when there is none.
  bool skip_past_gt_quoted() {
    char quote = 0;
    for (; at < text_.size(); ++at) {
      const char c = text_[at];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        ++at;
        return true;
      }
    }
    return false;
  }

  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// One "<!ENTITY" declaration, the scanner just after the keyword. False
// when the declaration is cut off.
bool read_entity(Scanner& s, Doctype& doctype) {
  const std::string_view text = s.text();
  s.skip_space();
  const bool parameter = !s.done() && text[s.at] == '%';
  if (parameter) {
    ++s.at;
    s.skip_space();
  }
  const std::size_t name_start = s.at;
  while (!s.done()) {
    const char c = text[s.at];
    if (lexer::is_xml_space(c) || c == '"' || c == '\'' || c == '>') break;
    ++s.at;
  }
  const std::string_view name = text.substr(name_start, s.at - name_start);
  s.skip_space();
  // Stays empty when no quote follows the name, as with SYSTEM or PUBLIC; such an entity is read
  // to its end but not recorded.
  std::optional<std::string_view> value;
  if (!s.done() && (text[s.at] == '"' || text[s.at] == '\'')) {
    // Only the same kind of quote closes the value, so it may hold the other kind and ">".
    const std::size_t close = text.find(text[s.at], s.at + 1);
    if (close == kNpos) return false;
    value = text.substr(s.at + 1, close - s.at - 1);
    s.at = close + 1;
  }
  if (!s.skip_past_gt_quoted()) return false;
  if (value) doctype.entities.push_back(Entity{std::string(name), std::string(*value), parameter});
  return true;
}

// The internal subset, the scanner just after "[". False when it cannot be
// read to its end.
bool read_subset(Scanner& s, Doctype& doctype) {
  for (;;) {
    s.skip_space();
    if (s.done()) return false;
    if (s.looking_at("<!ENTITY")) {
      s.at += 8;
      if (!read_entity(s, doctype)) return false;
    } else if (s.looking_at("<!--")) {
      if (!s.skip_past("-->")) return false;
    } else if (s.looking_at("<?")) {
      if (!s.skip_past("?>")) return false;
    } else if (s.looking_at("]")) {
      // The subset's end is also the end of the whole declaration, so the caller needs no further
      // reading.
      if (!s.skip_past(">")) return false;
      doctype.end = s.at;
      return true;
    } else if (s.looking_at("<!")) {
      if (!s.skip_past(">")) return false;
    } else {
      // Anything else between declarations, such as a reference to a parameter entity, makes the
      // whole declaration count as unreadable.
      return false;
    }
  }
}

}  // namespace

// Gives the names of entity references one after another and passes over character references. In
// "a&b&c;" the first "&" meets another "&" before any ";", so the search resumes at that one and
// finds "c".
std::optional<std::string_view> References::next() {
  while (offset_ < text_.size()) {
    const std::size_t amp = text_.find('&', offset_);
    if (amp == kNpos) break;
    const std::size_t stop = text_.find_first_of("&;<", amp + 1);
    // Without a later ";" no reference can follow, so the rest is given up.
    if (stop == kNpos) break;
    const std::string_view name = text_.substr(amp + 1, stop - amp - 1);
    if (text_[stop] == ';' && !name.empty() && name.front() != '#') {
      offset_ = stop + 1;
      return name;
    }
    // The stop itself is not skipped, because it may be the "&" that starts the next reference.
    offset_ = stop;
  }
  offset_ = text_.size();
  return std::nullopt;
}

// Only white space, processing instructions and comments may come before the declaration; anything
// else gives nothing. The offsets in the result count from the start of `text`, a byte order mark
// included.
std::optional<Doctype> doctype(std::string_view text) {
  Scanner s(text);
  if (s.looking_at("\xEF\xBB\xBF")) s.at = 3;
  for (;;) {
    s.skip_space();
    if (text.size() - std::min(s.at, text.size()) <= 1) return std::nullopt;
    if (s.looking_at("<?")) {
      s.at += 2;
      if (!s.skip_past("?>")) return std::nullopt;
    } else if (s.looking_at("<!--")) {
      s.at += 4;
      if (!s.skip_past("-->")) return std::nullopt;
    } else {
      break;
    }
  }
  if (!s.looking_at("<!DOCTYPE")) return std::nullopt;
  Doctype result;
  result.start = s.at;
  s.at += 9;
  // Quotes are tracked because an external identifier may contain ">" or "[".
  char quote = 0;
  for (; !s.done(); ++s.at) {
    const char c = text[s.at];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      result.end = s.at + 1;
      return result;
    } else if (c == '[') {
      ++s.at;
      if (!read_subset(s, result)) return std::nullopt;
      return result;
    }
  }
  return std::nullopt;
}

// The length of an entity with its declared references expanded all the way down, or nothing for a
// cycle, too deep a chain, an undeclared name or too great a length. With a = "xx" and b =
// "&a;&a;", b starts at 6 and each reference adds 2 and takes off 3, which gives 4.
std::optional<std::uint64_t> expanded_len(std::string_view name, const EntityMap& declared, LengthMemo& memo,
                                          std::vector<std::string_view>& stack) {
  // Without the memo, a chain of entities that each name the one before twice would double the
  // work at every link.
  if (const auto known = memo.find(name); known != memo.end()) return known->second;
  // A name still on the stack is being expanded further up, so the entity contains itself.
  if (std::find(stack.begin(), stack.end(), name) != stack.end()) return std::nullopt;
  if (stack.size() > kMaxExpansionStack) return std::nullopt;
  const auto entry = declared.find(name);
  if (entry == declared.end()) return std::nullopt;
  // Keys of the memo must outlive this call: take the map's own key.
  const std::string_view key = entry->first;
  stack.push_back(key);
  std::uint64_t length = entry->second.size();
  References references(entry->second);
  while (const std::optional<std::string_view> reference = references.next()) {
    // An undeclared name, which includes predefined ones such as "amp" unless the text declares
    // them, keeps its written length.
    if (!declared.contains(*reference)) continue;
    const std::optional<std::uint64_t> inner = expanded_len(*reference, declared, memo, stack);
    if (!inner) {
      stack.pop_back();
      return std::nullopt;
    }
    // The inner length is added before the reference is taken off, so the difference cannot fall
    // below zero. The 2 stands for "&" and ";".
    length = sub_saturating(add_saturating(length, *inner), reference->size() + 2);
    if (length > kMaxExpandedBytes) {
      stack.pop_back();
      return std::nullopt;
    }
  }
  stack.pop_back();
  // Only finished lengths are remembered; a failure passes up through every caller instead.
  memo.emplace(key, length);
  return length;
}

// Each problem is reported at the start of the declaration, wherever its cause stands.
std::optional<parse::FoundProblem> check(std::string_view text) {
  using parse::FoundProblem;
  using parse::ProblemKind;
  const std::optional<Doctype> found = doctype(text);
  if (!found || found->entities.empty()) return std::nullopt;
  const std::size_t at = found->start;
  if (found->entities.size() > kMaxDeclarations) return FoundProblem{ProblemKind::TooComplex, at};

  EntityMap declared;
  std::vector<std::string_view> order;
  for (const Entity& entity : found->entities) {
    // The first declaration of a name is the one that binds in XML, so later ones are left out.
    if (declared.emplace(entity.name, entity.value).second) order.push_back(entity.name);
  }
  for (const auto& [name, value] : declared) {
    // The number of "<" bounds how many elements one value can open inside each other.
    if (static_cast<std::size_t>(std::count(value.begin(), value.end(), '<')) > kMaxMarkupPerValue) {
      return FoundProblem{ProblemKind::TooDeep, at};
    }
  }
  LengthMemo memo;
  std::vector<std::string_view> stack;
  // Entities that are never used are measured too, so from here on the memo holds every declared
  // name and a plain lookup is enough.
  for (const std::string_view name : order) {
    if (!expanded_len(name, declared, memo, stack)) return FoundProblem{ProblemKind::EntitiesTooLarge, at};
  }

  std::size_t count = 0;
  std::uint64_t total = 0;
  // References are looked for in the raw text, so those written in comments and CDATA sections
  // count as well.
  References references(text.substr(found->end));
  while (const std::optional<std::string_view> reference = references.next()) {
    // Undeclared and predefined names count towards this limit, though they add nothing to the
    // total.
    if (++count > kMaxReferences) return FoundProblem{ProblemKind::TooComplex, at};
    const auto known = memo.find(*reference);
    if (known == memo.end()) continue;
    total = add_saturating(total, known->second);
    if (total > kMaxExpandedBytes) return FoundProblem{ProblemKind::EntitiesTooLarge, at};
  }
  return std::nullopt;
}

}  // namespace pilvar::emit::formats::xml::entities
