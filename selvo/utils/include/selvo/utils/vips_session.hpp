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

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>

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

// Where the library's own warnings go once it is started, each folded to one
// line, instead of the process's error stream, where they stood beside the
// program's log with no file named (a truncated picture's tile errors).
// Called from any decoding thread; with no sink they are dropped.
using LibraryWarningSink = void (*)(std::string_view message);
void set_library_warning_sink(LibraryWarningSink sink);
// Lines joined with "; ", empty ones left out.
std::string one_line(std::string_view text);

// Whether `bytes` can be allocated now. The library's GIF decoder takes its
// canvas (four bytes a pixel of the screen) from an allocator that ends the
// process when memory runs out; a GIF is decoded only after twice its
// canvas was found free here, so that a lack of memory fails the decode
// instead of the process.
bool room_for(std::uint64_t bytes);
// The bytes a GIF's canvas takes, from its screen size; 0 for too short a
// header.
std::uint64_t gif_canvas_bytes(std::span<const std::uint8_t> bytes);

}  // namespace selvo::utils
