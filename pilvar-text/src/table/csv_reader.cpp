#include "csv_reader.hpp"

#include "../utf.hpp"

namespace pilvar::text::table::detail {
namespace {

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

}  // namespace

CsvReader::Next CsvReader::next(Row* out) {
  const std::size_t n = text_.size();
  while (pos_ < n && is_line_end(text_[pos_])) ++pos_;
  if (pos_ >= n) return Next::End;

  if (out != nullptr) out->clear();
  const std::size_t record_start = pos_;
  std::string field;
  bool record_done = false;
  while (!record_done) {
    field.clear();
    if (quoting_ && pos_ < n && text_[pos_] == '"') {
      ++pos_;
      while (pos_ < n) {
        const std::size_t quote = text_.find('"', pos_);
        if (quote == std::string_view::npos) {
          if (out != nullptr) field.append(text_, pos_, n - pos_);
          pos_ = n;
          break;
        }
        if (out != nullptr) field.append(text_, pos_, quote - pos_);
        pos_ = quote + 1;
        if (pos_ < n && text_[pos_] == '"') {
          if (out != nullptr) field += '"';
          ++pos_;
          continue;
        }
        break;
      }
    }
    // The unquoted part, or what follows a closing quote: read as written.
    const std::size_t run = pos_;
    while (pos_ < n && text_[pos_] != delimiter_ && !is_line_end(text_[pos_])) ++pos_;
    if (out != nullptr) {
      field.append(text_, run, pos_ - run);
      out->push_back(std::move(field));
    }
    if (pos_ >= n) {
      record_done = true;
    } else if (text_[pos_] == delimiter_) {
      ++pos_;
      // A delimiter at the very end still opens an empty last field.
    } else {
      if (text_[pos_] == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n') ++pos_;
      ++pos_;
      record_done = true;
    }
  }
  // Delimiters, quotes and line ends are ASCII, so the record is valid
  // UTF-8 exactly when every cell is.
  if (!text::detail::is_valid_utf8(text_.substr(record_start, pos_ - record_start))) {
    if (out != nullptr) out->clear();
    return Next::Faulty;
  }
  return Next::Record;
}

bool quotes_pair_up(std::string_view text, char delimiter) {
  enum class State { FieldStart, InField, InQuotes, AfterQuote };
  State state = State::FieldStart;
  for (const char c : text) {
    switch (state) {
      case State::FieldStart:
        if (c == delimiter || c == '\n') {
        } else if (c == '"') {
          state = State::InQuotes;
        } else {
          state = State::InField;
        }
        break;
      case State::InField:
        if (c == delimiter || c == '\n') state = State::FieldStart;
        break;
      case State::InQuotes:
        if (c == '"') state = State::AfterQuote;
        break;
      case State::AfterQuote:
        if (c == '"') {
          state = State::InQuotes;
        } else if (c == delimiter || c == '\n') {
          state = State::FieldStart;
        } else if (c == '\r') {
          state = State::InField;
        } else {
          return false;
        }
        break;
    }
  }
  return state != State::InQuotes;
}

}  // namespace pilvar::text::table::detail
