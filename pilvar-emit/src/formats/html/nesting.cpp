#include "nesting.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <iterator>
#include <utility>
#include <unordered_map>
#include <vector>

#include "ascii_space.hpp"
#include "clean.hpp"

namespace pilvar::emit::formats::html::detail {

namespace {

// What the parser's tree construction does with an element, as far as the
// depth of its stack of open elements is concerned.
enum Flag : std::uint32_t {
  kVoid = 1u << 0,          // never stays open
  kSpecial = 1u << 1,       // stops the search of an ordinary end tag
  kScope = 1u << 2,         // bounds "in scope"
  kTableScope = 1u << 3,    // bounds "in table scope"
  kListScope = 1u << 4,     // also bounds "in list item scope"
  kButtonScope = 1u << 5,   // also bounds "in button scope"
  kFormatting = 1u << 6,    // kept in the list of active formatting elements
  kClosesP = 1u << 7,       // its start tag closes an open p
  kRawText = 1u << 8,       // content up to its end tag is text, references not decoded
  kRcdata = 1u << 9,        // content up to its end tag is text, references decoded
  kPlaintext = 1u << 10,    // everything after it is text
  kHeading = 1u << 11,
  kImplied = 1u << 12,      // html, head, body: never pushed by the fragment's tags
  kNotLiStop = 1u << 13,    // a special element the search for an open li passes
  kNotDdStop = 1u << 14,    // a special element the search for an open dd or dt passes
  kCell = 1u << 15,         // td, th
  kSection = 1u << 16,      // tbody, thead, tfoot
  kForeign = 1u << 17,      // svg, math: self-closing tags count inside them
};

struct Category {
  std::string_view name;
  std::uint32_t flags;
};

constexpr std::uint32_t kBlock = kSpecial | kClosesP;

// The element categories of the HTML standard's tree construction.
constexpr Category kCategories[] = {
    {"a", kFormatting},
    {"address", kBlock | kNotLiStop | kNotDdStop},
    {"annotation-xml", kSpecial | kScope},
    {"applet", kSpecial | kScope},
    {"area", kSpecial | kVoid},
    {"article", kBlock},
    {"aside", kBlock},
    {"b", kFormatting},
    {"base", kSpecial | kVoid},
    {"basefont", kSpecial | kVoid},
    {"bgsound", kSpecial | kVoid},
    {"big", kFormatting},
    {"blockquote", kBlock},
    {"body", kSpecial | kImplied},
    {"br", kSpecial | kVoid},
    {"button", kSpecial | kButtonScope},
    {"caption", kSpecial | kScope},
    {"center", kBlock},
    {"code", kFormatting},
    {"col", kSpecial | kVoid},
    {"colgroup", kSpecial},
    {"dd", kBlock | kNotDdStop},
    {"desc", kSpecial | kScope},
    {"details", kBlock},
    {"dialog", kClosesP},
    {"dir", kBlock},
    {"div", kBlock | kNotLiStop | kNotDdStop},
    {"dl", kBlock},
    {"dt", kBlock | kNotDdStop},
    {"em", kFormatting},
    {"embed", kSpecial | kVoid},
    {"fieldset", kBlock},
    {"figcaption", kBlock},
    {"figure", kBlock},
    {"font", kFormatting},
    {"footer", kBlock},
    {"foreignobject", kSpecial | kScope},
    {"form", kBlock},
    {"frame", kSpecial | kVoid},
    {"frameset", kSpecial | kImplied},
    {"h1", kBlock | kHeading},
    {"h2", kBlock | kHeading},
    {"h3", kBlock | kHeading},
    {"h4", kBlock | kHeading},
    {"h5", kBlock | kHeading},
    {"h6", kBlock | kHeading},
    {"head", kSpecial | kImplied},
    {"header", kBlock},
    {"hgroup", kBlock},
    {"hr", kBlock | kVoid},
    {"html", kSpecial | kScope | kTableScope | kImplied},
    {"i", kFormatting},
    {"iframe", kSpecial | kRawText},
    {"image", kVoid},
    {"img", kSpecial | kVoid},
    {"input", kSpecial | kVoid},
    {"keygen", kSpecial | kVoid},
    {"li", kBlock | kNotLiStop},
    {"link", kSpecial | kVoid},
    {"listing", kBlock},
    {"main", kBlock},
    {"marquee", kSpecial | kScope},
    {"math", kForeign},
    {"menu", kBlock},
    {"meta", kSpecial | kVoid},
    {"mi", kSpecial | kScope},
    {"mn", kSpecial | kScope},
    {"mo", kSpecial | kScope},
    {"ms", kSpecial | kScope},
    {"mtext", kSpecial | kScope},
    {"nav", kBlock},
    {"nobr", kFormatting},
    {"noembed", kSpecial | kRawText},
    {"noframes", kSpecial | kRawText},
    {"noscript", kSpecial},
    {"object", kSpecial | kScope},
    {"ol", kBlock | kListScope},
    {"p", kBlock | kNotLiStop | kNotDdStop},
    {"param", kSpecial | kVoid},
    {"plaintext", kBlock | kPlaintext},
    {"pre", kBlock},
    {"s", kFormatting},
    {"script", kSpecial | kRawText},
    {"search", kBlock},
    {"section", kBlock},
    {"select", kSpecial},
    {"small", kFormatting},
    {"source", kSpecial | kVoid},
    {"strike", kFormatting},
    {"strong", kFormatting},
    {"style", kSpecial | kRawText},
    {"summary", kBlock},
    {"svg", kForeign},
    {"table", kSpecial | kScope | kTableScope},
    {"tbody", kSpecial | kSection},
    {"td", kSpecial | kScope | kCell},
    {"template", kSpecial | kScope | kTableScope},
    {"textarea", kSpecial | kRcdata},
    {"tfoot", kSpecial | kSection},
    {"th", kSpecial | kScope | kCell},
    {"thead", kSpecial | kSection},
    {"title", kSpecial | kRcdata},
    {"tr", kSpecial},
    {"track", kSpecial | kVoid},
    {"tt", kFormatting},
    {"u", kFormatting},
    {"ul", kBlock | kListScope},
    {"wbr", kSpecial | kVoid},
    {"xmp", kBlock | kRawText},
    {"option", 0},
};

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr std::int64_t kNone = -1;

// A stack of the indexes (on the element stack) of the open elements of
// one kind; the topmost is the last.
struct Marks {
  std::vector<std::int64_t> at;
  std::int64_t top() const { return at.empty() ? kNone : at.back(); }
};

// An estimate of the parser's stack of open elements and list of active
// formatting elements: never below the real depth by more than a small
// factor, close to it for ordinary markup, and every step constant time
// (amortised), but for reopening formatting elements, which costs the
// parser as much.
class StackModel final {
 public:
  StackModel() {
    for (const Category& c : kCategories) flags_.push_back(c.flags);
    marks_.resize(flags_.size());
    entries_by_name_.resize(flags_.size());
    heading_ids_ = {id_of("h1"), id_of("h2"), id_of("h3"), id_of("h4"), id_of("h5"), id_of("h6")};
    p_ = id_of("p");
    li_ = id_of("li");
    dd_ = id_of("dd");
    dt_ = id_of("dt");
    a_ = id_of("a");
    nobr_ = id_of("nobr");
    tr_ = id_of("tr");
    td_ = id_of("td");
    th_ = id_of("th");
    option_ = id_of("option");
    svg_ = id_of("svg");
    math_ = id_of("math");
    section_ids_ = {id_of("tbody"), id_of("thead"), id_of("tfoot")};
  }

