// Short texts in legacy encodings, made here by encoding UTF-8 text with
// the C library's converter: detection names an encoding that reads each
// back with nine in ten of its character pairs.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encoding_standard.hpp"
#include "pilvar/text/decode.hpp"
#include "selvo/utils/utf8.hpp"

namespace pilvar::text {
namespace legacy_encoding_test {

// The UTF-8 text in `encoding`, or nothing when the converter lacks it or
// a character has no form there.
std::optional<std::string> encoded(const std::string& utf8, const char* encoding) {
  iconv_t cd = iconv_open(encoding, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* to = out.data();
  std::size_t to_left = out.size();
  const std::size_t done = iconv(cd, &in, &in_left, &to, &to_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - to_left);
  return out;
}

std::vector<char32_t> chars_of(std::string_view text) {
  std::vector<char32_t> out;
  for (const char32_t c : selvo::utils::utf8::chars(text)) out.push_back(c);
  return out;
}

// The share of the original's character pairs that the decoded text holds.
double pairs_kept(std::string_view original, std::string_view decoded) {
  const std::vector<char32_t> a = chars_of(original);
  const std::vector<char32_t> b = chars_of(decoded);
  std::multiset<std::pair<char32_t, char32_t>> found;
  for (std::size_t i = 0; i + 1 < b.size(); ++i) found.insert({b[i], b[i + 1]});
  std::size_t kept = 0;
  for (std::size_t i = 0; i + 1 < a.size(); ++i) {
    const auto at = found.find({a[i], a[i + 1]});
    if (at == found.end()) continue;
    found.erase(at);
    ++kept;
  }
  return a.size() < 2 ? 1.0 : static_cast<double>(kept) / static_cast<double>(a.size() - 1);
}

TEST(LegacyEncodings, ReadBackWithNineInTenOfTheirPairs) {
  struct Case {
    const char* name;
    const char* encoding;  // the converter's name
    std::string text;
    std::string_view detected;
  };
  const Case cases[] = {
      {"Russian in KOI8-R", "KOI8-R",
       "Мороз и солнце; день чудесный!\nЕщё ты дремлешь, друг прелестный -\nПора, красавица, проснись:\n"
       "Открой сомкнуты негой взоры\nНавстречу северной Авроры,\nЗвездою севера явись!\n"
       "Набрано в редакторе\u00A0vim.\n",
       "KOI8-R"},
      {"Thai in TIS-620", "TIS-620",
       "ภาษาไทยเป็นภาษาราชการของประเทศไทย มีผู้พูดประมาณหกสิบล้านคน\n"
       "อักษรไทยมีพยัญชนะสี่สิบสี่ตัว และสระหลายรูป เขียนจากซ้ายไปขวา\n"
       "เปิดไฟล์config แล้วกดปุ่มตกลง\n",
       "windows-874"},
      {"Hebrew in windows-1255", "WINDOWS-1255",
       "עברית היא שפה שמית, ממשפחת השפות האפרו-אסיאתיות.\nהיא השפה הרשמית של מדינת ישראל, "
       "ומדוברת בפי כתשעה מיליון איש.\nהכתב העברי נכתב מימין לשמאל.\nראו בקובץreadme.\n",
       "windows-1255"},
      {"Romanian in windows-1250", "WINDOWS-1250",
       "Limba română este o limbă indo-europeană din grupul italic.\nEste vorbită în România şi în "
       "Republica Moldova de peste douăzeci de milioane de oameni.\nŞtiinţa şi învăţământul „în limba "
       "maternă” sunt drepturi garantate.\n",
       "windows-1250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> bytes = encoded(c.text, c.encoding);
    ASSERT_TRUE(bytes) << "the converter cannot write " << c.encoding;
    const Decoded d = decode::decode_with(*bytes, std::nullopt);
    EXPECT_EQ(d.source, EncodingSource::Detected);
    EXPECT_EQ(d.encoding, c.detected) << d.text;
    EXPECT_GE(pairs_kept(c.text, d.text), 0.9) << d.text;
  }
}

// Korean text in Johab whose table is drawn with box drawing characters,
// which Korean text sets beside its syllables.
TEST(LegacyEncodings, JohabTableOfBoxDrawing) {
  // Johab's byte pairs for these characters, found by decoding.
  const detail::EncodingSpec& johab = detail::encoding_named("Johab");
  const std::u32string wanted = U"┌─┬┐│├┼┤└┴┘이름나서울부산";
  std::u32string found;
  std::vector<std::string> pairs(wanted.size());
  for (int lead = 0x84; lead <= 0xF9; ++lead) {
    for (int trail = 0x31; trail <= 0xFE; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::optional<std::string> text = detail::decode_strict(johab, pair);
      if (!text) continue;
      const std::vector<char32_t> chars = chars_of(*text);
      if (chars.size() != 1) continue;
      const std::size_t at = wanted.find(chars[0]);
      if (at != std::u32string::npos && pairs[at].empty()) pairs[at] = pair;
    }
  }
  for (std::size_t i = 0; i < wanted.size(); ++i) ASSERT_FALSE(pairs[i].empty()) << i;
  const auto of = [&](std::u32string_view text) {
    std::string bytes;
    std::string utf8;
    for (const char32_t c : text) {
      const std::size_t at = wanted.find(c);
      bytes += at == std::u32string::npos ? std::string(1, static_cast<char>(c)) : pairs[at];
      selvo::utils::utf8::append(utf8, c);
    }
    return std::pair{bytes, utf8};
  };
  std::string bytes;
  std::string text;
  for (const std::u32string_view line :
       {U"┌─────┬─────┐\n", U"│ 이름 │ 나이 │\n", U"├─────┼─────┤\n", U"│ 서울 │ 30   │\n", U"│ 부산 │ 41   │\n",
        U"└─────┴─────┘\n"}) {
    const auto [b, t] = of(line);
    bytes += b;
    text += t;
  }
  const Decoded d = decode::decode_with(bytes, std::nullopt);
  EXPECT_EQ(d.encoding, "Johab") << d.text;
  EXPECT_GE(pairs_kept(text, d.text), 0.9) << d.text;
}

}  // namespace legacy_encoding_test
}  // namespace pilvar::text
