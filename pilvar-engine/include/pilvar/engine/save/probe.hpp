#pragma once
// Whether a folder takes new files, told by creating and removing a file
// with a name nobody can predict.

#include <filesystem>
#include <system_error>

#include "pilvar/engine/save/atomic.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::engine::save::probe {

// Creates ".pilvar-probe-<token>.tmp" new in the folder and removes it; the
// system's error when it can't be created. A probe that can't be removed
// is logged and the folder still counts as writable.
selvo::utils::Expected<void, std::error_code> probe_writable(
    const std::filesystem::path& folder, const atomic::SystemCalls& calls = atomic::system_calls());

}  // namespace pilvar::engine::save::probe
