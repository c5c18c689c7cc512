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
  // Outside quotes only a quote that opens a field matters, and whether it
  // does is told by the character before it; inside quotes only the next
  // quote does. So the scan jumps from quote to quote instead of walking
  // every character.
  const auto field_break = [delimiter](char c) { return c == delimiter || c == '\n'; };
  const std::size_t n = text.size();
  // Where a quote that is not the field's first character may still open
  // it: the position just after a closing quote's field break.
  std::size_t field_start = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t quote = text.find('"', pos);
    if (quote == std::string_view::npos) return true;
    const bool opens = quote == field_start || (quote > pos && field_break(text[quote - 1]));
    pos = quote + 1;
    if (!opens) continue;
    // Inside quotes: a quote closes them unless another follows it.
    for (;;) {
      const std::size_t close = text.find('"', pos);
      if (close == std::string_view::npos) return false;
      if (close + 1 >= n) return true;
      const char after = text[close + 1];
      pos = close + 2;
      if (after == '"') continue;
      if (field_break(after)) {
        field_start = pos;
        break;
      }
      // A carriage return after a closing quote leaves the field open, as
      // the reader takes it: a quote right after it does not open a field.
      if (after == '\r') {
        field_start = n + 1;
        break;
      }
      return false;
    }
  }
}

}  // namespace pilvar::text::table::detail
