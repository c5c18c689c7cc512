// Short texts in legacy encodings, made here by encoding UTF-8 text with
// the C library's converter: detection names an encoding that reads each
// back with nine in ten of its character pairs. A corpus of real
// translated text in 39 languages, each written in the encodings it was
// commonly written in, reads back so too, all but 2 files in 424.

#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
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

// The text in composed form (NFC): a converter that writes a language with
// combining marks (windows-1258) reads it back decomposed.
std::string composed(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  const icu::UnicodeString out = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) return text;
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

// One file of the corpus: a run of a sample's lines in one encoding.
struct CorpusFile {
  std::string name;
  const char* encoding;
  std::string text;
};

// The corpus (tests/data/legacy, made by tools/make_legacy_samples.py): each
// sample is real translated text whose first line names the encodings it
// is written in; each encoding makes seven files of it, the whole sample,
// its halves and its quarters (by lines), from about 1,500 characters down
// to about 350.
std::vector<CorpusFile> corpus(std::vector<std::string>& encodings) {
  std::vector<std::filesystem::path> samples;
  for (const auto& entry : std::filesystem::directory_iterator(PILVAR_TEST_DATA "/legacy")) {
    if (entry.path().extension() == ".txt") samples.push_back(entry.path());
  }
  std::sort(samples.begin(), samples.end());
  std::vector<std::pair<std::string, std::vector<std::string>>> read;
  for (const std::filesystem::path& path : samples) {
    std::ifstream in(path, std::ios::binary);
    std::string first;
    std::getline(in, first);
    std::istringstream names(first);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    for (std::string name; names >> name;) {
      encodings.push_back(name);
      read.push_back({path.stem().string(), lines});
    }
  }
  std::vector<CorpusFile> files;
  for (std::size_t k = 0; k < read.size(); ++k) {
    const auto& [name, lines] = read[k];
    for (const std::size_t parts : {1U, 2U, 4U}) {
      for (std::size_t part = 0; part < parts; ++part) {
        std::string text;
        for (std::size_t i = lines.size() * part / parts; i < lines.size() * (part + 1) / parts; ++i) text += lines[i];
        files.push_back({name + " " + std::to_string(part + 1) + "/" + std::to_string(parts),
                         encodings[k].c_str(), text});
      }
    }
  }
  return files;
}

// The encodings a language is written in that the detector tells apart by
// the text alone: detection reads back all but 2 files in 424 with nine in
// ten of its character pairs (encodings that write the same letters alike,
// such as windows-1252 for ISO-8859-1, read back as well as the file's own).
TEST(LegacyEncodings, CorpusOfRealTextReadsBack) {
  std::vector<std::string> encodings;
  encodings.reserve(256);
  const std::vector<CorpusFile> files = corpus(encodings);
  ASSERT_GE(files.size(), 400U);
  std::size_t missed = 0;
  std::string misses;
  for (const CorpusFile& file : files) {
    const std::optional<std::string> bytes = encoded(file.text, file.encoding);
    ASSERT_TRUE(bytes) << file.name << ": the converter cannot write " << file.encoding;
    const Decoded d = decode::decode_with(*bytes, std::nullopt);
    const double kept = pairs_kept(composed(file.text), composed(d.text));
    if (kept >= 0.9) continue;
    ++missed;
    misses += file.name + " in " + file.encoding + ": read as " + std::string(d.encoding) + " (" +
              std::to_string(static_cast<int>(kept * 100)) + "% of pairs)\n";
  }
  // The share of the corpus of 424 files the detector must read back: 422.
  EXPECT_LE(missed * 424, files.size() * 2) << missed << " of " << files.size() << " missed:\n" << misses;
  std::cout << files.size() - missed << " of " << files.size() << " read back\n" << misses;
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
