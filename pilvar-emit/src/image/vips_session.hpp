#pragma once
// The image library is started once per process, with its operation cache
// off: its cache keys on buffer addresses, and our buffers are short-lived,
// so a later buffer at the same address could be served stale pixels.

#include <string>

namespace vips {
class VError;
}

namespace pilvar::emit::image::detail {

// Starts the library on first use; false when it could not start.
bool ensure_vips();

// The library's message for a failure, its lines joined, and its shared
// error buffer cleared.
std::string vips_message(const vips::VError& error);

}  // namespace pilvar::emit::image::detail
