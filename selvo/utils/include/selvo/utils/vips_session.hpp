#pragma once
// The image library, one session for the whole process. It is started once
// with its operation cache off (its cache keys on buffer addresses, and our
// buffers are short-lived, so a later buffer at the same address could be
// served stale pixels) and its own thread pool cut to one worker (with
// several, a tile that fails to decode stops the pool while other workers
// still take work, which ends in an assertion inside the library; our
// parallelism is the caller's).
//
// Every use of the library holds one of the two locks. Its error buffer is
// process-wide, so a decode whose error text is reported holds the library
// alone, and the text is its own; work that reports no text shares it.

#include <mutex>
#include <shared_mutex>
#include <string>

namespace vips {
class VError;
}

namespace selvo::utils {

// Whether the library could be opened; it is opened on first use.
bool vips_available();
// Starts the library on first use; false when it could not start.
bool ensure_vips();
std::unique_lock<std::shared_mutex> vips_alone();
std::shared_lock<std::shared_mutex> vips_shared();
// The library's message for a failure, its lines joined, and its error
// buffer cleared.
std::string vips_message(const vips::VError& error);

}  // namespace selvo::utils
