/*
 * Turns what the clipboard holds into the content of a paste and maps clipboard failures to engine
 * errors. paste_source prefers text that isn't blank and falls back to an image;
 * paste_image_source goes straight to the image. Both read it through image_at, which encodes the
 * pixels as PNG. write_text goes the other way and puts text on the clipboard.
 */
#include "pilvar/engine/clipboard.hpp"

#include <chrono>
#include <ctime>
#include <memory>
#include <utility>

#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/image/convert.hpp"

namespace pilvar::engine::clipboard {
namespace {

using render::EngineError;
using selvo::utils::Expected;
using selvo::utils::unexpected;

Expected<PastedContent, EngineError> image_at(ClipboardSource& source, render::prepare::PasteTime at) {
  // The answer has two layers: an error means the clipboard couldn't be read, an empty optional
  // that it holds no image.
  auto image = source.image();
  if (!image) return unexpected(EngineError::of_paste_unavailable(std::move(image.error())));
  if (!*image) return unexpected(EngineError::of_paste_empty());
  const Image& pixels = **image;
  auto png = emit::image::convert::encode_png_rgba(pixels.width, pixels.height, pixels.rgba);
  if (!png) return unexpected(EngineError::of_paste_unavailable(png.error().str()));
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*png));
  return PastedContent{render::prepare::PastedImage{std::move(bytes), at}, false};
}

}  // namespace

render::prepare::PasteTime now() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  const bool known = ::localtime_r(&t, &local) != nullptr;
  // tm_gmtoff is in seconds east of UTC, so 7200 at UTC+2; 0 stands in when the local time can't
  // be worked out.
  return {static_cast<std::int64_t>(t), known ? static_cast<std::int32_t>(local.tm_gmtoff) : 0};
}

Expected<PastedContent, EngineError> paste_source(ClipboardSource& source) {
  auto text = source.text();
  if (!text) return unexpected(EngineError::of_paste_unavailable(std::move(text.error())));
  // Text of exactly kMaxTextBytes still passes; longer text is refused here even if it is blank or
  // an image is there too.
  if (*text && (*text)->size() > kMaxTextBytes) return unexpected(EngineError::of_paste_too_large(kMaxTextBytes));
  // Asking for the formats only: the image is read when it is the paste.
  const bool image = source.has_image();
  const render::prepare::PasteTime at = now();
  if (*text && !core::utf8::is_blank(**text)) {
    return PastedContent{render::prepare::PastedText{std::move(**text), at}, image};
  }
  if (image) return image_at(source, at);
  return unexpected(EngineError::of_paste_empty());
}

Expected<PastedContent, EngineError> paste_image_source(ClipboardSource& source) {
  return image_at(source, now());
}

Expected<void, EngineError> write_text(ClipboardSource& clipboard, std::string_view text) {
  auto written = clipboard.write_text(text);
  if (!written) return unexpected(EngineError::of_summary_copy_failed(std::move(written.error())));
  return {};
}

}  // namespace pilvar::engine::clipboard
