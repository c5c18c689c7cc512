/*
 * Cuts a line of text into pieces, each with the stack of scope names that covers it, by running a
 * grammar's rules over the line. tokenize first tests the open begin/while rules, then run takes
 * the earliest match found by find_winner, sends the text before it through emit and opens or
 * closes frames, until nothing more matches. frames_ and scopes_ carry over from line to line, so
 * lines must be given in file order. match_ is shared by every search: captures must be read or
 * copied before the next search, which includes the nested run that parses a capture.
 */
#include "tokenizer.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace selvo::library::highlight {
namespace {

constexpr std::size_t npos = std::string::npos;

// Matches that leave position and stack alone this many times in a row
// mean the grammar loops; one character is then passed over.
constexpr int kMaxStall = 16;

constexpr int kMaxCaptureDepth = 16;

// Every piece carries the whole scope stack, so unclosed brackets piling
// up over many lines would make each piece dearer than the last. A line
// that nests past this depth is shown plain and leaves the state alone;
// real code stays far below it.
constexpr std::size_t kMaxNesting = 256;

// The byte length of the UTF-8 character at pos, judged by its lead byte and clipped to the text:
// a lead of 0xE2 gives 3, but 2 if just two bytes are left. Past the end it gives 1, so a caller
// that adds it still moves on.
std::size_t code_point_length(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 1;
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size() - pos);
}

}  // namespace

// Opens the root frame, which stays at the bottom of frames_: run gets a base depth of 1 for a
// line and so does not pop it. The scopes are views of strings owned by the grammar, which must
// outlive this state.
TokenizerState::TokenizerState(const Grammar& grammar) : grammar_(grammar) {
  Frame root;
  root.rule = grammar.root;
  for (const std::string& scope : grammar.root->name.scopes) scopes_.push_back(scope);
  root.content_start = scopes_.size();
  for (const std::string& scope : grammar.root->content_name.scopes) scopes_.push_back(scope);
  frames_.push_back(std::move(root));
}

bool TokenizerState::tokenize(std::string_view line, PieceSink& sink) {
  // Copying the frames also holds on to the filled names in their keep lists, so the views in
  // saved_scopes stay valid even if the parse pops those frames.
  const std::vector<Frame> saved_frames = frames_;
  const std::vector<std::string_view> saved_scopes = scopes_;
  // line_ views this copy. The line feed is added at the end, so offsets in the buffer are also
  // offsets in the caller's line.
  buffer_.assign(line);
  // TextMate grammars are written for lines that end in a line feed.
  if (!grammar_.sublime) buffer_ += '\n';
  line_ = buffer_;
  visible_ = line.size();
  limit_ = buffer_.size();
  emitted_ = 0;
  steps_ = 0;
  // The step budget grows with the line: 80 bytes allow 1024 + 16 * 80 = 2304 steps. Nested runs
  // over captures draw on the same count, as steps_ is reset only here.
  max_steps_ = 1024 + 16 * line.size();
  failed_ = false;
  sink_ = &sink;
  // Cached starts are offsets into the line before and mean nothing in this one.
  cache_.renew();
  line_names_.clear();

  anchor_ = frames_.back().began_at_line_end ? 0 : npos;
  std::size_t pos = 0;
  // failed_ is tested as well because emit_match drops the result of its nested run; a failure
  // inside a while match's capture may show nowhere else.
  bool ok = check_while_frames(pos) && run(pos, 1) && !failed_;
  if (ok) emit(limit_);
  sink_ = nullptr;
  if (!ok) {
    // Only the state is put back. Pieces already handed to the sink are not recalled, so a caller
    // has to deal with those of a failed line itself.
    frames_ = saved_frames;
    scopes_ = saved_scopes;
  }
  first_line_ = false;
  return ok;
}

