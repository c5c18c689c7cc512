#pragma once
// A character cursor over UTF-8 text. The cursor is a byte index that always
// lies on a character boundary; ill-formed bytes are characters of their own
// (see utf8.hpp), so every slice between two cursor positions is exact.

#include <cstddef>
#include <string_view>
#include <type_traits>

#include "selvo/syntax/chars.hpp"
#include "selvo/syntax/utf8.hpp"

namespace selvo::syntax {

class Scanner final {
 public:
  // What peek and friends answer at either end of the text.
  static constexpr char32_t kNone = 0xFFFF'FFFF;

  explicit Scanner(std::string_view text) : text_(text) {}

  std::string_view string() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool done() const { return cursor_ >= text_.size(); }
  std::string_view before() const { return text_.substr(0, cursor_); }
  std::string_view after() const { return text_.substr(cursor_); }
  std::string_view from(std::size_t start) const { return text_.substr(start, cursor_ - start); }
  std::string_view get(std::size_t start, std::size_t end) const { return text_.substr(start, end - start); }

  char32_t peek() const { return done() ? kNone : utf8::decode(text_, cursor_).c; }

  // The character `n` characters away: 0 is the next one, -1 the one before.
  char32_t scout(int n) const {
    std::size_t pos = cursor_;
    if (n >= 0) {
      for (int i = 0; i < n; ++i) {
        if (pos >= text_.size()) return kNone;
        pos += utf8::decode(text_, pos).len;
      }
      return pos >= text_.size() ? kNone : utf8::decode(text_, pos).c;
    }
    for (int i = 0; i < -n; ++i) {
      if (pos == 0) return kNone;
      pos = utf8::prev_boundary(text_, pos);
    }
    return utf8::decode(text_, pos).c;
  }

  char32_t eat() {
    if (done()) return kNone;
    auto [c, len] = utf8::decode(text_, cursor_);
    cursor_ += len;
    return c;
  }

  // Gives back the character before the cursor.
  void uneat() {
    if (cursor_ > 0) cursor_ = utf8::prev_boundary(text_, cursor_);
  }

  bool at(char32_t c) const { return !done() && peek() == c; }
  bool at(std::string_view s) const { return after().substr(0, s.size()) == s; }
  template <class Pred>
    requires std::is_invocable_r_v<bool, Pred, char32_t>
  bool at(Pred pred) const {
    return !done() && pred(peek());
  }

  bool eat_if(char32_t c) {
    if (!at(c)) return false;
    eat();
    return true;
  }
  bool eat_if(std::string_view s) {
    if (!at(s)) return false;
    cursor_ += s.size();
    return true;
  }
  template <class Pred>
    requires std::is_invocable_r_v<bool, Pred, char32_t>
  bool eat_if(Pred pred) {
    if (!at(pred)) return false;
    eat();
    return true;
  }

  template <class Pred>
  std::string_view eat_while(Pred pred) {
    std::size_t start = cursor_;
    while (!done()) {
      auto [c, len] = utf8::decode(text_, cursor_);
      if (!pred(c)) break;
      cursor_ += len;
    }
    return from(start);
  }
  std::string_view eat_while(char32_t wanted) {
    return eat_while([wanted](char32_t c) { return c == wanted; });
  }
  template <class Pred>
  std::string_view eat_until(Pred pred) {
    return eat_while([&pred](char32_t c) { return !pred(c); });
  }

  // Moves to `pos`, clamped to the text and moved back to a character boundary.
  void jump(std::size_t pos) { cursor_ = utf8::floor_boundary(text_, pos); }
  // Moves to `pos`, which the caller knows to be a character boundary within
  // the text (just past an ASCII character), with no look at the bytes.
  void jump_to_boundary(std::size_t pos) { cursor_ = pos; }

  // Consumes one newline (CR LF counts as one); returns whether it did.
  bool eat_newline() {
    char32_t c = peek();
    if (!is_newline(c)) return false;
    eat();
    if (c == '\r') eat_if(U'\n');
    return true;
  }

 private:
  std::string_view text_;
  std::size_t cursor_ = 0;
};

}  // namespace selvo::syntax