  // The depth the parser reaches at most: the open elements and the
  // formatting elements it will reopen.
  std::size_t depth() const { return stack_.size() + closed_formatting_; }

  // How many elements the parser has made by reopening formatting
  // elements so far.
  std::size_t reopened() const { return reopened_; }

  std::uint32_t id_of(std::string_view lower_name) {
    const auto& known = known_ids();
    if (const auto found = known.find(lower_name); found != known.end()) return found->second;
    const auto [found, added] = other_ids_.try_emplace(std::string(lower_name), static_cast<std::uint32_t>(flags_.size()));
    if (added) {
      flags_.push_back(0);
      marks_.emplace_back();
      entries_by_name_.emplace_back();
    }
    return found->second;
  }
  std::uint32_t flags(std::uint32_t id) const { return flags_[id]; }

  // Text reopens the formatting elements that were closed by other tags.
  void text() { reopen_formatting(); }

  void start_tag(std::uint32_t id, std::string_view attributes, bool self_closing) {
    const std::uint32_t f = flags_[id];
    if (f & kImplied) return;
    if (!(f & kSpecial)) reopen_formatting();
    if ((f & kVoid) || (self_closing && (in_foreign() || (f & kForeign)))) {
      if (f & kClosesP) close_p();
      return;
    }
    if (f & kClosesP) close_p();
    if (f & kHeading) {
      if (!stack_.empty() && (flags_[stack_.back()] & kHeading)) pop_to(static_cast<std::int64_t>(stack_.size()) - 1);
    }
    if (id == li_) {
      const std::int64_t li = marks_[li_].top();
      if (li != kNone && li > li_stops_.top()) pop_to(li);
    } else if (id == dd_ || id == dt_) {
      const std::int64_t item = std::max(marks_[dd_].top(), marks_[dt_].top());
      if (item != kNone && item > dd_stops_.top()) pop_to(item);
    } else if (id == tr_) {
      pop_in_table_scope(marks_[tr_].top());
    } else if (f & kCell) {
      pop_in_table_scope(std::max(marks_[td_].top(), marks_[th_].top()));
    } else if (f & kSection) {
      std::int64_t top = kNone;
      for (const std::uint32_t s : section_ids_) top = std::max(top, marks_[s].top());
      pop_in_table_scope(top);
    } else if (id == option_) {
      if (!stack_.empty() && stack_.back() == option_) pop_to(static_cast<std::int64_t>(stack_.size()) - 1);
    } else if (id == a_ && latest_entry(a_) != kNone) {
      end_tag(a_);
    } else if (id == nobr_ && in_scope(marks_[nobr_].top())) {
      end_tag(nobr_);
    }
    push(id, (f & kFormatting) ? add_formatting(id, attributes) : kNone);
  }

