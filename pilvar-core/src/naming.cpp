/*
 * Builds output file stems from source names, typed text, pasted text and dates. Text is decoded
 * to code points, edited in that form and encoded again, so no cut can split a character. Whatever
 * the origin, a finished stem passes through sanitize_chars, which applies the rules for
 * characters, length, device names and empty results. The filter and clip functions apply only
 * part of those rules, so their results are not finished stems.
 */
#include "pilvar/core/naming.hpp"

#include <algorithm>
#include <array>

#include "naming_text.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/utf8.hpp"

namespace pilvar::core::naming {
namespace {

using detail::decode;
using detail::encode;

constexpr char32_t kUnderscore = U'_';

void remove_forbidden(std::u32string& chars) {
  std::erase_if(chars, sanitize::is_forbidden);
}

// Leading dots stay, so ".profile" survives; typed_stem removes them itself.
void trim_start(std::u32string& chars) {
  const auto first = std::find_if_not(chars.begin(), chars.end(), utf8::is_white_space);
  chars.erase(chars.begin(), first);
}

// Dots and spaces are taken in any mixture, so "a. ." becomes "a". Windows does not keep them at
// the end of a name.
void trim_end_space_and_dots(std::u32string& chars) {
  while (!chars.empty() && (chars.back() == U'.' || utf8::is_white_space(chars.back()))) chars.pop_back();
}

// Shortens to the length limit; true when something was cut.
bool clip_chars(std::u32string& chars) {
  std::size_t bytes = 0;
  std::size_t keep = 0;
  while (keep < chars.size() && keep < kMaxNameChars) {
    const std::size_t size = detail::utf8_size(chars[keep]);
    // The limits on characters and on UTF-8 bytes hold together; a character that would pass the
    // byte limit is left out whole.
    if (bytes + size > kMaxNameBytes) break;
    bytes += size;
    ++keep;
  }
  const bool cut = keep < chars.size();
  chars.resize(keep);
  return cut;
}

constexpr char32_t ascii_upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c; }

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM or LPT followed by a digit or
// one of the superscripts ¹ ² ³, ignoring ASCII case.
bool is_device_name(std::u32string_view base) {
  // The shortest device name has 3 characters (CON) and the longest 7 (CONOUT$), so other lengths
  // need no copy.
  if (base.size() < 3 || base.size() > 7) return false;
  std::u32string upper(base);
  std::transform(upper.begin(), upper.end(), upper.begin(), ascii_upper);
  static constexpr std::array<std::u32string_view, 6> kPlain = {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$",
                                                                 U"CONOUT$"};
  if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end()) return true;
  if (upper.size() != 4) return false;
  const std::u32string_view stem = std::u32string_view(upper).substr(0, 3);
  if (stem != U"COM" && stem != U"LPT") return false;
  const char32_t last = upper[3];
  return (last >= U'0' && last <= U'9') || last == U'\u00B9' || last == U'\u00B2' || last == U'\u00B3';
}

// Appends "_" to a device name before its first dot: "con.txt" becomes
// "con_.txt", "LPT1 .md" becomes "LPT1_ .md".
void guard_device_name(std::u32string& chars) {
  // Without a dot, find gives npos and the minimum makes the whole name the base.
  const std::size_t dot = std::min(chars.find(U'.'), chars.size());
  std::size_t base_end = dot;
  while (base_end > 0 && chars[base_end - 1] == U' ') --base_end;
  if (!is_device_name(std::u32string_view(chars).substr(0, base_end))) return;
  chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(base_end), kUnderscore);
  // The added character can push the name over the limit, and the cut can then leave a space or
  // dot at the end, hence the second trim.
  clip_chars(chars);
  trim_end_space_and_dots(chars);
}

// The order matters. Forbidden characters go first because they can shield white space at the
// ends, the end is trimmed after the cut because the cut can expose a space, and the device check
// sees the trimmed name: "con?. " becomes "con. ", then "con", then "con_".
std::string sanitize_chars(std::u32string chars) {
  remove_forbidden(chars);
  trim_start(chars);
  clip_chars(chars);
  trim_end_space_and_dots(chars);
  guard_device_name(chars);
  // The English word in every language, and untouched by the pseudo-language,
  // so that the name never depends on the interface.
  if (chars.empty()) return std::string(i18n::plain(Lang::En, "naming.fallback").value_or("document"));
  return encode(chars);
}

