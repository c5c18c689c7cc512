/*
 * Checks that the output of deflate unpacks to its input and depends on neither the thread nor
 * earlier calls. Each input is compressed at three efforts, then unpacked by zlib itself as well
 * as by inflate, so a mistake that deflate and inflate share would still show. The same bytes are
 * then expected from a new thread and from a repeated call. A final check bounds the size of
 * compressed page text.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "writer/font.hpp"

namespace selvo::pdf {
namespace deflate_test {

// The span only points into `text`, so the string must outlive it; a temporary lasts just to the
// end of the full expression.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Rows of a table's page content: short pieces that repeat with changes.
std::string content_rows(std::size_t rows) {
  std::string out;
  for (std::size_t i = 0; i < rows; ++i) {
    // The height falls from 700 by 11 a row to 51 at i = 59, then starts again at 700 for i = 60.
    out += "BT /F1 9 Tf 1 0 0 1 56.7 " + std::to_string(700 - static_cast<int>(i % 60) * 11) + " Tm [(Row " +
           std::to_string(i) + ")] TJ ET\n";
  }
  return out;
}

// Bytes that do not compress: the output is larger than the input.
std::string noise(std::size_t size) {
  // The fixed seed gives the same bytes on every run.
  std::mt19937 random(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

// What a reader's own zlib makes of the stream.
std::string uncompressed_by_zlib(const std::string& data, std::size_t size) {
  // The spare byte lets a stream that unpacks to one byte too many come back longer than the
  // input, and gives empty input a non-empty buffer.
  std::string out(size + 1, '\0');
  // Holds the buffer's capacity going in and the unpacked length coming out.
  uLongf written = static_cast<uLongf>(out.size());
  const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &written,
                                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
  EXPECT_EQ(status, Z_OK);
  out.resize(written);
  return out;
}

TEST(Deflate, ReadersGetTheBytesBackAndEveryThreadWritesTheSame) {
  struct Case {
    const char* name;
    std::string input;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one byte", "q"},
      {"table contents", content_rows(40'000)},
      {"noise", noise(300'000)},
  };
  for (const Case& c : cases) {
    for (const DeflateEffort effort : {DeflateEffort::Default, DeflateEffort::Text, DeflateEffort::Objects}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", effort " << static_cast<int>(effort));
      const std::string compressed = deflate(bytes_of(c.input), effort);
      EXPECT_EQ(uncompressed_by_zlib(compressed, c.input.size()), c.input);
      EXPECT_EQ(inflate(compressed, c.input.size()), c.input);
      // Another thread holds compressors of its own.
      std::string elsewhere;
      // Joining here ends the write to `elsewhere` before it is compared.
      std::thread([&] { elsewhere = deflate(bytes_of(c.input), effort); }).join();
      EXPECT_EQ(elsewhere, compressed);
      // By now this thread has compressed other inputs and efforts, so state left over from them
      // would show here.
      EXPECT_EQ(deflate(bytes_of(c.input), effort), compressed);
    }
  }
  EXPECT_LT(deflate(bytes_of(content_rows(40'000)), DeflateEffort::Text).size(), content_rows(40'000).size() / 8);
}

}  // namespace deflate_test
}  // namespace selvo::pdf
