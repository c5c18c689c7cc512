#include "pilvar/emit/formats/lyrics/document.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/kinds.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/emit/formats/lyrics/order.hpp"
#include "pilvar/emit/formats/lyrics/parse.hpp"
#include "pilvar/emit/svo/buf.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"
#include "unicode/white_space.hpp"

namespace pilvar::emit::formats::lyrics {
namespace {

using emit::detail::trim;

constexpr std::string_view kPvrLyrics = "pvr-lyrics";
constexpr std::string_view kJoin = " \u00B7 ";
constexpr std::uint64_t kHourMs = 3'600'000;

void append_two_digits(std::string& out, std::uint64_t n) {
  out += static_cast<char>('0' + n / 10);
  out += static_cast<char>('0' + n % 10);
}

// Every line (split at line feeds) is empty once trimmed; checked line by
// line so no single trim runs over the whole file.
bool is_blank(std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    if (!trim(text.substr(start, lf == std::string_view::npos ? lf : lf - start)).empty()) return false;
    if (lf == std::string_view::npos) return true;
    start = lf + 1;
  }
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += kJoin;
    out += part;
  }
  return out;
}

std::string title_of(const LrcSheet& sheet, std::string_view name) {
  if (sheet.title) {
    const std::string_view title = trim(*sheet.title);
    if (!title.empty()) return std::string(title);
  }
  return std::string(trim(name));
}

std::optional<std::string> meta_of(const LrcSheet& sheet) {
  std::vector<std::string> parts;
  if (sheet.artist) parts.push_back(*sheet.artist);
  if (sheet.album) parts.push_back(*sheet.album);
  if (sheet.length) parts.push_back(length_text(*sheet.length));
  if (parts.empty()) return std::nullopt;
  return join(parts);
}

std::optional<std::string> credits_of(const LrcSheet& sheet, core::Lang lang) {
  std::vector<std::string> parts;
  if (sheet.author) parts.push_back(core::i18n::t(lang, "pdf.lyrics.written_by", {{"name", *sheet.author}}));
  if (sheet.lyricist) parts.push_back(core::i18n::t(lang, "pdf.lyrics.lyrics_by", {{"name", *sheet.lyricist}}));
  if (parts.empty()) return std::nullopt;
  return join(parts);
}

void add_plain_line(std::string& plain, std::string_view line) {
  plain += line;
  plain += '\n';
}

// The longest time text written (the first of equal lengths); empty when
// no time is written.
std::string widest_time(const std::vector<order::Stanza>& stanzas) {
  std::string widest;
  for (const order::Stanza& stanza : stanzas) {
    for (const order::Item& item : stanza) {
      const auto* line = std::get_if<order::Item::Line>(&item.value);
      if (line == nullptr || !line->time) continue;
      std::string time = time_text(*line->time);
      if (time.size() > widest.size()) widest = std::move(time);
    }
  }
  return widest;
}

// Appends the stanzas as an array of arrays of dictionaries, every element
// followed by ", " (so one stanza, or one item, stays an array), and their
// plain text. Written straight into the markup: a long sheet's stanzas run
// to many megabytes.
void write_stanzas(const std::vector<order::Stanza>& stanzas, bool times, std::string& markup, std::string& plain) {
  std::size_t text_bytes = 0;
  std::size_t items = 0;
  std::size_t timed = 0;
  for (const order::Stanza& stanza : stanzas) {
    items += stanza.size();
    for (const order::Item& item : stanza) {
      text_bytes += std::visit([](const auto& i) { return i.text.size(); }, item.value);
      const auto* line = std::get_if<order::Item::Line>(&item.value);
      if (times && line != nullptr && line->time) ++timed;
    }
  }
  constexpr std::size_t kTimedMarkup = 40;  // "(time: \"12:34.56\", text: \"\"), "
  constexpr std::size_t kItemMarkup = 16;   // "\"\", " or "(label: \"\"), "
  constexpr std::size_t kItemPlain = 10;    // "12:34.56 " and the line feed
  markup.reserve(markup.size() + text_bytes + timed * kTimedMarkup + (items - timed) * kItemMarkup +
                 stanzas.size() * 4 + 2);
  plain.reserve(plain.size() + text_bytes + items * kItemPlain);

  markup += '(';
  for (const order::Stanza& stanza : stanzas) {
    markup += '(';
    for (const order::Item& item : stanza) {
      if (const auto* label = std::get_if<order::Item::Label>(&item.value)) {
        markup += "(label: ";
        svo::append_str_lit(markup, label->text);
        markup += "), ";
        add_plain_line(plain, label->text);
        continue;
      }
      const auto& line = std::get<order::Item::Line>(item.value);
      if (times && line.time) {
        const std::string time = time_text(*line.time);
        markup += "(time: ";
        svo::append_str_lit(markup, time);
        markup += ", text: ";
        svo::append_str_lit(markup, line.text);
        markup += "), ";
        plain += time;
        plain += ' ';
      } else {
        // A line that shows no time is its text alone: a long sheet's
        // lines each made a dictionary of two entries while it was read.
        svo::append_str_lit(markup, line.text);
        markup += ", ";
      }
      add_plain_line(plain, line.text);
    }
    markup += "), ";
  }
  markup += ')';
}

}  // namespace

