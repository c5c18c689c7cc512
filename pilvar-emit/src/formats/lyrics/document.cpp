#include "pilvar/emit/formats/lyrics/document.hpp"

#include <optional>
#include <utility>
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

svo::Val text_or_none(const std::optional<std::string>& text) {
  return text ? svo::Val::str(*text) : svo::Val::raw("none");
}

svo::Val flag(bool on) { return svo::Val::raw(on ? "true" : "false"); }

void add_plain_line(std::string& plain, std::string_view line) {
  plain += line;
  plain += '\n';
}

// The stanzas as an array of arrays of dictionaries, every element followed
// by ", " (so one stanza, or one item, stays an array). Written straight
// into one text: a long sheet has many thousands of items.
struct WrittenStanzas {
  std::string markup;
  std::string widest;
};

WrittenStanzas write_stanzas(const std::vector<order::Stanza>& stanzas, bool times, std::string& plain) {
  WrittenStanzas out;
  out.markup += '(';
  for (const order::Stanza& stanza : stanzas) {
    out.markup += '(';
    for (const order::Item& item : stanza) {
      if (const auto* label = std::get_if<order::Item::Label>(&item.value)) {
        out.markup += "(label: ";
        svo::append_str_lit(out.markup, label->text);
        out.markup += "), ";
        add_plain_line(plain, label->text);
        continue;
      }
      const auto& line = std::get<order::Item::Line>(item.value);
      out.markup += "(time: ";
      if (times && line.time) {
        const std::string time = time_text(*line.time);
        svo::append_str_lit(out.markup, time);
        plain += time;
        plain += ' ';
        if (time.size() > out.widest.size()) out.widest = time;
      } else {
        out.markup += "none";
      }
      out.markup += ", text: ";
      svo::append_str_lit(out.markup, line.text);
      out.markup += "), ";
      add_plain_line(plain, line.text);
    }
    out.markup += "), ";
  }
  out.markup += ')';
  return out;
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
                   std::uint32_t document_number, core::Lang lang) {
  const LrcSheet sheet = parse::parse(text);

  EmitBody body;
  body.name = title_of(sheet, name);
  body.lang = lang;
  body.kind = core::SourceKind::Lyrics;
  if (sheet.ignored > 0) body.warnings.emplace_back(core::Warning::LyricsLinesIgnored{sheet.ignored});

  if (is_blank(text)) {
    body.buf.call_void(svo::templates::pvr_empty, {});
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
  WrittenStanzas written = write_stanzas(stanzas, times, body.plain);

  body.buf.call_void(kPvrLyrics, {
                                     {"title", svo::Val::str(body.name)},
                                     {"bookmark", flag(document_number == 0)},
                                     {"meta", text_or_none(meta)},
                                     {"credits", text_or_none(credits)},
                                     {"times", flag(times)},
                                     {"widest", svo::Val::str(written.widest)},
                                     {"stanzas", svo::Val::raw(std::move(written.markup))},
                                 });
  return body;
}

}  // namespace pilvar::emit::formats::lyrics
