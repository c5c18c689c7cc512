// Files attached to the PDF: their records for the writer, and whether
// their data is worth compressing.

#include <cstring>

#include "convert/context.hpp"
#include "selvo/library/elements/pdf/attach_elem.hpp"
#include "selvo/library/introspection/selector.hpp"

namespace selvo::pdf {

namespace {

bool at(std::span<const std::uint8_t> data, std::size_t offset, std::string_view bytes) {
  return data.size() >= offset + bytes.size() && std::memcmp(data.data() + offset, bytes.data(), bytes.size()) == 0;
}

// Signatures of the file types whose data is compressed already. Types
// that share a signature with them but are not (documents and books kept
// in ZIP containers) are told apart first and compressed as usual.
bool compressed_type(std::span<const std::uint8_t> d) {
  if (at(d, 0, "PK\x03\x04")) {
    const bool document = at(d, 30, "mimetype") || at(d, 30, "[Content_Types].xml") || at(d, 30, "META-INF/");
    return !document;
  }
  if (at(d, 0, "PK\x05\x06") || at(d, 0, "PK\x07\x08")) return true;
  static constexpr std::string_view kAtStart[] = {
      std::string_view("\x1F\x8B\x08", 3),                 // gzip
      std::string_view("\xFD" "7zXZ\x00", 6),              // xz
      std::string_view("\x28\xB5\x2F\xFD", 4),             // zstd
      std::string_view("\xED\xAB\xEE\xDB", 4),             // rpm
      std::string_view("\x04\x22\x4D\x18", 4),             // lz4
      "LZIP",                                              // lzip
      std::string_view("Rar!\x1A\x07", 6),                 // rar
      "BZ3v1",                                             // bzip3
      "BZh",                                               // bzip2
      std::string_view("\x1F\x9D", 2),                     // compress
      std::string_view("\x1F\xA0", 2),                     // compress (LZH)
      std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),  // OLE storage
      std::string_view("7z\xBC\xAF\x27\x1C", 6),           // 7-Zip
      "MSCF",                                              // cabinet
      "!<arch>\ndebian-binary",                            // Debian package
      "ID3",                                               // MPEG audio with a tag
      "fLaC",                                              // FLAC
      "#!AMR",                                             // AMR
      "MAC ",                                              // Monkey's Audio
      "OggS",                                              // Ogg, Opus
      std::string_view("\x1A\x45\xDF\xA3", 4),             // Matroska, WebM
      std::string_view("FLV\x01", 4),                      // Flash video
  };
  for (std::string_view signature : kAtStart) {
    if (at(d, 0, signature)) return true;
  }
  if (d.size() >= 2 && d[0] == 0xFF) {
    // MPEG audio frames (layer III) and AAC in ADTS frames.
    if (d[1] == 0xFB || d[1] == 0xF3 || d[1] == 0xF2 || d[1] == 0xF1 || d[1] == 0xF9) return true;
  }
  // ISO media: MP4, M4A, M4V and QuickTime name their brand after "ftyp".
  if (at(d, 4, "ftyp")) {
    static constexpr std::string_view kBrands[] = {"M4A ", "M4V ", "M4VH", "M4VP", "qt  ", "isom", "iso2", "mp41",
                                                   "mp42", "avc1", "dash", "MSNV", "F4V ", "F4P "};
    for (std::string_view brand : kBrands) {
      if (at(d, 8, brand)) return true;
    }
    return false;
  }
  return at(d, 4, "moov");
}

Association association_of(const std::optional<library::Relationship>& relationship) {
  if (!relationship) return Association::Unspecified;
  switch (*relationship) {
    case library::Relationship::Source: return Association::Source;
    case library::Relationship::Data: return Association::Data;
    case library::Relationship::Alternative: return Association::Alternative;
    case library::Relationship::Supplement: return Association::Supplement;
  }
  return Association::Unspecified;
}

template <class T>
std::optional<T> given(const library::Settable<std::optional<T>>& field) {
  return field.is_set() ? field.get() : std::nullopt;
}

}  // namespace

bool should_compress(std::span<const std::uint8_t> data) { return !compressed_type(data); }

library::ContentList document_attachments(const ExportCtx& ctx) {
  if (ctx.answers) return ctx.answers->attachments;
  if (!ctx.document.introspector) return {};
  return ctx.document.introspector->query(library::Selector::elem(library::pdf::AttachElem::elem()));
}

DiagResult<void> embed_files(ExportCtx& ctx) {
  const auto elements = document_attachments(ctx);
  for (const library::Content& element : elements) {
    const auto& fields = library::fields_of<library::pdf::AttachElem>(element);
    EmbeddedFile file;
    file.name = std::string(fields.path.resolved.view());
    if (auto mime = given(fields.mime_type)) {
      file.mime_type = mime_type(mime->view());
      if (!file.mime_type) {
        return utils::unexpected(library::error_at_span(element.span(), library::SharedString("invalid mime type")));
      }
    }
    if (auto description = given(fields.description)) file.description = std::string(description->view());
    file.association = association_of(given(fields.relationship));
    file.data = fields.data;
    file.compress = should_compress(fields.data.as_slice());
    file.modified = document_date(ctx.document, ctx.options);
    if (!ctx.writer.embed_file(std::move(file))) {
      return utils::unexpected(library::error_at_span(
          element.span(), library::SharedString("attempted to attach file " +
                                                std::string(fields.path.resolved.view()) + " twice")));
    }
  }
  return {};
}

}  // namespace selvo::pdf