LyricsOptions LyricsOptions::of(const core::ConvertOptions& options) {
  return {options.lrc_stanza_gap_s, options.lrc_timestamps, options.lrc_order};
}

std::string length_text(std::uint64_t ms) {
  const std::uint64_t seconds = ms / 1000;
  std::string out;
  if (ms < kHourMs) {
    out = std::to_string(seconds / 60);
  } else {
    out = std::to_string(seconds / 3600);
    out += ':';
    append_two_digits(out, seconds / 60 % 60);
  }
  out += ':';
  append_two_digits(out, seconds % 60);
  return out;
}

std::string time_text(std::uint64_t ms) {
  if (ms >= kHourMs) return length_text(ms);
  std::string out = length_text(ms);
  out += '.';
  append_two_digits(out, ms / 10 % 100);
  return out;
}

EmitBody emit_body(std::string_view text, std::string_view name, const LyricsOptions& options,
                   std::uint32_t /*document_number*/, core::Lang lang) {
  const LrcSheet sheet = parse::parse(text);

  EmitBody body;
  body.name = title_of(sheet, name);
  body.lang = lang;
  body.kind = core::SourceKind::Lyrics;
  if (sheet.ignored > 0) body.warnings.emplace_back(core::Warning::LyricsLinesIgnored{sheet.ignored});

  if (is_blank(text)) {
    body.buf.call_void(svo::templates::kPvrEmpty, {});
    return body;
  }

  const std::optional<std::string> meta = meta_of(sheet);
  const std::optional<std::string> credits = credits_of(sheet, lang);
  for (const std::optional<std::string>& head : {std::optional<std::string>(body.name), meta, credits}) {
    if (head && !head->empty()) add_plain_line(body.plain, *head);
  }

  const bool times = options.timestamps == core::LrcTimestamps::Show;
  const std::vector<order::Stanza> stanzas =
      order::arrange(sheet, options.order == core::LrcOrder::File, options.stanza_gap_s);

  // The call as push_args writes it, with the stanza array written in
  // place rather than copied in as one value.
  std::string& markup = body.buf.markup;
  const auto arg = [&markup](std::string_view key, std::string_view value) {
    markup += key;
    markup += ": ";
    markup += value;
    markup += ", ";
  };
  markup += '#';
  markup += kPvrLyrics;
  markup += '(';
  arg("title", svo::str_lit(body.name));
  // In a merged PDF too: the merge bookmarks the file, the song's title
  // stands below it as its heading.
  arg("bookmark", "true");
  arg("meta", meta ? svo::str_lit(*meta) : "none");
  arg("credits", credits ? svo::str_lit(*credits) : "none");
  arg("times", times ? "true" : "false");
  arg("widest", svo::str_lit(times ? widest_time(stanzas) : std::string()));
  markup += "stanzas: ";
  write_stanzas(stanzas, times, markup, body.plain);
  markup += ')';
  return body;
}

}  // namespace pilvar::emit::formats::lyrics
