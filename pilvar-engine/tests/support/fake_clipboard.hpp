#pragma once
// A clipboard held in memory for the paste tests: what it holds, a failure
// every read gives, and a count of each kind of read, so that a test can
// tell that a paste asked for nothing or never decoded the image.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pilvar/engine/clipboard.hpp"

namespace pilvar::engine::testing {

class FakeClipboard final : public clipboard::ClipboardSource {
 public:
  std::optional<std::string> held_text;
  std::optional<clipboard::Image> held_image;
  // Set: every read and write fails with it.
  std::optional<std::string> failure;
  std::vector<std::string> written;

  int text_reads = 0;
  int format_reads = 0;
  int image_reads = 0;

  selvo::utils::Expected<std::optional<std::string>, std::string> text() override {
    ++text_reads;
    if (failure) return selvo::utils::unexpected(*failure);
    return held_text;
  }
  bool has_image() override {
    ++format_reads;
    return !failure && held_image.has_value();
  }
  selvo::utils::Expected<std::optional<clipboard::Image>, std::string> image() override {
    ++image_reads;
    if (failure) return selvo::utils::unexpected(*failure);
    return held_image;
  }
  selvo::utils::Expected<void, std::string> write_text(std::string_view text) override {
    if (failure) return selvo::utils::unexpected(*failure);
    written.emplace_back(text);
    held_text = std::string(text);
    held_image.reset();
    return {};
  }
};

// A small opaque picture: red, green, blue and white pixels in two rows.
inline clipboard::Image small_image() {
  clipboard::Image image;
  image.width = 2;
  image.height = 2;
  image.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  return image;
}

}  // namespace pilvar::engine::testing
