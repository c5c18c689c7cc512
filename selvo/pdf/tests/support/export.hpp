#pragma once
// Exports for tests: untagged options and an export that must succeed and
// pass qpdf's check.

#include <gtest/gtest.h>

#include <string>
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

}  // namespace selvo::pdf::testing
