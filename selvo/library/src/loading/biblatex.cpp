// The BibLaTeX reader's syntax: entries, fields, values and abbreviations
// into raw entries whose values are still TeX; and the TeX, name and date
// readings of field text. The conversion into the entry model is in
// biblatex_entries.cpp.

#include "biblatex.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/stringpiece.h>
#include <unicode/bytestream.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "biblatex_raw.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library::loading {
namespace bib {

// Saturates rather than wraps: an offset above UINT32_MAX becomes UINT32_MAX, so a position in an
// oversized text cannot turn into a small, plausible one near the start.
std::uint32_t offset32(std::size_t offset) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(offset, UINT32_MAX));
}

// Maps a byte of the joined text back to the file. Chunks are in ascending order of their text
// position, so the last one starting at or before `pos` wins. With chunks {0, 10} and {3, 40},
// position 1 gives 11 and position 4 gives 41. Where an empty chunk shares its position with the
// next, the later one decides. Without chunks the result is `start`.
std::uint32_t RawValue::file_offset(std::size_t pos) const {
  std::uint32_t at = start;
  for (const auto& [from, offset] : chunks) {
    if (from > pos) break;
    at = offset32(std::size_t{offset} + (pos - from));
  }
  return at;
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Characters of field names, entry types and abbreviations: any printing
// character but those with a meaning of their own in the syntax.
bool is_ident_char(char c) {
  // Bytes of multi-byte UTF-8 characters are accepted one by one, so an identifier never stops in
  // the middle of such a character.
  if (static_cast<unsigned char>(c) >= 0x80) return true;
  if (c <= ' ' || c == 0x7f) return false;
  return std::string_view("\"#%'(),={}").find(c) == std::string_view::npos;
}
// Changes only A to Z and leaves other bytes alone, so lower-casing keeps the length of the text
// and cannot damage UTF-8.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The length of the UTF-8 sequence starting at `pos`, one for a stray byte.
std::size_t char_len(std::string_view text, std::size_t pos) {
  // The lead byte only promises a length; the loop below takes just the continuation bytes that
  // are really there. E2 82 followed by "a" gives 2 although the lead announces 3, so the result
  // never runs past the text or swallows the next character. The caller must pass a `pos` inside
  // the text.
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t len = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  std::size_t n = 1;
  while (n < len && pos + n < text.size() && utils::utf8::is_continuation(text[pos + n])) ++n;
  return n;
}

// ---- Syntax ----------------------------------------------------------------------

constexpr std::array<std::string_view, 12> kMonthMacros = {"jan", "feb", "mar", "apr", "may", "jun",
                                                           "jul", "aug", "sep", "oct", "nov", "dec"};

// A recursive descent parser over one text with a single cursor, `i_`. The reading methods return
// false once an error is recorded, and callers pass that straight up to `run`, which looks for the
// next "@". Abbreviations are expanded while values are read, so a definition has to come before
// its use.
class BibParser {
 public:
  BibParser(std::string_view text, std::vector<BibError>& errors) : s_(text), errors_(errors) {}

  std::vector<RawEntry> run() {
    std::vector<RawEntry> entries;
    while (true) {
      // Text between items needs no syntax of its own: whatever comes before the next "@" is
      // skipped. An "@" inside a value that was read successfully is not seen here, because the
      // cursor is already past it.
      const std::size_t at = s_.find('@', i_);
      if (at == std::string_view::npos) break;
      i_ = at + 1;
      const std::size_t errors_before = errors_.size();
      RawEntry entry;
      // A failed item is dropped whole, including fields already read, while its errors stay in
      // `errors_`. The error count taken before the call ensures that a failure leaves at least
      // one error behind.
      if (!item(entry)) {
        // Go on after the failing spot, so that later entries report too.
        if (errors_.size() == errors_before) fail_expected(BibToken::Identifier);
        if (i_ <= at) i_ = at + 1;
        continue;
      }
      // Comments, preambles and abbreviation definitions succeed with an empty type and yield no
      // entry.
      if (!entry.type.empty()) entries.push_back(std::move(entry));
    }
    return entries;
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  // Returns NUL at the end, which matches none of the delimiters, so callers may compare without
  // testing for the end first.
  char peek() const { return at_end() ? '\0' : s_[i_]; }

  // Blanks, and `%` comments to the end of the line.
  void skip_space() {
    // Runs only between tokens. Braced and quoted text is scanned by `delimited`, which does not
    // call this, so a "%" in a value stays part of it.
    while (!at_end()) {
      if (is_space(s_[i_])) {
        ++i_;
      } else if (s_[i_] == '%') {
        const std::size_t end = s_.find('\n', i_);
        i_ = end == std::string_view::npos ? s_.size() : end + 1;
      } else {
        break;
      }
    }
  }

  // Returns false in every case so that a caller can record an error and leave in one statement.
  // The duplicate field check ignores the result on purpose, because reading goes on there.
  bool fail(BibError error) {
    errors_.push_back(std::move(error));
    return false;
  }
  // An empty range at the size of the text, not at `i_`, since the cursor can stand one past the
  // end after a final backslash.
  bool fail_end() {
    const std::uint32_t end = offset32(s_.size());
    return fail({.kind = BibError::Kind::EndOfFile, .start = end, .end = end});
  }
  // At the character here (the end of file when there is none).
  bool fail_token(BibError::Kind kind, BibToken token) {
    if (at_end()) return fail_end();
    // The range covers the whole UTF-8 character, so a reported position does not cut one in half.
    return fail({.kind = kind,
                 .token = token,
                 .start = offset32(i_),
                 .end = offset32(i_ + char_len(s_, i_))});
  }
  bool fail_expected(BibToken token) { return fail_token(BibError::Kind::Expected, token); }

  std::string_view identifier() {
    const std::size_t start = i_;
    while (!at_end() && is_ident_char(s_[i_])) ++i_;
    return s_.substr(start, i_ - start);
  }

  // One item after its "@": an entry, an abbreviation, a preamble or a
  // comment (whose type is then left empty).
  bool item(RawEntry& entry) {
    skip_space();
    const std::size_t type_start = i_;
    const std::string type = lowered(identifier());
    if (type.empty()) return at_end() ? fail_end() : fail_expected(BibToken::Identifier);
    skip_space();
    // Tested before a delimiter is demanded, because a comment may lack a body while the other
    // items must have one.
    if (type == "comment") {
      skip_comment();
      return true;
    }
    if (at_end()) return fail_end();
    const char open = peek();
    if (open != '{' && open != '(') return fail_expected(BibToken::OpeningBrace);
    // Remembered for the whole item: an entry opened with "(" ends at ")", and `assignments`,
    // `closing` and `entry_body` compare against this. Braced values inside it still end at their
    // own brace.
    close_ = open == '{' ? '}' : ')';
    ++i_;
    if (type == "string") return abbreviations();
    if (type == "preamble") {
      RawValue ignored;
      skip_space();
      if (!value(ignored)) return false;
      return closing();
    }
    entry.type = type;
    // Points at the type name, after the "@" and any blanks.
    entry.start = offset32(type_start);
    return entry_body(entry);
  }

  // A comment's braced or parenthesized body is skipped whole; without one,
  // what follows is text outside entries anyway.
  void skip_comment() {
    if (peek() != '{' && peek() != '(') return;
    const char open = peek();
    const char close = open == '{' ? '}' : ')';
    // Only the delimiter that opened the body is counted, so in a parenthesized comment braces
    // have no effect. The first character is the opening one, so depth is 1 before any decrement.
    // A body without its closing delimiter runs to the end of the text and records no error.
    std::size_t depth = 0;
    for (; !at_end(); ++i_) {
      if (s_[i_] == open) ++depth;
      if (s_[i_] == close && --depth == 0) {
        ++i_;
        return;
      }
    }
  }

  bool closing() {
    skip_space();
    if (at_end()) return fail_end();
    if (peek() != close_) return fail_expected(BibToken::ClosingBrace);
    ++i_;
    return true;
  }

  // `name = value` pairs separated by commas up to the closing delimiter;
  // a trailing comma is allowed. `take` gets each name (lower-cased), its
  // bytes and its value.
  template <class Take>
  bool assignments(Take&& take) {
    while (true) {
      skip_space();
      if (at_end()) return fail_end();
      // Checked at the top of the loop, which is what allows both an empty list and a trailing
      // comma: after "a = 1," the next turn finds the closing delimiter and finishes.
      if (peek() == close_) {
        ++i_;
        return true;
      }
      const std::size_t name_start = i_;
      const std::string name = lowered(identifier());
      if (name.empty()) return fail_expected(BibToken::Identifier);
      const std::size_t name_end = i_;
      skip_space();
      if (at_end()) return fail_end();
      if (peek() != '=') return fail_expected(BibToken::Equals);
      ++i_;
      skip_space();
      RawValue value_read;
      if (!value(value_read)) return false;
      // Called only once the value has been read in full, so the receiver never sees a half-read
      // one. The value is moved out; the name and its range are for the receiver's own error
      // reports.
      take(name, offset32(name_start), offset32(name_end), std::move(value_read));
      skip_space();
      if (at_end()) return fail_end();
      // After a value only a comma or the closing delimiter may follow. The delimiter is left in
      // place for the top of the loop to consume.
      if (peek() == ',') {
        ++i_;
      } else if (peek() != close_) {
        return fail_expected(BibToken::Comma);
      }
    }
  }

  bool abbreviations() {
    return assignments([&](const std::string& name, std::uint32_t, std::uint32_t, RawValue defined) {
      // Stores the value already expanded. The right-hand side is read before this assignment, so
      // a definition that mentions its own name uses the earlier value and no cycle can arise. A
      // later definition replaces the earlier one for the uses after it; values read before keep
      // their text.
      strings_[name] = std::move(defined);
    });
  }

  bool entry_body(RawEntry& entry) {
    skip_space();
    const std::size_t key_start = i_;
    // The key keeps its case and may be empty: "{, title = ..." passes here with an empty key. Its
    // characters are wider than those of an identifier, for example an apostrophe is allowed.
    while (!at_end() && !is_space(s_[i_]) && std::string_view(",{}()\"=#").find(s_[i_]) == std::string_view::npos) {
      ++i_;
    }
    entry.key = std::string(s_.substr(key_start, i_ - key_start));
    entry.key_start = offset32(key_start);
    entry.key_end = offset32(i_);
    skip_space();
    if (at_end()) return fail_end();
    // An entry with a key and no fields is complete, without a comma.
    if (peek() == close_) {
      ++i_;
      return true;
    }
    if (peek() != ',') return fail_expected(BibToken::Comma);
    ++i_;
    // Names arrive lower-cased, so "Title" and "title" in one entry are duplicates.
    std::unordered_set<std::string> names;
    return assignments([&](const std::string& name, std::uint32_t start, std::uint32_t end, RawValue value_read) {
      if (!names.insert(name).second) {
        // The first value stays; the entry is read on to find more errors.
        fail({.kind = BibError::Kind::DuplicateKey, .text = name, .start = start, .end = end});
        return;
      }
      entry.fields.push_back(
          RawField{.name = name, .value = std::move(value_read), .name_start = start, .name_end = end});
    });
  }

  // Parts joined by "#": braced or quoted text, a number, an abbreviation.
  bool value(RawValue& out) {
    // Expects blanks to be skipped already, so that `start` lies on the first part.
    out.start = offset32(i_);
    while (true) {
      if (at_end()) return fail_end();
      const char c = peek();
      if (c == '{' || c == '"') {
        if (!delimited(out, c == '{' ? '}' : '"')) return false;
      } else if (is_digit(c)) {
        const std::size_t start = i_;
        while (!at_end() && is_digit(s_[i_])) ++i_;
        if (peek() == '.') return fail_token(BibError::Kind::Unexpected, BibToken::DecimalPoint);
        out.append(s_.substr(start, i_ - start), offset32(start));
      } else if (is_ident_char(c)) {
        if (!abbreviation(out)) return false;
      } else {
        switch (c) {
          case ',': return fail_token(BibError::Kind::Unexpected, BibToken::Comma);
          case '}':
          case ')': return fail_token(BibError::Kind::Unexpected, BibToken::ClosingBrace);
          case '=': return fail_token(BibError::Kind::Unexpected, BibToken::Equals);
          default: return fail_expected(BibToken::Identifier);
        }
      }
      // Set after each part and before blanks are skipped, so the value's range ends at its last
      // part and not at the comma.
      out.end = offset32(i_);
      skip_space();
      // At the end of the text `peek` gives NUL and the value counts as complete; the caller then
      // finds the missing delimiter and reports the end of file.
      if (peek() != '#') return true;
      ++i_;
      skip_space();
    }
  }

  // Braced text ends at its matching brace; quoted text at a quote outside
  // braces. A backslash escapes the next byte from both counts.
  bool delimited(RawValue& out, char end) {
    // Steps over the opening delimiter. The stored text leaves out both delimiters, and its offset
    // is that of the first byte between them.
    const std::size_t start = ++i_;
    std::size_t depth = 0;
    for (; !at_end(); ++i_) {
      const char c = s_[i_];
      if (c == '\\') {
        // Together with the loop's own increment this skips two bytes. If the backslash is the
        // last byte, the cursor ends one past the size, which is why `at_end` compares with >= and
        // not with ==.
        ++i_;
        continue;
      }
      // Must come before the depth changes below: in "{a {b} c}" the first closing brace is met at
      // depth 1 and only lowers it, the second is met at depth 0 and ends the text. In quoted text
      // a quote inside braces is passed over in the same way.
      if (c == end && depth == 0) {
        out.append(s_.substr(start, i_ - start), offset32(start));
        ++i_;
        return true;
      }
      if (c == '{') ++depth;
      // The guard matters for quoted text, where an unmatched closing brace at depth 0 is kept as
      // an ordinary character and must not wrap the unsigned depth.
      if (c == '}' && depth > 0) --depth;
    }
    return fail_end();
  }

  bool abbreviation(RawValue& out) {
    const std::size_t start = i_;
    const std::string_view name = identifier();
    const std::string key = lowered(name);
    // Definitions are looked up before the month names, so a file can redefine "jan".
    if (const auto found = strings_.find(key); found != strings_.end()) {
      // Parts count too: empty parts would otherwise multiply for free.
      expanded_ += found->second.text.size() + found->second.chunks.size();
      if (expanded_ > kBibMaxExpansionBytes) {
        return fail({.kind = BibError::Kind::TooLarge, .start = offset32(start), .end = offset32(i_)});
      }
      out.append_value(found->second);
      return true;
    }
    for (std::size_t month = 0; month < kMonthMacros.size(); ++month) {
      if (key == kMonthMacros[month]) {
        // Months become their number as text, so "mar" gives "3", placed at the macro's own
        // position in the file.
        out.append(std::to_string(month + 1), offset32(start));
        return true;
      }
    }
    // Reports the name as written, not the lower-cased key used for the lookup.
    return fail({.kind = BibError::Kind::UnknownAbbreviation,
                 .text = std::string(name),
                 .start = offset32(start),
                 .end = offset32(i_)});
  }

  std::string_view s_;
  std::vector<BibError>& errors_;
  std::size_t i_ = 0;
  // The closing delimiter of the item being read, set by `item`.
  char close_ = '}';
  std::unordered_map<std::string, RawValue> strings_;
  // Bytes and chunks copied from abbreviations so far, over all items.
  std::size_t expanded_ = 0;
};

// ---- TeX -------------------------------------------------------------------------

// The combining mark of an accent command, or 0.
char32_t accent_mark(std::string_view command) {
  static constexpr std::pair<std::string_view, char32_t> kAccents[] = {
      {"'", 0x0301}, {"`", 0x0300}, {"^", 0x0302}, {"\"", 0x0308}, {"~", 0x0303}, {"=", 0x0304},
      {".", 0x0307}, {"u", 0x0306}, {"v", 0x030C}, {"H", 0x030B}, {"c", 0x0327}, {"k", 0x0328},
      {"r", 0x030A}, {"d", 0x0323}, {"b", 0x0331}, {"t", 0x0361}};
  for (const auto& [name, mark] : kAccents) {
    if (name == command) return mark;
  }
  return 0;
}

// Letters and symbols written as commands without an argument.
std::string_view command_text(std::string_view command) {
  static constexpr std::pair<std::string_view, std::string_view> kCommands[] = {
      {"ss", "ß"}, {"SS", "SS"}, {"o", "ø"}, {"O", "Ø"}, {"ae", "æ"}, {"AE", "Æ"}, {"oe", "œ"}, {"OE", "Œ"},
      {"aa", "å"}, {"AA", "Å"}, {"l", "ł"}, {"L", "Ł"}, {"i", "ı"}, {"j", "ȷ"}, {"dh", "ð"}, {"DH", "Ð"},
      {"th", "þ"}, {"TH", "Þ"}, {"ng", "ŋ"}, {"NG", "Ŋ"}, {"dj", "đ"}, {"DJ", "Đ"},
      {"textendash", "–"}, {"textemdash", "—"}, {"ldots", "…"}, {"dots", "…"}, {"textellipsis", "…"},
      {"textquoteleft", "‘"}, {"textquoteright", "’"}, {"textquotedblleft", "“"}, {"textquotedblright", "”"},
      {"guillemotleft", "«"}, {"guillemotright", "»"}, {"S", "§"}, {"P", "¶"}, {"copyright", "©"},
      {"textcopyright", "©"}, {"textregistered", "®"}, {"texttrademark", "™"}, {"textdegree", "°"},
      {"textbackslash", "\\"}, {"textasciitilde", "~"}, {"textasciicircum", "^"}, {"textunderscore", "_"},
      {"textbar", "|"}, {"textless", "<"}, {"textgreater", ">"}, {"textbullet", "•"}, {"dag", "†"},
      {"ddag", "‡"}, {"pounds", "£"}, {"euro", "€"}, {"textdollar", "$"}, {"textperiodcentered", "·"},
      {"TeX", "TeX"}, {"LaTeX", "LaTeX"}, {"BibTeX", "BibTeX"}, {"BibLaTeX", "BibLaTeX"}, {"quad", " "},
      {"qquad", " "}, {"par", " "}, {"newline", " "}, {"space", " "}};
  for (const auto& [name, text] : kCommands) {
    if (name == command) return text;
  }
  return {};
}

// Turns TeX into text in one pass. The cursor moves over the raw view, `step` handles one
// construct at a time, and blanks are held back in `space_` until something follows them. The raw
// text must outlive the reader, and `run` may be called only once because it moves the output
// away.
class TexReader {
 public:
  TexReader(std::string_view raw, std::vector<TexProblem>* problems) : s_(raw), problems_(problems) {}

  std::string run() {
    while (i_ < s_.size()) step();
    // Composition is needed only when an accent command added a combining mark. "\'e" first gives
    // "e" and U+0301, which NFC joins into U+00E9. Text without accent commands is returned
    // without normalization, and if ICU fails the uncomposed text is returned instead.
    if (!accented_) return std::move(out_);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::move(out_);
    std::string composed;
    icu::StringByteSink<std::string> sink(&composed, static_cast<int32_t>(out_.size()));
    nfc->normalizeUTF8(0, icu::StringPiece(out_.data(), static_cast<int32_t>(out_.size())), sink, nullptr, status);
    return U_FAILURE(status) ? std::move(out_) : composed;
  }

 private:
  void put(std::string_view text) {
    // A pending blank is written only between two pieces of output. Runs of blanks therefore
    // shrink to one, and leading and trailing blanks vanish.
    if (space_ && !out_.empty()) out_ += ' ';
    space_ = false;
    out_ += text;
  }
  void put(char32_t c) { put(std::string_view(utils::utf8::encode(c))); }
  // Ranges are byte offsets in the raw text given to the reader, not in the file. Without a list
  // the problem is dropped and reading goes on as usual.
  void problem(std::size_t start, std::size_t end) {
    if (problems_ != nullptr) problems_->push_back({offset32(start), offset32(end)});
  }

  void step() {
    const char c = s_[i_];
    if (is_space(c)) {
      space_ = true;
      ++i_;
    } else if (c == '{' || c == '}') {
      // Braces leave no trace in the output, so "{B}ib" reads as "Bib".
      ++i_;
    } else if (c == '\\') {
      command();
    } else if (c == '$') {
      math();
    } else if (c == '~') {
      put(char32_t{0x00A0});
      ++i_;
    } else if (c == '-' && s_.substr(i_).starts_with("---")) {
      put(char32_t{0x2014});
      i_ += 3;
    } else if (c == '-' && s_.substr(i_).starts_with("--")) {
      put(char32_t{0x2013});
      i_ += 2;
    } else if (c == '`' && s_.substr(i_).starts_with("``")) {
      put(char32_t{0x201C});
      i_ += 2;
    } else if (c == '\'' && s_.substr(i_).starts_with("''")) {
      put(char32_t{0x201D});
      i_ += 2;
    } else {
      const std::size_t len = char_len(s_, i_);
      put(s_.substr(i_, len));
      i_ += len;
    }
  }

  // Math stays as written, dollars included; a lone dollar is text.
  void math() {
    // A backslash skips the next byte, so an escaped dollar does not close the math. That step can
    // pass the end, hence the >= below. In "$5" no closing dollar is found: the dollar is written
    // alone and "5" is read as ordinary text.
    std::size_t end = i_ + 1;
    while (end < s_.size() && s_[end] != '$') end += s_[end] == '\\' ? 2 : 1;
    if (end >= s_.size()) {
      put("$");
      ++i_;
      return;
    }
    put(s_.substr(i_, end + 1 - i_));
    i_ = end + 1;
  }

  // The command's name: a run of letters, or one other character.
  std::string_view command_name() {
    // Empty only at the end of the text. A command that is not a word takes a whole UTF-8
    // character, so its remaining bytes are not read as text afterwards.
    const std::size_t start = i_;
    if (i_ < s_.size() && is_ascii_letter(s_[i_])) {
      while (i_ < s_.size() && is_ascii_letter(s_[i_])) ++i_;
    } else if (i_ < s_.size()) {
      i_ += char_len(s_, i_);
    }
    return s_.substr(start, i_ - start);
  }

  void skip_blanks() {
    while (i_ < s_.size() && is_space(s_[i_])) ++i_;
  }

  // A braced group's text as written (for addresses); none without a group.
  std::optional<std::string_view> verbatim_group() {
    skip_blanks();
    if (i_ >= s_.size() || s_[i_] != '{') return std::nullopt;
    const std::size_t start = i_ + 1;
    // Only braces are counted and nothing is interpreted, so "~", "%" or "_" in an address
    // survive. A group that never closes yields the rest of the text.
    std::size_t depth = 0;
    for (; i_ < s_.size(); ++i_) {
      if (s_[i_] == '{') ++depth;
      if (s_[i_] == '}' && --depth == 0) {
        ++i_;
        return s_.substr(start, i_ - 1 - start);
      }
    }
    return s_.substr(start);
  }

  void command() {
    // `start` keeps the backslash so that a problem's range includes it. A backslash at the very
    // end is reported and writes nothing; past that check the name has at least one byte, which
    // makes `name[0]` valid.
    const std::size_t start = i_++;
    if (i_ >= s_.size()) {
      problem(start, i_);
      return;
    }
    const std::string_view name = command_name();
    const bool word = is_ascii_letter(name[0]);
    if (const char32_t mark = accent_mark(name)) {
      accent(start, mark);
      return;
    }
    // Blanks after a command word only end its name, as in TeX: "\ss e" gives "ße", while "\ss{}
    // e" keeps the blank because the braces stand before it.
    if (word) skip_blanks();
    if (!word) {
      // Escaped characters stand for themselves; spacing and break hints
      // become a blank or nothing.
      if (std::string_view("&%$#_{}").find(name[0]) != std::string_view::npos) {
        put(name);
      } else if (name == " " || name == "\\" || name == "\n") {
        // Sets the pending blank instead of writing one, so it merges with blanks around it.
        space_ = true;
      } else if (name == ",") {
        put(char32_t{0x2009});
      }
      return;
    }
    if (const std::string_view text = command_text(name); !text.empty()) {
      put(text);
      return;
    }
    if (name == "url" || name == "nolinkurl" || name == "path") {
      if (const auto group = verbatim_group()) put(*group);
      return;
    }
    // Only the target is consumed here. The label's group follows in the text and goes through
    // `step` like any other, so the label is what remains.
    if (name == "href") {
      (void)verbatim_group();
      return;
    }
    // Any other command (\emph, \textbf, \mkbibquote, ...) gives its
    // arguments' text: the braces around them drop as protective braces.
  }

  // The accented character: the next character, inside braces or not, or a
  // dotless i or j; the mark composes with it at the end.
  void accent(std::size_t start, char32_t mark) {
    skip_blanks();
    // Opening braces are passed without counting; the matching closing ones are dropped later by
    // `step`. An accent with nothing to sit on, as in "\'{}", is reported and writes nothing.
    while (i_ < s_.size() && s_[i_] == '{') {
      ++i_;
      skip_blanks();
    }
    if (i_ >= s_.size() || s_[i_] == '}') {
      problem(start, i_);
      return;
    }
    std::string base;
    if (s_[i_] == '\\') {
      const std::size_t inner = i_++;
      const std::string_view name = command_name();
      if (name == "i" || name == "j") {
        // Uses the plain letter instead of the dotless one, because only the dotted letter
        // composes: "\'{\i}" gives "i" and U+0301, which become U+00ED.
        base = name;
      } else if (const std::string_view text = command_text(name); !text.empty() && is_ascii_letter(name[0])) {
        base = text;
      } else {
        problem(inner, i_);
        return;
      }
    } else {
      const std::size_t len = char_len(s_, i_);
      base = s_.substr(i_, len);
      i_ += len;
    }
    // `put` writes the pending blank before the base. The mark is then appended directly, since it
    // has to follow its base without anything between them.
    put(base);
    utils::utf8::append(out_, mark);
    accented_ = true;
  }

  std::string_view s_;
  std::vector<TexProblem>* problems_;
  std::size_t i_ = 0;
  std::string out_;
  // Whether a blank was read since the last output.
  bool space_ = false;
  bool accented_ = false;
};

// ---- Names -----------------------------------------------------------------------

// Splits at `separator` (a blank or a comma) outside braces; blanks also
// split at ties. Empty pieces are dropped for blanks, kept for commas.
std::vector<std::string_view> split_level0(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t depth = 0;
  std::size_t start = 0;
  const auto is_separator = [&](char c) { return separator == ' ' ? is_space(c) || c == '~' : c == separator; };
  // Runs one step past the last byte so that the final piece is stored by the same branch as the
  // others.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    // An escaped character never separates; a final backslash is text.
    if (!end && text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (!end && text[i] == '{') ++depth;
    if (!end && text[i] == '}' && depth > 0) --depth;
    if (end || (depth == 0 && is_separator(text[i]))) {
      std::string_view piece = text.substr(start, i - start);
      while (!piece.empty() && is_space(piece.front())) piece.remove_prefix(1);
      while (!piece.empty() && is_space(piece.back())) piece.remove_suffix(1);
      if (separator != ' ' || !piece.empty()) pieces.push_back(piece);
      start = i + 1;
    }
  }
  return pieces;
}

// Whether a name word starts lower-case (a particle such as "van"): its first
// letter outside braces decides; a braced group counts only when it is a
// special character (`{\"o}`), by the letter it accents or names.
bool starts_lower(std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    // Digits and punctuation are passed over, so the first letter of "d'Arc" decides and makes it
    // lower-case.
    if (is_ascii_letter(c)) return c >= 'a' && c <= 'z';
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::size_t pos = i;
      return u_islower(static_cast<UChar32>(utils::utf8::next(word, pos)));
    }
    if (c == '{') {
      if (i + 1 < word.size() && word[i + 1] == '\\') {
        std::size_t j = i + 2;
        std::size_t name_end = j;
        while (name_end < word.size() && is_ascii_letter(word[name_end])) ++name_end;
        const std::string_view name = word.substr(j, name_end - j);
        // A command that is itself a letter decides by its own name: "{\oe}" is lower-case and
        // "{\OE}" is not. For an accent the letter after the command has to be found instead.
        if (!name.empty() && !command_text(name).empty() && accent_mark(name) == 0) {
          return name[0] >= 'a' && name[0] <= 'z';
        }
        // Skips the accent: one byte for a symbol as in "{\"o}", the whole name for a word as in
        // "{\v S}", where the S decides. The search stops at the end of the group, and a group
        // without a letter counts as not lower-case.
        for (j = name_end == j ? j + 1 : name_end; j < word.size(); ++j) {
          if (is_ascii_letter(word[j])) return word[j] >= 'a' && word[j] <= 'z';
          if (word[j] == '}' && (j + 1 >= word.size() || word[j + 1] != '}')) break;
        }
        return false;
      }
      // A plain braced group has no case: skip it.
      std::size_t depth = 0;
      // Leaves `i` on the closing brace, and the outer loop steps past it. Bracing a word thus
      // keeps it from being taken as a particle: "{van}" is not lower-case.
      for (; i < word.size(); ++i) {
        if (word[i] == '{') ++depth;
        if (word[i] == '}' && --depth == 0) break;
      }
      continue;
    }
    if (c == '\\') {
      // A command outside braces: its letters name it; look past them.
      ++i;
      while (i < word.size() && is_ascii_letter(word[i])) ++i;
      // Makes up for the outer loop's increment. In "\"oz" there are no name letters, so the quote
      // is looked at next and passed over, and the "o" decides.
      --i;
    }
  }
  return false;
}

