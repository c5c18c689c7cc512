// Pages of other PDF files placed as forms: copied out of the reader when
// the document is finished, so that their failures are reported then.

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "selvo/pdf/document.hpp"
#include "writer/font.hpp"
#include "writer/pdf_import.hpp"

namespace selvo::pdf {

Ref Document::pdf_page_ref(const WriterPdf& pdf, std::size_t page, std::optional<syntax::Span> location) {
  // Readers of equal bytes place the same pages: the first of them stands
  // for the others.
  std::size_t source = pdf_sources_.size();
  if (const auto known = pdf_source_of_.find(pdf.get()); known != pdf_source_of_.end()) {
    source = known->second.second;
  } else {
    for (std::size_t i = 0; i < pdf_sources_.size(); ++i) {
      if (pdf_sources_[i].pdf->bytes == pdf->bytes) {
        source = i;
        break;
      }
    }
    if (source == pdf_sources_.size()) pdf_sources_.push_back({pdf, {}});
    pdf_source_of_.emplace(pdf.get(), std::pair{pdf, source});
  }
  std::map<std::size_t, std::size_t>& pages = pdf_sources_[source].pages;
  if (const auto found = pages.find(page); found != pages.end()) return pdf_pages_[found->second].ref;
  pdf_pages_.push_back({pdf, page, location, reserve()});
  pages.emplace(page, pdf_pages_.size() - 1);
  return pdf_pages_.back().ref;
}

namespace {

// "1.7" as (1, 7); unreadable parts as 0.
std::pair<int, int> version_parts(std::string_view text) {
  int major = 0, minor = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && major < 100) major = major * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') ++i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && minor < 100) minor = minor * 10 + (text[i++] - '0');
  return {major, minor};
}

Object convert_value(const pdf_import::Value& value, const std::vector<Ref>& refs) {
  using Kind = pdf_import::Value::Kind;
  switch (value.kind) {
    case Kind::Null: return Object{};
    case Kind::Bool: return value.boolean;
    case Kind::Int: return value.integer;
    case Kind::Real: return value.real;
    case Kind::Name: return Name{value.text};
    case Kind::String: return String{value.text, true};
    case Kind::Array: {
      Array array;
      for (const auto& item : value.items) array.push_back(convert_value(item, refs));
      return array;
    }
    case Kind::Dict: {
      Dict dict;
      for (std::size_t i = 0; i < value.keys.size(); ++i) dict.set(value.keys[i], convert_value(value.items[i], refs));
      return dict;
    }
    case Kind::Ref: return refs.at(value.ref);
  }
  return Object{};
}

}  // namespace

std::optional<EmbeddedPdfError> Document::write_pdf_pages(std::vector<IndirectObject>& objects) {
  // The objects already written for each file: pages of one file share
  // fonts and pictures, which are written once. Kept by the file's bytes,
  // not by its reader: two threads that first load a file at once each
  // open a reader of it, and which of them a page holds depends on their
  // timing. Both number the file's objects as the file does (the one object
  // a reader adds, the page's form, is never looked up here).
  std::vector<std::pair<library::Bytes, std::map<pdf_import::ObjectId, Ref>>> written;
  for (const PdfPageEntry& entry : pdf_pages_) {
    EmbeddedPdfError error;
    error.location = entry.location;
    if (!entry.pdf->reader) return error;
    auto file = std::find_if(written.begin(), written.end(),
                             [&](const auto& known) { return known.first == entry.pdf->bytes; });
    if (file == written.end()) file = written.emplace(written.end(), entry.pdf->bytes, std::map<pdf_import::ObjectId, Ref>{});
    std::map<pdf_import::ObjectId, Ref>& copied = file->second;
    pdf_import::Imported imported = pdf_import::import_page(
        *entry.pdf->reader, entry.page, [&](pdf_import::ObjectId id) { return copied.contains(id); });
    switch (imported.status) {
      case pdf_import::Status::Ok: break;
      case pdf_import::Status::Encrypted: error.kind = EmbeddedPdfError::Kind::Encrypted; return error;
      case pdf_import::Status::Corrupt: return error;
      case pdf_import::Status::PageOutOfRange: error.kind = EmbeddedPdfError::Kind::PageOutOfRange; return error;
    }
    if (version_parts(imported.version) > version_parts(version_number(settings_.version))) {
      error.kind = EmbeddedPdfError::Kind::VersionTooHigh;
      error.version = imported.version;
      return error;
    }
    std::vector<Ref> refs;
    refs.push_back(entry.ref);
    for (std::size_t i = 1; i < imported.objects.size(); ++i) {
      const pdf_import::Object& object = imported.objects[i];
      refs.push_back(object.known ? copied.at(object.id) : copied.emplace(object.id, reserve()).first->second);
    }
    for (std::size_t i = 0; i < imported.objects.size(); ++i) {
      pdf_import::Object& object = imported.objects[i];
      if (object.known) continue;
      Object value = convert_value(object.value, refs);
      // Other streams keep the data and filters they came with; the page's
      // form holds its contents decoded by the reader, compressed here.
      IndirectObject out{refs[i], {}, std::nullopt, false};
      if (object.stream) {
        if (Dict* dict = std::get_if<Dict>(&value.v)) out.dict = std::move(*dict);
        out.stream = std::move(object.data);
        out.compress = i == 0 && !out.dict.get("Filter");
      } else if (Dict* dict = std::get_if<Dict>(&value.v)) {
        out.dict = std::move(*dict);
      } else {
        plain_objects_.emplace_back(refs[i], std::move(value));
        continue;
      }
      objects.push_back(std::move(out));
    }
  }
  return std::nullopt;
}

}  // namespace selvo::pdf
