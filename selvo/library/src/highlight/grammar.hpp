#pragma once
// The one model both definition formats load into. A TextMate grammar and a
// Sublime syntax are both rules over a stack of frames: TextMate's
// begin/end rule is a frame that its end pattern pops, Sublime's context is
// a frame that a match's pop action leaves.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "regex.hpp"
#include "selvo/library/highlight/highlight.hpp"

namespace selvo::library::highlight {

class Grammar;
struct Rule;

// A list of scope names from one scope text ("a.b c.d" holds two). When the
// text refers to captures ("$1", "${2:/downcase}") it is filled per match.
struct ScopeList {
  std::string text;
  // Own strings, so views into them stay valid when the list is moved.
  std::vector<std::string> scopes;
  bool dynamic = false;

  static ScopeList from(std::string text);
  bool empty() const { return scopes.empty(); }
};

struct Capture {
  ScopeList name;
  // A capture may be parsed again with patterns of its own.
  Rule* rule = nullptr;
};

// What a reference in a pattern list names.
struct Include {
  enum class Kind : std::uint8_t { Rule, Self, Base, Repository, External };
  Kind kind = Kind::Rule;
  Rule* rule = nullptr;
  std::string scope;  // External: the other definition's scope
  std::string name;   // Repository / External: the entry name (may be empty)
};

struct Rule {
  enum class Kind : std::uint8_t { Match, BeginEnd, BeginWhile, Container };
  enum class Action : std::uint8_t { None, Push, Set, Pop, Embed };

  Kind kind = Kind::Container;
  Grammar* grammar = nullptr;

  // TextMate "name" of a match or begin rule; Sublime "scope" of a match
  // and "meta_scope" of a context.
  ScopeList name;
  // TextMate "contentName"; Sublime "meta_content_scope".
  ScopeList content_name;

  std::unique_ptr<Regex> match;  // match or begin pattern
  std::vector<Capture> captures;
  // End (or while) pattern source; compiled once when it has no
  // back-references, else per frame.
  std::string end_source;
  std::unique_ptr<Regex> end;
  std::vector<Capture> end_captures;
  bool apply_end_pattern_last = false;

  std::vector<Include> patterns;

  // Sublime: what a match does to the stack.
  Action action = Action::None;
  std::uint32_t pop_count = 0;
  std::vector<Include> targets;
  bool include_prototype = true;
  bool is_prototype = false;

  // The rules a frame of this rule tries, includes resolved, built once.
  const std::vector<const Rule*>& candidates() const;

 private:
  mutable std::once_flag once_;
  mutable std::vector<const Rule*> candidates_;
};

// One loaded definition. Rules are owned here and referenced by pointer.
class Grammar final {
 public:
  std::string name;
  std::string scope;
  std::vector<std::string> file_extensions;
  bool sublime = false;
  Rule* root = nullptr;
  Rule* prototype = nullptr;
  std::vector<std::pair<std::string, Rule*>> repository;

  // How other definitions are found for includes by scope.
  const class SyntaxSetData* set = nullptr;

  Rule* add_rule();
  Rule* find(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<Rule>> rules_;
};

// A syntax set: sources and, per source, the grammar loaded on first use.
class SyntaxSetData final {
 public:
  explicit SyntaxSetData(std::vector<SyntaxSource> sources);

  std::size_t size() const { return sources_.size(); }
  const SyntaxSource& source(std::size_t index) const { return sources_[index]; }
  // The grammar of a definition; an empty grammar when its text is invalid.
  const Grammar& grammar(std::size_t index) const;
  const Grammar* grammar_by_scope(std::string_view scope) const;

  void preset(std::size_t index, std::unique_ptr<Grammar> grammar);

 private:
  struct Slot {
    std::once_flag once;
    std::unique_ptr<Grammar> grammar;
  };
  std::vector<SyntaxSource> sources_;
  std::unique_ptr<Slot[]> slots_;
};

Result<std::unique_ptr<Grammar>> load_textmate_grammar(std::string_view json);
Result<std::unique_ptr<Grammar>> load_sublime_grammar(std::string_view yaml);

}  // namespace selvo::library::highlight