  void end_tag(std::uint32_t id) {
    const std::uint32_t f = flags_[id];
    if (f & kImplied) return;
    if (f & kFormatting) {
      const std::int64_t entry = latest_entry(id);
      if (entry == kNone) {
        ordinary_end_tag(id);
        return;
      }
      const std::int64_t at = entries_[entry].at;
      forget(entry);
      // With a special element above it, the formatting element moves
      // rather than closes: the stack keeps its size.
      if (at != kNone && in_scope(at) && specials_.top() < at) pop_to(at);
      return;
    }
    if (f & kHeading) {
      std::int64_t top = kNone;
      for (const std::uint32_t h : heading_ids_) top = std::max(top, marks_[h].top());
      if (in_scope(top)) pop_to(top);
      return;
    }
    const std::int64_t top = marks_[id].top();
    if (top == kNone) return;
    if (id == p_) {
      if (in_scope(top) && top > button_bounds_.top()) pop_to(top);
    } else if (id == li_) {
      if (in_scope(top) && top > list_bounds_.top()) pop_to(top);
    } else if (id == tr_ || (f & (kCell | kSection)) || (f & kTableScope)) {
      pop_in_table_scope(top);
    } else if (f & kSpecial) {
      if (in_scope(top)) pop_to(top);
    } else {
      ordinary_end_tag(id);
    }
  }

 private:
  // An entry of the list of active formatting elements.
  struct Entry {
    std::uint32_t id = 0;
    std::uint32_t key = 0;
    std::int64_t at = kNone;  // its element's index on the stack; kNone when closed
    bool alive = true;
  };

  // The names of the category table by their index, built once.
  static const std::unordered_map<std::string_view, std::uint32_t>& known_ids() {
    static const auto* const ids = [] {
      auto* map = new std::unordered_map<std::string_view, std::uint32_t>();
      for (std::uint32_t i = 0; i < std::size(kCategories); ++i) map->emplace(kCategories[i].name, i);
      return map;
    }();
    return *ids;
  }

  bool in_foreign() const { return !marks_[svg_].at.empty() || !marks_[math_].at.empty(); }

  // No scope boundary above the element at `index` (which may be one).
  bool in_scope(std::int64_t index) const { return index != kNone && index >= scope_bounds_.top(); }

  void pop_in_table_scope(std::int64_t index) {
    if (index != kNone && index >= table_bounds_.top()) pop_to(index);
  }

  void ordinary_end_tag(std::uint32_t id) {
    const std::int64_t top = marks_[id].top();
    if (top != kNone && specials_.top() < top) pop_to(top);
  }

  void close_p() {
    const std::int64_t p = marks_[p_].top();
    if (in_scope(p) && p > button_bounds_.top()) pop_to(p);
  }

