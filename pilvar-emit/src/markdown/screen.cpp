#include "markdown/screen.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace pilvar::emit::markdown {
namespace {

constexpr std::size_t npos = std::string_view::npos;

std::string_view trim_indent(std::string_view line, std::size_t& indent) {
  indent = 0;
  while (indent < line.size() && line[indent] == ' ') ++indent;
  return line.substr(indent);
}

bool is_blank(std::string_view line) {
  for (const char c : line)
    if (c != ' ' && c != '\t' && c != '\r') return false;
  return true;
}

// A code fence at the start of a line: its character and length, or 0.
struct Fence {
  char mark = 0;
  std::size_t length = 0;
};

Fence fence_of(std::string_view line) {
  std::size_t indent = 0;
  const std::string_view rest = trim_indent(line, indent);
  if (indent > 3 || rest.empty() || (rest[0] != '`' && rest[0] != '~')) return {};
  std::size_t length = 0;
  while (length < rest.size() && rest[length] == rest[0]) ++length;
  if (length < 3) return {};
  // A backtick fence's info string holds no backtick.
  if (rest[0] == '`' && rest.find('`', length) != npos) return {};
  return {rest[0], length};
}

bool closes(const Fence& open, std::string_view line) {
  const Fence fence = fence_of(line);
  if (fence.mark != open.mark || fence.length < open.length) return false;
  std::size_t indent = 0;
  return is_blank(trim_indent(line, indent).substr(fence.length));
}

// Work of the bracket matching: each link made walks the openers still
// below it, and image openers that nothing closes stay there.
std::uint64_t bracket_work(std::string_view text) {
  std::uint64_t work = 0;
  std::uint64_t openers = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      ++openers;
    } else if (c == ']' && openers > 0) {
      --openers;
      if (i + 1 < text.size() && (text[i + 1] == '(' || text[i + 1] == '[')) work += openers;
    }
  }
  return work;
}

// Work of the scans for the end of inline markup that may run to the end
// of the paragraph: each opener without its terminator reads the rest.
std::uint64_t scan_work(std::string_view text) {
  struct Kind {
    std::string_view open;
    std::string_view close;
  };
  static constexpr std::array<Kind, 4> kKinds = {{
      {"<![CDATA[", "]]>"},
      {"<!--", "-->"},
      {"<?", "?>"},
      {"<!", ">"},
  }};
  std::uint64_t work = 0;
  for (const Kind& kind : kKinds) {
    std::size_t close = 0;
    for (std::size_t at = text.find(kind.open); at != npos;) {
      const std::size_t after = at + kind.open.size();
      if (close != npos && close < after) close = text.find(kind.close, after);
      if (close == npos) {
        work += text.size() - at;
        at = text.find(kind.open, at + 1);
      } else {
        work += close - at;
        at = text.find(kind.open, close + kind.close.size());
      }
    }
  }
  return work;
}

class Screen final {
 public:
  explicit Screen(std::string_view text) : text_(text) {}

  bool run(std::string& out) {
    std::size_t chunk = 0;  // start of the current run of paragraph lines
    Fence open;
    for (std::size_t at = 0; at < text_.size();) {
      std::size_t end = text_.find('\n', at);
      end = end == npos ? text_.size() : end + 1;
      const std::string_view line = text_.substr(at, end - at);
      if (open.mark) {
        if (closes(open, line)) open = {};
        chunk = end;
      } else if (const Fence fence = fence_of(line); fence.mark) {
        paragraph(chunk, at);
        open = fence;
        chunk = end;
      } else if (is_blank(line)) {
        paragraph(chunk, at);
        chunk = end;
      } else {
        table_row(at, end);
      }
      at = end;
    }
    if (!open.mark) paragraph(chunk, text_.size());
    if (escapes_.empty()) return false;
    // A row's escapes come before those of its paragraph.
    std::sort(escapes_.begin(), escapes_.end());
    std::string screened;
    screened.reserve(text_.size() + escapes_.size());
    std::size_t copied = 0;
    for (const std::size_t at : escapes_) {
      screened.append(text_.substr(copied, at - copied));
      screened += '\\';
      copied = at;
    }
    screened.append(text_.substr(copied));
    out = std::move(screened);
    return true;
  }

 private:
  void paragraph(std::size_t from, std::size_t to) {
    if (from >= to) return;
    const std::string_view text = text_.substr(from, to - from);
    const std::uint64_t budget = kInlineWorkPerByte * text.size() + kInlineWorkAllowance;
    const bool brackets = bracket_work(text) > budget;
    const bool scans = scan_work(text) > budget;
    if (!brackets && !scans) return;
    // Escaped image openers and "<" are plain text to the parser.
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if ((brackets && text[i] == '!' && i + 1 < text.size() && text[i + 1] == '[') ||
                 (scans && text[i] == '<')) {
        found.push_back(from + i);
      }
    }
    merge(found);
  }

  void table_row(std::size_t from, std::size_t to) {
    std::size_t cells = 0;
    std::vector<std::size_t> found;
    for (std::size_t i = from; i < to; ++i) {
      if (text_[i] == '\\') {
        ++i;
      } else if (text_[i] == '|' && ++cells > kMaxTableCells) {
        found.push_back(i);
      }
    }
    merge(found);
  }

  void merge(const std::vector<std::size_t>& found) { escapes_.insert(escapes_.end(), found.begin(), found.end()); }

  std::string_view text_;
  std::vector<std::size_t> escapes_;  // positions that get a backslash before them
};

}  // namespace

bool screen(std::string& text) {
  std::string out;
  if (!Screen(text).run(out)) return false;
  text = std::move(out);
  return true;
}

}  // namespace pilvar::emit::markdown
