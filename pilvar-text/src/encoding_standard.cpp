#include "encoding_standard.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "selvo/utils/fault.hpp"
#include "selvo/utils/utf8.hpp"
#include "utf.hpp"

namespace pilvar::text::detail {
namespace {

#include "encoding_table.inc"

constexpr int kEncodingCount = static_cast<int>(std::size(kEncodings));

bool is_ascii_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// ---- single-byte tables ----------------------------------------------------

// The UTF-8 form of what one byte decodes to; length 0 marks a malformed byte.
struct ByteEntry {
  std::uint8_t length = 0;
  char bytes[3] = {};
};

struct ByteTable {
  std::array<ByteEntry, 128> high{};  // bytes 0x80-0xFF; lower bytes are ASCII
  std::array<std::int32_t, 128> code{};
};

void set_entry(ByteTable& table, int index, std::int32_t code_point) {
  table.code[index] = code_point;
  ByteEntry entry;
  if (code_point >= 0) {
    std::string utf8;
    append_utf8(utf8, static_cast<char32_t>(code_point));
    entry.length = static_cast<std::uint8_t>(utf8.size());
    std::memcpy(entry.bytes, utf8.data(), utf8.size());
  }
  table.high[index] = entry;
}

ByteTable build_table(int encoding) {
  const EncodingSpec& spec = kEncodings[encoding];
  ByteTable table;
  if (spec.kind == DecoderKind::Table) {
    for (int i = 0; i < 128; ++i) set_entry(table, i, kHighTables[spec.table][i]);
  } else {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(spec.icu, &status);
    if (U_FAILURE(status)) {
      selvo::utils::fault(std::string("ICU has no converter for ") + spec.icu);
    }
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int i = 0; i < 128; ++i) {
      const char byte = static_cast<char>(0x80 + i);
      UChar units[4];
      UErrorCode err = U_ZERO_ERROR;
      ucnv_resetToUnicode(cnv);
      const int32_t length = ucnv_toUChars(cnv, units, 4, &byte, 1, &err);
      set_entry(table, i, (U_FAILURE(err) || length != 1) ? -1 : units[0]);
    }
    ucnv_close(cnv);
  }
  for (const ByteFix& fix : kByteFixes) {
    if (fix.encoding == encoding) set_entry(table, fix.byte - 0x80, fix.code_point);
  }
  return table;
}

const ByteTable& byte_table(const EncodingSpec& spec) {
  static const auto kTables = [] {
    std::array<std::unique_ptr<ByteTable>, kEncodingCount> all;
    for (int i = 0; i < kEncodingCount; ++i) {
      if (kEncodings[i].kind == DecoderKind::Sbcs || kEncodings[i].kind == DecoderKind::Table) {
        all[i] = std::make_unique<ByteTable>(build_table(i));
      }
    }
    return all;
  }();
  const auto index = &spec - kEncodings;
  return *kTables[index];
}

// Decodes a single-byte encoding; stops at the first malformed byte when
// strict (returning false).
bool decode_bytes(const ByteTable& table, std::string_view bytes, bool strict,
                  std::string& out, bool& malformed) {
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) {
      out.push_back(c);
      continue;
    }
    const ByteEntry& entry = table.high[b - 0x80];
    if (entry.length == 0) {
      if (strict) return false;
      malformed = true;
      out.append("\xEF\xBF\xBD");
    } else {
      out.append(entry.bytes, entry.length);
    }
  }
  return true;
}

// ---- ICU converters --------------------------------------------------------

