#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "grammar.hpp"

namespace selvo::library::highlight {

// Receives the pieces of a line in order: [start, end) under the scopes.
class PieceSink {
 public:
  virtual void piece(std::size_t start, std::size_t end, std::span<const std::string_view> scopes) = 0;

 protected:
  ~PieceSink() = default;
};

class TokenizerState final {
 public:
  explicit TokenizerState(const Grammar& grammar);

  // Parses one line (without its terminator). On failure (a search over
  // its budget, too many steps) the state is left as it was before.
  bool tokenize(std::string_view line, PieceSink& sink);

  // Takes the state as if lines had been parsed before (which only the
  // matching of \A tells apart from a fresh one).
  void assume_earlier_lines() { first_line_ = false; }
  // Whether the next line would be parsed alike by both states: the same
  // open rules with the same scopes and end patterns, and both past
  // the first line or neither.
  bool same_as(const TokenizerState& other) const;

  // The rules open, the file's own included.
  std::size_t depth() const { return frames_.size(); }

  // What the next line's parse depends on, kept to be compared or taken
  // back later; it keeps the names it refers to alive.
  class Snapshot;
  Snapshot snapshot() const;
  bool same_as(const Snapshot& snapshot) const;
  // Takes the state a snapshot holds, as if the lines that led to it had
  // been parsed.
  void restore(const Snapshot& snapshot);

 private:
  struct Frame {
    const Rule* rule = nullptr;
    const Regex* end = nullptr;
    std::shared_ptr<const Regex> dynamic_end;
    // Names filled from captures that this frame's scopes point into.
    std::vector<std::shared_ptr<const ScopeList>> keep;
    std::size_t scopes_before = 0;
    std::size_t content_start = 0;
    // Where \G matched before this frame began, given back when it ends.
    std::size_t anchor_before = std::string::npos;
    // The begin match took the rest of its line: \G then matches at the
    // start of the next.
    bool began_at_line_end = false;
  };
  struct Cached {
    std::size_t from = 0;
    std::size_t start = 0;  // npos: no match at or after `from`
  };
  // The last search of each pattern on the line, in a table of open
  // addressing that a new generation empties at once: a line searches a
  // few dozen patterns, each many times.
  class SearchCache final {
   public:
    const Cached* find(const Regex* regex) const;
    void put(const Regex* regex, Cached cached);
    // Empties the table; the generation before is given back by restore.
    std::uint64_t renew();
    void restore(std::uint64_t generation, std::size_t used);
    std::size_t used() const { return used_; }

   private:
    struct Slot {
      const Regex* regex = nullptr;
      std::uint64_t generation = 0;
      Cached cached;
    };
    std::size_t home(const Regex* regex) const;
    void grow();
    std::vector<Slot> slots_ = std::vector<Slot>(64);
    // Slot generations below it are empty.
    std::uint64_t generation_ = 1;
    std::uint64_t next_generation_ = 2;
    std::size_t used_ = 0;
  };
  struct Winner {
    const Rule* rule = nullptr;  // nullptr: the frame's end pattern
    std::size_t start = std::string::npos;
    // Whether winner_match_ holds the winning search's captures.
    bool matched = false;
  };

  bool run(std::size_t pos, std::size_t stop_depth);
  bool check_while_frames(std::size_t& pos);
  // The start of the first match at or after `pos`; `fresh`, when given,
  // tells whether match_ holds that match's captures.
  std::size_t search(const Regex& regex, std::size_t pos, bool* fresh = nullptr);
  // Searches without the cache, honouring \G only at the anchor.
  SearchResult search_here(const Regex& regex, std::size_t pos);
  bool find_winner(std::size_t pos, Winner& winner);
  void emit(std::size_t end);
  // Dynamic names are kept alive by `keep` (a frame's) or else by the line.
  using Groups = std::vector<std::pair<std::size_t, std::size_t>>;
  // Fills dynamic names from `groups`, or from match_ when null.
  void push_names(const ScopeList& names, std::vector<std::shared_ptr<const ScopeList>>* keep,
                  const Groups* groups = nullptr);
  void emit_match(std::size_t start, std::size_t end, const std::vector<Capture>& captures);
  void push_frame(const Rule* rule);
  void push_contexts(const Rule* rule, std::size_t base_depth);
  const Rule* resolve(const Grammar& grammar, const Include& include) const;
  std::string fill_names(const ScopeList& names, const Groups* groups) const;

  const Grammar& grammar_;
  std::vector<Frame> frames_;
  std::vector<std::string_view> scopes_;

  // Per line.
  std::string_view line_;
  std::size_t limit_ = 0;
  // Where the last rule began its content (the end of its begin match, or
  // of a while match), the one place \G matches; npos: nowhere.
  std::size_t anchor_ = std::string::npos;
  // No line of the file has been parsed yet.
  bool first_line_ = true;
  std::size_t visible_ = 0;
  int capture_depth_ = 0;
  std::size_t emitted_ = 0;
  std::size_t steps_ = 0;
  std::size_t max_steps_ = 0;
  bool failed_ = false;
  PieceSink* sink_ = nullptr;
  SearchCache cache_;
  // Names filled from captures live until the end of the line.
  std::vector<std::shared_ptr<const ScopeList>> line_names_;

  Match match_;
  // The captures of the search that wins a step, kept from find_winner
  // to the step instead of searching again.
  Match winner_match_;
  SearchBudget budget_;
  std::unordered_map<std::string, std::shared_ptr<const Regex>> dynamic_regexes_;
  std::string buffer_;
};

class TokenizerState::Snapshot final {
 private:
  friend class TokenizerState;
  std::vector<Frame> frames_;
  std::vector<std::string_view> scopes_;
  bool first_line_ = true;
};

}  // namespace selvo::library::highlight