// Joins the raw words before converting them, with one blank between them, so a tie between two
// words ends up as a blank. No words give an empty string.
std::string join_words(std::span<const std::string_view> words) {
  std::string raw;
  for (std::string_view word : words) {
    if (!raw.empty()) raw += ' ';
    raw += word;
  }
  return tex_to_unicode(raw);
}

// "First von Last", "von Last, First" or "von Last, Jr, First".
csl::Name parse_name(std::string_view raw) {
  // A name wholly in braces is an institution or another literal name.
  if (raw.size() >= 2 && raw.front() == '{' && raw.back() == '}') {
    std::size_t depth = 0;
    // The size serves as "never closed", which differs from the last index. For "{Foo} {Bar}" the
    // first group closes at 4 while the last index is 10, so this is not a literal name although
    // it starts and ends with braces.
    std::size_t closes = raw.size();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\') {
        ++i;
        continue;
      }
      if (raw[i] == '{') ++depth;
      if (raw[i] == '}' && --depth == 0) {
        closes = i;
        break;
      }
    }
    if (closes == raw.size() - 1) return csl::Name{.family = tex_to_unicode(raw), .literal = true};
  }
  const std::vector<std::string_view> parts = split_level0(raw, ',');
  csl::Name name;
  const std::vector<std::string_view> first_part = split_level0(parts[0], ' ');
  if (parts.size() == 1) {
    // First von Last: the particle runs from the first to the last
    // lower-case word before the last word.
    const std::size_t n = first_part.size();
    // Possible when the name holds nothing but ties; without this check n - 1 would wrap.
    if (n == 0) return name;
    // n - 1 doubles as "no particle yet", since the loop stops before the last word. For "Anna van
    // der Berg" n is 4: word 1 sets the start to 1, word 2 moves the end to 3, giving "Anna", "van
    // der" and "Berg". Without a lower-case word both stay at n - 1, so the last word is the
    // family name and the rest is given. A single word is always the family name.
    std::size_t von_start = n - 1;
    std::size_t von_end = n - 1;
    for (std::size_t k = 0; k + 1 < n; ++k) {
      if (starts_lower(first_part[k])) {
        if (von_start == n - 1) von_start = k;
        von_end = k + 1;
      }
    }
    const std::span<const std::string_view> words(first_part);
    name.given = join_words(words.subspan(0, von_start));
    name.non_dropping_particle = join_words(words.subspan(von_start, von_end - von_start));
    name.family = join_words(words.subspan(von_end));
    return name;
  }
  // von Last, [Jr,] First: the particle is the lower-case words before the
  // family name, which keeps at least one word.
  const std::size_t n = first_part.size();
  std::size_t von_end = 0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    // The last lower-case word before the final one sets the end, and all words before it join the
    // particle: "van der Berg, Anna" gives 2, so "van der" and "Berg". With nothing before the
    // comma the loop does not run and the family name is empty.
    if (starts_lower(first_part[k])) von_end = k + 1;
  }
  const std::span<const std::string_view> words(first_part);
  name.non_dropping_particle = join_words(words.subspan(0, von_end));
  name.family = join_words(words.subspan(von_end));
  if (parts.size() == 2) {
    name.given = tex_to_unicode(parts[1]);
  } else {
    name.suffix = tex_to_unicode(parts[1]);
    std::string given(parts[2]);
    // Further commas belong to the given name: "Berg, Jr, Anna, B." gives the suffix "Jr" and the
    // given name "Anna, B.".
    for (std::size_t k = 3; k < parts.size(); ++k) given += std::string(", ") + std::string(parts[k]);
    name.given = tex_to_unicode(given);
  }
  return name;
}

