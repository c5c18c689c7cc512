#pragma once
// Every image the program places passes through `prepare` first: it tells
// whether the bytes are an image at all, converts BMP and TIFF to PNG,
// measures each picture as it will be shown, and gives each an identity
// under which reduced copies are cached.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pilvar/emit/image/format.hpp"
#include "pilvar/emit/virtual_files.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::image {

namespace convert {
struct Converted;
}

// A fact about a file that the user is told as a warning.
enum class ImageNote : std::uint8_t {
  FirstFrameOnly = 0,   // an animated GIF; only its first frame is placed
  ImageConverted = 1,   // 16-bit or CMYK TIFF samples were brought to 8-bit RGB
  SvgExternalRefs = 2,  // an SVG refers to other files, which are not loaded
};

// One placeable picture.
struct PreparedPage {
  std::optional<double> dpi;
  SharedBytes bytes;     // the input itself, or a new PNG for BMP and TIFF
  std::uint64_t id = 0;  // unique within the process
  double width = 0;      // pixels as shown (after EXIF orientation; CSS px for SVG)
  double height = 0;
  ImageFileFormat format = ImageFileFormat::Png;  // of `bytes`
};

struct PreparedImage {
  std::vector<PreparedPage> pages;  // one per picture, in file order
  std::vector<ImageNote> notes;     // each at most once, in the order found
  ImageFileFormat format = ImageFileFormat::Png;  // as sniffed from the input
};

struct PrepareError {
  enum class Kind : std::uint8_t {
    Unsupported,  // not an image the program reads
    Unreadable,   // an image that cannot be read; `message` says why
  };
  Kind kind = Kind::Unsupported;
  std::string message;

  friend bool operator==(const PrepareError&, const PrepareError&) = default;
};

// Prepares the file's bytes; the result shares them (never copies them) for
// the formats the typesetter places as they are, except for a picture with
// more pixels than the typesetter decodes, which is reduced on load (see
// `reduce::reduce_over_cap`) or refused as unreadable.
selvo::utils::Expected<PreparedImage, PrepareError> prepare(SharedBytes bytes);

// A page for one converted picture; adds `ImageConverted` to `notes` once
// when the picture's samples were reduced.
PreparedPage page_from_converted(convert::Converted converted, std::vector<ImageNote>& notes);

}  // namespace pilvar::emit::image
