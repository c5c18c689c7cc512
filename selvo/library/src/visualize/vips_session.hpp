#pragma once
// The image library, started once per process with its operation cache off
// (its cache keys on buffer addresses, and our buffers are short-lived) and
// its own thread pool cut to one worker (our parallelism is the caller's).
// Its error buffer is process-wide, so a decode whose message is reported
// holds the library alone.

#include <mutex>
#include <string>

namespace vips {
class VError;
}

namespace selvo::library::visualize::detail {

// Starts the library on first use; false when it could not start.
bool ensure_vips();
std::unique_lock<std::mutex> vips_alone();
// The library's message for a failure, its lines joined, and its error
// buffer cleared.
std::string vips_message(const vips::VError& error);

}  // namespace selvo::library::visualize::detail
