#pragma once
// Quick page-count estimates, used to warn before converting a large source.
// Results of 100 or more are rounded to two significant digits.

#include <cstdint>

namespace pilvar::core {
struct ConvertOptions;
}

namespace pilvar::core::limits {

// Pages for a text of `n` characters, in the body face or monospaced.
std::uint64_t estimate_pages(std::uint64_t n, const ConvertOptions& options, bool monospaced);

// Pages for `n` data values, one line each.
std::uint64_t estimate_data_pages(std::uint64_t n, const ConvertOptions& options);

// Pages for `n` table rows.
std::uint64_t estimate_table_pages(std::uint64_t n, const ConvertOptions& options);

}  // namespace pilvar::core::limits