  void push(std::uint32_t id, std::int64_t entry) {
    const auto index = static_cast<std::int64_t>(stack_.size());
    const std::uint32_t f = flags_[id];
    stack_.push_back(id);
    stack_entries_.push_back(entry);
    if (entry != kNone) entries_[entry].at = index;
    marks_[id].at.push_back(index);
    for (auto& [flag, marks] : category_marks()) {
      if (flag(f)) marks->at.push_back(index);
    }
  }

  void pop_to(std::int64_t index) {
    while (static_cast<std::int64_t>(stack_.size()) > index) {
      const std::uint32_t id = stack_.back();
      const auto top = static_cast<std::int64_t>(stack_.size()) - 1;
      const std::int64_t entry = stack_entries_.back();
      if (entry != kNone && entries_[entry].alive && entries_[entry].at == top) {
        entries_[entry].at = kNone;
        ++closed_formatting_;
        closed_.push_back(entry);
      }
      stack_.pop_back();
      stack_entries_.pop_back();
      marks_[id].at.pop_back();
      for (auto& [flag, marks] : category_marks()) {
        if (marks->top() == top) marks->at.pop_back();
      }
    }
  }

  using Test = bool (*)(std::uint32_t);
  std::array<std::pair<Test, Marks*>, 7> category_marks() {
    return {{
        {[](std::uint32_t f) { return (f & kSpecial) != 0; }, &specials_},
        {[](std::uint32_t f) { return (f & kScope) != 0; }, &scope_bounds_},
        {[](std::uint32_t f) { return (f & kTableScope) != 0; }, &table_bounds_},
        {[](std::uint32_t f) { return (f & kListScope) != 0; }, &list_bounds_},
        {[](std::uint32_t f) { return (f & kButtonScope) != 0; }, &button_bounds_},
        {[](std::uint32_t f) { return (f & kSpecial) && !(f & kNotLiStop); }, &li_stops_},
        {[](std::uint32_t f) { return (f & kSpecial) && !(f & kNotDdStop); }, &dd_stops_},
    }};
  }

  // Adds an entry; the list keeps at most three with the same name and
  // attributes, dropping the earliest (whose element stays open).
  std::int64_t add_formatting(std::uint32_t id, std::string_view attributes) {
    std::string key_text = std::to_string(id);
    key_text += ' ';
    key_text += attributes;
    const auto [found, added] = keys_.try_emplace(std::move(key_text), static_cast<std::uint32_t>(by_key_.size()));
    if (added) by_key_.emplace_back();
    const std::uint32_t key = found->second;
    if (by_key_[key].size() == 3) forget(static_cast<std::int64_t>(by_key_[key].front()));
    const auto entry = static_cast<std::int64_t>(entries_.size());
    entries_.push_back(Entry{id, key, kNone, true});
    by_key_[key].push_back(static_cast<std::size_t>(entry));
    entries_by_name_[id].push_back(static_cast<std::size_t>(entry));
    return entry;
  }

  // The latest live entry of a name.
  std::int64_t latest_entry(std::uint32_t id) {
    std::vector<std::size_t>& list = entries_by_name_[id];
    while (!list.empty() && !entries_[list.back()].alive) list.pop_back();
    return list.empty() ? kNone : static_cast<std::int64_t>(list.back());
  }

  void forget(std::int64_t index) {
    Entry& entry = entries_[index];
    if (!entry.alive) return;
    entry.alive = false;
    if (entry.at == kNone) --closed_formatting_;
    std::deque<std::size_t>& same = by_key_[entry.key];
    same.erase(std::find(same.begin(), same.end(), static_cast<std::size_t>(index)));
  }

  void reopen_formatting() {
    if (closed_.empty()) return;
    std::vector<std::int64_t> closed = std::exchange(closed_, {});
    std::sort(closed.begin(), closed.end());
    for (const std::int64_t entry : closed) {
      if (!entries_[entry].alive || entries_[entry].at != kNone) continue;
      --closed_formatting_;
      ++reopened_;
      push(entries_[entry].id, entry);
    }
  }

