#pragma once
// The PDF standards an export can be asked to meet: versions, PDF/A
// conformance levels and PDF/UA-1, validated together into the version to
// write and the conformance set whose rules the writer checks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "selvo/library/foundations/hinted.hpp"
#include "selvo/pdf/object.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::pdf {

// One selectable standard, in the order they are offered.
enum class PdfStandard : std::uint8_t {
  Pdf14,
  Pdf15,
  Pdf16,
  Pdf17,
  Pdf20,
  A1b,
  A1a,
  A2b,
  A2u,
  A2a,
  A3b,
  A3u,
  A3a,
  A4,
  A4f,
  A4e,
  Ua1,
};

// A PDF/A conformance level, in the order of the writer's validators.
enum class PdfALevel : std::uint8_t { A1a, A1b, A2a, A2b, A2u, A3a, A3b, A3u, A4, A4f, A4e };

// "PDF/A-2b"; "PDF/A-4" has no letter.
std::string_view pdfa_level_name(PdfALevel level);
// The part of the standard (1 to 4) and its conformance letter ('A', 'B',
// 'U', 'F', 'E'; none for plain PDF/A-4), as the metadata names them.
int pdfa_part(PdfALevel level);
std::optional<char> pdfa_conformance(PdfALevel level);
// Levels that require the text to map to Unicode (the "a" and "u" levels
// of parts 1 to 3, and part 4) and the accessible "a" levels.
bool pdfa_requires_unicode(PdfALevel level);
bool pdfa_accessible(PdfALevel level);

// The validators of an export: at most one PDF/A level and PDF/UA-1.
struct ConformanceSet {
  std::optional<PdfALevel> pdfa;
  bool ua = false;

  bool empty() const { return !pdfa && !ua; }
  // "PDF/A-2b and PDF/UA-1" and "PDF/A-2b, PDF/UA-1"; empty when empty.
  std::string joined() const;
  std::string listed() const;
  friend bool operator==(const ConformanceSet&, const ConformanceSet&) = default;
};

// The allowed versions of a conformance set, inclusive; empty when `lowest`
// is above `highest`.
struct VersionRange {
  PdfVersion lowest = PdfVersion::Pdf14;
  PdfVersion highest = PdfVersion::Pdf20;
};
VersionRange version_range(const ConformanceSet& set);

struct PdfStandards {
  bool ua = false;
  std::optional<PdfALevel> pdfa;
  PdfVersion version = PdfVersion::Pdf17;

  ConformanceSet set() const { return ConformanceSet{pdfa, ua}; }
  // Validates a list of chosen standards; a list that cannot be met is
  // refused with a message and hints naming the allowed versions.
  static utils::Expected<PdfStandards, library::HintedString> create(std::span<const PdfStandard> list);
};

}  // namespace selvo::pdf
