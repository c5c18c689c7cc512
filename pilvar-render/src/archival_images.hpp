#pragma once
// Pictures that PDF/A cannot carry as they are, brought into the output
// intent's colour space before the document is typeset: a CMYK JPEG without
// a colour profile of its own holds device inks, which no reader can place,
// and it would otherwise keep the whole document from being archived.

#include <cstddef>
#include <vector>

#include "pilvar/emit/virtual_files.hpp"

namespace pilvar::render::archival_images {

// Re-encodes in place each CMYK JPEG of `files` that carries no colour
// profile as an sRGB JPEG (the inks read through a standard CMYK profile by
// the colour manager); returns how many it converted. A file that is no
// such JPEG, or that cannot be decoded, is left as it is.
std::size_t convert_device_cmyk(std::vector<emit::VirtualFile>& files);

}  // namespace pilvar::render::archival_images