  std::unordered_map<std::string, std::uint32_t> other_ids_;  // names outside the table
  std::vector<std::uint32_t> flags_;  // per name id
  std::vector<Marks> marks_;  // per name
  std::vector<std::uint32_t> stack_;
  std::vector<std::int64_t> stack_entries_;  // per stack slot: its formatting entry or kNone
  Marks specials_, scope_bounds_, table_bounds_, list_bounds_, button_bounds_, li_stops_, dd_stops_;
  std::array<std::uint32_t, 6> heading_ids_{};
  std::array<std::uint32_t, 3> section_ids_{};
  std::uint32_t p_ = 0, li_ = 0, dd_ = 0, dt_ = 0, a_ = 0, nobr_ = 0, tr_ = 0, td_ = 0, th_ = 0, option_ = 0,
                svg_ = 0, math_ = 0;

  std::vector<Entry> entries_;
  std::vector<std::vector<std::size_t>> entries_by_name_;
  std::unordered_map<std::string, std::uint32_t> keys_;
  std::vector<std::deque<std::size_t>> by_key_;  // live entries per key, earliest first (at most 3)
  std::vector<std::int64_t> closed_;              // entries closed since the last reopening
  std::size_t closed_formatting_ = 0;             // live entries whose element is closed
  std::size_t reopened_ = 0;
};

// The elements opened by dropped tags, so that their end tags are dropped
// too and the structure after the deep part resumes.
class DroppedStack final {
 public:
  bool empty() const { return names_.empty(); }
  void push(std::uint32_t id) {
    names_.push_back(id);
    if (counts_.size() <= id) counts_.resize(id + 1, 0);
    ++counts_[id];
  }
  // Closes the latest open `id` and what lies above it; false when none is
  // open.
  bool close(std::uint32_t id) {
    if (id >= counts_.size() || counts_[id] == 0) return false;
    while (true) {
      const std::uint32_t top = names_.back();
      names_.pop_back();
      --counts_[top];
      if (top == id) return true;
    }
  }
  void clear() {
    for (const std::uint32_t id : names_) --counts_[id];
    names_.clear();
  }

 private:
  std::vector<std::uint32_t> names_;
  std::vector<std::uint32_t> counts_;
};

// Copies the text with some stretches left out or replaced, only once the
// first change is made.
class Rewriter final {
 public:
  explicit Rewriter(std::string_view text) : text_(text) {}

  void replace(std::size_t from, std::size_t to, std::string_view with) {
    out_.append(text_.substr(copied_, from - copied_));
    out_ += with;
    copied_ = to;
    changed_ = true;
  }

  std::optional<std::string> finish() && {
    if (!changed_) return std::nullopt;
    out_.append(text_.substr(copied_));
    return std::move(out_);
  }

 private:
  std::string_view text_;
  std::string out_;
  std::size_t copied_ = 0;
  bool changed_ = false;
};

// Text content shown as it reads: markup characters written as references.
std::string escaped(std::string_view text, bool references_decoded) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '&' && !references_decoded) {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// The position of the end tag that closes raw text of `name`, or the end.
std::size_t raw_text_end(std::string_view text, std::size_t from, std::string_view name) {
  std::size_t pos = from;
  while ((pos = text.find("</", pos)) != std::string_view::npos) {
    const std::size_t after = pos + 2 + name.size();
    bool same = after <= text.size();
    for (std::size_t i = 0; same && i < name.size(); ++i) same = ascii_lower(text[pos + 2 + i]) == name[i];
    if (same && (after == text.size() || is_ascii_ws(text[after]) || text[after] == '/' || text[after] == '>')) {
      return pos;
    }
    pos += 2;
  }
  return text.size();
}

struct Tag {
  std::size_t end = 0;  // just past the closing ">"
  std::string name;     // lowercased
  std::string_view attributes;
  // Where the attributes beyond kMaxAttributes start; npos when none are.
  std::size_t excess = std::string_view::npos;
  bool self_closing = false;
  bool complete = false;  // the text did not end inside the tag
};

// Reads a tag's name and attributes from just after "<" or "</".
Tag read_tag(std::string_view text, std::size_t pos) {
  Tag tag;
  std::size_t i = pos;
  while (i < text.size() && !is_ascii_ws(text[i]) && text[i] != '/' && text[i] != '>') {
    tag.name += ascii_lower(text[i]);
    ++i;
  }
  const std::size_t attributes_start = i;
  std::size_t count = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '>') {
      tag.attributes = text.substr(attributes_start, i - attributes_start);
      tag.end = i + 1;
      tag.complete = true;
      return tag;
    }
    if (is_ascii_ws(c)) {
      ++i;
      continue;
    }
    if (c == '/') {
      tag.self_closing = i + 1 < text.size() && text[i + 1] == '>';
      ++i;
      continue;
    }
    if (++count > kMaxAttributes && tag.excess == std::string_view::npos) tag.excess = i;
    ++i;  // an attribute name may start with "="
    while (i < text.size() && !is_ascii_ws(text[i]) && text[i] != '/' && text[i] != '>' && text[i] != '=') ++i;
    while (i < text.size() && is_ascii_ws(text[i])) ++i;
    if (i < text.size() && text[i] == '=') {
      ++i;
      while (i < text.size() && is_ascii_ws(text[i])) ++i;
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        const std::size_t close = text.find(text[i], i + 1);
        i = close == std::string_view::npos ? text.size() : close + 1;
      } else {
        while (i < text.size() && !is_ascii_ws(text[i]) && text[i] != '>') ++i;
      }
    }
  }
  return tag;
}

}  // namespace

