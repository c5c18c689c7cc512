/*
 * Builds the XMP packet as one string that grows front to back. xmp_packet opens the wrapper and
 * the main description, adds an element for each piece of metadata that is present, closes that
 * description and hands the string to identification for the standards' own descriptions. The
 * helpers append to the caller's string, so the order of calls is the order in the packet. Free
 * text passes through escape_xml on its way in, while element names and container kinds are
 * written as given and have to be valid XML names already.
 */
#include "writer/xmp.hpp"

#include <cstdint>

namespace selvo::pdf {

namespace {

// Works byte by byte, so UTF-8 sequences come through whole. The apostrophe is left alone, which
// is why the result suits element text and double-quoted attributes but not single-quoted ones.
std::string escape_xml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters other than tab and line breaks are not XML.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        // The unsigned cast in the test above matters here: where char is signed, bytes from 0x80
        // up are negative, would count as below 0x20, and every accented letter would vanish.
        out += c;
    }
  }
  return out;
}

// XMP wants the x-default entry first. A known language repeats the same text under its own tag,
// so a German title appears twice, once as the default and once for German.
void alternative(std::string& out, std::string_view element, std::string_view text, std::string_view lang) {
  out += "<" + std::string(element) + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + escape_xml(text) +
         "</rdf:li>";
  if (!lang.empty()) out += "<rdf:li xml:lang=\"" + escape_xml(lang) + "\">" + escape_xml(text) + "</rdf:li>";
  out += "</rdf:Alt></" + std::string(element) + ">\n";
}

// The kind is the RDF container: Seq where order counts, as for authors, and Bag where it doesn't.
// An empty vector would still write an empty container, so callers check first.
void list(std::string& out, std::string_view element, std::string_view kind, const std::vector<std::string>& items) {
  out += "<" + std::string(element) + "><rdf:" + std::string(kind) + ">";
  for (const std::string& item : items) out += "<rdf:li>" + escape_xml(item) + "</rdf:li>";
  out += "</rdf:" + std::string(kind) + "></" + std::string(element) + ">\n";
}

}  // namespace

namespace {

// PDF/A parts 2 and 3 take properties of other schemas only when the packet
// describes them; the PDF/UA identification is one.
constexpr std::string_view kUaExtension =
    "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
    "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
    "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
    "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">\n"
    "<pdfaSchema:schema>PDF/UA Universal Accessibility Schema</pdfaSchema:schema>\n"
    "<pdfaSchema:namespaceURI>http://www.aiim.org/pdfua/ns/id/</pdfaSchema:namespaceURI>\n"
    "<pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>\n"
    "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">\n"
    "<pdfaProperty:name>part</pdfaProperty:name>\n"
    "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>\n"
    "<pdfaProperty:category>internal</pdfaProperty:category>\n"
    "<pdfaProperty:description>Indicates, which part of ISO 14289 standard is followed</pdfaProperty:description>\n"
    "</rdf:li></rdf:Seq></pdfaSchema:property>\n"
    "</rdf:li></rdf:Bag></pdfaExtension:schemas>\n"
    "</rdf:Description>\n";

// Writes complete descriptions, so it must run after the main one is closed. PDF/A-2b with PDF/UA
// gives part 2, conformance B, the schema description and then the PDF/UA part; with neither
// standard nothing is added.
void identification(std::string& out, const ConformanceSet& conformance) {
  if (conformance.pdfa) {
    const PdfALevel level = *conformance.pdfa;
    out += "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n";
    out += "<pdfaid:part>" + std::to_string(pdfa_part(level)) + "</pdfaid:part>\n";
    // Not every level has a letter, and one without leaves the element out.
    if (const std::optional<char> letter = pdfa_conformance(level)) {
      out += "<pdfaid:conformance>" + std::string(1, *letter) + "</pdfaid:conformance>\n";
    }
    if (pdfa_part(level) == 4) out += "<pdfaid:rev>2020</pdfaid:rev>\n";
    out += "</rdf:Description>\n";
    // Describing the schema is a PDF/A demand, so PDF/UA on its own goes without it.
    if (conformance.ua && pdfa_part(level) < 4) out += kUaExtension;
  }
  if (conformance.ua) {
    out += "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">\n"
           "<pdfuaid:part>1</pdfuaid:part>\n</rdf:Description>\n";
  }
}

}  // namespace

std::string uuid_uri(utils::Hash128 hash) {
  std::uint8_t bytes[16];
  // Shifting puts the most significant byte first whatever the machine's byte order: byte 0 takes
  // bits 120 to 127, byte 15 the lowest eight.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(hash >> (8 * (15 - i)));
  // Keeps the low half and sets the version digit, so 0x5A becomes 0x8A.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x80);
  // Keeps six bits under the variant 10, so 0xFF becomes 0xBF. Together the two masks overwrite
  // six bits of the hash, and hashes differing only there share an id.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "uuid:";
  for (int i = 0; i < 16; ++i) {
    // Hyphens before these bytes give the usual digit groups of 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

std::string xmp_packet(const Metadata& metadata, const ConformanceSet& conformance, utils::Hash128 content) {
  // A missing language and an empty one are the same from here on: no second alternative and no
  // dc:language.
  const std::string lang = metadata.language.value_or("");
  // The begin attribute holds the UTF-8 byte order mark and the id is fixed by the XMP standard.
  // Prefixes used in the main description must be declared in this opening.
  std::string out =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
      "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">\n"
      "<dc:format>application/pdf</dc:format>\n";
  if (metadata.title && !metadata.title->empty()) alternative(out, "dc:title", *metadata.title, lang);
  if (metadata.description && !metadata.description->empty()) {
    alternative(out, "dc:description", *metadata.description, lang);
  }
  if (!metadata.authors.empty()) {
    // Archival readers compare the one author entry of the information
    // dictionary, the names joined, with the list's only item.
    if (conformance.pdfa) {
      std::string joined;
      for (const std::string& author : metadata.authors) joined += (joined.empty() ? "" : ", ") + author;
      list(out, "dc:creator", "Seq", {joined});
    } else {
      list(out, "dc:creator", "Seq", metadata.authors);
    }
  }
  if (!metadata.keywords.empty()) {
    list(out, "dc:subject", "Bag", metadata.keywords);
    std::string joined;
    // Keywords go in twice, as separate items and as this joined string, the counterpart of the
    // information dictionary's single entry.
    for (const std::string& keyword : metadata.keywords) joined += (joined.empty() ? "" : ", ") + keyword;
    out += "<pdf:Keywords>" + escape_xml(joined) + "</pdf:Keywords>\n";
  }
  if (!lang.empty()) list(out, "dc:language", "Bag", {lang});
  if (metadata.creator && !metadata.creator->empty()) {
    out += "<xmp:CreatorTool>" + escape_xml(*metadata.creator) + "</xmp:CreatorTool>\n";
  }
  if (metadata.date) {
    const std::string date = xmp_date_string(*metadata.date);
    out += "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n<xmp:ModifyDate>" + date + "</xmp:ModifyDate>\n";
  }
  out += "<xmpMM:DocumentID>" + uuid_uri(content) + "</xmpMM:DocumentID>\n";
  out += "</rdf:Description>\n";
  identification(out, conformance);
  out += "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return out;
}

}  // namespace selvo::pdf
