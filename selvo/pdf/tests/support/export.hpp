#pragma once
// Exports for tests: untagged options and an export that must succeed and
// pass qpdf's check.

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/pdf/export.hpp"
#include "support/samples.hpp"

namespace selvo::pdf::testing {

inline PdfExportOptions untagged(bool readable = false) {
  PdfExportOptions options;
  options.tagged = false;
  options.readable_output = readable;
  return options;
}

// Options for an export under the standards, dated (PDF/A asks for a
// date) and with a fixed identifier.
inline PdfExportOptions under_standards(const std::vector<PdfStandard>& list, bool dated = true) {
  PdfExportOptions options;
  auto standards = PdfStandards::create(list);
  if (!standards) ADD_FAILURE() << standards.error().message;
  options.standards = standards ? *standards : PdfStandards{};
  if (dated) options.timestamp = Timestamp{*library::Datetime::from_ymd(2026, 1, 1), Timestamp::Utc{}};
  options.ident = "standards-test";
  return options;
}

inline std::vector<std::uint8_t> export_ok(const selvo::layout::PagedDocument& document, const PdfExportOptions& options) {
  auto result = write_pdf(document, options);
  if (!result) {
    ADD_FAILURE() << "export failed: " << std::string(result.error()[0].message.view());
    return {};
  }
  const ToolResult check = qpdf_check(*result);
  EXPECT_EQ(check.status, 0) << check.output;
  return *result;
}

// Exports the document that `make` builds tagged, tagged and readable, and
// under PDF/A-2b with PDF/UA-1, each at one, two and eight threads, kept
// by the caller or handed over (its frames and their tags let go of as
// the export passes them): the bytes must not depend on either. `readable`
// looks into the readable file's text.
inline void expect_same_bytes_at_any_thread_count(const std::function<selvo::layout::PagedDocument()>& make,
                                                  const std::function<void(const std::string&)>& readable) {
  struct Case {
    std::string_view name;
    std::vector<PdfStandard> standards;
    bool readable = false;
  };
  const Case cases[] = {{"tagged", {}, false}, {"readable", {}, true}, {"accessible", {PdfStandard::A2b, PdfStandard::Ua1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfExportOptions options = under_standards(c.standards);
    options.readable_output = c.readable;
    const auto with_threads = [&](std::size_t threads, bool hand_over) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      if (!hand_over) return export_ok(make(), options);
      auto result = write_pdf(make(), options);
      EXPECT_TRUE(result);
      return result ? *result : std::vector<std::uint8_t>{};
    };
    const std::vector<std::uint8_t> alone = with_threads(1, false);
    ASSERT_FALSE(alone.empty());
    for (const std::size_t threads : {1, 2, 8}) {
      if (threads != 1) EXPECT_EQ(with_threads(threads, false), alone) << threads;
      EXPECT_EQ(with_threads(threads, true), alone) << threads << " handed over";
    }
    if (c.readable) readable(std::string(alone.begin(), alone.end()));
  }
}

}  // namespace selvo::pdf::testing
