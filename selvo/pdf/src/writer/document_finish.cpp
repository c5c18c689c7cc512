#include "selvo/pdf/document.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"
#include "writer/font.hpp"
#include "writer/structure.hpp"
#include "writer/xmp.hpp"

namespace selvo::pdf {

namespace {

std::string two_digits(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02u", value % 100);
  return buffer;
}

std::string hex_bytes(utils::Hash128 hash) {
  std::string out;
  for (int i = 15; i >= 0; --i) out += static_cast<char>(static_cast<std::uint8_t>(hash >> (8 * i)));
  return out;
}

}  // namespace

namespace {

// The violation of the standards' limits that a crossed limit of the
// format is; none for nesting, which only the format limits.
std::optional<ViolationKind> limit_violation(LimitKind kind) {
  switch (kind) {
    case LimitKind::String: return ViolationKind::StringTooLong;
    case LimitKind::Name: return ViolationKind::NameTooLong;
    case LimitKind::Array: return ViolationKind::ArrayTooLong;
    case LimitKind::Dict: return ViolationKind::DictTooLarge;
    case LimitKind::Number: return ViolationKind::NumberTooLarge;
    case LimitKind::Objects: return ViolationKind::TooManyObjects;
    case LimitKind::GraphicsDepth: return ViolationKind::NestingTooDeep;
    case LimitKind::Nesting: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string pdf_date_string(const PdfDate& date) {
  char year[8];
  std::snprintf(year, sizeof year, "%04u", static_cast<unsigned>(date.year));
  std::string out = "D:" + std::string(year) + two_digits(date.month) + two_digits(date.day);
  if (date.time) {
    out += two_digits(date.time->hour) + two_digits(date.time->minute) + two_digits(date.time->second);
  }
  // The fields of a date are positional: an offset follows only a time.
  if (date.time && date.utc_offset) {
    if (date.utc_offset->hours == 0 && date.utc_offset->minutes == 0) {
      out += "Z";
    } else {
      out += date.utc_offset->hours < 0 ? "-" : "+";
      out += two_digits(static_cast<unsigned>(std::abs(date.utc_offset->hours))) + "'" +
             two_digits(date.utc_offset->minutes) + "'";
    }
  }
  return out;
}

std::string xmp_date_string(const PdfDate& date) {
  char year[8];
  std::snprintf(year, sizeof year, "%04u", static_cast<unsigned>(date.year));
  std::string out = std::string(year) + "-" + two_digits(date.month) + "-" + two_digits(date.day);
  if (date.time) {
    out += "T" + two_digits(date.time->hour) + ":" + two_digits(date.time->minute) + ":" +
           two_digits(date.time->second);
    if (date.utc_offset) {
      if (date.utc_offset->hours == 0 && date.utc_offset->minutes == 0) {
        out += "Z";
      } else {
        out += date.utc_offset->hours < 0 ? "-" : "+";
        out += two_digits(static_cast<unsigned>(std::abs(date.utc_offset->hours))) + ":" +
               two_digits(date.utc_offset->minutes);
      }
    }
  }
  return out;
}

utils::Expected<std::vector<std::uint8_t>, WriterError> Document::finish() && {
  if (open_) utils::fault("the document was finished with an open page");
  validate_document();
  // Violations in the order of their kinds, each kind in the order found.
  std::stable_sort(violations_.begin(), violations_.end(),
                   [](const Violation& a, const Violation& b) { return a.kind < b.kind; });
  if (!violations_.empty()) return utils::unexpected(WriterError{Violations{std::move(violations_)}});

  // Numbers: catalog, page tree, info, metadata, the objects numbered
  // while drawing (fonts drawn with, images, patterns, forms), then each
  // page and its content.
  std::vector<std::pair<Ref, Ref>> page_refs;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    // Two statements: the arguments of one call are numbered in an order
    // each compiler picks.
    const Ref page = reserve();
    const Ref content = reserve();
    page_refs.emplace_back(page, content);
  }
  // A font added but never drawn with is left out.
  std::vector<std::optional<std::array<Ref, 5>>>& font_refs = font_refs_;
  font_refs.resize(fonts_.size());
  std::vector<IndirectObject> structure_objects;
  // In a tagged file the structure elements refer to the annotations they
  // hold and each annotation to its place in the parent tree, so the
  // annotations are numbered first.
  std::vector<AnnotationObject> annotation_objects;
  if (structure_) {
    std::vector<float> heights;
    std::vector<std::uint32_t> marked;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      const PageData& page = pages_[i];
      heights.push_back(page.settings.height);
      marked.push_back(page.marked);
      for (const LinkAnnotation& annotation : page.annotations) {
        AnnotationObject object;
        if (!annotation.rects.empty()) object.ref = reserve();
        object.page = static_cast<std::uint32_t>(i);
        annotation_objects.push_back(object);
      }
    }
    std::vector<Ref> refs;
    for (const auto& [page, content] : page_refs) refs.push_back(page);
    structure_objects = write_structure(*structure_, StructPages{refs, heights, marked}, annotation_objects,
                                        next_ref_, settings_.version == PdfVersion::Pdf20);
  }

  std::vector<IndirectObject> objects;
  if (auto failed = write_pdf_pages(objects)) return utils::unexpected(WriterError{*failed});
  write_images(objects);
  write_patterns(objects);

  // Fonts first: a font that cannot be embedded ends the work early.
  std::vector<std::vector<IndirectObject>> font_objects;
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (!font_refs[i]) continue;
    const FontData& font = *fonts_[i];
    const auto start = std::chrono::steady_clock::now();
    auto program = font.subset();
    timings_.subset_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!program) return utils::unexpected(WriterError{FontError{FontId{static_cast<std::uint32_t>(i)}, program.error().str()}});
    font_objects.push_back(font.objects(*font_refs[i], std::move(*program)));
  }
  for (const auto& [key, refs] : type3_refs_) {
    const FontData& font = *fonts_[key.first];
    const std::size_t first = std::size_t{key.second} * 256;
    std::vector<Ref> procedures(std::min<std::size_t>(256, font.bitmap_order.size() - first));
    for (Ref& ref : procedures) ref = reserve();
    font_objects.push_back(font.type3_objects(key.second, refs, procedures));
  }