// ---- Dates -----------------------------------------------------------------------

using DateResult = utils::Expected<csl::DateParts, BibValueError>;

utils::Expected<std::uint32_t, BibValueError> date_number(std::string_view digits, std::size_t width) {
  // The order of the checks picks the error: empty text is a missing number, "20x4" is invalid,
  // and "204" at width 4 has the wrong number of digits. The fixed width, 4 or 2 in the calls
  // here, also rules out overflow.
  if (digits.empty()) return utils::unexpected(BibValueError::MissingNumber);
  if (!std::all_of(digits.begin(), digits.end(), is_digit)) return utils::unexpected(BibValueError::InvalidNumber);
  if (digits.size() != width) return utils::unexpected(BibValueError::WrongNumberOfDigits);
  std::uint32_t n = 0;
  for (char c : digits) n = n * 10 + static_cast<std::uint32_t>(c - '0');
  return n;
}

struct DatePoint {
  csl::DateParts parts;
  // 0 for none, otherwise 1 to 4.
  std::uint8_t season = 0;
  bool circa = false;
};

utils::Expected<DatePoint, BibValueError> date_point(std::string_view text) {
  DatePoint point;
  // Qualifiers: "~" circa, "?" uncertain, "%" both; a time is dropped.
  while (!text.empty() && (text.back() == '~' || text.back() == '?' || text.back() == '%')) {
    if (text.back() != '?') point.circa = true;
    text.remove_suffix(1);
  }
  if (const std::size_t time = text.find('T'); time != std::string_view::npos) text = text.substr(0, time);
  bool negative = false;
  // The sign has to go before the split at "-", or the first part would be empty. "-0044" gives
  // the year -44.
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Yields at least one part, so `parts[0]` exists; for empty text it is empty and `date_number`
  // reports a missing number.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '-') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() > 3) return utils::unexpected(BibValueError::InvalidFormat);
  SELVO_TRY(const std::uint32_t year, date_number(parts[0], 4));
  point.parts.year = negative ? -static_cast<std::int32_t>(year) : static_cast<std::int32_t>(year);
  if (parts.size() > 1) {
    SELVO_TRY(const std::uint32_t month, date_number(parts[1], 2));
    // Month numbers 21 to 24 are seasons: 21 becomes 1 and 24 becomes 4. The month stays unset and
    // a day after a season is refused.
    if (month >= 21 && month <= 24) {
      if (parts.size() > 2) return utils::unexpected(BibValueError::InvalidFormat);
      point.season = static_cast<std::uint8_t>(month - 20);
      return point;
    }
    if (month < 1 || month > 12) return utils::unexpected(BibValueError::MonthOutOfRange);
    point.parts.month = static_cast<std::uint8_t>(month);
  }
  if (parts.size() > 2) {
    SELVO_TRY(const std::uint32_t day, date_number(parts[2], 2));
    if (day < 1 || day > 31) return utils::unexpected(BibValueError::DayOutOfRange);
    point.parts.day = static_cast<std::uint8_t>(day);
  }
  return point;
}

}  // namespace

