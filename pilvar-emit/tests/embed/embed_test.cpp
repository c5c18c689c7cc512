/*
 * Checks the path an embedded image takes from Base64 text or raw bytes to a numbered file for the
 * document. `decode_base64` cleans and decodes the text, `load_embedded` judges the bytes by their
 * content and compares them with the declared type, and `register_embedded` stores the result
 * under a key. The inputs are sample images read from disk and text made by a small encoder here,
 * so decoding is checked against independent code.
 */
#include "pilvar/emit/formats/embed.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pilvar::emit::formats::embed {
namespace embed_test {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector and no error here, so a wrong data directory
// shows up only as failures in the tests that use the bytes.
Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(PILVAR_TEST_DATA) + "/image/" + name, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), {}};
}

// Three bytes make 24 bits and thus four digits of six bits. A rest of one byte gives two digits
// and a rest of two gives three, filled up with = unless `pad` is off. The byte 'A' is 0x41:
// shifted up by 16, its top two digits are both 16, which gives QQ==.
std::string encode(const Bytes& data, bool url_safe = false, bool pad = true) {
  const char* alphabet = url_safe ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                                  : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
  const std::size_t rest = data.size() - i;
  if (rest == 1) {
    const std::uint32_t v = data[i] << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

// Every piece ends in a line break, the last one included, even if it is shorter than the width.
std::string crlf_lines(const std::string& text, std::size_t width) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += width) out += text.substr(i, width) + "\r\n";
  return out;
}

TEST(DecodeBase64, AcceptsTheFormsWritersUse) {
  Bytes data;
  // The first byte is 251, whose top six bits are 62. That digit is + in one alphabet and - in the
  // other, so the two really differ on this data. 200 bytes leave a rest of two, so padded and
  // unpadded forms differ as well.
  for (int i = 0; i < 200; ++i) data.push_back(static_cast<std::uint8_t>(i * 7 + 251));
  for (const std::string& text :
       {encode(data), crlf_lines(encode(data), 76), encode(data, true), encode(data, false, false),
        encode(data, true, false), " \t" + encode(data) + "\f\n"}) {
    const auto decoded = decode_base64(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, data);
  }
}

TEST(DecodeBase64, RefusesBrokenText) {
  struct Case {
    const char* text;
    const char* why;
  };
  // In QR== the two digits carry 12 bits for one byte, and the last four, 0001, are not zero. A
  // single character holds six bits, too few for a byte.
  for (const Case& c : {Case{"ab+_", "mixed alphabets"}, Case{"a", "one spare character"},
                        Case{"ab=c", "padding inside"}, Case{"QR==", "stray bits"},
                        Case{"QUJD\vRA==", "vertical tab is not removed"}, Case{"QU*D", "foreign character"}}) {
    const auto decoded = decode_base64(c.text);
    ASSERT_FALSE(decoded) << c.why;
    EXPECT_EQ(decoded.error().kind(), FormatError::Kind::EmbedBadBase64) << c.why;
  }
  // Empty text is valid, and missing padding is accepted as long as the digits left over make
  // whole bytes.
  EXPECT_TRUE(decode_base64(""));
  EXPECT_EQ(*decode_base64("QQ"), Bytes{'A'});
}

TEST(DecodeBase64, LimitsTheCleanedText) {
  // One character above the text limit is enough to be refused. The error reports the limit in
  // decoded bytes, not in characters.
  const std::string over(kMaxBase64 + 1, 'A');
  const auto decoded = decode_base64(over);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().kind(), FormatError::Kind::EmbedTooLarge);
  EXPECT_EQ(decoded.error().max(), kMaxBytes);
}

