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

// ---- Big5 ----------------------------------------------------------------

#include "big5_index.inc"

// The standard's Big5 decoder. A lead byte followed by a byte that makes no
// mapped pointer is one error; when that byte is ASCII it is then read again
// on its own.
bool decode_big5(std::string_view bytes, bool strict, std::string& out, bool& malformed) {
  constexpr std::size_t kTrailCount = 157;
  const auto fail = [&] {
    if (strict) return false;
    malformed = true;
    out.append("\xEF\xBF\xBD");
    return true;
  };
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