  write_document_objects(objects, page_refs, structure_objects, annotation_objects);
  for (auto& list : font_objects) {
    for (IndirectObject& object : list) objects.push_back(std::move(object));
  }
  for (IndirectObject& object : structure_objects) objects.push_back(std::move(object));

  const std::uint32_t next = next_ref_;
  if (next - 1 > Limits::of(settings_.version).max_objects) {
    return utils::unexpected(WriterError{LimitError{LimitKind::Objects}});
  }
  // Serialize in number order.
  std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.ref.id < b.ref.id; });
  std::string out = "%PDF-" + std::string(version_number(settings_.version)) + "\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets(next, 0);
  for (IndirectObject& object : objects) {
    offsets[object.ref.id] = out.size();
    out += std::to_string(object.ref.id) + " 0 obj\n";
    if (object.stream) {
      std::string data = std::move(*object.stream);
      if (object.compress && settings_.compress) {
        data = compress(data);
        object.dict.set("Filter", name("FlateDecode"));
      }
      object.dict.set("Length", static_cast<std::int64_t>(data.size()));
      writer_.write(out, object.dict);
      out += "\nstream\n";
      out += data;
      out += "\nendstream";
    } else {
      writer_.write(out, object.dict);
    }
    out += "\nendobj\n";
  }
  for (const auto& [ref, value] : plain_objects_) {
    offsets[ref.id] = out.size();
    out += std::to_string(ref.id) + " 0 obj\n";
    writer_.write(out, value);
    out += "\nendobj\n";
  }
  if (writer_.violation) {
    if (const std::optional<ViolationKind> kind = limit_violation(*writer_.violation); kind && settings_.conformance.pdfa) {
      Violation v;
      v.kind = *kind;
      report(std::move(v), true, false);
      return utils::unexpected(WriterError{Violations{std::move(violations_)}});
    }
    return utils::unexpected(WriterError{LimitError{*writer_.violation}});
  }

  // The identifier: from the given ident when there is one, and from the
  // file's own bytes, so that the same document always gets the same one.
  const utils::Hash128 body_hash = utils::hash128(std::string_view(out));
  const utils::Hash128 first = metadata_.ident ? utils::hash128(std::string_view(*metadata_.ident)) : body_hash;

  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(next) + "\n0000000000 65535 f \n";
  for (std::uint32_t id = 1; id < next; ++id) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[id]);
    out += line;
  }
  Dict trailer;
  trailer.set("Size", static_cast<std::int64_t>(next))
      .set("Root", kCatalogRef)
      .set("Info", kInfoRef)
      .set("ID", Array{String{hex_bytes(first), true}, String{hex_bytes(body_hash), true}});
  out += "trailer\n";
  writer_.write(out, trailer);
  out += "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return std::vector<std::uint8_t>(out.begin(), out.end());
}
}  // namespace selvo::pdf
