#pragma once
// How the bytes of an image are read: a raster file in one of the exchange
// formats, raw 8-bit samples described by a pixel format, or a vector source
// (an SVG drawing or one page of a PDF). Plain values, compared and hashed
// variant first, then payload.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::syntax {
class VirtualPath;
}

namespace selvo::library::visualize {

// Format sniffing reads no further into a file than this.
inline constexpr std::size_t kSniffLength = 2048;

// In this order (their indices are hashed).
enum class ExchangeFormat : std::uint8_t { Png, Jpg, Gif, Webp };
enum class VectorFormat : std::uint8_t { Svg, Pdf };
enum class PixelEncoding : std::uint8_t { Rgb8, Rgba8, Luma8, Lumaa8 };

std::string_view format_name(ExchangeFormat format);
std::string_view format_name(VectorFormat format);
std::string_view encoding_name(PixelEncoding encoding);
// The samples of one pixel (every sample is one byte).
std::uint32_t channel_count(PixelEncoding encoding);

// The format named by the leading bytes of a file (the whole file is
// passed; only its head is read), or none.
std::optional<ExchangeFormat> detect_exchange_format(std::span<const std::uint8_t> data);

struct PixelFormat {
  PixelEncoding encoding = PixelEncoding::Rgb8;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

struct RasterFormat {
  // Exchange first, then Pixel (the variant index is hashed).
  std::variant<ExchangeFormat, PixelFormat> v;

  friend bool operator==(const RasterFormat&, const RasterFormat&) = default;
};

struct ImageFormat {
  std::variant<RasterFormat, VectorFormat> v;

  const RasterFormat* raster() const { return std::get_if<RasterFormat>(&v); }
  const VectorFormat* vector() const { return std::get_if<VectorFormat>(&v); }

  friend bool operator==(const ImageFormat&, const ImageFormat&) = default;
};

void hash_into(utils::StableHasher& hasher, ExchangeFormat format);
void hash_into(utils::StableHasher& hasher, VectorFormat format);
void hash_into(utils::StableHasher& hasher, PixelEncoding encoding);
void hash_into(utils::StableHasher& hasher, const PixelFormat& format);
void hash_into(utils::StableHasher& hasher, const RasterFormat& format);
void hash_into(utils::StableHasher& hasher, const ImageFormat& format);

// Nested variants: Raster(Exchange(Png)), Vector(Svg),
// Raster(Pixel(PixelFormat { encoding: Rgb8, width: 2, height: 2 })).
std::string debug(const RasterFormat& format);
std::string debug(const ImageFormat& format);

// A string for the leaf formats, a dictionary of encoding, width and height
// (in this order) for a pixel format.
Value into_value(const RasterFormat& format);
Value into_value(const ImageFormat& format);

// The format that the extension of the path's last component names, compared
// exactly (lower case only), or none.
std::optional<ImageFormat> format_from_extension(const syntax::VirtualPath& path);
std::optional<ImageFormat> format_from_extension(std::string_view extension);

}  // namespace selvo::library::visualize

namespace selvo::library {

template <>
struct FromValue<visualize::ExchangeFormat> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<visualize::ExchangeFormat, HintedString> cast(const Value& value);
};

template <>
struct FromValue<visualize::VectorFormat> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<visualize::VectorFormat, HintedString> cast(const Value& value);
};

template <>
struct FromValue<visualize::PixelEncoding> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<visualize::PixelEncoding, HintedString> cast(const Value& value);
};

template <>
struct FromValue<visualize::PixelFormat> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<visualize::PixelFormat, HintedString> cast(const Value& value);
};

template <>
struct FromValue<visualize::RasterFormat> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<visualize::RasterFormat, HintedString> cast(const Value& value);
};

template <>
struct FromValue<visualize::ImageFormat> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<visualize::ImageFormat, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
