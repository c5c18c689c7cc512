// The translator reads LaTeX math with a small recursive-descent parser and
// writes Selvo math from the command table. Atoms are written apart, one
// space between two, so that letters never run together into an identifier
// and no two characters form a shorthand; scripts attach without a space.
// Characters that mean something in Selvo math (commas and semicolons
// inside calls, slashes, quotes, hashes, brackets) are written escaped.

#include "pilvar/emit/math/latex.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "unicode_name.hpp"

namespace pilvar::emit::math::latex {

namespace {

enum class Kind : std::uint8_t { Sym, Lit, Skip, Template, TemplateOpt, EnvMatrix, EnvCases, EnvLines, Negated };

struct Row {
  std::string_view name;
  std::string_view writes;
  Kind kind;
};

#include "latex_commands.inc"
#include "selvo/utils/message_result.hpp"

// Deeper nesting than this is refused, which also bounds the depth of the
// markup the formula check walks.
constexpr int kMaxDepth = 64;

struct Entry {
  const Row* plain = nullptr;
  const Row* with_option = nullptr;  // the form taking an [optional] argument
};

// What \not followed by a symbol writes, by the symbol's LaTeX spelling.
const std::unordered_map<std::string_view, std::string_view>& negations() {
  static const auto kMap = [] {
    std::unordered_map<std::string_view, std::string_view> m;
    for (const Row& row : kRows)
      if (row.kind == Kind::Negated) m.emplace(row.name, row.writes);
    return m;
  }();
  return kMap;
}

const std::unordered_map<std::string_view, Entry>& table() {
  static const auto kMap = [] {
    std::unordered_map<std::string_view, Entry> m;
    for (const Row& row : kRows) {
      if (row.kind == Kind::Negated) continue;
      Entry& entry = m[row.name];
      (row.kind == Kind::TemplateOpt ? entry.with_option : entry.plain) = &row;
    }
    return m;
  }();
  return kMap;
}

// Ends a translation with a message; caught at the translator's boundary.
struct Stop {
  std::string message;
};

// Joins message pieces (appending keeps g++ 12 from a false overlap report
// on string concatenation).
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

// Where a list of atoms ends.
enum class Mode : std::uint8_t {
  Top,    // the whole formula, a group or a \left ... \right body
  Cell,   // an environment cell: also ends at & and at \\ .
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A Selvo string literal of `text`; control characters are dropped.
std::string string_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      out += c;
    }
  }
  out += '"';
  return out;
}

class Parser final {
 public:
  explicit Parser(std::string_view source) : src_(source) {}

  std::string formula() {
    std::string body = list(Mode::Top);
    if (pos_ < src_.size()) {
      if (src_[pos_] == '}') throw Stop{"unbalanced }"};
      if (at_command("right")) throw Stop{"\\right without \\left"};
      throw Stop{"\\end without \\begin"};
    }
    return body;
  }

 private:
  bool at_end() const { return pos_ >= src_.size(); }

  // Whether a control word `word` (not a longer one) starts here.
  bool at_command(std::string_view word) const {
    if (pos_ >= src_.size() || src_[pos_] != '\\') return false;
    if (src_.substr(pos_ + 1, word.size()) != word) return false;
    const std::size_t after = pos_ + 1 + word.size();
    return after >= src_.size() || !is_letter(src_[after]);
  }

