#pragma once
// Handing freed memory back to the system.

namespace selvo::utils {

// Hands the free pages of every heap of the process back to the system.
// Each thread allocates from a heap of its own, and what is freed there
// stays mapped for that heap alone: once a large part of a document's
// memory has been let go, the work that follows on other threads cannot
// reuse it. Handing the pages back keeps the peak lower, at the cost of a
// walk over the free lists; called where much has just been freed.
void release_free_memory();

}  // namespace selvo::utils
