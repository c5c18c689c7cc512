#pragma once
// Character-set detection for bytes that are not UTF-8.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "encoding_standard.hpp"

namespace pilvar::text::detail {

// The bytes looked at by detection and the text sniffer.
inline constexpr std::size_t kDetectSample = 65536;

// The character-set detector: fed bytes once, told or not that the input
// ended with them, then asked for its guess: a charset name, or empty for
// none yet.
class CharsetDetector {
 public:
  virtual ~CharsetDetector() = default;
  virtual void feed(std::string_view bytes) = 0;
  virtual void end() = 0;
  virtual std::string guess() = 0;

 protected:
  CharsetDetector() = default;
  CharsetDetector(const CharsetDetector&) = default;
  CharsetDetector& operator=(const CharsetDetector&) = default;
};

using DetectorMaker = std::function<std::unique_ptr<CharsetDetector>()>;

// The system's detector (detect_uchardet.cpp).
std::unique_ptr<CharsetDetector> make_uchardet();

// Guesses the encoding of `bytes`, which are known not to be valid UTF-8,
// from their first 64 KiB. Never answers UTF-8, UTF-16 or replacement.
// `unknown`, when given, is set when the detector named an encoding that
// nothing here decodes (the answer is then a fallback).
const EncodingSpec& detect(std::string_view bytes, bool* unknown = nullptr);
const EncodingSpec& detect(std::string_view bytes, const DetectorMaker& make, bool* unknown = nullptr);

// What a windows-1252 guess becomes: macintosh when a sample with bytes in
// 0x80-0x9F reads better as such, ISO-8859-15 on a clue of its own
// letters or the euro sign, otherwise windows-1252.
const EncodingSpec& refine_windows_1252(std::string_view sample);

// The plausibility score of a sample for a single-byte encoding.
int score_sample(const EncodingSpec& encoding, std::string_view sample);

}  // namespace pilvar::text::detail
