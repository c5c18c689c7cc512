#pragma once
// The numbers that name open jobs, the files of a job and its revisions.
// Each is printed as a plain decimal number.

#include <cstdint>

namespace pilvar::engine {

// One open document, unique while the program runs.
using JobId = std::uint32_t;

// A job's revision counter: it only grows, and sticks at its largest value.
using Rev = std::uint32_t;

namespace ids {

// A file's number within its job, stable while the job is open whatever the
// order of the list. Numbered from 1: 0 is the merged document's number.
using FileId = std::uint32_t;

}  // namespace ids
}  // namespace pilvar::engine
