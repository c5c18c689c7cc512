/*
 * Describes the PDF/A levels and checks a requested list of standards for conflicts.
 * PdfStandards::create sorts each entry into a version, a PDF/A level or PDF/UA, narrows the
 * allowed version range to what the chosen standards share, and settles the file's version. The
 * level helpers build on one another: the conformance letter is read off the name, and the version
 * range off the part. A new level therefore needs its entry in the name, part and standard_level
 * switches alike.
 */
#include "selvo/pdf/standards.hpp"

#include <algorithm>

namespace selvo::pdf {

// More than display text: pdfa_conformance reads the last character, so a name must end in its
// conformance letter in lower case, or in a digit when it has none.
std::string_view pdfa_level_name(PdfALevel level) {
  switch (level) {
    case PdfALevel::A1a: return "PDF/A-1a";
    case PdfALevel::A1b: return "PDF/A-1b";
    case PdfALevel::A2a: return "PDF/A-2a";
    case PdfALevel::A2b: return "PDF/A-2b";
    case PdfALevel::A2u: return "PDF/A-2u";
    case PdfALevel::A3a: return "PDF/A-3a";
    case PdfALevel::A3b: return "PDF/A-3b";
    case PdfALevel::A3u: return "PDF/A-3u";
    case PdfALevel::A4: return "PDF/A-4";
    case PdfALevel::A4f: return "PDF/A-4f";
    case PdfALevel::A4e: return "PDF/A-4e";
  }
  return "PDF/A";
}

int pdfa_part(PdfALevel level) {
  switch (level) {
    case PdfALevel::A1a:
    case PdfALevel::A1b: return 1;
    case PdfALevel::A2a:
    case PdfALevel::A2b:
    case PdfALevel::A2u: return 2;
    case PdfALevel::A3a:
    case PdfALevel::A3b:
    case PdfALevel::A3u: return 3;
    case PdfALevel::A4:
    case PdfALevel::A4f:
    case PdfALevel::A4e: return 4;
  }
  return 4;
}

// A2u ends in 'u' and gives 'U', A4f gives 'F', and A4 ends in a digit and gives nothing.
std::optional<char> pdfa_conformance(PdfALevel level) {
  const std::string_view name = pdfa_level_name(level);
  const char last = name.back();
  if (last < 'a' || last > 'z') return std::nullopt;
  return static_cast<char>(last - 'a' + 'A');
}

// Part 4 is tested by number because its levels carry no letter, F or E, and would fail the letter
// test. That leaves A1b, A2b and A3b as the levels that return false.
bool pdfa_requires_unicode(PdfALevel level) {
  const std::optional<char> letter = pdfa_conformance(level);
  return pdfa_part(level) == 4 || (letter && (*letter == 'A' || *letter == 'U'));
}

// An empty optional never equals 'A', so a level without a letter is simply not accessible.
bool pdfa_accessible(PdfALevel level) { return pdfa_part(level) < 4 && pdfa_conformance(level) == 'A'; }

namespace {

std::string standards_text(const ConformanceSet& set, std::string_view separator) {
  std::string out;
  if (set.pdfa) out += pdfa_level_name(*set.pdfa);
  if (set.ua) {
    if (!out.empty()) out += separator;
    out += "PDF/UA-1";
  }
  return out;
}

// The upper end narrows version_range; both ends appear in the hint that create attaches to a
// refusal.
constexpr VersionRange kUaRange{PdfVersion::Pdf14, PdfVersion::Pdf17};

VersionRange pdfa_version_range(PdfALevel level) {
  switch (pdfa_part(level)) {
    case 1: return {PdfVersion::Pdf14, PdfVersion::Pdf14};
    case 2:
    case 3: return {PdfVersion::Pdf14, PdfVersion::Pdf17};
    default: return {PdfVersion::Pdf20, PdfVersion::Pdf20};
  }
}

std::string pdfa_version_hint(PdfALevel level) {
  const VersionRange range = pdfa_version_range(level);
  // Parts 1 and 4 allow a single version, so naming a range would read oddly for them.
  if (range.lowest == range.highest) {
    return std::string(pdfa_level_name(level)) + " requires version " + version_name(range.lowest);
  }
  return std::string(pdfa_level_name(level)) + " requires a version between " + version_name(range.lowest) +
         " and " + version_name(range.highest);
}

std::optional<PdfVersion> standard_version(PdfStandard standard) {
  switch (standard) {
    case PdfStandard::Pdf14: return PdfVersion::Pdf14;
    case PdfStandard::Pdf15: return PdfVersion::Pdf15;
    case PdfStandard::Pdf16: return PdfVersion::Pdf16;
    case PdfStandard::Pdf17: return PdfVersion::Pdf17;
    case PdfStandard::Pdf20: return PdfVersion::Pdf20;
    default: return std::nullopt;
  }
}

std::optional<PdfALevel> standard_level(PdfStandard standard) {
  switch (standard) {
    case PdfStandard::A1b: return PdfALevel::A1b;
    case PdfStandard::A1a: return PdfALevel::A1a;
    case PdfStandard::A2b: return PdfALevel::A2b;
    case PdfStandard::A2u: return PdfALevel::A2u;
    case PdfStandard::A2a: return PdfALevel::A2a;
    case PdfStandard::A3b: return PdfALevel::A3b;
    case PdfStandard::A3u: return PdfALevel::A3u;
    case PdfStandard::A3a: return PdfALevel::A3a;
    case PdfStandard::A4: return PdfALevel::A4;
    case PdfStandard::A4f: return PdfALevel::A4f;
    case PdfStandard::A4e: return PdfALevel::A4e;
    // No level means create takes the entry for PDF/UA, so a new standard has to be listed here or
    // in standard_version first.
    default: return std::nullopt;
  }
}

}  // namespace

std::string ConformanceSet::joined() const { return standards_text(*this, " and "); }
std::string ConformanceSet::listed() const { return standards_text(*this, ", "); }

VersionRange version_range(const ConformanceSet& set) {
  VersionRange range = set.pdfa ? pdfa_version_range(*set.pdfa) : VersionRange{};
  // Relies on PdfVersion ascending with the version. PDF/A-4 with PDF/UA gives lowest 2.0 and
  // highest 1.7, an inverted range that create reads as no overlap.
  if (set.ua) range.highest = std::min(range.highest, kUaRange.highest);
  return range;
}

utils::Expected<PdfStandards, library::HintedString> PdfStandards::create(std::span<const PdfStandard> list) {
  std::optional<PdfVersion> version;
  PdfStandards out;
  for (const PdfStandard standard : list) {
    if (const std::optional<PdfVersion> given = standard_version(standard)) {
      // A second version is refused even when it repeats the first.
      if (version) {
        return utils::unexpected(library::unhinted("PDF cannot conform to " + version_name(*version) + " and " +
                                                   version_name(*given) + " at the same time"));
      }
      version = given;
    } else if (const std::optional<PdfALevel> level = standard_level(standard)) {
      if (out.pdfa) return utils::unexpected(library::unhinted("choose at most one PDF/A standard"));
      out.pdfa = level;
    } else {
      if (out.ua) return utils::unexpected(library::unhinted("choose at most one PDF/UA standard"));
      out.ua = true;
    }
  }
  const ConformanceSet set = out.set();
  const VersionRange range = version_range(set);
  // Every refusal about versions carries one hint per chosen standard, so the user sees which
  // ranges clash.
  const auto refuse = [&](std::string message) {
    library::HintedString refused{std::move(message), {}};
    if (set.pdfa) refused.hints.push_back(pdfa_version_hint(*set.pdfa));
    if (set.ua) {
      refused.hints.push_back("PDF/UA-1 requires a version between " + version_name(kUaRange.lowest) + " and " +
                              version_name(kUaRange.highest));
    }
    return utils::unexpected(std::move(refused));
  };
  if (range.lowest > range.highest) {
    return refuse(set.joined() + " are mutually incompatible because they do not have any overlapping PDF versions");
  }
  // With no standard chosen the range is not consulted, and any version in the list stands.
  if (version && !set.empty() && (*version < range.lowest || *version > range.highest)) {
    return refuse(version_name(*version) + " is not compatible with " + set.joined());
  }
  // A given version wins. Otherwise the newest allowed one is taken: A1b gives 1.4, A2b gives 1.7,
  // and A2b with 1.5 in the list stays at 1.5.
  out.version = version.value_or(set.empty() ? PdfVersion::Pdf17 : range.highest);
  return out;
}

}  // namespace selvo::pdf
