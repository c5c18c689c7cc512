#pragma once
// The bounds every book source applies to what it hands out, so that a
// hostile or broken book cannot exhaust memory.

#include <cstdint>

namespace pilvar::emit::formats::zipread {

struct BookLimits {
  std::uint64_t max_entries = 0;  // most entries an archive or folder may hold
  std::uint64_t max_total = 0;    // most bytes all successful reads may return
  std::uint64_t max_entry = 0;    // most bytes one entry may unpack to
  std::uint64_t max_ratio = 0;    // most unpacked bytes per archive byte consumed
  std::uint64_t ratio_floor = 0;  // the ratio binds only once an entry is past this

  // The bounds the program opens every book with.
  static constexpr BookLimits standard() {
    return {20'000, std::uint64_t{1} << 30, std::uint64_t{256} << 20, 200, std::uint64_t{1} << 20};
  }

  friend bool operator==(const BookLimits&, const BookLimits&) = default;
};

}  // namespace pilvar::emit::formats::zipread