namespace {

// Whether two stacks of frames, with their scopes, parse the next line
// alike.
template <class Frames>
bool same_frames(const Frames& a_frames, const std::vector<std::string_view>& a_scopes, const Frames& b_frames,
                 const std::vector<std::string_view>& b_scopes) {
  // The sizes are compared before the loop, which indexes both stacks with one counter.
  if (a_scopes != b_scopes || a_frames.size() != b_frames.size()) return false;
  // Filled names are compared by value, since each match makes its own ScopeList and equal names
  // can sit at different addresses.
  const auto same_names = [](const auto& a, const auto& b) { return a->text == b->text && a->scopes == b->scopes; };
  for (std::size_t i = 0; i < a_frames.size(); ++i) {
    const auto& a = a_frames[i];
    const auto& b = b_frames[i];
    // An end pattern made from a match is each state's own copy.
    const bool same_end = a.dynamic_end && b.dynamic_end ? a.dynamic_end->source() == b.dynamic_end->source()
                                                         : a.end == b.end;
    if (a.rule != b.rule || !same_end || a.scopes_before != b.scopes_before ||
        a.content_start != b.content_start || a.anchor_before != b.anchor_before ||
        a.began_at_line_end != b.began_at_line_end ||
        !std::equal(a.keep.begin(), a.keep.end(), b.keep.begin(), b.keep.end(), same_names)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool TokenizerState::same_as(const TokenizerState& other) const {
  return &grammar_ == &other.grammar_ && first_line_ == other.first_line_ &&
         same_frames(frames_, scopes_, other.frames_, other.scopes_);
}

TokenizerState::Snapshot TokenizerState::snapshot() const {
  Snapshot out;
  // The copied frames share ownership of dynamic end patterns and filled names, so the raw end
  // pointers and the scope views in the snapshot stay valid after this state moves on.
  out.frames_ = frames_;
  out.scopes_ = scopes_;
  out.first_line_ = first_line_;
  return out;
}

bool TokenizerState::same_as(const Snapshot& snapshot) const {
  return first_line_ == snapshot.first_line_ && same_frames(frames_, scopes_, snapshot.frames_, snapshot.scopes_);
}

// The per-line members need no restoring, because tokenize sets them anew before it uses them.
void TokenizerState::restore(const Snapshot& snapshot) {
  frames_ = snapshot.frames_;
  scopes_ = snapshot.scopes_;
  first_line_ = snapshot.first_line_;
}

// Sends the text from emitted_ up to end under the scopes open now, so callers must emit before
// they change scopes_. Repeated or earlier ends do nothing, and the added line feed is cut off:
// with emitted_ 4 and visible_ 7, emit(4) sends nothing and emit(8) sends [4, 7).
void TokenizerState::emit(std::size_t end) {
  end = std::min(end, visible_);
  if (end <= emitted_) return;
  sink_->piece(emitted_, end, scopes_);
  emitted_ = end;
}

// The mask works as a modulo only while the slot count is a power of two, which it stays by
// starting at 64 and doubling.
std::size_t TokenizerState::SearchCache::home(const Regex* regex) const {
  const auto bits = reinterpret_cast<std::uintptr_t>(regex);
  return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 32) & (slots_.size() - 1);
}

// Probes onward from the home slot until the pattern or an empty slot turns up. The loop ends
// because put keeps at least half the slots empty.
const TokenizerState::Cached* TokenizerState::SearchCache::find(const Regex* regex) const {
  for (std::size_t i = home(regex);; i = (i + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[i];
    if (slot.generation != generation_) return nullptr;
    if (slot.regex == regex) return &slot.cached;
  }
}

void TokenizerState::SearchCache::put(const Regex* regex, Cached cached) {
  for (std::size_t i = home(regex);; i = (i + 1) & (slots_.size() - 1)) {
    Slot& slot = slots_[i];
    if (slot.generation == generation_ && slot.regex != regex) continue;
    if (slot.generation != generation_) {
      // At most half the slots in use, so that a search for an absent
      // pattern ends soon.
      if ((used_ + 1) * 2 > slots_.size()) {
        grow();
        // Home slots depend on the table's size, so the probe has to start over after growing.
        put(regex, cached);
        return;
      }
      ++used_;
    }
    slot = Slot{regex, generation_, cached};
    return;
  }
}

// Fresh slots have generation 0, which generation_ never takes, so they count as empty. Entries of
// an outer generation are dropped here too; after restore their patterns are just searched again.
void TokenizerState::SearchCache::grow() {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.size() * 2));
  const std::uint64_t generation = generation_;
  used_ = 0;
  for (const Slot& slot : old) {
    if (slot.generation == generation) put(slot.regex, slot.cached);
  }
}

std::uint64_t TokenizerState::SearchCache::renew() {
  const std::uint64_t before = generation_;
  // Numbers are not reused after a restore: if 5 is renewed to 6 and then restored, the next renew
  // gives 7, so slots left over from 6 cannot come back to life.
  generation_ = next_generation_++;
  used_ = 0;
  return before;
}

void TokenizerState::SearchCache::restore(std::uint64_t generation, std::size_t used) {
  // Slots the newer generation took are empty again, lost to the older.
  generation_ = generation;
  used_ = used;
}

// Gives npos both for no match and for a failed search; callers tell them apart by failed_. A
// cached answer leaves `fresh` untouched, as match_ then holds some other search's captures.
std::size_t TokenizerState::search(const Regex& regex, std::size_t pos, bool* fresh) {
  // An anchored pattern's result depends on where the search starts or where \G stands, so it
  // cannot be reused from another position.
  const bool cacheable = !regex.anchored();
  if (cacheable) {
    const Cached* cached = cache_.find(&regex);
    // A search from 3 that found 10 also answers for 7, since nothing matched in between, but not
    // for 11. One that found nothing from 3 answers for every later position.
    if (cached != nullptr && cached->from <= pos && (cached->start == npos || cached->start >= pos)) {
      return cached->start;
    }
  }
  std::size_t start = npos;
  switch (search_here(regex, pos)) {
    case SearchResult::Found:
      start = match_.start(0);
      if (fresh != nullptr) *fresh = true;
      break;
    case SearchResult::NotFound:
      break;
    case SearchResult::Failed:
      failed_ = true;
      return npos;
  }
  if (cacheable) cache_.put(&regex, Cached{pos, start});
  return start;
}

SearchResult TokenizerState::search_here(const Regex& regex, std::size_t pos) {
  // Sublime syntaxes read \G as the search start.
  return regex.search(line_, pos, match_, budget_, grammar_.sublime || pos == anchor_,
                      grammar_.sublime || first_line_);
}

// Picks the earliest match among the top frame's end pattern and its candidate rules. On a tie the
// end pattern wins unless the rule applies it last, and among candidates the one listed first
// wins. Finding nothing is still success, with winner.start left at npos; false means a search
// failed.
bool TokenizerState::find_winner(std::size_t pos, Winner& winner) {
  const Frame& top = frames_.back();
  bool end_wins = false;
  // A search made here rather than found in the cache leaves its captures
  // in match_; the winner's are kept aside.
  const auto keep_captures = [&](bool fresh) {
    winner.matched = fresh;
    if (fresh) match_.swap(winner_match_);
  };
  if (top.end) {
    bool fresh = false;
    winner.start = search(*top.end, pos, &fresh);
    if (failed_) return false;
    end_wins = winner.start != npos;
    if (end_wins) keep_captures(fresh);
    if (end_wins && winner.start == pos && !top.rule->apply_end_pattern_last) return true;
  }
  const bool patterns_first = top.rule->apply_end_pattern_last;
  for (const Rule* rule : top.rule->candidates()) {
    if (!rule->match) continue;
    bool fresh = false;
    const std::size_t start = search(*rule->match, pos, &fresh);
    if (failed_) return false;
    if (start == npos) continue;
    // npos is the largest value, so any match beats having none yet.
    if (start < winner.start || (end_wins && patterns_first && start == winner.start)) {
      winner.start = start;
      winner.rule = rule;
      keep_captures(fresh);
      // Without this, a later candidate with the same start would also pass the tie test and take
      // the place of the first.
      end_wins = false;
      // No match can start before pos, so the remaining candidates cannot win.
      if (start == pos) break;
    }
  }
  return true;
}

// Replaces $1 or ${1:/downcase} with the text of that group: "entity.$1.x" with group 1 "a b"
// gives "entity.a_b.x". A group that took no part in the match adds nothing, and a dollar without
// digits or with an unclosed brace stays as it is.
std::string TokenizerState::fill_names(const ScopeList& names, const Groups* groups) const {
  std::string out;
  const std::string& text = names.text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    std::size_t j = i + 1;
    const bool braced = text[j] == '{';
    if (braced) ++j;
    std::size_t group = 0;
    const std::size_t digits = j;
    // At most two digits are read, so "$123" means group 12 followed by a literal 3.
    while (j < text.size() && text[j] >= '0' && text[j] <= '9' && j - digits < 2) {
      group = group * 10 + static_cast<std::size_t>(text[j] - '0');
      ++j;
    }
    if (j == digits) {
      out += text[i];
      continue;
    }
    std::string_view transform;
    if (braced) {
      const std::size_t close = text.find('}', j);
      if (close == std::string::npos) {
        out += text[i];
        continue;
      }
      transform = std::string_view(text).substr(j, close - j);
      j = close + 1;
    }
    std::size_t start = Match::npos;
    std::size_t stop = Match::npos;
    if (groups) {
      if (group < groups->size()) std::tie(start, stop) = (*groups)[group];
    } else {
      start = match_.start(group);
      stop = match_.end(group);
    }
    if (start != Match::npos && stop != Match::npos) {
      std::string captured(line_.substr(start, stop - start));
      // Captured text must not break the name into more scopes.
      std::replace(captured.begin(), captured.end(), ' ', '_');
      for (char& c : captured) {
        if (transform == ":/downcase" && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (transform == ":/upcase" && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      out += captured;
    }
    // The loop's own increment then lands on the first character after the reference.
    i = j - 1;
  }
  return out;
}

// Scopes are pushed as views. Filled names sit in a shared ScopeList on the heap, so moving the
// pointer or its frame does not move the strings. With a null `keep` they last only until the next
// line clears line_names_, so the caller must take those scopes off again before the line ends.
void TokenizerState::push_names(const ScopeList& names, std::vector<std::shared_ptr<const ScopeList>>* keep,
                                const Groups* groups) {
  if (names.empty()) return;
  if (!names.dynamic) {
    for (const std::string& scope : names.scopes) scopes_.push_back(scope);
    return;
  }
  // The filled names are kept alive by the frame or by the line.
  auto filled = std::make_shared<const ScopeList>(ScopeList::from(fill_names(names, groups)));
  for (const std::string& scope : filled->scopes) scopes_.push_back(scope);
  if (keep) {
    keep->push_back(std::move(filled));
  } else {
    line_names_.push_back(std::move(filled));
  }
}

// Emits a match with its captures as nested scopes and leaves scopes_ as it found it. For a match
// [0, 10) with group 1 at [0, 4) and group 2 at [2, 3), the pieces are [0, 2) under 1, [2, 3)
// under 1 and 2, [3, 4) under 1 and [4, 10) under neither.
void TokenizerState::emit_match(std::size_t start, std::size_t end,
                                const std::vector<Capture>& captures) {
  if (captures.empty()) {
    emit(end);
    return;
  }
  // Copied: nested parsing of a capture reuses match_.
  Groups groups;
  groups.reserve(match_.groups());
  for (std::size_t i = 0; i < match_.groups(); ++i) groups.emplace_back(match_.start(i), match_.end(i));

  struct Open {
    std::size_t end;
    std::size_t scopes_before;
  };
  std::vector<Open> open;
  const std::size_t base = scopes_.size();
  for (std::size_t i = 0; i < captures.size() && i < groups.size(); ++i) {
    const Capture& capture = captures[i];
    if (capture.name.empty() && !capture.rule) continue;
    const auto [cs, ce] = groups[i];
    // Passes over groups that did not match, are empty, or reach outside the match, as a group
    // inside a lookahead can.
    if (cs == Match::npos || cs >= ce || cs < start || ce > end) continue;
    while (!open.empty() && open.back().end <= cs) {
      emit(open.back().end);
      scopes_.resize(open.back().scopes_before);
      open.pop_back();
    }
    emit(cs);
    const std::size_t before = scopes_.size();
    // Filled from this match's groups: parsing a capture reuses match_.
    push_names(capture.name, nullptr, &groups);
    // Captures parsed again can nest without end ("$self" on the whole
    // match); past a fixed depth the capture keeps only its name.
    if (capture.rule && !failed_ && capture_depth_ < kMaxCaptureDepth) {
      ++capture_depth_;
      // The capture's text is parsed on its own, seeing nothing past it.
      const std::string_view saved_line = line_;
      const std::size_t saved_limit = limit_;
      const std::size_t saved_anchor = anchor_;
      anchor_ = npos;
      // Read before renew, which sets the count to zero.
      const std::size_t saved_used = cache_.used();
      // Starts found on the whole line may lie past the capture's end, and starts found on the cut
      // line do not hold for the whole one, so the two must not share cache entries.
      const std::uint64_t saved_generation = cache_.renew();
      line_ = line_.substr(0, ce);
      limit_ = ce;
      Frame frame;
      frame.rule = capture.rule;
      frame.scopes_before = scopes_.size();
      frame.content_start = scopes_.size();
      const std::size_t depth = frames_.size();
      frames_.push_back(std::move(frame));
      // The result is dropped since failed_ records a failure. The base depth counts the frame
      // just pushed, so the nested rules cannot pop it or anything below it.
      run(cs, depth + 1);
      // Must come before the frames are cut back: scopes_ may still point into names that those
      // frames keep alive.
      emit(ce);
      frames_.resize(depth);
      line_ = saved_line;
      limit_ = saved_limit;
      anchor_ = saved_anchor;
      cache_.restore(saved_generation, saved_used);
      scopes_.resize(before);
      --capture_depth_;
      continue;
    }
    open.push_back(Open{ce, before});
  }
  while (!open.empty()) {
    emit(open.back().end);
    scopes_.resize(open.back().scopes_before);
    open.pop_back();
  }
  emit(end);
  scopes_.resize(base);
}

// Finds the rule an include stands for, or nullptr if the grammar or the name is unknown. Callers
// pass the grammar that holds the include, so that a rule from an embedded grammar looks up names
// in its own.
const Rule* TokenizerState::resolve(const Grammar& grammar, const Include& include) const {
  switch (include.kind) {
    case Include::Kind::Rule:
      return include.rule;
    case Include::Kind::Self:
    case Include::Kind::Base:
      return grammar.root;
    case Include::Kind::Repository:
      return grammar.find(include.name);
    case Include::Kind::External: {
      const Grammar* other = grammar.set ? grammar.set->grammar_by_scope(include.scope) : nullptr;
      if (!other) return nullptr;
      return include.name.empty() ? other->root : other->find(include.name);
    }
  }
  return nullptr;
}

// Opens a begin rule from the match in match_. The rule's name covers the begin match as well as
// the content, while content_name is pushed after the match is emitted and covers the content
// alone.
void TokenizerState::push_frame(const Rule* rule) {
  if (frames_.size() >= kMaxNesting) {
    failed_ = true;
    return;
  }
  Frame frame;
  frame.rule = rule;
  frame.scopes_before = scopes_.size();
  // The end pattern reads this match's groups, before parsing a capture
  // reuses them.
  if (rule->end) {
    frame.end = rule->end.get();
  } else {
    std::string source = substitute_backreferences(rule->end_source, line_, match_);
    // One Regex per distinct source is kept for the life of the state. This saves compiling it
    // again and keeps its address stable, which the search cache uses as its key.
    auto& slot = dynamic_regexes_[source];
    if (!slot) slot = std::make_shared<const Regex>(source);
    frame.dynamic_end = slot;
    frame.end = slot.get();
  }
  push_names(rule->name, &frame.keep);
  // Read now, as parsing a capture in emit_match overwrites match_.
  const std::size_t content_begins = match_.end(0);
  frame.anchor_before = anchor_;
  // line_ includes the added line feed: for "foo" its size is 4, so a begin match ending at 3 does
  // not count and one ending at 4 does.
  frame.began_at_line_end = content_begins == line_.size();
  emit_match(match_.start(0), content_begins, rule->captures);
  frame.content_start = scopes_.size();
  push_names(rule->content_name, &frame.keep);
  frames_.push_back(std::move(frame));
  anchor_ = content_begins;
}

// Opens the contexts a push or set rule names. A set closes the current context first, unless that
// is the base frame of this run. The new frames get no end pattern, so they close only through a
// pop or set rule.
void TokenizerState::push_contexts(const Rule* rule, std::size_t base_depth) {
  if (rule->action == Rule::Action::Set && frames_.size() > base_depth) {
    scopes_.resize(frames_.back().scopes_before);
    frames_.pop_back();
  }
  if (frames_.size() + rule->targets.size() > kMaxNesting) {
    failed_ = true;
    return;
  }
  const std::size_t first = frames_.size();
  const std::size_t first_scope = scopes_.size();
  for (const Include& target : rule->targets) {
    const Rule* context = resolve(*rule->grammar, target);
    if (!context) continue;
    Frame frame;
    frame.rule = context;
    push_names(context->name, &frame.keep);
    frames_.push_back(std::move(frame));
  }
  // The matched text shows the pushed contexts' meta scopes, not their
  // content scopes.
  push_names(rule->name, nullptr);
  emit_match(match_.start(0), match_.end(0), rule->captures);
  // The match needed a different stack from the content, so the scopes are built a second time.
  // For contexts with names a, b and content names ac, bc, the match is shown under a b and the
  // text after it under a ac b bc.
  scopes_.resize(first_scope);
  for (std::size_t i = first; i < frames_.size(); ++i) {
    Frame& frame = frames_[i];
    frame.scopes_before = scopes_.size();
    push_names(frame.rule->name, &frame.keep);
    frame.content_start = scopes_.size();
    push_names(frame.rule->content_name, &frame.keep);
  }
}

// Tests the begin/while rules still open at the start of a line, outermost first. Each must match
// exactly at pos and then moves pos past its match, so the next one is tested behind it.
bool TokenizerState::check_while_frames(std::size_t& pos) {
  for (std::size_t i = 1; i < frames_.size(); ++i) {
    const Frame& frame = frames_[i];
    if (frame.rule->kind != Rule::Kind::BeginWhile || !frame.end) continue;
    const SearchResult result = search_here(*frame.end, pos);
    if (result == SearchResult::Failed) return false;
    if (result == SearchResult::Found && match_.start(0) == pos) {
      const std::vector<std::string_view> saved = scopes_;
      // The continuation mark belongs to this frame, so the scopes of deeper frames are hidden
      // while it is emitted and brought back afterwards.
      scopes_.resize(frame.content_start);
      emit(match_.start(0));
      emit_match(match_.start(0), match_.end(0), frame.rule->end_captures);
      scopes_ = saved;
      pos = match_.end(0);
      anchor_ = pos;
      continue;
    }
    // A rule that no longer holds takes all frames inside it along. The scope count is read first,
    // because the resize destroys the frame it comes from.
    scopes_.resize(frame.scopes_before);
    frames_.resize(i);
    break;
  }
  return true;
}

// Parses from pos to limit_ and keeps at least base_depth frames open. Frames opened on the way
// may remain open at the end, which is how a rule spans lines.
bool TokenizerState::run(std::size_t pos, std::size_t base_depth) {
  int stall = 0;
  while (true) {
    if (++steps_ > max_steps_) {
      failed_ = true;
      return false;
    }
    Winner winner;
    if (!find_winner(pos, winner)) return false;
    if (winner.start == npos) {
      emit(limit_);
      return true;
    }
    const Frame& top = frames_.back();
    const Regex& regex = winner.rule ? *winner.rule->match : *top.end;
    if (winner.matched) {
      match_.swap(winner_match_);
    } else if (search_here(regex, pos) != SearchResult::Found) {
      failed_ = true;
      return false;
    }
    const std::size_t start = match_.start(0);
    const std::size_t end = match_.end(0);
    emit(start);

    if (!winner.rule) {
      if (frames_.size() <= base_depth) {
        failed_ = true;
        return false;
      }
      // The end match lies under the rule's name but not under its content name.
      scopes_.resize(top.content_start);
      emit_match(start, end, top.rule->end_captures);
      // The frame is fetched again because parsing a capture pushes frames, which can reallocate
      // the vector and leave `top` dangling.
      scopes_.resize(frames_.back().scopes_before);
      anchor_ = frames_.back().anchor_before;
      frames_.pop_back();
    } else {
      const Rule* rule = winner.rule;
      if (rule->kind == Rule::Kind::BeginEnd || rule->kind == Rule::Kind::BeginWhile) {
        push_frame(rule);
      } else if (rule->action == Rule::Action::Push || rule->action == Rule::Action::Set) {
        push_contexts(rule, base_depth);
      } else if (rule->action == Rule::Action::Pop) {
        // Clipped so the base frames survive: with 3 frames and a base of 1, a pop count of 5
        // closes 2.
        const std::size_t count = std::min<std::size_t>(rule->pop_count, frames_.size() - base_depth);
        // The popped context's meta scope covers the text that ends it.
        if (count > 0) scopes_.resize(frames_.back().content_start);
        const std::size_t before = scopes_.size();
        push_names(rule->name, nullptr);
        emit_match(start, end, rule->captures);
        scopes_.resize(before);
        for (std::size_t i = 0; i < count; ++i) {
          scopes_.resize(frames_.back().scopes_before);
          frames_.pop_back();
        }
      } else {
        const std::size_t before = scopes_.size();
        push_names(rule->name, nullptr);
        emit_match(start, end, rule->captures);
        scopes_.resize(before);
      }
    }
    if (failed_) return false;

    // Empty matches that push and pop without moving on would never end.
    stall = end == pos ? stall + 1 : 0;
    pos = end;
    if (stall >= kMaxStall) {
      // At the end there is no character left to pass over, so the line finishes with the frames
      // as they stand.
      if (pos >= limit_) {
        emit(limit_);
        return true;
      }
      // Steps over a whole character, so that the piece emitted here does not end inside a UTF-8
      // sequence.
      pos += code_point_length(line_, pos);
      emit(pos);
      stall = 0;
    }
  }
}

}  // namespace selvo::library::highlight