// The file name without its last extension; a name whose only dot leads
// keeps its whole name (".profile").
std::string file_stem(const std::string& name) {
  // Only the last extension goes: "a.tar.gz" gives "a.tar".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Runs of white space become one space; no space at either end.
std::u32string collapse(const std::u32string& chars) {
  std::u32string out;
  bool pending_space = false;
  for (char32_t c : chars) {
    if (utf8::is_white_space(c)) {
      // A space is only noted here and written before the next visible character, so leading and
      // trailing runs vanish: "  a \n b " gives "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(U' ');
    pending_space = false;
    out.push_back(c);
  }
  return out;
}

bool empty_after_trim(std::u32string chars) {
  trim_end_space_and_dots(chars);
  return chars.empty();
}

// At most `n` characters, cut at the last space when the words before it
// give a usable name, else inside the word.
std::u32string cut_at_word(const std::u32string& chars, std::size_t n) {
  if (chars.size() <= n) return chars;
  // The cut falls exactly at the end of a word, so nothing has to be given up.
  if (chars[n] == U' ') return chars.substr(0, n);
  // Needs n of at least 1 and collapsed text. For "one two three" and n of 9 the space at index 7
  // is found, giving "one two".
  const std::size_t space = chars.rfind(U' ', n - 1);
  // If only dots precede the space, as in "... " and a very long word, cutting there would leave
  // no name, so the word itself is cut.
  if (space != std::u32string::npos && !empty_after_trim(chars.substr(0, space))) return chars.substr(0, space);
  return chars.substr(0, n);
}

constexpr std::size_t kPasteChars = 60;

}  // namespace

namespace sanitize {

std::string_view message_key(BlockReason reason) {
  return reason == BlockReason::InvalidChar ? "output.blocked.invalid_char" : "output.blocked.too_long";
}

bool is_forbidden(char32_t c) {
  switch (c) {
    case U'\\':
    case U'/':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
      return true;
    default:
      // Control characters: the range below the space, then DEL and the C1 block.
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

std::string sanitize(std::string_view text) { return sanitize_chars(decode(text)); }

// Drops one typed ".pdf" in any ASCII case: "a.pdf.pdf" gives "a.pdf", and ".pdf" alone leaves
// nothing, so the fallback name is used.
std::string typed_stem(std::string_view typed) {
  std::u32string chars = decode(typed);
  remove_forbidden(chars);
  // Must come before the extension test, or the ".pdf" in "report.pdf ." would not be at the end.
  trim_end_space_and_dots(chars);
  static constexpr std::u32string_view kPdf = U".PDF";
  if (chars.size() >= kPdf.size()) {
    const std::size_t at = chars.size() - kPdf.size();
    bool pdf = true;
    for (std::size_t i = 0; i < kPdf.size(); ++i) pdf = pdf && ascii_upper(chars[at + i]) == kPdf[i];
    if (pdf) chars.resize(at);
  }
  const auto named =
      std::find_if(chars.begin(), chars.end(), [](char32_t c) { return c != U'.' && !utf8::is_white_space(c); });
  chars.erase(chars.begin(), named);
  return sanitize_chars(std::move(chars));
}

// Leaves spaces, dots and device names alone; typed_stem deals with those.
Filtered filter_typed(std::string_view text) {
  std::u32string chars = decode(text);
  const std::size_t before = chars.size();
  remove_forbidden(chars);
  const bool removed = chars.size() != before;
  const bool cut = clip_chars(chars);
  Filtered out{encode(chars), std::nullopt};
  // When characters were removed and the rest was also cut, the invalid character is the reason
  // given.
  if (removed) {
    out.reason = BlockReason::InvalidChar;
  } else if (cut) {
    out.reason = BlockReason::TooLong;
  }
  return out;
}

Clipped clip(std::string_view text) {
  std::u32string chars = decode(text);
  const bool cut = clip_chars(chars);
  return {encode(chars), cut};
}

}  // namespace sanitize

std::string default_output_stem(const std::filesystem::path& source, bool keep_original_extension) {
  const std::string name = detail::path_text(detail::normal_name(source));
  return sanitize::sanitize(keep_original_extension ? name : file_stem(name));
}

std::string merge_default_stem(std::string_view first_stem, std::uint64_t others, Lang lang) {
  if (others == 0) return sanitize::sanitize(first_stem);
  const std::string n = std::to_string(others);
  // Sanitized after the phrase is filled in, so a long first stem can cost the phrase its end.
  return sanitize::sanitize(i18n::t(lang, "naming.merge_default", {{"first", first_stem}, {"n", n}}));
}

// Images that share a folder take its name: "trip/a.png" and "trip/b.png" give "trip". Otherwise
// the first image's stem is combined with the number of others.
std::string image_merge_stem(const std::vector<std::filesystem::path>& images, Lang lang) {
  if (images.empty()) return merge_default_stem("", 0, lang);
  const std::filesystem::path folder = images.front().parent_path();
  const bool one_folder = std::all_of(images.begin(), images.end(), [&](const std::filesystem::path& image) {
    // Bare file names have no parent path and so never count as sharing a folder.
    return image.has_parent_path() && image.parent_path() == folder;
  });
  if (one_folder) {
    // A root folder has no name and falls through to the first image.
    const std::filesystem::path name = detail::normal_name(folder);
    if (!name.empty()) return sanitize::sanitize(detail::path_text(name));
  }
  const std::string first = sanitize::sanitize(file_stem(detail::path_text(detail::normal_name(images.front()))));
  return merge_default_stem(first, images.size() - 1, lang);
}

namespace paste {

std::string paste_default_stem(const std::optional<std::string_view>& text, std::string_view date, Lang lang) {
  if (text) {
    // White space is collapsed before the removal because line breaks and tabs are forbidden
    // characters too: "a\nb" would otherwise become "ab".
    std::u32string chars = collapse(decode(*text));
    remove_forbidden(chars);
    // Removal can bring two spaces together, as in "a | b", and cut_at_word relies on single ones.
    chars = collapse(chars);
    if (!empty_after_trim(chars)) {
      std::string stem = sanitize_chars(cut_at_word(chars, kPasteChars));
      // A device name grows by "_"; one character less makes room for it.
      if (utf8::count(stem) > kPasteChars) stem = sanitize_chars(cut_at_word(chars, kPasteChars - 1));
      return stem;
    }
  }
  // Reached without text or when nothing usable is left of it. A colon in the date is dropped, so
  // "10:30" becomes "1030".
  return sanitize::sanitize(i18n::t(lang, "naming.paste_default", {{"date", date}}));
}

std::string paste_image_stem(std::string_view date, Lang lang) {
  return sanitize::sanitize(i18n::t(lang, "naming.paste_image_default", {{"date", date}}));
}

}  // namespace paste

}  // namespace pilvar::core::naming
