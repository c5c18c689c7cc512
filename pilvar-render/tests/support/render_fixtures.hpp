#pragma once
// Inputs and tools the whole-conversion tests share: outside commands run
// with their output, pictures encoded by the image library, and a small
// PDF written by hand.

#include <vips/vips8>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pdf_builder.hpp"
#include "selvo/utils/vips_session.hpp"

namespace pilvar::render::fixtures {

struct Tool {
  int status = -1;
  std::string output;
};

inline Tool run(const std::string& command) {
  Tool result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  std::size_t read = 0;
  while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), read);
  result.status = pclose(pipe);
  return result;
}

// Width and height from a PNG's header; zeros for too few bytes.
inline std::pair<std::uint32_t, std::uint32_t> png_size(const std::vector<std::uint8_t>& png) {
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
           png[at + 3];
  };
  if (png.size() < 24) return {0, 0};
  return {be32(16), be32(20)};
}

// A 60 x 20 picture (a red left half over a vertical ramp) encoded as
// `suffix` says; a nonzero `orientation` goes into its EXIF data.
inline std::string encoded_picture(const char* suffix, int orientation = 0) {
  if (!selvo::utils::ensure_vips()) return {};
  const auto lock = selvo::utils::vips_shared();
  constexpr int kWidth = 60;
  constexpr int kHeight = 20;
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* pixel = &samples[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      pixel[0] = x < kWidth / 2 ? 220 : 30;
      pixel[1] = static_cast<std::uint8_t>(40 + y * 5);
      pixel[2] = 90;
    }
  }
  vips::VImage image =
      vips::VImage::new_from_memory(samples.data(), samples.size(), kWidth, kHeight, 3, VIPS_FORMAT_UCHAR).copy();
  if (orientation != 0) image.set("orientation", orientation);
  void* buffer = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(suffix, &buffer, &size);
  std::string out(static_cast<const char*>(buffer), size);
  g_free(buffer);
  return out;
}

// A 40 x 30 CMYK JPEG without a colour profile, its inks in bands.
inline std::string cmyk_jpeg() {
  if (!selvo::utils::ensure_vips()) return {};
  const auto lock = selvo::utils::vips_shared();
  constexpr int kWidth = 40;
  constexpr int kHeight = 30;
  std::vector<std::uint8_t> inks(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    inks[static_cast<std::size_t>(i) * 4] = 200;
    inks[static_cast<std::size_t>(i) * 4 + 1] = static_cast<std::uint8_t>((i % kWidth) * 6);
    inks[static_cast<std::size_t>(i) * 4 + 2] = 30;
    inks[static_cast<std::size_t>(i) * 4 + 3] = 10;
  }
  vips::VImage image = vips::VImage::new_from_memory(inks.data(), inks.size(), kWidth, kHeight, 4, VIPS_FORMAT_UCHAR)
                           .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
  void* buffer = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(".jpg", &buffer, &size, vips::VImage::option()->set("strip", true));
  std::string out(static_cast<const char*>(buffer), size);
  g_free(buffer);
  return out;
}

// A PDF of two landscape pages, a line of text on each.
inline std::string two_page_pdf() {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
      "/Contents 6 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
      "/Contents 7 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  for (const char* line : {"First PDF page", "Second PDF page"}) {
    const std::string content = std::string("BT /F1 18 Tf 20 100 Td (") + line + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return selvo::library::testing::pdf_of(objects);
}

}  // namespace pilvar::render::fixtures
