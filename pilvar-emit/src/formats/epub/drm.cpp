#include "pilvar/emit/formats/epub/drm.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/epub/package.hpp"
#include "pilvar/emit/formats/xml/parse.hpp"
#include "selvo/utils/utf8.hpp"

namespace pilvar::emit::formats::epub::drm {
namespace {

namespace xp = xml::parse;

constexpr std::string_view kRights = "META-INF/rights.xml";
constexpr std::string_view kEncryption = "META-INF/encryption.xml";

// The two font obfuscation schemes, as their publishers identify them.
constexpr std::array<std::string_view, 2> kFontObfuscation = {
    "http://www.idpf.org/2008/embedding",
    "http://ns.adobe.com/pdf/enc#RC",
};

// Compares the local name, so the namespace prefix a book picked does not matter.
bool is_element(const xp::Node& node, std::string_view local) {
  return node.kind == xp::NodeKind::Element && node.local_name() == local;
}

// Decided by the first EncryptionMethod of the subtree at `data`, the
// element itself first, in document order.
bool only_obfuscates_fonts(const xp::Document& doc, xp::NodeId data) {
  for (xp::NodeId id = data; id != xp::kNoNode; id = package::next_below(doc, data, id)) {
    if (!is_element(doc.node(id), "EncryptionMethod")) continue;
    for (const xp::Attribute& attr : doc.attributes(doc.node(id))) {
      if (attr.name.local != "Algorithm") continue;
      const std::string_view algorithm = core::utf8::trim(attr.value);
      // The first Algorithm attribute settles the answer; later attributes and methods are not
      // looked at.
      return std::find(kFontObfuscation.begin(), kFontObfuscation.end(), algorithm) != kFontObfuscation.end();
    }
    return false;
  }
  // An entry without any EncryptionMethod says nothing about fonts, so check treats it as
  // protection.
  return false;
}

}  // namespace

std::optional<FormatError> check(source::BookSource& source) {
  if (source.has_name(kRights)) return FormatError::ebook_drm();
  if (!source.has_name(kEncryption)) return std::nullopt;
  auto bytes = source.read(kEncryption);
  if (!bytes) {
    // An encryption list that is itself encrypted means protection; other read errors are passed
    // on as they are.
    if (bytes.error().kind() == FormatError::Kind::ZipEncrypted) return FormatError::ebook_drm();
    return bytes.error();
  }
  const std::string text = selvo::utils::utf8::to_valid(
      std::string_view(reinterpret_cast<const char*>((*bytes).data()), (*bytes).size()));
  const auto doc = xp::parse(text);
  if (!doc) return FormatError::ebook_drm();
  // Goes through all nodes by id, so entries are found at any depth. One entry that is not about
  // fonts refuses the whole book.
  for (xp::NodeId id = 0; id < (*doc).size(); ++id) {
    if (is_element((*doc).node(id), "EncryptedData") && !only_obfuscates_fonts(*doc, id)) {
      return FormatError::ebook_drm();
    }
  }
  return std::nullopt;
}

}  // namespace pilvar::emit::formats::epub::drm