void RawValue::append(std::string_view raw, std::uint32_t offset) {
  // The chunk records the length of the text before the addition, so it has to come before the
  // line that grows the text.
  chunks.emplace_back(offset32(text.size()), offset);
  text += raw;
}

void RawValue::append_value(const RawValue& other) {
  // Shifts the copied positions by the length already present and keeps the file offsets.
  // Appending chunks {0, 100} and {4, 200} to 5 bytes gives {5, 100} and {9, 200}, so a position
  // in expanded text leads back to where the abbreviation was defined.
  for (const auto& [from, offset] : other.chunks) chunks.emplace_back(offset32(text.size() + from), offset);
  text += other.text;
}

// Errors are appended and do not stop the reading, so entries can be returned along with errors.
// Abbreviations live in the parser and do not carry over to another call.
std::vector<RawEntry> parse_entries(std::string_view text, std::vector<BibError>& errors) {
  return BibParser(text, errors).run();
}

std::string tex_to_unicode(std::string_view raw, std::vector<TexProblem>* problems) {
  return TexReader(raw, problems).run();
}

std::vector<csl::Name> parse_names(std::string_view raw) {
  // Split at " and " outside braces, the word in any case.
  std::vector<std::string_view> pieces;
  std::size_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && depth > 0) --depth;
    // The bound keeps the look-ahead inside the text and also requires a blank after the word, so
    // a name that merely starts with "and" is not split.
    if (depth == 0 && is_space(c) && i + 4 < raw.size() && ascii_lower(raw[i + 1]) == 'a' &&
        ascii_lower(raw[i + 2]) == 'n' && ascii_lower(raw[i + 3]) == 'd' && is_space(raw[i + 4])) {
      pieces.push_back(raw.substr(start, i - start));
      // Both the next piece and the scan resume at the blank after "and", so that blank can open
      // another separator: "A and and B" gives "A", an empty piece and "B", and the empty one is
      // dropped below.
      start = i + 4;
      i += 3;
    }
  }
  pieces.push_back(raw.substr(start));
  std::vector<csl::Name> names;
  for (std::string_view piece : pieces) {
    while (!piece.empty() && is_space(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && is_space(piece.back())) piece.remove_suffix(1);
    if (piece.empty()) continue;
    // Compared as written, in lower case and without braces; "{others}" goes to `parse_name` and
    // becomes a literal name.
    if (piece == "others") {
      names.push_back(csl::et_al_name());
      continue;
    }
    names.push_back(parse_name(piece));
  }
  return names;
}

