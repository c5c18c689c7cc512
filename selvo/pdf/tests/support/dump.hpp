#pragma once
// A readable dump of a PDF written with readable output: every object with
// its dictionary, text streams in full (UTF-8 included) and binary streams
// (font programs, which hold control bytes)
// by size only, so that the dump stays stable across font tool versions;
// compared with files under tests/data/ (PILVAR_UPDATE_GOLDEN=1 rewrites
// them, for reviewing the change as a diff).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace selvo::pdf::testing {

inline std::string dump_pdf(const std::vector<std::uint8_t>& bytes) {
  const std::string text(bytes.begin(), bytes.end());
  std::string out;
  std::size_t at = text.find(" 0 obj\n");
  while (at != std::string::npos) {
    const std::size_t line = text.rfind('\n', at) + 1;
    const std::size_t end = text.find("\nendobj\n", at);
    if (end == std::string::npos) break;
    std::string body = text.substr(at + 7, end - at - 7);
    const std::size_t stream = body.find("\nstream\n");
    if (stream != std::string::npos) {
      const std::string data = body.substr(stream + 8, body.size() - stream - 8 - 10);
      const bool binary = std::any_of(data.begin(), data.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 9 || (byte > 13 && byte < 32);
      });
      std::string dict = body.substr(0, stream);
      // The length of a font program depends on the subsetter's version.
      if (binary) {
        const std::size_t length = dict.find("/Length ");
        if (length != std::string::npos) {
          const std::size_t stop = dict.find_first_of("/>", length + 8);
          dict.replace(length, stop - length, "/Length _");
        }
      }
      body = dict + "\nstream\n" + (binary ? "<binary>" : data) + "\nendstream";
    }
    // Subset tags derive from the font data and glyphs, and stay; the
    // FontBBox and metrics come from the font itself.
    out += text.substr(line, at - line) + " 0 obj\n" + body + "\nendobj\n";
    at = text.find(" 0 obj\n", end);
  }
  return out;
}

inline void expect_golden(std::string_view actual, std::string_view name) {
  const std::string path = std::string(PILVAR_TEST_DATA) + "/" + std::string(name);
  const char* update = std::getenv("PILVAR_UPDATE_GOLDEN");
  if (update != nullptr && std::string_view(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing expected file " << name;
  const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(actual, expected) << "differs from " << name;
}

}  // namespace selvo::pdf::testing
