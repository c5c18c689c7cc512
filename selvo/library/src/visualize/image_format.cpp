/*
 * Converts image formats between enumerators, names, values, file bytes and file extensions, and
 * hashes and prints them. The name tables serve both directions: an enumerator indexes its table
 * to give a name, and a string is searched for in the same table to give back its position as the
 * enumerator. The raster and image formats are variants, so their hashing, printing and casting
 * pass down to the alternative they hold. A cast to an image format tries the raster formats
 * first, exchange name before pixel dictionary, and the vector formats last.
 */
#include "selvo/library/visualize/image_format.hpp"

#include <array>
#include <cstring>

#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/syntax/path.hpp"

namespace selvo::library::visualize {
namespace {

// The docs text goes only into the cast info; lookups compare the name alone.
struct FormatName {
  std::string_view name;
  std::string_view docs;
};

// In the order of the enumerations.
constexpr std::array<FormatName, 4> kExchangeNames = {{
    {"png", "Raster format for illustrations and transparent graphics."},
    {"jpg", "Lossy raster format suitable for photos."},
    {"gif", "Raster format that is typically used for short animated clips. Loaded as a still image."},
    {"webp", "Raster format that supports both lossy and lossless compression."},
}};
constexpr std::array<FormatName, 2> kVectorNames = {{
    {"svg", "The vector graphics format of the web."},
    {"pdf", "High-fidelity document and graphics format, with focus on exact reproduction in print."},
}};
constexpr std::array<FormatName, 4> kEncodingNames = {{
    {"rgb8", "Red, green, and blue components."},
    {"rgba8", "Red, green, blue, and alpha components."},
    {"luma8", "A single luma component."},
    {"lumaa8", "A luma component and an alpha component."},
}};
// Spellings for debug output, apart from the names users write. They are indexed by the same
// enumerators, so a new enumerator needs an entry at the same position in both tables.
constexpr std::array<std::string_view, 4> kEncodingDebug = {"Rgb8", "Rgba8", "Luma8", "Lumaa8"};
constexpr std::array<std::string_view, 4> kExchangeDebug = {"Png", "Jpg", "Gif", "Webp"};
constexpr std::array<std::string_view, 2> kVectorDebug = {"Svg", "Pdf"};
// Must stay in step with the keys that the PixelFormat cast takes and that into_value writes.
constexpr std::array<std::string_view, 3> kPixelKeys = {"encoding", "width", "height"};

template <std::size_t N>
CastInfo names_info(const std::array<FormatName, N>& names) {
  CastInfo info = CastInfo::empty_union();
  for (const FormatName& name : names) info = info + CastInfo::value(Value::from_str(Str(name.name)), name.docs);
  return info;
}

// The match is exact and case-sensitive: "jpg" in the exchange table gives 1, while "JPG" and
// "jpeg" give nothing. A value that is not a string is no match rather than an error.
template <std::size_t N>
std::optional<std::size_t> name_index(const Value& v, const std::array<FormatName, N>& names) {
  if (!v.is(Kind::Str)) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    if (v.as_str().view() == names[i].name) return i;
  }
  return std::nullopt;
}

// The caller names E and nothing ties it to the table, so a table of another enumeration would
// compile and give wrong enumerators.
template <class E, std::size_t N>
utils::Expected<E, HintedString> from_names(const Value& v, const std::array<FormatName, N>& names) {
  if (auto index = name_index(v, names)) return static_cast<E>(*index);
  return utils::unexpected(names_info(names).error(v));
}

// Takes a key out of the dictionary and casts it; a missing key fails with
// the dictionary's message for it.
template <class T>
utils::Expected<T, HintedString> take(Dict& dict, std::string_view key) {
  auto taken = dict::take(dict, key);
  if (!taken) return utils::unexpected(unhinted(std::string(taken.error().view())));
  return FromValue<T>::cast(*taken);
}

// The size test comes first so that the comparison stays inside the data: "WEBP" at 8 needs at
// least 12 bytes.
bool starts_with(std::span<const std::uint8_t> data, std::string_view signature, std::size_t at = 0) {
  return data.size() >= at + signature.size() &&
         std::memcmp(data.data() + at, signature.data(), signature.size()) == 0;
}

}  // namespace

// The view points into a string literal, so it stays valid for the whole run. A value beyond the
// table makes at() throw.
std::string_view format_name(ExchangeFormat format) { return kExchangeNames.at(static_cast<std::size_t>(format)).name; }
std::string_view format_name(VectorFormat format) { return kVectorNames.at(static_cast<std::size_t>(format)).name; }
std::string_view encoding_name(PixelEncoding encoding) {
  return kEncodingNames.at(static_cast<std::size_t>(encoding)).name;
}

// Also the bytes per pixel, since each channel takes one byte: decode_pixels expects 10 * 10 * 4 =
// 400 bytes for a 10 by 10 rgba8 image.
std::uint32_t channel_count(PixelEncoding encoding) {
  switch (encoding) {
    case PixelEncoding::Rgb8: return 3;
    case PixelEncoding::Rgba8: return 4;
    case PixelEncoding::Luma8: return 1;
    case PixelEncoding::Lumaa8: return 2;
  }
  return 1;
}