struct ConverterCloser {
  void operator()(UConverter* cnv) const { ucnv_close(cnv); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter cnv(ucnv_open(name, &status));
  if (U_FAILURE(status)) selvo::utils::fault(std::string("ICU has no converter for ") + name);
  return cnv;
}

struct CallbackState {
  bool strict = false;
  bool malformed = false;
  // The standard's gb18030 decoder reads a lone 0x80 as the euro sign;
  // ICU's table has no such byte.
  bool lone_0x80_is_euro = false;
};

// Called by ICU for every malformed sequence: writes U+FFFD and notes it,
// or, when strict, leaves the error standing so the conversion stops.
void on_malformed(const void* context, UConverterToUnicodeArgs* args, const char* units,
                  int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  auto* state = static_cast<CallbackState*>(const_cast<void*>(context));
  if (state->lone_0x80_is_euro && length == 1 && static_cast<std::uint8_t>(units[0]) == 0x80) {
    static const UChar kEuro = 0x20AC;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kEuro, 1, 0, err);
    return;
  }
  if (state->strict) return;
  state->malformed = true;
  static const UChar kReplacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

// Converts with ICU into UTF-8. Strict conversion fails on malformed input;
// otherwise malformed input becomes U+FFFD and `malformed` is set.
bool icu_convert(const char* name, std::string_view bytes, bool strict, std::string& out,
                 bool& malformed) {
  Converter source = open_converter(name);
  Converter target = open_converter("UTF-8");
  CallbackState state;
  state.strict = strict;
  state.lone_0x80_is_euro = std::string_view(name) == "gb18030";
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(source.get(), on_malformed, &state, nullptr, nullptr, &status);
  std::array<UChar, 1024> pivot;
  UChar* pivot_source = pivot.data();
  UChar* pivot_target = pivot.data();
  const char* in = bytes.data();
  const char* in_end = bytes.data() + bytes.size();
  std::size_t written = 0;
  out.resize(bytes.size() + bytes.size() / 2 + 16);
  bool reset = true;
  for (;;) {
    char* dest = out.data() + written;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_convertEx(target.get(), source.get(), &dest, out.data() + out.size(), &in, in_end,
                   pivot.data(), &pivot_source, &pivot_target, pivot.data() + pivot.size(),
                   reset, true, &err);
    reset = false;
    written = static_cast<std::size_t>(dest - out.data());
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(out.size() * 2);
      continue;
    }
    out.resize(written);
    malformed = malformed || state.malformed;
    if (U_FAILURE(err)) {
      if (strict) return false;
      selvo::utils::fault(std::string("ICU conversion failed: ") + u_errorName(err));
    }
    return true;
  }
}

// Writes U+FFFD for a malformed sequence and notes it; false when decoding
// strictly, which stops there.
bool replace_malformed(bool strict, std::string& out, bool& malformed) {
  if (strict) return false;
  malformed = true;
  out.append("\xEF\xBF\xBD");
  return true;
}

// ---- Big5 ----------------------------------------------------------------

#include "big5_index.inc"

// The standard's Big5 decoder. A lead byte followed by a byte that makes no
// mapped pointer is one error; when that byte is ASCII it is then read again
// on its own.
bool decode_big5(std::string_view bytes, bool strict, std::string& out, bool& malformed) {
  constexpr std::size_t kTrailCount = 157;
  const auto fail = [&] { return replace_malformed(strict, out, malformed); };
  out.reserve(bytes.size() * 3 / 2);
  std::uint8_t lead = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (lead != 0) {
      const std::uint8_t first = lead;
      lead = 0;
      if ((b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE)) {
        const std::size_t pointer = (first - 0x81) * kTrailCount + (b - (b < 0x7F ? 0x40 : 0x62));
        // Four pointers stand for a letter and a combining mark.
        switch (pointer) {
          case 1133:
            out.append("\u00CA\u0304");
            continue;
          case 1135:
            out.append("\u00CA\u030C");
            continue;
          case 1164:
            out.append("\u00EA\u0304");
            continue;
          case 1166:
            out.append("\u00EA\u030C");
            continue;
          default:
            break;
        }
        if (const char32_t c = kBig5Index[pointer]; c != 0) {
          append_utf8(out, c);
          continue;
        }
      }
      if (!fail()) return false;
      if (b < 0x80) out.push_back(static_cast<char>(b));
      continue;
    }
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else if (b >= 0x81 && b <= 0xFE) {
      lead = b;
    } else if (!fail()) {
      return false;
    }
  }
  return lead == 0 || fail();
}

// ---- Johab ----------------------------------------------------------------

// Johab codes a Hangul syllable by its letters: bit 15 set, then five bits
// each for the initial consonant, the vowel and the final consonant, where
// one value of each stands for "none". Symbols and Hanja are the KS X 1001
// rows of EUC-KR moved to lead bytes 0xD9-0xDE and 0xE0-0xF9, two rows to a
// lead byte; they are read through the EUC-KR converter.

constexpr char32_t kHangulFiller = 0x3164;

