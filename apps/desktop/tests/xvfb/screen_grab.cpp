// The display's picture for the desktop tests' screenshots. Xlib stays in
// this file: its macros (None, Bool, Status) would break other headers.

#include "desktop_session.hpp"

#include <vips/vips.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pilvar::desktop::testing {

// Copies an X display's root window into packed RGB bytes and saves such a picture as a PNG
// through vips. grab_screen chains the two steps, while grab_picture also serves callers that want
// the pixels themselves. Failure comes back as an empty optional or false, and each grab opens and
// closes its own connection, so no X state lasts between calls.
std::optional<ScreenPicture> grab_picture(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return std::nullopt;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  std::optional<ScreenPicture> picture;
  // A null image leaves the optional empty, and control still reaches XCloseDisplay.
  if (image) {
    picture.emplace();
    picture->width = attributes.width;
    picture->height = attributes.height;
    const auto width = static_cast<std::size_t>(attributes.width);
    const auto height = static_cast<std::size_t>(attributes.height);
    picture->rgb.resize(width * height * 3);
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
        // Rows follow each other without padding: in a picture 100 wide, x 5 of row 2 starts at
        // byte (2 * 100 + 5) * 3 = 615.
        auto* out = &picture->rgb[(y * width + x) * 3];
        // The shifts fit masks of 0xff0000, 0xff00 and 0xff: a pixel of 0x336699 becomes 0x33,
        // 0x66 and 0x99.
        out[0] = static_cast<std::uint8_t>((pixel & image->red_mask) >> 16);
        out[1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> 8);
        out[2] = static_cast<std::uint8_t>(pixel & image->blue_mask);
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return picture;
}

bool write_png(const ScreenPicture& picture, const std::filesystem::path& png) {
  // vips reads the pixels in place and never writes them.
  auto* pixels = const_cast<std::uint8_t*>(picture.rgb.data());
  VipsImage* image =
      vips_image_new_from_memory(pixels, picture.rgb.size(), picture.width, picture.height, 3, VIPS_FORMAT_UCHAR);
  if (!image) return false;
  const bool written = vips_pngsave(image, png.c_str(), nullptr) == 0;
  g_object_unref(image);
  return written;
}

bool grab_screen(const std::string& display, const std::filesystem::path& png) {
  const std::optional<ScreenPicture> picture = grab_picture(display);
  return picture && write_png(*picture, png);
}

}  // namespace pilvar::desktop::testing
