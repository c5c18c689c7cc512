// Images, pages of other PDF files and patterns: their shared values, the
// numbers they get in a document, and their objects when it is finished.

#include <zlib.h>

#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "selvo/pdf/document.hpp"
#include "selvo/utils/fault.hpp"
#include "writer/font.hpp"
#include "writer/pdf_import.hpp"

namespace selvo::pdf {

std::string deflate(std::span<const std::uint8_t> data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  const int status =
      compress2(reinterpret_cast<Bytef*>(out.data()), &size, data.data(), static_cast<uLong>(data.size()), 6);
  if (status != Z_OK) utils::fault("stream compression failed");
  out.resize(size);
  return out;
}

Matrix after(const Matrix& a, const Matrix& b) {
  return {b[0] * a[0] + b[1] * a[2],         b[0] * a[1] + b[1] * a[3],
          b[2] * a[0] + b[3] * a[2],         b[2] * a[1] + b[3] * a[3],
          b[4] * a[0] + b[5] * a[2] + a[4], b[4] * a[1] + b[5] * a[3] + a[5]};
}

std::uint32_t image_channels(ImageSpace space) {
  switch (space) {
    case ImageSpace::Gray: return 1;
    case ImageSpace::Rgb: return 3;
    case ImageSpace::Cmyk: return 4;
  }
  return 3;
}

// ---- JPEG and ICC headers ---------------------------------------------------------

utils::Expected<JpegInfo, std::string> read_jpeg_header(std::span<const std::uint8_t> data) {
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return utils::unexpected(std::string("not a JPEG file"));
  JpegInfo info;
  std::size_t pos = 2;
  while (true) {
    while (pos < data.size() && data[pos] == 0xFF && pos + 1 < data.size() && data[pos + 1] == 0xFF) ++pos;
    if (pos + 1 >= data.size() || data[pos] != 0xFF) return utils::unexpected(std::string("JPEG file is damaged"));
    const std::uint8_t marker = data[pos + 1];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return utils::unexpected(std::string("JPEG file has no frame header"));
    if (pos + 4 > data.size()) return utils::unexpected(std::string("JPEG file is truncated"));
    const std::size_t length = (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
    if (length < 2 || pos + 2 + length > data.size()) return utils::unexpected(std::string("JPEG file is truncated"));
    const std::uint8_t* segment = data.data() + pos + 4;
    const std::size_t body = length - 2;
    if (marker == 0xEE && body >= 5 && std::memcmp(segment, "Adobe", 5) == 0) info.adobe = true;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (body < 6) return utils::unexpected(std::string("JPEG file is truncated"));
      if (segment[0] != 8) return utils::unexpected(std::string("JPEG files with other than 8-bit samples are not supported"));
      info.height = (std::uint32_t{segment[1]} << 8) | segment[2];
      info.width = (std::uint32_t{segment[3]} << 8) | segment[4];
      info.components = segment[5];
      if (info.width == 0 || info.height == 0) return utils::unexpected(std::string("JPEG file has no size"));
      if (info.components != 1 && info.components != 3 && info.components != 4) {
        return utils::unexpected(std::string("JPEG file has an unsupported number of colour components"));
      }
      return info;
    }
    pos += 2 + length;
  }
}

bool icc_fits(std::span<const std::uint8_t> profile, ImageSpace space) {
  if (profile.size() < 128) return false;
  const std::uint32_t declared = (std::uint32_t{profile[0]} << 24) | (std::uint32_t{profile[1]} << 16) |
                                 (std::uint32_t{profile[2]} << 8) | profile[3];
  if (declared > profile.size() || declared < 128) return false;
  if (std::memcmp(profile.data() + 36, "acsp", 4) != 0) return false;
  const char* expected = space == ImageSpace::Gray ? "GRAY" : space == ImageSpace::Rgb ? "RGB " : "CMYK";
  return std::memcmp(profile.data() + 16, expected, 4) == 0;
}

// ---- Images ---------------------------------------------------------------------------

namespace {

std::atomic<std::size_t> pending_image_bytes{0};

utils::Hash128 flagged(utils::Hash128 identity, bool interpolate) {
  utils::StableHasher hasher;
  utils::hash_into(hasher, identity);
  const std::uint8_t flag = interpolate ? 1 : 0;
  hasher.write(&flag, 1);
  return hasher.finish128();
}

}  // namespace

utils::Expected<WriterImage, std::string> image_from_jpeg(library::Bytes data, std::optional<library::Bytes> icc,
                                                          bool interpolate) {
  auto info = read_jpeg_header(data.as_slice());
  if (!info) return utils::unexpected(std::move(info.error()));
  auto image = std::make_shared<ImageData>();
  image->width = info->width;
  image->height = info->height;
  image->space = info->components == 1 ? ImageSpace::Gray : info->components == 3 ? ImageSpace::Rgb : ImageSpace::Cmyk;
  image->interpolate = interpolate;
  image->inverted = info->adobe && image->space == ImageSpace::Cmyk;
  if (icc && icc_fits(icc->as_slice(), image->space)) image->icc = std::move(icc);
  utils::StableHasher hasher;
  utils::hash_into(hasher, data.hash());
  if (image->icc) utils::hash_into(hasher, image->icc->hash());
  image->identity = flagged(hasher.finish128(), interpolate);
  image->jpeg = std::move(data);
  return WriterImage(std::move(image));
}

WriterImage image_from_source(std::shared_ptr<RasterSource> source, bool interpolate) {
  auto image = std::make_shared<ImageData>();
  image->width = source->width();
  image->height = source->height();
  image->space = source->space();
  image->interpolate = interpolate;
  image->identity = flagged(source->identity(), interpolate);
  image->has_alpha = source->alpha_plane().has_value();
  if (auto profile = source->icc(); profile && icc_fits(profile->as_slice(), image->space)) {
    image->icc = std::move(profile);
  }
  const std::size_t held = source->held_bytes();
  image->source_ = std::move(source);
  // Past the budget the caller compresses, so that the samples waiting for
  // the pool stay within it.
  if (pending_image_bytes.fetch_add(held) + held > kMaxPendingImageBytes) {
    pending_image_bytes.fetch_sub(held);
    image->encoded();
  } else {
    tbb::this_task_arena::enqueue([image, held] {
      image->encoded();
      pending_image_bytes.fetch_sub(held);
    });
  }
  return image;
}

const ImageData::Encoded& ImageData::encoded() const {
  std::call_once(once_, [this] {
    std::shared_ptr<RasterSource> source = std::move(source_);
    if (!source) return;  // a JPEG: nothing to encode
    const std::size_t pixels = std::size_t{width} * height;
    const std::span<const std::uint8_t> samples = source->pixels8();
    if (samples.size() != pixels * image_channels(space)) utils::fault("image samples of the wrong length");
    encoded_.color = deflate(samples);
    if (const auto& alpha = source->alpha_plane()) {
      if (alpha->size() != pixels) utils::fault("alpha plane of the wrong length");
      encoded_.alpha = deflate(*alpha);
    }
  });
  return encoded_;
}

Ref Document::image_ref(const WriterImage& image) {
  for (const ImageEntry& entry : images_) {
    if (entry.image == image || entry.image->identity == image->identity) return entry.ref;
  }
  images_.push_back({image, reserve()});
  return images_.back().ref;
}

namespace {

std::string_view device_space(ImageSpace space) {
  switch (space) {
    case ImageSpace::Gray: return "DeviceGray";
    case ImageSpace::Rgb: return "DeviceRGB";
    case ImageSpace::Cmyk: return "DeviceCMYK";
  }
  return "DeviceRGB";
}

std::string as_string(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

void Document::write_images(std::vector<IndirectObject>& objects) {
  for (const ImageEntry& entry : images_) {
    const ImageData& image = *entry.image;
    Dict dict;
    dict.set("Type", name("XObject")).set("Subtype", name("Image"));
    dict.set("Width", image.width).set("Height", image.height);
    if (image.icc) {
      Dict profile;
      profile.set("N", image_channels(image.space)).set("Alternate", name(device_space(image.space)));
      const Ref ref = reserve();
      objects.push_back({ref, std::move(profile), as_string(image.icc->as_slice()), true});
      dict.set("ColorSpace", Array{name("ICCBased"), ref});
    } else {
      dict.set("ColorSpace", name(device_space(image.space)));
    }
    dict.set("BitsPerComponent", 8);
    if (image.interpolate) dict.set("Interpolate", true);
    if (image.jpeg) {
      dict.set("Filter", name("DCTDecode"));
      if (image.inverted) dict.set("Decode", Array{1, 0, 1, 0, 1, 0, 1, 0});
      objects.push_back({entry.ref, std::move(dict), as_string(image.jpeg->as_slice()), false});
      continue;
    }
    const ImageData::Encoded& encoded = image.encoded();
    if (encoded.alpha) {
      Dict mask;
      mask.set("Type", name("XObject")).set("Subtype", name("Image"));
      mask.set("Width", image.width).set("Height", image.height);
      mask.set("ColorSpace", name("DeviceGray")).set("BitsPerComponent", 8).set("Filter", name("FlateDecode"));
      if (image.interpolate) mask.set("Interpolate", true);
      const Ref ref = reserve();
      objects.push_back({ref, std::move(mask), *encoded.alpha, false});
      dict.set("SMask", ref);
    }
    dict.set("Filter", name("FlateDecode"));
    objects.push_back({entry.ref, std::move(dict), encoded.color, false});
  }
}

// ---- Pages of other PDF files -------------------------------------------------------

Ref Document::pdf_page_ref(const WriterPdf& pdf, std::size_t page, std::optional<syntax::Span> location) {
  for (const PdfPageEntry& entry : pdf_pages_) {
    if ((entry.pdf == pdf || entry.pdf->bytes == pdf->bytes) && entry.page == page) return entry.ref;
  }
  pdf_pages_.push_back({pdf, page, location, reserve()});
  return pdf_pages_.back().ref;
}

namespace {

// "1.7" as (1, 7); unreadable parts as 0.
std::pair<int, int> version_parts(std::string_view text) {
  int major = 0, minor = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && major < 100) major = major * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') ++i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && minor < 100) minor = minor * 10 + (text[i++] - '0');
  return {major, minor};
}

Object convert_value(const pdf_import::Value& value, const std::vector<Ref>& refs) {
  using Kind = pdf_import::Value::Kind;
  switch (value.kind) {
    case Kind::Null: return Object{};
    case Kind::Bool: return value.boolean;
    case Kind::Int: return value.integer;
    case Kind::Real: return value.real;
    case Kind::Name: return Name{value.text};
    case Kind::String: return String{value.text, true};
    case Kind::Array: {
      Array array;
      for (const auto& item : value.items) array.push_back(convert_value(item, refs));
      return array;
    }
    case Kind::Dict: {
      Dict dict;
      for (std::size_t i = 0; i < value.keys.size(); ++i) dict.set(value.keys[i], convert_value(value.items[i], refs));
      return dict;
    }
    case Kind::Ref: return refs.at(value.ref);
  }
  return Object{};
}

}  // namespace

std::optional<EmbeddedPdfError> Document::write_pdf_pages(std::vector<IndirectObject>& objects) {
  for (const PdfPageEntry& entry : pdf_pages_) {
    EmbeddedPdfError error;
    error.location = entry.location;
    if (!entry.pdf->reader) return error;
    pdf_import::Imported imported = pdf_import::import_page(*entry.pdf->reader, entry.page);
    switch (imported.status) {
      case pdf_import::Status::Ok: break;
      case pdf_import::Status::Encrypted: error.kind = EmbeddedPdfError::Kind::Encrypted; return error;
      case pdf_import::Status::Corrupt: return error;
      case pdf_import::Status::PageOutOfRange: error.kind = EmbeddedPdfError::Kind::PageOutOfRange; return error;
    }
    if (version_parts(imported.version) > version_parts(version_number(settings_.version))) {
      error.kind = EmbeddedPdfError::Kind::VersionTooHigh;
      error.version = imported.version;
      return error;
    }
    std::vector<Ref> refs;
    refs.push_back(entry.ref);
    for (std::size_t i = 1; i < imported.objects.size(); ++i) refs.push_back(reserve());
    for (std::size_t i = 0; i < imported.objects.size(); ++i) {
      pdf_import::Object& object = imported.objects[i];
      Object value = convert_value(object.value, refs);
      IndirectObject out{refs[i], {}, std::nullopt, false};
      if (object.stream) {
        if (Dict* dict = std::get_if<Dict>(&value.v)) out.dict = std::move(*dict);
        out.stream = std::move(object.data);
      } else if (Dict* dict = std::get_if<Dict>(&value.v)) {
        out.dict = std::move(*dict);
      } else {
        plain_objects_.emplace_back(refs[i], std::move(value));
        continue;
      }
      objects.push_back(std::move(out));
    }
  }
  return std::nullopt;
}

// ---- Patterns ---------------------------------------------------------------------------

Ref Document::pattern_ref(const PatternPaint& paint, const Matrix& matrix) {
  for (const PatternEntry& entry : patterns_) {
    if (entry.paint == paint && entry.matrix == matrix) return entry.ref;
  }
  patterns_.push_back({paint, matrix, reserve()});
  return patterns_.back().ref;
}

namespace {

Array matrix_array(const Matrix& m) { return Array{m[0], m[1], m[2], m[3], m[4], m[5]}; }

Array components(const GradientColor& color, std::uint32_t count) {
  Array out;
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(static_cast<double>(color.c[i]));
  return out;
}

// The colour function over [0, 1]: one interpolation between each pair of
// neighbouring stops, stitched at their offsets.
Dict gradient_function(const std::vector<WriterGradient::Stop>& stops, std::uint32_t channels) {
  auto pair = [&](const GradientColor& a, const GradientColor& b) {
    Dict f;
    f.set("FunctionType", 2).set("Domain", Array{0, 1}).set("C0", components(a, channels)).set("C1", components(b, channels)).set("N", 1);
    return f;
  };
  if (stops.size() < 2) {
    const GradientColor color = stops.empty() ? GradientColor{} : stops.front().color;
    return pair(color, color);
  }
  Array functions, bounds, encode;
  // Segments of no length at either end show nothing; inside, they make
  // a sharp step.
  std::vector<std::pair<const WriterGradient::Stop*, const WriterGradient::Stop*>> segments;
  if (stops.front().offset > 0) segments.emplace_back(&stops.front(), &stops.front());
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const auto& a = stops[i];
    const auto& b = stops[i + 1];
    if (b.offset <= a.offset && (a.offset <= 0 || b.offset >= 1)) continue;
    segments.emplace_back(&a, &b);
  }
  if (stops.back().offset < 1) segments.emplace_back(&stops.back(), &stops.back());
  if (segments.empty()) return pair(stops.back().color, stops.back().color);
  // Each segment after the first begins at its first stop.
  float previous = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto [a, b] = segments[i];
    functions.push_back(pair(a->color, b->color));
    encode.push_back(0);
    encode.push_back(1);
    if (i > 0) {
      previous = std::clamp(a->offset, previous, 1.0f);
      bounds.push_back(previous);
    }
  }
  Dict f;
  f.set("FunctionType", 3).set("Domain", Array{0, 1}).set("Functions", std::move(functions));
  f.set("Bounds", std::move(bounds)).set("Encode", std::move(encode));
  return f;
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace

Ref Document::opacity_mask_ref(const std::shared_ptr<const WriterGradient>& gradient) {
  for (const auto& [known, ref] : opacity_masks_) {
    if (known == gradient) return ref;
  }
  opacity_masks_.emplace_back(gradient, reserve());
  return opacity_masks_.back().second;
}

Ref Document::write_gradient(const WriterGradient& gradient, std::vector<IndirectObject>& objects, bool opacity) {
  if (opacity) {
    // The opacities as a grey gradient of the same shape.
    WriterGradient grey = gradient;
    grey.space = ImageSpace::Gray;
    for (WriterGradient::Stop& stop : grey.stops) stop.color.c = {stop.opacity, 0, 0, 0};
    return write_gradient(grey, objects);
  }
  const std::uint32_t channels = image_channels(gradient.space);
  Dict shading;
  shading.set("ColorSpace", name(device_space(gradient.space)));
  if (gradient.anti_alias) shading.set("AntiAlias", true);
  const Ref ref = reserve();
  if (gradient.kind != WriterGradient::Kind::Angular) {
    const auto& c = gradient.coords;
    if (gradient.kind == WriterGradient::Kind::Linear) {
      shading.set("ShadingType", 2).set("Coords", Array{c[0], c[1], c[2], c[3]});
    } else {
      shading.set("ShadingType", 3).set("Coords", Array{c[0], c[1], c[2], c[3], c[4], c[5]});
    }
    shading.set("Function", gradient_function(gradient.stops, channels)).set("Extend", Array{true, true});
    objects.push_back({ref, std::move(shading), std::nullopt, true});
    return ref;
  }
  // An angular gradient as a fan of triangles around its centre, one per
  // pair of neighbouring stops; far enough out to cover any paint box.
  constexpr double kRadius = 20000;
  constexpr double kTurn = 6.283185307179586;
  const double cx = gradient.coords[0], cy = gradient.coords[1];
  std::string data;
  auto vertex = [&](double x, double y, const GradientColor& color) {
    data += '\0';
    put_u32(data, static_cast<std::uint32_t>(std::clamp((x - cx + kRadius) / (2 * kRadius), 0.0, 1.0) * 4294967295.0));
    put_u32(data, static_cast<std::uint32_t>(std::clamp((y - cy + kRadius) / (2 * kRadius), 0.0, 1.0) * 4294967295.0));
    for (std::uint32_t i = 0; i < channels; ++i) {
      data += static_cast<char>(static_cast<std::uint8_t>(std::lround(std::clamp(color.c[i], 0.0f, 1.0f) * 255)));
    }
  };
  for (std::size_t i = 0; i + 1 < gradient.stops.size(); ++i) {
    const auto& a = gradient.stops[i];
    const auto& b = gradient.stops[i + 1];
    if (!(b.offset > a.offset)) continue;
    GradientColor middle;
    for (std::size_t k = 0; k < 4; ++k) middle.c[k] = (a.color.c[k] + b.color.c[k]) / 2;
    const double a0 = a.offset * kTurn, a1 = b.offset * kTurn;
    vertex(cx, cy, middle);
    vertex(cx + kRadius * std::cos(a0), cy + kRadius * std::sin(a0), a.color);
    vertex(cx + kRadius * std::cos(a1), cy + kRadius * std::sin(a1), b.color);
  }
  Array decode{cx - kRadius, cx + kRadius, cy - kRadius, cy + kRadius};
  for (std::uint32_t i = 0; i < channels; ++i) {
    decode.push_back(0);
    decode.push_back(1);
  }
  shading.set("ShadingType", 4).set("BitsPerCoordinate", 32).set("BitsPerComponent", 8).set("BitsPerFlag", 8);
  shading.set("Decode", std::move(decode));
  objects.push_back({ref, std::move(shading), std::move(data), true});
  return ref;
}

void Document::write_patterns(std::vector<IndirectObject>& objects) {
  // A soft mask is drawn in the space in force when its state is set, the
  // space the gradient is drawn in: its pattern takes the gradient's own
  // transform, and its form reaches far beyond any paint box.
  constexpr double kFar = 1e5;
  for (const auto& [gradient, ref] : opacity_masks_) {
    Dict pattern;
    pattern.set("Type", name("Pattern")).set("PatternType", 2);
    pattern.set("Matrix", matrix_array(gradient->transform));
    pattern.set("Shading", write_gradient(*gradient, objects, true));
    const Ref pattern_ref = reserve();
    objects.push_back({pattern_ref, std::move(pattern), std::nullopt, true});
    Dict patterns;
    patterns.set("P0", pattern_ref);
    Dict resources;
    resources.set("Pattern", std::move(patterns));
    Dict group;
    group.set("Type", name("Group")).set("S", name("Transparency")).set("CS", name("DeviceGray"));
    Dict form;
    form.set("Type", name("XObject")).set("Subtype", name("Form"));
    form.set("BBox", Array{-kFar, -kFar, kFar, kFar}).set("Group", std::move(group));
    form.set("Resources", std::move(resources));
    const Ref form_ref = reserve();
    objects.push_back({form_ref, std::move(form), std::string("/Pattern cs /P0 scn -100000 -100000 200000 200000 re f\n"), true});
    Dict mask;
    mask.set("Type", name("Mask")).set("S", name("Luminosity")).set("G", form_ref);
    Dict state;
    state.set("Type", name("ExtGState")).set("SMask", std::move(mask));
    objects.push_back({ref, std::move(state), std::nullopt, true});
  }

  for (const PatternEntry& entry : patterns_) {
    Dict pattern;
    pattern.set("Type", name("Pattern"));
    if (const auto& gradient = entry.paint.gradient) {
      pattern.set("PatternType", 2);
      pattern.set("Matrix", matrix_array(after(entry.matrix, gradient->transform)));
      pattern.set("Shading", write_gradient(*gradient, objects));
      objects.push_back({entry.ref, std::move(pattern), std::nullopt, true});
    } else if (const auto& tiling = entry.paint.tiling) {
      pattern.set("PatternType", 1).set("PaintType", 1).set("TilingType", 1);
      pattern.set("BBox", Array{0, 0, tiling->width, tiling->height});
      pattern.set("XStep", tiling->step_x).set("YStep", tiling->step_y);
      pattern.set("Resources", tiling->resources);
      pattern.set("Matrix", matrix_array(after(entry.matrix, tiling->transform)));
      objects.push_back({entry.ref, std::move(pattern), tiling->content, true});
    }
  }
}

}  // namespace selvo::pdf