// Five-bit letter values to letter numbers; -1 is no letter, kNoLetter the
// value that stands for none.
constexpr int kNoLetter = -2;
constexpr std::array<std::int8_t, 32> kJohabInitial = {
    -1, -2, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
    14, 15, 16, 17, 18, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr std::array<std::int8_t, 32> kJohabVowel = {
    -1, -1, -2, 0,  1,  2,  3,  4,  -1, -1, 5,  6,  7,  8,  9,  10,
    -1, -1, 11, 12, 13, 14, 15, 16, -1, -1, 17, 18, 19, 20, -1, -1};
// Final consonants count from 1, as in the syllable formula (0 is none).
constexpr std::array<std::int8_t, 32> kJohabFinal = {
    -1, -2, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
    15, 16, -1, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, -1, -1};

// The compatibility letters of the consonants alone (U+3131 ...): by
// initial number, and by final number from 1.
constexpr std::array<char16_t, 19> kInitialLetter = {
    0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
constexpr std::array<char16_t, 28> kFinalLetter = {
    0,      0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3139, 0x313A,
    0x313B, 0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0x3141, 0x3142, 0x3144, 0x3145,
    0x3146, 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// What a code of the Hangul area (lead 0x84-0xD3) stands for; 0 for none.
char32_t johab_hangul(std::uint16_t code) {
  const int initial = kJohabInitial[(code >> 10) & 31];
  const int vowel = kJohabVowel[(code >> 5) & 31];
  const int final = kJohabFinal[code & 31];
  if (initial == -1 || vowel == -1 || final == -1) return 0;
  const bool has_initial = initial != kNoLetter;
  const bool has_vowel = vowel != kNoLetter;
  const bool has_final = final != kNoLetter;
  if (has_initial && has_vowel) {
    return 0xAC00 + static_cast<char32_t>((initial * 21 + vowel) * 28 + (has_final ? final : 0));
  }
  // A letter alone is its compatibility letter; the code of no letters at
  // all is the Hangul filler. Other part-syllables have no character.
  if (has_final) return has_initial || has_vowel ? 0 : kFinalLetter[final];
  if (has_initial) return kInitialLetter[initial];
  if (has_vowel) return 0x314F + static_cast<char32_t>(vowel);
  return kHangulFiller;
}

// Trail bytes of the symbol and Hanja area: 0x31-0x7E, then 0x91-0xFE;
// the first row of a lead byte takes the first 94, the second the rest.
constexpr std::size_t kJohabRowPairTrails = 188;
constexpr std::size_t kJohabPairLeads = 6 + 26;  // 0xD9-0xDE and 0xE0-0xF9

int johab_pair_lead(std::uint8_t lead) {
  if (lead >= 0xD9 && lead <= 0xDE) return lead - 0xD9;
  if (lead >= 0xE0 && lead <= 0xF9) return 6 + (lead - 0xE0);
  return -1;
}

int johab_pair_trail(std::uint8_t trail) {
  if (trail >= 0x31 && trail <= 0x7E) return trail - 0x31;
  if (trail >= 0x91 && trail <= 0xFE) return 78 + (trail - 0x91);
  return -1;
}

// The symbol and Hanja area, read once through the EUC-KR converter.
const std::array<char16_t, kJohabPairLeads * kJohabRowPairTrails>& johab_pair_table() {
  static const auto kTable = [] {
    std::array<char16_t, kJohabPairLeads * kJohabRowPairTrails> table{};
    Converter cnv = open_converter("windows-949");
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (std::size_t lead = 0; lead < kJohabPairLeads; ++lead) {
      // KS X 1001 rows 1-12 (symbols) and 42-93 (Hanja).
      const std::size_t first_row = lead < 6 ? 1 + lead * 2 : 42 + (lead - 6) * 2;
      for (std::size_t trail = 0; trail < kJohabRowPairTrails; ++trail) {
        const std::size_t row = first_row + trail / 94;
        const std::size_t column = 1 + trail % 94;
        // Row 4 holds the modern letters, which Johab codes in its Hangul area.
        if (row == 4 && column <= 51) continue;
        const char euc[2] = {static_cast<char>(0xA0 + row), static_cast<char>(0xA0 + column)};
        UChar units[2];
        UErrorCode err = U_ZERO_ERROR;
        ucnv_resetToUnicode(cnv.get());
        const int32_t length = ucnv_toUChars(cnv.get(), units, 2, euc, 2, &err);
        if (U_SUCCESS(err) && length == 1) table[lead * kJohabRowPairTrails + trail] = units[0];
      }
    }
    return table;
  }();
  return kTable;
}

// What a lead and trail byte stand for; 0 for none.
char32_t johab_pair(std::uint8_t lead, std::uint8_t trail) {
  if (lead >= 0x84 && lead <= 0xD3) {
    if ((trail >= 0x41 && trail <= 0x7E) || (trail >= 0x81 && trail <= 0xFE)) {
      return johab_hangul(static_cast<std::uint16_t>(lead << 8 | trail));
    }
    return 0;
  }
  const int row_pair = johab_pair_lead(lead);
  const int column = johab_pair_trail(trail);
  if (row_pair < 0 || column < 0) return 0;
  return johab_pair_table()[static_cast<std::size_t>(row_pair) * kJohabRowPairTrails +
                            static_cast<std::size_t>(column)];
}

bool is_johab_lead(std::uint8_t b) {
  // 0xD8 is the user-defined area: a lead byte without characters.
  return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
}

// A lead byte followed by a byte that makes no character is one error;
// when that byte is ASCII it is then read again on its own.
bool decode_johab(std::string_view bytes, bool strict, std::string& out, bool& malformed) {
  const auto fail = [&] { return replace_malformed(strict, out, malformed); };
  out.reserve(bytes.size() * 3 / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    if (!is_johab_lead(b) || i + 1 == bytes.size()) {
      if (!fail()) return false;
      continue;
    }
    const auto trail = static_cast<std::uint8_t>(bytes[i + 1]);
    if (const char32_t c = johab_pair(b, trail); c != 0) {
      append_utf8(out, c);
      ++i;
      continue;
    }
    if (!fail()) return false;
    if (trail >= 0x80) ++i;
  }
  return true;
}

bool decode_any(const EncodingSpec& spec, std::string_view bytes, bool strict,
                std::string& out, bool& malformed) {
  switch (spec.kind) {
    case DecoderKind::Utf8:
      if (is_valid_utf8(bytes)) {
        out.assign(bytes);
        return true;
      }
      if (strict) return false;
      out = selvo::utils::utf8::to_valid(bytes);
      malformed = true;
      return true;
    case DecoderKind::Utf16Le:
      return icu_convert("UTF-16LE", bytes, strict, out, malformed);
    case DecoderKind::Utf16Be:
      return icu_convert("UTF-16BE", bytes, strict, out, malformed);
    case DecoderKind::Sbcs:
    case DecoderKind::Table:
      return decode_bytes(byte_table(spec), bytes, strict, out, malformed);
    case DecoderKind::Icu:
      return icu_convert(spec.icu, bytes, strict, out, malformed);
    case DecoderKind::Big5:
      return decode_big5(bytes, strict, out, malformed);
    case DecoderKind::Johab:
      return decode_johab(bytes, strict, out, malformed);
    case DecoderKind::XUserDefined:
      out.reserve(bytes.size() * 3);
      for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{0xF780} + (b - 0x80));
      }
      return true;
    case DecoderKind::Replacement:
      // Any input at all is one error; the empty input decodes to nothing.
      if (bytes.empty()) return true;
      if (strict) return false;
      malformed = true;
      out = "\xEF\xBF\xBD";
      return true;
  }
  return false;
}

}  // namespace