TEST(LoadEmbedded, ChecksTheDeclaredType) {
  const std::string png = encode(fixture("grey8.png"));
  struct Case {
    std::optional<std::string_view> declared;
    bool note;
  };
  // Case, surrounding blanks and anything after the semicolon are ignored, and image/apng is
  // accepted for a PNG. A wrong type is no error: the content decides the format, and the mismatch
  // only adds a note.
  for (const Case& c : {Case{std::nullopt, false}, Case{"image/png", false}, Case{"IMAGE/PNG; charset=binary", false},
                        Case{" image/apng ", false}, Case{"image/jpeg", true}}) {
    const auto loaded = load_embedded(EmbedSource{std::string_view(png)}, c.declared);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->ext, "png");
    EXPECT_EQ(loaded->format, image::ImageFileFormat::Png);
    ASSERT_TRUE(loaded->size);
    if (c.note) {
      ASSERT_EQ(loaded->notes.size(), 1u);
      EXPECT_EQ(loaded->notes[0], (FormatNote{FormatNote::DeclaredType{"image/jpeg", "png"}}));
    } else {
      EXPECT_TRUE(loaded->notes.empty()) << *c.declared;
    }
  }
}

TEST(LoadEmbedded, PlacesBmpAsPng) {
  // The bitmap is handed on as a PNG. There is still no note, because the declared type is held
  // against the bytes that came in, not against the converted result.
  const auto bytes = std::make_shared<const Bytes>(fixture("rgb24_72dpi.bmp"));
  const auto loaded = load_embedded(EmbedSource{bytes}, "image/bmp");
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->notes.empty());
  EXPECT_EQ(loaded->ext, "png");
  EXPECT_EQ(loaded->format, image::ImageFileFormat::Png);
}

TEST(LoadEmbedded, RefusesWhatIsNoImage) {
  // Both payloads are valid Base64, so the refusal comes from what the bytes are and not from
  // decoding.
  const std::string pdf = encode(Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'});
  const std::string text = encode(Bytes{'h', 'e', 'l', 'l', 'o'});
  for (const std::string& payload : {pdf, text}) {
    const auto loaded = load_embedded(EmbedSource{std::string_view(payload)}, std::nullopt);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), FormatError::Kind::EmbedNotAnImage);
  }
}

TEST(LoadEmbedded, LimitsGivenBytes) {
  Bytes at_limit = fixture("grey8.png");
  // The zeros added after the image bring it to exactly the limit. Whether such a file still loads
  // is left open; the test only requires that size is not the reason if it fails. One more byte
  // must be refused for its size.
  at_limit.resize(kMaxBytes);
  const auto at = load_embedded(EmbedSource{std::make_shared<const Bytes>(at_limit)}, std::nullopt);
  if (!at) {
    EXPECT_NE(at.error().kind(), FormatError::Kind::EmbedTooLarge);
  }
  at_limit.push_back(0);
  const auto over = load_embedded(EmbedSource{std::make_shared<const Bytes>(std::move(at_limit))}, std::nullopt);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind(), FormatError::Kind::EmbedTooLarge);
}

TEST(RegisterEmbedded, NumbersPathsAndKeepsKeys) {
  VirtualFiles files;
  const auto png = std::make_shared<const Bytes>(fixture("grey8.png"));
  const auto first = register_embedded(files, "a", EmbedSource{png}, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, "/inputs/0.png");
  // A key seen before returns its earlier path and adds no file.
  const auto again = register_embedded(files, "a", EmbedSource{png}, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->path, "/inputs/0.png");
  EXPECT_EQ(files.files().size(), 1u);
  // A failed load leaves the list as it was, so no entry without an image appears.
  const auto broken = register_embedded(files, "b", EmbedSource{std::string_view("!!")}, std::nullopt);
  EXPECT_FALSE(broken);
  EXPECT_EQ(files.files().size(), 1u);

  // The constructor argument is the number of the first path, which lets a later list continue
  // after files that already exist.
  VirtualFiles later(5);
  EXPECT_EQ(register_embedded(later, "x", EmbedSource{png}, std::nullopt)->path, "/inputs/5.png");
}

}  // namespace embed_test
}  // namespace pilvar::emit::formats::embed