utils::Expected<csl::Date, BibValueError> parse_date(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  csl::Date date;
  const std::size_t slash = text.find('/');
  // A date without a slash leaves `date.end` untouched, which sets it apart from a range with an
  // open end.
  if (slash == std::string_view::npos) {
    SELVO_TRY(const DatePoint point, date_point(text));
    date.start = point.parts;
    date.season = point.season;
    date.circa = point.circa;
    return date;
  }
  const std::string_view from = text.substr(0, slash);
  const std::string_view to = text.substr(slash + 1);
  // An open side may be written as nothing or as "..".
  const bool open_start = from.empty() || from == "..";
  const bool open_end = to.empty() || to == "..";
  if (open_start && open_end) return utils::unexpected(BibValueError::OpenRange);
  // An open side is a date with no parts: year 0 stands for "unknown".
  csl::DateParts end;
  if (!open_end) {
    // The end is read before the start, so its error is returned when both sides are bad.
    SELVO_TRY(const DatePoint point, date_point(to));
    end = point.parts;
    date.circa = point.circa;
  }
  if (!open_start) {
    SELVO_TRY(const DatePoint point, date_point(from));
    date.start = point.parts;
    date.season = point.season;
    // The range is approximate when either side is, so the value set by the end is kept.
    date.circa = date.circa || point.circa;
  }
  // Set even when the end is open, so "2004/.." still carries an end, with the parts left at their
  // defaults.
  date.end = end;
  return date;
}

}  // namespace bib

