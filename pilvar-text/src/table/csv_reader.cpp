#include "csv_reader.hpp"

#include <utility>

#include "../utf.hpp"

namespace pilvar::text::table::detail {
namespace {

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

}  // namespace

// One field as written: the text inside its opening and closing quotes
// (doubled quotes not yet undone; to the end of the text when the quote is
// never closed), then whatever follows up to the delimiter or line end,
// which is read as written.
struct CsvReader::Field {
  bool quoted = false;
  std::string_view inside;
  std::string_view rest;

  void append_to(std::string& out) const {
    std::string_view in = inside;
    // `inside` holds quotes only in doubled pairs: the reader takes a quote
    // that is not followed by another as the closing one.
    for (std::size_t quote = in.find('"'); quote != std::string_view::npos; quote = in.find('"')) {
      out.append(in.substr(0, quote + 1));
      in.remove_prefix(quote + 2);
    }
    out.append(in);
    out.append(rest);
  }

  std::string_view view(std::string& scratch) const {
    if (!quoted) return rest;
    if (rest.empty() && inside.find('"') == std::string_view::npos) return inside;
    scratch.clear();
    append_to(scratch);
    return scratch;
  }
};

template <class OnField>
CsvReader::Next CsvReader::read(OnField&& on_field) {
  const std::size_t n = text_.size();
  while (pos_ < n && is_line_end(text_[pos_])) ++pos_;
  if (pos_ >= n) return Next::End;

  const std::size_t start = pos_;
  cells_ = 0;
  for (;;) {
    Field field;
    if (quoting_ && pos_ < n && text_[pos_] == '"') {
      field.quoted = true;
      const std::size_t open = ++pos_;
      std::size_t close = n;
      while (pos_ < n) {
        const std::size_t quote = text_.find('"', pos_);
        if (quote == std::string_view::npos) {
          pos_ = n;
          break;
        }
        if (quote + 1 < n && text_[quote + 1] == '"') {
          pos_ = quote + 2;
          continue;
        }
        close = quote;
        pos_ = quote + 1;
        break;
      }
      field.inside = text_.substr(open, close - open);
    }
    const std::size_t run = pos_;
    while (pos_ < n && text_[pos_] != delimiter_ && !is_line_end(text_[pos_])) ++pos_;
    field.rest = text_.substr(run, pos_ - run);
    ++cells_;
    on_field(std::as_const(field));
    if (pos_ >= n) {
      record_ = text_.substr(start);
      break;
    }
    if (text_[pos_] == delimiter_) {
      // A delimiter at the very end still opens an empty last field.
      ++pos_;
      continue;
    }
    record_ = text_.substr(start, pos_ - start);
    if (text_[pos_] == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    break;
  }
  // Delimiters, quotes and line ends are ASCII, so the record is valid
  // UTF-8 exactly when every cell is.
  return text::detail::is_valid_utf8(record_) ? Next::Record : Next::Faulty;
}

CsvReader::Next CsvReader::next() {
  return read([](const Field&) {});
}

CsvReader::Next CsvReader::next(Row& out) {
  // One pass: the cells are kept as they are read. A faulty record is
  // found only at its end, and its cells are dropped then.
  out.clear();
  std::string scratch;
  const Next found = read([&](const Field& field) { out.emplace_back(field.view(scratch)); });
  if (found != Next::Record) out.clear();
  return found;
}

void CsvReader::for_each_cell(std::string_view record, const std::function<void(std::string_view)>& cell) const {
  // The record read again on its own ends where it ended in the text.
  CsvReader again(record, delimiter_, quoting_);
  std::string scratch;
  again.read([&](const Field& field) { cell(field.view(scratch)); });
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
