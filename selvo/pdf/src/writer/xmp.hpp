#pragma once
// The XMP packet of a document's metadata, which PDF/A readers take as the
// authoritative copy of the information dictionary.

#include <string>

#include "selvo/pdf/document.hpp"

namespace selvo::pdf {

std::string xmp_packet(const Metadata& metadata);

}  // namespace selvo::pdf
