#pragma once
// This program's own temporary files that a killed run left behind: the
// writer's ("." + the start of the target's name + ".pilvar-" + 16
// hexadecimal digits + ".tmp", crash records' included) and the folder
// probe's (".pilvar-probe-" + 16 hexadecimal digits + ".tmp"). They are
// removed by their exact pattern, and only when they are older than the
// running process, belong to its user and no writer holds them, so that no
// other program's file and no write in flight is ever touched.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace pilvar::engine::save::stale {

// Whether `name` has the form of one of this program's temporary names.
bool is_own_temporary(std::string_view name);

// Removes the stale temporary files directly in `folder` (never through a
// link, never in a subfolder); how many were removed. Errors leave the file
// where it is.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder);

// The same, once per folder in a run: a temporary this run leaves is never
// stale for it, so one look suffices. The save flow calls it before it
// writes into a folder.
void remove_stale_once(const std::filesystem::path& folder);

}  // namespace pilvar::engine::save::stale
