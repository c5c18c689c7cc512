/*
 * Turns a picture embedded in a document, given as base64 text or as raw bytes, into a file
 * registered for typesetting. Data passes through decoding, detection of the format, preparation
 * and a trial decode, and the first stage that fails ends the call with an error, so nothing is
 * registered for a bad picture. The declared type never picks the format: a disagreement only adds
 * a note. Both kinds of source are held to kMaxBytes.
 */
#include "pilvar/emit/formats/embed.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "pilvar/emit/image/prepare.hpp"
#include "pilvar/emit/image/reduce.hpp"

namespace pilvar::emit::formats::embed {
namespace {

using selvo::utils::unexpected;
using image::ImageFileFormat;

// 64 marks a character outside the alphabet.
constexpr std::array<std::uint8_t, 256> make_alphabet(char c62, char c63) {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = 64;
  for (int i = 0; i < 26; ++i) {
    table[static_cast<unsigned char>('A' + i)] = static_cast<std::uint8_t>(i);
    table[static_cast<unsigned char>('a' + i)] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) table[static_cast<unsigned char>('0' + i)] = static_cast<std::uint8_t>(52 + i);
  table[static_cast<unsigned char>(c62)] = 62;
  table[static_cast<unsigned char>(c63)] = 63;
  return table;
}

constexpr auto kStandard = make_alphabet('+', '/');
constexpr auto kUrlSafe = make_alphabet('-', '_');

// Gathers six bits per character in acc and writes a byte as soon as eight are there. "TWFu" gives
// 19, 22, 5 and 46, which become the bytes of "Man". After a false return, out may hold a partial
// result.
bool decode_with(std::string_view text, const std::array<std::uint8_t, 256>& alphabet,
                 std::vector<std::uint8_t>& out) {
  std::size_t length = text.size();
  // Padding is dropped only when the whole length is a multiple of four. "QQ==" shrinks to "QQ",
  // while "QQ=" keeps its '=', which is outside the alphabet and fails below.
  if (length % 4 == 0 && length > 0) {
    // Padding is only ever the last one or two characters of a full group.
    if (text[length - 1] == '=') --length;
    if (text[length - 1] == '=') --length;
  }
  // A single left-over character carries six bits, too few for a byte. Two or three left over are
  // accepted, so unpadded text decodes too.
  if (length % 4 == 1) return false;
  out.clear();
  // Three bytes for each full group, and at most two more for an incomplete last one.
  out.reserve(length / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t v = alphabet[static_cast<unsigned char>(text[i])];
    if (v == 64) return false;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      // Keeps only the bits not yet written, so that after the loop acc holds just the tail. "QQ"
      // ends as 1040, writes 65 and leaves 0; "QR" ends as 1041, writes 65 as well and leaves 1,
      // which is refused.
      acc &= (1u << bits) - 1;
    }
  }
  return acc == 0;  // the unused bits of the last character must be zero
}

struct Accepted {
  ImageFileFormat format;
  std::array<std::string_view, 3> types;
};

// The declared MIME types taken as agreeing with each detected format.
constexpr std::array<Accepted, 7> kAccepted{{
    {ImageFileFormat::Png, {"image/png", "image/apng", ""}},
    {ImageFileFormat::Jpeg, {"image/jpeg", "image/jpg", "image/pjpeg"}},
    {ImageFileFormat::Gif, {"image/gif", "", ""}},
    {ImageFileFormat::WebP, {"image/webp", "", ""}},
    {ImageFileFormat::Svg, {"image/svg+xml", "image/svg", ""}},
    {ImageFileFormat::Bmp, {"image/bmp", "image/x-bmp", "image/x-ms-bmp"}},
    {ImageFileFormat::Tiff, {"image/tiff", "image/tif", ""}},
}};

// Cuts the parameters, trims and lower-cases ASCII letters: " Image/JPG; q=1" becomes "image/jpg".
// Without a semicolon, find returns npos and substr keeps the whole text.
std::string normalized_type(std::string_view declared) {
  std::string_view head = declared.substr(0, declared.find(';'));
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!head.empty() && is_space(head.front())) head.remove_prefix(1);
  while (!head.empty() && is_space(head.back())) head.remove_suffix(1);
  std::string out(head);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A missing format stands for a PDF here, because load_embedded turns away unrecognised data
// before it asks.
bool type_agrees(std::string_view type, std::optional<ImageFileFormat> format) {
  if (!format) return type == "application/pdf";
  for (const Accepted& row : kAccepted)
    if (row.format == *format)
      for (std::string_view t : row.types)
        if (!t.empty() && t == type) return true;
  return false;
}

std::uint32_t to_pixels(double value) {
  // Written as a negation so that NaN gives 0 as well, along with zero and negative values.
  if (!(value > 0)) return 0;
  const double rounded = std::round(value);
  // Converting a double beyond the target's range is undefined behaviour, so large values and
  // infinity stop at the maximum.
  if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

std::string_view extension_of(ImageFileFormat format) {
  switch (format) {
    case ImageFileFormat::Jpeg: return "jpg";
    case ImageFileFormat::Gif: return "gif";
    case ImageFileFormat::WebP: return "webp";
    case ImageFileFormat::Svg: return "svg";
    case ImageFileFormat::Png:
    case ImageFileFormat::Bmp:
    case ImageFileFormat::Tiff: return "png";
  }
  // Reached only by a value matching none of the cases. Leaving out a default lets the compiler
  // warn when an enumerator is added.
  return "png";
}

selvo::utils::Expected<std::vector<std::uint8_t>, FormatError> decode_base64(std::string_view text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') cleaned += c;
  // Measured after whitespace is dropped, so line breaks do not count towards the limit, and
  // before decoding, so oversized text costs no decoding work.
  if (cleaned.size() > kMaxBase64) return unexpected(FormatError::embed_too_large(kMaxBytes));
  std::vector<std::uint8_t> out;
  // Text free of the four special characters reads the same in both alphabets. Text that mixes '+'
  // or '/' with '-' or '_' fails in both.
  if (!decode_with(cleaned, kStandard, out) && !decode_with(cleaned, kUrlSafe, out))
    return unexpected(FormatError::embed_bad_base64());
  if (out.size() > kMaxBytes) return unexpected(FormatError::embed_too_large(kMaxBytes));
  return out;
}

selvo::utils::Expected<EmbeddedImage, FormatError> load_embedded(
    const EmbedSource& source, std::optional<std::string_view> declared) {
  SharedBytes bytes;
  if (const auto* text = std::get_if<std::string_view>(&source)) {
    SELVO_TRY(auto decoded, decode_base64(*text));
    bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(decoded));
  } else {
    bytes = std::get<SharedBytes>(source);
    // A null pointer is treated as empty data, which keeps the dereference below valid.
    if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>();
    if (bytes->size() > kMaxBytes) return unexpected(FormatError::embed_too_large(kMaxBytes));
  }

  const std::vector<std::uint8_t>& data = *bytes;
  // The length test has to come first, as the view reads five bytes.
  const bool pdf = data.size() >= 5 && std::string_view(reinterpret_cast<const char*>(data.data()), 5) == "%PDF-";
  std::optional<ImageFileFormat> sniffed;
  if (!pdf) {
    sniffed = image::format::sniff(data);
    if (!sniffed) return unexpected(FormatError::embed_not_an_image());
  }

  EmbeddedImage out;
  // From here on sniffed is empty exactly when pdf is true, so *sniffed is reached only for a
  // detected image.
  if (declared && !type_agrees(normalized_type(*declared), sniffed)) {
    out.notes.push_back(FormatNote{FormatNote::DeclaredType{
        std::string(*declared), std::string(pdf ? std::string_view("pdf") : image::format_name(*sniffed))}});
  }
  if (pdf) return unexpected(FormatError::embed_not_an_image());

  // Moving bytes may give up the last owner of the vector, so data must not be used from here on.
  auto prepared = image::prepare(std::move(bytes));
  if (!prepared || prepared->pages.empty()) return unexpected(FormatError::embed_not_an_image());
  // Of a picture with several pages, only the first is kept.
  image::PreparedPage& page = prepared->pages.front();
  // A picture damaged past its header would fail the whole document where
  // it is typeset; its caller shows what it shows for any other non-image.
  if (!page.bytes || !image::reduce::decodes(*page.bytes, page.format))
    return unexpected(FormatError::embed_not_an_image());
  out.bytes = std::move(page.bytes);
  // Format and extension come from the prepared page, not from the detected format, so they
  // describe the bytes actually stored.
  out.format = page.format;
  out.ext = extension_of(page.format);
  // An SVG is left without a pixel size, and callers must allow for that.
  if (page.format != ImageFileFormat::Svg) out.size = PixelSize{to_pixels(page.width), to_pixels(page.height)};
  return out;
}

selvo::utils::Expected<RegisteredImage, FormatError> register_embedded(
    VirtualFiles& files, std::string key, const EmbedSource& source,
    std::optional<std::string_view> declared) {
  // Returns early on failure, before files is touched or the key is used up.
  SELVO_TRY(auto loaded, load_embedded(source, declared));
  EmbeddedImage& image = loaded;
  RegisteredImage out;
  out.path = files.register_file(std::move(key), std::move(image.bytes), image.ext);
  out.notes = std::move(image.notes);
  out.size = image.size;
  out.format = image.format;
  return out;
}

}  // namespace pilvar::emit::formats::embed
