#pragma once
// The system clipboard as the engine reads and writes it, and what a paste
// takes from it: the text (which wins over an image), or an image kept as
// PNG bytes, each with the moment it was pasted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/render/engine_error.hpp"
#include "pilvar/render/prepare.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::engine::clipboard {

// Pasted text longer than this is refused, as is an edit of it.
inline constexpr std::uint64_t kMaxTextBytes = render::prepare::kMaxPasteBytes;

// An image on the clipboard whose pixels would take more is refused.
inline constexpr std::uint64_t kMaxImageBytes = 536'870'912;

// The clipboard's texts for its failures, which reach the person as the
// detail of the error.
inline constexpr std::string_view kNotSupported =
    "The selected clipboard is not supported with the current system configuration.";
inline constexpr std::string_view kOccupied =
    "The native clipboard is not accessible due to being held by another party.";
inline constexpr std::string_view kConversionFailure =
    "The image or the text that was about the be transferred to/from the clipboard could not be converted to the "
    "appropriate format.";

// An image as the clipboard gives it: 8-bit RGBA pixels, row by row.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The clipboard seen through the calls a paste and a copy make. Each call
// may wait for the system (and for whoever owns the clipboard); none is
// made with the job table's lock held. Errors are the texts above or the
// system's own.
class ClipboardSource {
 public:
  virtual ~ClipboardSource() = default;

  // The clipboard's text; none when it holds none.
  virtual selvo::utils::Expected<std::optional<std::string>, std::string> text() = 0;
  // Whether the clipboard offers an image, told from the formats it offers
  // without reading or decoding the image.
  virtual bool has_image() = 0;
  // The clipboard's image; none when it holds none.
  virtual selvo::utils::Expected<std::optional<Image>, std::string> image() = 0;
  // Replaces the clipboard's contents with the text.
  virtual selvo::utils::Expected<void, std::string> write_text(std::string_view text) = 0;
};

// What a paste hands to the loader: pasted text, a pasted image or a path,
// and for text whether the clipboard held an image as well.
struct PastedContent {
  render::prepare::PasteSource source;
  bool image_too = false;
};

// The local date and time now.
render::prepare::PasteTime now();

// The clipboard's text when it holds any that is not all white space, else
// its image: "paste.unavailable" when it can't be read, "paste.too_large"
// for text over the limit (before the image is looked at), "paste.empty"
// when it has neither.
selvo::utils::Expected<PastedContent, render::EngineError> paste_source(ClipboardSource& source);
// The clipboard's image as PNG bytes, whatever text it holds.
selvo::utils::Expected<PastedContent, render::EngineError> paste_image_source(ClipboardSource& source);

// Puts the text on the clipboard; "summary.copy_failed" with the reason.
selvo::utils::Expected<void, render::EngineError> write_text(ClipboardSource& clipboard, std::string_view text);

}  // namespace pilvar::engine::clipboard