namespace {

// The entry of a sorted table for a name, compared without case and
// without the ASCII whitespace around it.
template <std::size_t N>
const EncodingSpec* find_name(const LabelEntry (&table)[N], std::string_view label) {
  while (!label.empty() && is_ascii_space(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_ascii_space(label.back())) label.remove_suffix(1);
  std::string lowered(label);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
  const auto* end = std::end(table);
  const auto* at = std::lower_bound(std::begin(table), end, lowered,
                                    [](const LabelEntry& e, const std::string& key) {
                                      return e.label < key;
                                    });
  if (at == end || at->label != lowered) return nullptr;
  return &kEncodings[at->encoding];
}

}  // namespace

const EncodingSpec* lookup_label(std::string_view label) { return find_name(kLabels, label); }

const EncodingSpec* detector_encoding(std::string_view answer) {
  if (const EncodingSpec* spec = find_name(kDetectorNames, answer)) return spec;
  return lookup_label(answer);
}

const EncodingSpec& encoding_named(std::string_view name) {
  for (const EncodingSpec& spec : kEncodings) {
    if (spec.name == name) return spec;
  }
  selvo::utils::fault("no encoding named " + std::string(name));
}

Replaced decode_replacing(const EncodingSpec& encoding, std::string_view bytes) {
  Replaced result;
  decode_any(encoding, bytes, false, result.text, result.malformed);
  return result;
}

std::optional<std::string> decode_strict(const EncodingSpec& encoding, std::string_view bytes) {
  std::string out;
  bool malformed = false;
  if (!decode_any(encoding, bytes, true, out, malformed)) return std::nullopt;
  return out;
}

std::optional<char32_t> decode_single_byte(const EncodingSpec& encoding, std::uint8_t byte) {
  if (byte < 0x80) return char32_t{byte};
  const std::int32_t code = byte_table(encoding).code[byte - 0x80];
  if (code < 0) return std::nullopt;
  return static_cast<char32_t>(code);
}

}  // namespace pilvar::text::detail
