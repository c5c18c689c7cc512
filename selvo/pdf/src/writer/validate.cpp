// The rules of the chosen PDF/A level and of PDF/UA-1 that the writer can
// see: the document-wide ones are checked when the document is finished,
// the ones about drawn things where the surfaces draw them.

#include <lcms2.h>

#include <algorithm>
#include <cstring>

#include "selvo/pdf/document.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/utf8.hpp"
#include "writer/font.hpp"

namespace selvo::pdf {

namespace {

// Violations kept for one document: enough to show what to change, few
// enough that a document breaking a rule everywhere stays readable.
constexpr std::size_t kMaxViolations = 500;

}  // namespace

void Document::report(Violation violation, bool pdfa, bool ua) {
  if (violations_.size() >= kMaxViolations) return;
  const ConformanceSet& chosen = settings_.conformance;
  violation.set.pdfa = pdfa ? chosen.pdfa : std::nullopt;
  violation.set.ua = ua && chosen.ua;
  if (violation.set.empty()) return;
  if (violation.location && violation.location->is_detached()) violation.location.reset();
  std::string key;
  key += static_cast<char>(violation.kind);
  key += static_cast<char>(violation.file);
  key += static_cast<char>(violation.feature);
  const std::uint64_t place = violation.location ? violation.location->raw() : 0;
  key.append(reinterpret_cast<const char*>(&place), sizeof place);
  key.append(reinterpret_cast<const char*>(&violation.character), sizeof violation.character);
  if (violation.font) key += std::to_string(violation.font->index);
  key += '/';
  key += violation.text;
  if (!violation_keys_.insert(std::move(key)).second) return;
  violations_.push_back(std::move(violation));
}

namespace {

bool disallowed_code_point(char32_t c) { return c == 0 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF; }

bool private_use_code_point(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

// The embedding bits of the font's OS/2 table: only "restricted licence"
// (2) without a bit that allows embedding forbids it.
bool restrictive_license(hb_face_t* face) {
  BlobPtr table(hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2')));
  unsigned length = 0;
  const char* data = hb_blob_get_data(table.get(), &length);
  if (data == nullptr || length < 10) return false;
  const unsigned fs_type = (static_cast<unsigned char>(data[8]) << 8) | static_cast<unsigned char>(data[9]);
  return (fs_type & 0x000F) == 0x0002;
}

}  // namespace

void Document::report_glyph_texts() {
  const bool unicode = settings_.conformance.pdfa && pdfa_requires_unicode(*settings_.conformance.pdfa);
  const bool accessible = settings_.conformance.pdfa && pdfa_accessible(*settings_.conformance.pdfa);
  for (const auto& font : fonts_) {
    for (const auto& [glyph, text] : font->glyphs) {
      // The missing glyph is reported where it was drawn.
      if (glyph == 0) continue;
      if (text.empty()) {
        Violation v;
        v.kind = ViolationKind::NoCodePoint;
        report(std::move(v), unicode, true);
        continue;
      }
      for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utils::utf8::next(text, pos);
        Violation v;
        v.character = c;
        if (disallowed_code_point(c)) {
          v.kind = ViolationKind::DisallowedCodePoint;
          report(std::move(v), unicode, true);
        } else if (private_use_code_point(c)) {
          v.kind = ViolationKind::PrivateUseCodePoint;
          report(std::move(v), accessible, false);
        }
      }
    }
  }
}

void Document::report_font_licenses() {
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (i >= font_refs_.size() || !font_refs_[i] || !restrictive_license(fonts_[i]->face.get())) continue;
    Violation v;
    v.kind = ViolationKind::RestrictiveLicense;
    v.font = FontId{static_cast<std::uint32_t>(i)};
    report(std::move(v), true, true);
  }
}

void Document::report_structure(const std::vector<StructNode>& nodes) {
  const bool accessible = settings_.conformance.pdfa && pdfa_accessible(*settings_.conformance.pdfa);
  for (const StructNode& node : nodes) {
    const StructElement* element = node.element();
    if (element == nullptr) continue;
    const StructType type = element->tag.type;
    if ((type == StructType::Figure || type == StructType::Formula) && !element->tag.rare().alt) {
      Violation v;
      v.kind = ViolationKind::NoAltText;
      v.location = element->span;
      report(std::move(v), accessible, true);
    }
    if (type == StructType::TH && settings_.version < PdfVersion::Pdf15) {
      Violation v;
      v.kind = ViolationKind::AccessibilityVersion;
      v.feature = AccessibleFeature::TableHeaderCell;
      report(std::move(v), false, true);
    }
    report_structure(element->children);
  }
}

void Document::validate_document() {
  const ConformanceSet& chosen = settings_.conformance;
  if (chosen.empty()) return;
  const bool accessible = chosen.pdfa && pdfa_accessible(*chosen.pdfa);
  auto simple = [&](ViolationKind kind, bool pdfa, bool ua) {
    Violation v;
    v.kind = kind;
    report(std::move(v), pdfa, ua);
  };
  report_glyph_texts();
  report_font_licenses();
  if (!metadata_.language || metadata_.language->empty()) simple(ViolationKind::NoLanguage, accessible, true);
  if (!metadata_.title || metadata_.title->empty()) simple(ViolationKind::NoTitle, false, true);
  if (structure_) {
    report_structure(structure_->children);
  } else {
    simple(ViolationKind::NoTags, accessible, true);
  }
  bool any_annotation = false;
  for (const PageData& page : pages_) {
    for (const LinkAnnotation& annotation : page.annotations) {
      if (annotation.rects.empty()) continue;
      any_annotation = true;
      if (!annotation.alt || annotation.alt->empty()) simple(ViolationKind::AnnotationWithoutAlt, false, true);
    }
  }
  if (any_annotation && settings_.version < PdfVersion::Pdf15) {
    Violation v;
    v.kind = ViolationKind::AccessibilityVersion;
    v.feature = AccessibleFeature::Annotations;
    report(std::move(v), false, true);
  }
  if (!metadata_.date) simple(ViolationKind::NoDate, true, false);
  const int part = chosen.pdfa ? pdfa_part(*chosen.pdfa) : 0;
  auto file_violation = [&](FileViolation what) {
    Violation v;
    v.kind = ViolationKind::EmbeddedFile;
    v.file = what;
    report(std::move(v), true, false);
  };
  // Parts 1 and 2 take only files that are themselves archival, which the
  // writer cannot tell; later parts take any file that is described.
  for (const EmbeddedFile& file : files_) {
    if (part == 1 || part == 2) {
      file_violation(FileViolation::Attached);
      continue;
    }
    if (!metadata_.date) file_violation(FileViolation::NoDate);
    if (!file.description) file_violation(FileViolation::NoDescription);
    if (!file.mime_type) file_violation(FileViolation::NoMimeType);
  }
}

void Surface::report_cmyk() {
  // The output intent is RGB, so device inks have no profile.
  Violation v;
  v.kind = ViolationKind::CmykWithoutProfile;
  report_to_document(std::move(v), true, false);
}

void Surface::report_spot(const Separation& separation) {
  // A spot colour's fallback is drawn with the device inks.
  if (std::holds_alternative<Cmyk>(separation.fallback)) report_cmyk();
  if (apart_) {
    apart_->effects.push_back({Apart::Effect::Kind::Spot, static_cast<std::uint32_t>(apart_->spots.size())});
    apart_->spots.push_back(separation);
  } else {
    document_->check_spot(separation);
  }
}

void Document::check_spot(const Separation& separation) {
  auto& known = colorants_;
  const auto found = std::find_if(known.begin(), known.end(),
                                  [&](const auto& entry) { return entry.first == separation.colorant; });
  if (found == known.end()) {
    known.emplace_back(separation.colorant, separation.fallback);
    return;
  }
  if (found->second == separation.fallback) return;
  Violation v;
  v.kind = ViolationKind::SpotColorant;
  v.colorant = separation.colorant;
  if (const auto* named = std::get_if<std::string>(&separation.colorant)) v.text = *named;
  v.text += std::holds_alternative<AllColorant>(separation.colorant) ? "\x01" : "";
  v.text += std::holds_alternative<NoneColorant>(separation.colorant) ? "\x02" : "";
  report(std::move(v), true, false);
}

void Surface::report(ViolationKind kind, bool pdfa, bool ua) {
  Violation v;
  v.kind = kind;
  v.location = location_;
  report_to_document(std::move(v), pdfa, ua);
}

void Surface::report_transparency() {
  const ConformanceSet& chosen = document_->settings_.conformance;
  // Only the first part predates transparency.
  if (chosen.pdfa && pdfa_part(*chosen.pdfa) == 1) report(ViolationKind::Transparency, true, false);
}

// ---- Output intent ------------------------------------------------------------

namespace {

// The sRGB profile of the colour management library, made once; its
// creation date is fixed so that the same document gives the same bytes.
const std::string& srgb_profile() {
  static const std::string profile = [] {
    std::string out;
    cmsHPROFILE handle = cmsCreate_sRGBProfile();
    if (handle == nullptr) return out;
    // Version 2 of the profile format, which every part of PDF/A takes.
    cmsSetProfileVersion(handle, 2.1);
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(handle, nullptr, &size) && size > 128) {
      out.resize(size);
      if (!cmsSaveProfileToMem(handle, out.data(), &size)) out.clear();
    }
    cmsCloseProfile(handle);
    if (out.size() > 128) {
      // Date and time of creation (bytes 24 to 35): 2026-01-01 00:00:00.
      static constexpr unsigned char kDate[12] = {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
      std::memcpy(out.data() + 24, kDate, sizeof kDate);
      // The profile's own checksum (bytes 84 to 99) would cover the date.
      std::memset(out.data() + 84, 0, 16);
    }
    return out;
  }();
  return profile;
}

}  // namespace

void Document::write_conformance(Dict& catalog, std::vector<IndirectObject>& objects) {
  const ConformanceSet& chosen = settings_.conformance;
  if (chosen.pdfa) {
    const std::string& profile = srgb_profile();
    if (profile.empty()) utils::fault("the sRGB profile cannot be made");
    const Ref profile_ref = reserve();
    Dict stream;
    stream.set("N", 3);
    objects.push_back({profile_ref, std::move(stream), profile, true});
    Dict intent;
    intent.set("Type", name("OutputIntent"))
        .set("S", name("GTS_PDFA1"))
        .set("OutputConditionIdentifier", literal("sRGB IEC61966-2.1"))
        .set("Info", literal("sRGB IEC61966-2.1"))
        .set("DestOutputProfile", profile_ref);
    catalog.set("OutputIntents", Array{std::move(intent)});
  }
}

}  // namespace selvo::pdf