std::optional<Screened> screen_tags(std::string_view text, std::size_t limit) {
  // The model follows only the tags that are kept, which are all the
  // parser will see; the dropped ones are followed apart, to know where
  // the deep part ends. Once the parser would have copied too many
  // formatting elements, every later tag is dropped.
  StackModel model;
  DroppedStack dropped;
  Rewriter rewriter(text);
  bool flattened = false;
  bool flat = false;
  std::size_t pos = 0;
  std::size_t text_from = 0;
  const auto saw_text = [&] {
    if (flat) return;
    model.text();
    flat = model.reopened() > kMaxReopened;
  };
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    const std::size_t start = pos;
    const char next = start + 1 < text.size() ? text[start + 1] : '\0';
    if (next == '!' || next == '?') {
      std::size_t end;
      if (text.substr(start).starts_with("<!--")) {
        const std::size_t close = text.find("-->", start + 2);
        end = close == std::string_view::npos ? text.size() : close + 3;
      } else {
        const std::size_t close = text.find('>', start + 2);
        end = close == std::string_view::npos ? text.size() : close + 1;
      }
      if (flat || !dropped.empty()) rewriter.replace(start, end, "");
      if (start > text_from) saw_text();
      text_from = end;
      pos = end;
      continue;
    }
    const bool closing = next == '/';
    const std::size_t name_at = start + (closing ? 2 : 1);
    if (name_at >= text.size() || !is_ascii_letter(text[name_at])) {
      pos = start + 1;
      continue;
    }
    const Tag tag = read_tag(text, name_at);
    if (!tag.complete) break;
    if (start > text_from) saw_text();
    text_from = tag.end;
    pos = tag.end;
    const std::uint32_t id = model.id_of(tag.name);
    const std::uint32_t f = model.flags(id);
    // Kept tags lose the attributes past the limit; the end stays, with
    // the "/" of a self-closing tag.
    const auto cut_excess = [&] {
      if (tag.excess != std::string_view::npos) rewriter.replace(tag.excess, tag.end - 1, tag.self_closing ? "/" : "");
    };
    if (closing) {
      if (flat || dropped.close(id)) {
        rewriter.replace(start, tag.end, "");
        continue;
      }
      cut_excess();
      dropped.clear();
      model.end_tag(id);
      continue;
    }
    const bool drop = flat || !dropped.empty() || model.depth() >= limit;
    if (drop) {
      rewriter.replace(start, tag.end, "");
      flattened = true;
    } else {
      cut_excess();
    }
    if (f & (kRawText | kRcdata | kPlaintext)) {
      const std::size_t end = (f & kPlaintext) ? text.size() : raw_text_end(text, pos, tag.name);
      pos = end;
      if (drop) {
        rewriter.replace(tag.end, end, escaped(text.substr(tag.end, end - tag.end), (f & kRcdata) != 0));
        // Its end tag goes with it.
        if (end < text.size()) {
          const Tag close = read_tag(text, end + 2);
          pos = close.complete ? close.end : text.size();
          rewriter.replace(end, pos, "");
        }
      }
      text_from = pos;
      continue;
    }
    if (!drop) {
      model.start_tag(id, tag.attributes, tag.self_closing);
      flat = model.reopened() > kMaxReopened;
    } else if (!flat && !(f & (kVoid | kImplied)) && !(tag.self_closing && (f & kForeign))) {
      dropped.push(id);
    }
  }
  std::optional<std::string> out = std::move(rewriter).finish();
  if (!out) return std::nullopt;
  return Screened{std::move(*out), flattened || flat};
}

}  // namespace pilvar::emit::formats::html::detail