std::string BibError::detail() const {
  // This table and the next are indexed by the numeric value of `token` and `value`, so their
  // order has to follow the enumerators. A new enumerator needs its text at the same place.
  static constexpr std::array<std::string_view, 7> kTokens = {
      "identifier", "opening brace", "closing brace", "comma", "double quote", "equals", "decimal point"};
  static constexpr std::array<std::string_view, 12> kValues = {
      "range must not be open on both sides",
      "day out of range (must be between 1 and 31)",
      "month out of range (must be between 1 and 12)",
      "invalid number",
      "missing number",
      "wrong number of digits",
      "invalid format",
      "unknown gender",
      "invalid integer range",
      "unknown pagination",
      "unknown editor type",
      "unknown language id"};
  switch (kind) {
    case Kind::EndOfFile: return "unexpected end of file";
    case Kind::Unexpected: return fmt::format("unexpected {}", kTokens[static_cast<std::size_t>(token)]);
    case Kind::Expected: return fmt::format("expected {}", kTokens[static_cast<std::size_t>(token)]);
    case Kind::UnknownAbbreviation: return fmt::format("unknown abbreviation {}", text);
    case Kind::MalformedCommand: return "malformed command";
    case Kind::DuplicateKey: return fmt::format("duplicate key {}", text);
    case Kind::CrossrefType:
      return fmt::format("type error occurred during crossref resolution: {}", kValues[static_cast<std::size_t>(value)]);
    case Kind::ValueType: return std::string(kValues[static_cast<std::size_t>(value)]);
    case Kind::TooLarge: return fmt::format("abbreviations expand to more than {} bytes", kBibMaxExpansionBytes);
  }
  return {};
}

LoadError format_biblatex_error(std::span<const BibError> errors) {
  constexpr std::string_view kFailed = "failed to parse BibLaTeX";
  // Keeps `front` from being called on an empty list; the error then has no position.
  if (errors.empty()) return LoadError::make(ErrorPosition::unknown(), kFailed, "something went wrong");
  // Only the first error in the list is turned into the message and its range; the others are not
  // mentioned.
  const BibError& first = errors.front();
  return LoadError::make(ErrorPosition::range(first.start, first.end), kFailed, first.detail());
}

}  // namespace selvo::library::loading