// Looks at the leading bytes only, so a match does not mean that the rest of the file can be
// decoded.
std::optional<ExchangeFormat> detect_exchange_format(std::span<const std::uint8_t> data) {
  // The literal becomes a view that ends at its first zero byte. This signature has none, so all
  // eight bytes are compared.
  if (starts_with(data, "\x89PNG\r\n\x1a\n")) return ExchangeFormat::Png;
  if (starts_with(data, "\xff\xd8\xff")) return ExchangeFormat::Jpg;
  if (starts_with(data, "GIF89a") || starts_with(data, "GIF87a")) return ExchangeFormat::Gif;
  // RIFF is a container that other formats use too, so the form type at byte 8 decides; bytes 4 to
  // 7 hold a length and are skipped.
  if (starts_with(data, "RIFF") && starts_with(data, "WEBP", 8)) return ExchangeFormat::Webp;
  return std::nullopt;
}

void hash_into(utils::StableHasher& hasher, ExchangeFormat format) {
  hasher.write_usize(static_cast<std::size_t>(format));
}
void hash_into(utils::StableHasher& hasher, VectorFormat format) {
  hasher.write_usize(static_cast<std::size_t>(format));
}
void hash_into(utils::StableHasher& hasher, PixelEncoding encoding) {
  hasher.write_usize(static_cast<std::size_t>(encoding));
}
void hash_into(utils::StableHasher& hasher, const PixelFormat& format) {
  hash_into(hasher, format.encoding);
  hasher.write_usize(format.width);
  hasher.write_usize(format.height);
}
// The variant's index goes in first, so that the kind of format is part of the hash and not just
// its numbers. The memo key of a raster image includes this hash, which keeps the same bytes read
// under two formats apart.
void hash_into(utils::StableHasher& hasher, const RasterFormat& format) {
  hasher.write_usize(format.v.index());
  std::visit([&](const auto& inner) { hash_into(hasher, inner); }, format.v);
}
void hash_into(utils::StableHasher& hasher, const ImageFormat& format) {
  hasher.write_usize(format.v.index());
  std::visit([&](const auto& inner) { hash_into(hasher, inner); }, format.v);
}

std::string debug(const RasterFormat& format) {
  if (const auto* exchange = std::get_if<ExchangeFormat>(&format.v)) {
    return "Exchange(" + std::string(kExchangeDebug.at(static_cast<std::size_t>(*exchange))) + ")";
  }
  const auto& pixel = std::get<PixelFormat>(format.v);
  return "Pixel(PixelFormat { encoding: " +
         std::string(kEncodingDebug.at(static_cast<std::size_t>(pixel.encoding))) +
         ", width: " + std::to_string(pixel.width) + ", height: " + std::to_string(pixel.height) + " })";
}

// Nests the inner text, as in "Raster(Exchange(Png))" or "Vector(Svg)". The vector pointer is
// dereferenced unchecked, relying on a format that is not raster being vector.
std::string debug(const ImageFormat& format) {
  if (const RasterFormat* raster = format.raster()) return "Raster(" + debug(*raster) + ")";
  return "Vector(" + std::string(kVectorDebug.at(static_cast<std::size_t>(*format.vector()))) + ")";
}

// Gives the shape that the RasterFormat cast accepts: a plain name, or a dictionary with exactly
// the three pixel keys.
Value into_value(const RasterFormat& format) {
  if (const auto* exchange = std::get_if<ExchangeFormat>(&format.v)) {
    return Value::from_str(Str(format_name(*exchange)));
  }
  const auto& pixel = std::get<PixelFormat>(format.v);
  Dict dict;
  dict.insert(Str("encoding"), Value::from_str(Str(encoding_name(pixel.encoding))));
  dict.insert(Str("width"), Value::from_int(pixel.width));
  dict.insert(Str("height"), Value::from_int(pixel.height));
  return Value::from_dict(std::move(dict));
}

Value into_value(const ImageFormat& format) {
  if (const RasterFormat* raster = format.raster()) return into_value(*raster);
  return Value::from_str(Str(format_name(*format.vector())));
}

// Expects the extension in lower case and without its dot. It accepts "jpeg" and "svgz" as well,
// which the casts from strings do not.
std::optional<ImageFormat> format_from_extension(std::string_view extension) {
  using E = ExchangeFormat;
  if (extension == "png") return ImageFormat{RasterFormat{E::Png}};
  if (extension == "jpg" || extension == "jpeg") return ImageFormat{RasterFormat{E::Jpg}};
  if (extension == "gif") return ImageFormat{RasterFormat{E::Gif}};
  if (extension == "webp") return ImageFormat{RasterFormat{E::Webp}};
  if (extension == "svg" || extension == "svgz") return ImageFormat{VectorFormat::Svg};
  if (extension == "pdf") return ImageFormat{VectorFormat::Pdf};
  return std::nullopt;
}

std::optional<ImageFormat> format_from_extension(const syntax::VirtualPath& path) {
  const std::optional<std::string_view> extension = path.extension();
  if (!extension) return std::nullopt;
  return format_from_extension(*extension);
}

}  // namespace selvo::library::visualize