  void skip_space() {
    while (!at_end()) {
      const char c = src_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else if (c == '%') {
        while (!at_end() && src_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  struct Nest {
    explicit Nest(Parser& p) : parser(p) {
      if (++parser.depth_ > kMaxDepth) throw Stop{"nested too deeply"};
    }
    ~Nest() { --parser.depth_; }
    Parser& parser;
  };

  static void join(std::string& out, std::string_view atom) {
    if (atom.empty()) return;
    if (!out.empty()) out += ' ';
    out += atom;
  }

  static void drop_trailing_breaks(std::string& out) {
    while (out == "\\" || (out.size() >= 2 && out.compare(out.size() - 2, 2, " \\") == 0))
      out.resize(out.size() >= 2 ? out.size() - 2 : 0);
  }

  // Atoms up to a closing brace, \right, \end or the end of the source
  // (and in cells up to & or \\), none of which it consumes.
  std::string list(Mode mode) {
    Nest nest(*this);
    std::string out;
    for (;;) {
      skip_space();
      if (at_end() || src_[pos_] == '}' || at_command("right") || at_command("end")) break;
      if (src_[pos_] == '&') {
        if (mode == Mode::Cell) break;
        ++pos_;
        join(out, "&");
        continue;
      }
      if (src_.substr(pos_, 2) == "\\\\") {
        if (mode == Mode::Cell) break;
        pos_ += 2;
        skip_row_space();
        join(out, "\\");
        continue;
      }
      join(out, atom());
    }
    drop_trailing_breaks(out);
    return out;
  }

  // The [length] that may follow a row break.
  void skip_row_space() {
    skip_space();
    if (!at_end() && src_[pos_] == '[') {
      const std::size_t close = src_.find(']', pos_);
      pos_ = close == std::string_view::npos ? src_.size() : close + 1;
    }
  }

  // A base with its primes, subscripts and superscripts.
  std::string atom() {
    std::string base = primary();
    bool grouped = last_was_group_;
    std::string scripts;
    for (;;) {
      const std::size_t before = pos_;
      skip_space();
      if (at_end()) break;
      const char c = src_[pos_];
      if (at_command("limits") || at_command("nolimits")) {
        // Selvo decides limit placement by the operator itself.
        pos_ += at_command("limits") ? 7 : 9;
      } else if (c == '\'') {
        ++pos_;
        scripts += '\'';
      } else if (c == '_' || c == '^') {
        ++pos_;
        scripts += c;
        scripts += '(';
        scripts += argument();
        scripts += ')';
      } else {
        pos_ = before;
        break;
      }
    }
    if (scripts.empty()) return base;
    if (base.empty()) base = "zws";
    else if (grouped && base.find(' ') != std::string::npos) base = cat({"lr(", base, ")"});
    return base + scripts;
  }

  // One argument: a group, a command or one character.
  std::string argument() {
    skip_space();
    if (at_end()) throw Stop{"missing argument"};
    const char c = src_[pos_];
    if (c == '{') return group();
    if (c == '}' || c == '&' || c == '^' || c == '_') throw Stop{"missing argument"};
    if (c == '\\') return command();
    if (is_digit(c) || is_letter(c)) {
      ++pos_;
      return std::string(1, c);
    }
    return primary();
  }

  std::string group() {
    ++pos_;  // {
    std::string body = list(Mode::Top);
    if (at_end() || src_[pos_] != '}') throw Stop{"unbalanced {"};
    ++pos_;
    return body;
  }

  std::string primary() {
    last_was_group_ = false;
    skip_space();
    if (at_end()) return {};
    const char c = src_[pos_];
    if (c == '{') {
      std::string body = group();
      last_was_group_ = true;  // set after the group, whose atoms reset it
      return body;
    }
    if (c == '\\') return command();
    if (c == '_' || c == '^' || c == '\'') return {};  // a script without a base
    if (is_letter(c)) {
      const std::size_t start = pos_++;
      absorb_marks();
      return std::string(src_.substr(start, pos_ - start));
    }
    if (is_digit(c)) {
      const std::size_t start = pos_;
      while (!at_end() && (is_digit(src_[pos_]) ||
                           (src_[pos_] == '.' && pos_ + 1 < src_.size() && is_digit(src_[pos_ + 1]))))
        ++pos_;
      absorb_marks();
      return std::string(src_.substr(start, pos_ - start));
    }
    ++pos_;
    switch (c) {
      case '~':
        return "\"\u00a0\"";
      case '+': case '-': case '=': case '<': case '>': case '!': case '?': case '.': case '|':
        return std::string(1, c);
      case ',': case ';': case ':': case '/': case '*': case '"': case '#': case '$': case '@':
      case '(': case ')': case '[': case ']': case '`': case '&':
        return std::string("\\") + c;
      default:
        break;
    }
    if (static_cast<unsigned char>(c) < 0x80) return {};  // other controls and stray ASCII: dropped
    // A whole character with its combining marks, as math text; the root
    // signs would take what follows as their radicand, so they go as text.
    const std::size_t start = --pos_;
    const int cp = detail::next_code_point(src_, pos_);
    absorb_marks();
    const std::string character(src_.substr(start, pos_ - start));
    if (cp == 0x221A || cp == 0x221B || cp == 0x221C || cp == 0xFFFD || detail::is_control(cp))
      return string_literal(character);
    return character;
  }

  // Combining marks after a character belong to it.
  void absorb_marks() {
    for (;;) {
      std::size_t next = pos_;
      const int cp = detail::next_code_point(src_, next);
      if (!detail::is_mark(cp)) return;
      pos_ = next;
    }
  }

  std::string command_name() {
    ++pos_;  // the backslash
    if (at_end()) throw Stop{"a lone backslash"};
    const std::size_t start = pos_;
    if (is_letter(src_[pos_])) {
      while (!at_end() && is_letter(src_[pos_])) ++pos_;
    } else {
      detail::next_code_point(src_, pos_);  // one character, which may be several bytes
    }
    std::string name(src_.substr(start, pos_ - start));
    if (!at_end() && src_[pos_] == '*' && table().contains(cat({name, "*"}))) {
      ++pos_;
      name += '*';
    }
    return name;
  }

  std::string command() {
    const std::string name = command_name();
    if (name == "left") return left_right();
    if (name == "middle") return cat({"mid(", delimiter(), ")"});
    if (name == "begin") return environment();
    if (name == "not") return negated();
    const auto it = table().find(name);
    if (it == table().end()) throw Stop{cat({"unknown command \\", name})};
    const Entry& entry = it->second;
    skip_space();
    if (entry.with_option && !at_end() && src_[pos_] == '[') {
      std::string opt = option();
      // An empty option, as in \sqrt[]{x}, is the plain form.
      if (!opt.empty() || !entry.plain) return fill(*entry.with_option, std::move(opt));
    }
    if (!entry.plain) throw Stop{cat({"unknown command \\", name})};
    return fill(*entry.plain);
  }

  std::string negated() {
    skip_space();
    if (at_end()) throw Stop{"missing argument"};
    const std::string symbol = src_[pos_] == '\\' ? command_name() : std::string(1, src_[pos_++]);
    const auto it = negations().find(symbol);
    if (it == negations().end()) throw Stop{cat({"cannot negate ", symbol})};
    return std::string(it->second);
  }

  // The bracketed optional argument, translated.
  std::string option() {
    ++pos_;  // [
    std::string out;
    for (;;) {
      skip_space();
      if (at_end()) throw Stop{"unbalanced ["};
      if (src_[pos_] == ']') break;
      if (src_[pos_] == '}') throw Stop{"unbalanced ["};
      join(out, atom());
    }
    ++pos_;
    return out;
  }

  std::string text_argument() {
    skip_space();
    if (at_end()) throw Stop{"missing argument"};
    if (src_[pos_] != '{') {
      const std::size_t start = pos_++;
      return string_literal(src_.substr(start, 1));
    }
    ++pos_;
    std::string text;
    int open = 1;
    while (!at_end()) {
      const char c = src_[pos_++];
      if (c == '\\' && !at_end()) {
        const char next = src_[pos_];
        if (!is_letter(next)) {
          text += next;
          ++pos_;
        }
        continue;
      }
      if (c == '{') ++open;
      if (c == '}' && --open == 0) return string_literal(text);
      if (c != '{' && c != '}') text += c;
    }
    throw Stop{"unbalanced {"};
  }

  std::string fill(const Row& row, std::string opt = {}) {
    switch (row.kind) {
      case Kind::Sym:
      case Kind::Lit:
        return std::string(row.writes);
      case Kind::Skip:
        return {};
      case Kind::Template:
      case Kind::TemplateOpt:
        break;
      default:
        throw Stop{"an environment name used as a command"};
    }
    Nest nest(*this);
    const std::string_view tpl = row.writes;
    // Placeholders: {1} {2} translated arguments, {t1} {t2} arguments as
    // string literals, {_1} {_2} arguments read and dropped.
    char count = '0';
    for (std::size_t i = 0; i + 2 < tpl.size(); ++i) {
      if (tpl[i] != '{') continue;
      const std::size_t close = tpl.find('}', i);
      if (close == std::string_view::npos) break;
      const char digit = tpl[close - 1];
      if (digit >= '1' && digit <= '9' && digit > count) count = digit;
    }
    std::vector<std::string> args;
    for (char n = '1'; n <= count; ++n) {
      const char text_key[] = {'{', 't', n, '}', '\0'};
      const char drop_key[] = {'{', '_', n, '}', '\0'};
      const bool as_text = tpl.find(text_key) != std::string_view::npos || tpl.find(drop_key) != std::string_view::npos;
      args.push_back(as_text ? text_argument() : argument());
    }
    std::string out;
    for (std::size_t i = 0; i < tpl.size(); ++i) {
      const std::size_t close = tpl[i] == '{' ? tpl.find('}', i) : std::string_view::npos;
      if (close == std::string_view::npos) {
        out += tpl[i];
        continue;
      }
      const std::string_view key = tpl.substr(i + 1, close - i - 1);
      if (key == "o") {
        out += opt;
      } else if (!key.empty() && key.back() >= '1' && key.back() <= '9') {
        if (key.front() != '_') out += args[static_cast<std::size_t>(key.back() - '1')];
      } else {
        out.append(tpl.substr(i, close - i + 1));
      }
      i = close;
    }
    return out;
  }

  // The delimiter after \left, \right or \middle; empty for ".".
  std::string delimiter() {
    skip_space();
    if (at_end()) throw Stop{"missing delimiter"};
    const char c = src_[pos_];
    if (c == '\\') {
      const std::string name = command_name();
      const auto it = table().find(name);
      if (it == table().end() || !it->second.plain || it->second.plain->kind != Kind::Sym)
        throw Stop{cat({"bad delimiter \\", name})};
      return std::string(it->second.plain->writes);
    }
    ++pos_;
    switch (c) {
      case '.': return {};
      case '(': return "paren.left";
      case ')': return "paren.right";
      case '[': return "bracket.left";
      case ']': return "bracket.right";
      case '|': return "bar.vertical";
      case '/': return "slash";
      case '<': return "angle.left";
      case '>': return "angle.right";
      default: throw Stop{std::string("bad delimiter ") + c};
    }
  }

  std::string left_right() {
    Nest nest(*this);
    std::string out = "lr(";
    std::string body = delimiter();
    join(body, list(Mode::Top));
    if (!at_command("right")) throw Stop{"\\left without \\right"};
    pos_ += 6;
    join(body, delimiter());
    if (body.empty()) body = "zws";
    return cat({out, body, ")"});
  }

  std::string braced_name() {
    skip_space();
    if (at_end() || src_[pos_] != '{') throw Stop{"missing environment name"};
    const std::size_t close = src_.find('}', pos_);
    if (close == std::string_view::npos) throw Stop{"unbalanced {"};
    std::string name(src_.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close + 1;
    return name;
  }

  // Matrix cells become arguments (an empty one a zero-width space); other
  // cells keep their alignment points.
  static std::string join_cells(const std::vector<std::string>& cells, bool matrix) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (matrix) {
        if (i) out += ", ";
        out += cells[i].empty() ? std::string_view("zws") : std::string_view(cells[i]);
      } else {
        if (i) out += out.empty() ? "&" : " &";
        if (i && !cells[i].empty()) out += ' ';
        out += cells[i];
      }
    }
    return out;
  }

  std::string environment() {
    Nest nest(*this);
    const std::string name = braced_name();
    const auto it = table().find(name);
    const Row* row = it == table().end() ? nullptr : it->second.plain;
    if (!row || (row->kind != Kind::EnvMatrix && row->kind != Kind::EnvCases && row->kind != Kind::EnvLines))
      throw Stop{cat({"unknown environment ", name})};
    if (name == "array" || name == "alignat" || name == "alignat*") braced_name();  // column layout

    const bool matrix = row->kind == Kind::EnvMatrix;
    const std::string_view row_sep = matrix ? "; " : row->kind == Kind::EnvCases ? ", " : " \\ ";
    std::vector<std::string> rows;
    std::vector<std::string> cells;  // of the current row
    for (;;) {
      skip_space();
      if (at_command("hline")) {
        pos_ += 6;
        continue;
      }
      cells.push_back(list(Mode::Cell));
      if (at_end()) throw Stop{cat({"\\begin{", name, "} without \\end"})};
      if (src_[pos_] == '&') {
        ++pos_;
        continue;
      }
      // A row of one empty cell is what a closing \\ leaves behind.
      if (cells.size() > 1 || !cells.front().empty()) rows.push_back(join_cells(cells, matrix));
      cells.clear();
      if (src_.substr(pos_, 2) == "\\\\") {
        pos_ += 2;
        skip_row_space();
        continue;
      }
      if (!at_command("end")) throw Stop{cat({"\\begin{", name, "} without \\end"})};
      pos_ += 4;
      if (braced_name() != name) throw Stop{cat({"\\begin{", name, "} ended by another environment"})};
      break;
    }
    std::string body;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i) body += row_sep;
      body += rows[i];
    }
    std::string out;
    const std::string_view tpl = row->writes;
    const std::size_t at = tpl.find("{body}");
    out += tpl.substr(0, at);
    out += body;
    out += tpl.substr(at + 6);
    return out;
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool last_was_group_ = false;
};

class TableTranslator final : public Translator {
 public:
  selvo::utils::MessageResult<std::string> translate(std::string_view source) const override {
    try {
      return Parser(source).formula();
    } catch (Stop& stop) {
      return selvo::utils::unexpected(std::move(stop.message));
    }
  }
  std::span<const Command> commands() const override { return kCommands; }
};

}  // namespace

const Translator& default_translator() {
  static const TableTranslator kTranslator;
  return kTranslator;
}

}  // namespace pilvar::emit::math::latex
