// The display's picture for the desktop tests' screenshots. Xlib stays in
// this file: its macros (None, Bool, Status) would break other headers.

#include <vips/vips.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pilvar::desktop::testing {

bool grab_screen(const std::string& display_name, const std::filesystem::path& png) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  bool written = false;
  if (image) {
    const auto width = static_cast<std::size_t>(attributes.width);
    const auto height = static_cast<std::size_t>(attributes.height);
    std::vector<std::uint8_t> rgb(width * height * 3);
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
        auto* out = &rgb[(y * width + x) * 3];
        out[0] = static_cast<std::uint8_t>((pixel & image->red_mask) >> 16);
        out[1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> 8);
        out[2] = static_cast<std::uint8_t>(pixel & image->blue_mask);
      }
    XDestroyImage(image);
    if (VipsImage* picture = vips_image_new_from_memory(rgb.data(), rgb.size(), static_cast<int>(width),
                                                        static_cast<int>(height), 3, VIPS_FORMAT_UCHAR)) {
      written = vips_pngsave(picture, png.c_str(), nullptr) == 0;
      g_object_unref(picture);
    }
  }
  XCloseDisplay(display);
  return written;
}

}  // namespace pilvar::desktop::testing