namespace selvo::library {

using visualize::ExchangeFormat;
using visualize::ImageFormat;
using visualize::PixelEncoding;
using visualize::PixelFormat;
using visualize::RasterFormat;
using visualize::VectorFormat;

CastInfo FromValue<ExchangeFormat>::info() { return visualize::names_info(visualize::kExchangeNames); }
// Uses the same lookup as the cast, so the two cannot disagree about a string.
bool FromValue<ExchangeFormat>::castable(const Value& v) {
  return visualize::name_index(v, visualize::kExchangeNames).has_value();
}
utils::Expected<ExchangeFormat, HintedString> FromValue<ExchangeFormat>::cast(const Value& v) {
  return visualize::from_names<ExchangeFormat>(v, visualize::kExchangeNames);
}

CastInfo FromValue<VectorFormat>::info() { return visualize::names_info(visualize::kVectorNames); }
bool FromValue<VectorFormat>::castable(const Value& v) {
  return visualize::name_index(v, visualize::kVectorNames).has_value();
}
utils::Expected<VectorFormat, HintedString> FromValue<VectorFormat>::cast(const Value& v) {
  return visualize::from_names<VectorFormat>(v, visualize::kVectorNames);
}

CastInfo FromValue<PixelEncoding>::info() { return visualize::names_info(visualize::kEncodingNames); }
bool FromValue<PixelEncoding>::castable(const Value& v) {
  return visualize::name_index(v, visualize::kEncodingNames).has_value();
}
utils::Expected<PixelEncoding, HintedString> FromValue<PixelEncoding>::cast(const Value& v) {
  return visualize::from_names<PixelEncoding>(v, visualize::kEncodingNames);
}

CastInfo FromValue<PixelFormat>::info() { return CastInfo::of(Kind::Dict); }
// Looks at the kind only: a dictionary with missing or wrong entries is castable here and still
// fails in the cast.
bool FromValue<PixelFormat>::castable(const Value& v) { return v.is(Kind::Dict); }
utils::Expected<PixelFormat, HintedString> FromValue<PixelFormat>::cast(const Value& v) {
  if (!v.is(Kind::Dict)) return utils::unexpected(info().error(v));
  // Works on its own dictionary, because taking keys removes them and the value is const.
  Dict dict = v.as_dict();
  PixelFormat format;
  // The order of the takes decides which fault is reported: a dictionary holding only an encoding
  // fails on its width, never reaching the height.
  SELVO_TRY(format.encoding, visualize::take<PixelEncoding>(dict, "encoding"));
  SELVO_TRY(format.width, visualize::take<std::uint32_t>(dict, "width"));
  SELVO_TRY(format.height, visualize::take<std::uint32_t>(dict, "height"));
  // Has to follow the takes: by now the three known keys are gone, and whatever is left was not
  // asked for.
  auto finished = dict::finish(dict, visualize::kPixelKeys);
  if (!finished) return utils::unexpected(unhinted(std::string(finished.error().view())));
  return format;
}

CastInfo FromValue<RasterFormat>::info() {
  return FromValue<ExchangeFormat>::info() + CastInfo::of(Kind::Dict);
}
bool FromValue<RasterFormat>::castable(const Value& v) {
  return FromValue<ExchangeFormat>::castable(v) || v.is(Kind::Dict);
}
utils::Expected<RasterFormat, HintedString> FromValue<RasterFormat>::cast(const Value& v) {
  // Asks before casting, so that an unknown string falls through to the error below, which names
  // the dictionary as well as the exchange formats.
  if (FromValue<ExchangeFormat>::castable(v)) {
    SELVO_TRY(auto exchange, FromValue<ExchangeFormat>::cast(v));
    return RasterFormat{exchange};
  }
  if (v.is(Kind::Dict)) {
    SELVO_TRY(auto pixel, FromValue<PixelFormat>::cast(v));
    return RasterFormat{pixel};
  }
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<ImageFormat>::info() {
  return FromValue<RasterFormat>::info() + FromValue<VectorFormat>::info();
}
bool FromValue<ImageFormat>::castable(const Value& v) {
  // No name stands in both the exchange and the vector table, so the order of the two tests does
  // not change what a string means.
  return FromValue<RasterFormat>::castable(v) || FromValue<VectorFormat>::castable(v);
}
utils::Expected<ImageFormat, HintedString> FromValue<ImageFormat>::cast(const Value& v) {
  // Every dictionary is taken as a pixel format, so a malformed one reports
  // its own first fault rather than the list of formats.
  if (FromValue<RasterFormat>::castable(v)) {
    SELVO_TRY(auto raster, FromValue<RasterFormat>::cast(v));
    return ImageFormat{raster};
  }
  if (FromValue<VectorFormat>::castable(v)) {
    SELVO_TRY(auto vector, FromValue<VectorFormat>::cast(v));
    return ImageFormat{vector};
  }
  // Reached by unknown strings such as "tiff" and by values that are neither string nor
  // dictionary; the error is built from the raster and vector choices together.
  return utils::unexpected(info().error(v));
}

}  // namespace selvo::library
