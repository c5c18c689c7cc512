#pragma once
// The XMP packet of a document's metadata, which PDF/A readers take as the
// authoritative copy of the information dictionary.

#include <string>

#include "selvo/pdf/document.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::pdf {

// The identification of the chosen standards goes with it: the PDF/A part
// and conformance and the PDF/UA part. The document id is the URI of a UUID
// made from `content`, a hash of what the document holds.
std::string xmp_packet(const Metadata& metadata, const ConformanceSet& conformance, utils::Hash128 content);

// "uuid:" and the hash as a UUID of the version kept for ids made by other
// means than time or name hashing (8), with the standard variant bits.
std::string uuid_uri(utils::Hash128 hash);

}  // namespace selvo::pdf
