#pragma once
// The XMP packet of a document's metadata, which PDF/A readers take as the
// authoritative copy of the information dictionary.

#include <string>

#include "selvo/pdf/document.hpp"

namespace selvo::pdf {

// The identification of the chosen standards goes with it: the PDF/A part
// and conformance and the PDF/UA part.
std::string xmp_packet(const Metadata& metadata, const ConformanceSet& conformance);

}  // namespace selvo::pdf
