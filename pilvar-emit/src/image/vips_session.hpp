#pragma once
// The image library is started once per process, with its operation cache
// off: its cache keys on buffer addresses, and our buffers are short-lived,
// so a later buffer at the same address could be served stale pixels.
//
// Its own thread pool is cut to one worker. With several, a tile that fails
// to decode stops the pool while other workers are still taking work, which
// ends in an assertion inside the library, and which of the other tiles
// finish first decides whether the picture fails at all. Our parallelism is
// our own: each conversion runs on the caller's thread.

#include <mutex>
#include <shared_mutex>
#include <string>

namespace vips {
class VError;
}

namespace pilvar::emit::image::detail {

// Starts the library on first use; false when it could not start.
bool ensure_vips();

// Every use of the library holds one of these two. The library's error
// buffer is process-wide, so a decode whose error text we report holds the
// library alone, and the text is its own; work that reports no text shares
// the library with other such work.
std::unique_lock<std::shared_mutex> vips_alone();
std::shared_lock<std::shared_mutex> vips_shared();

// The library's message for a failure, its lines joined, and its shared
// error buffer cleared.
std::string vips_message(const vips::VError& error);

}  // namespace pilvar::emit::image::detail
