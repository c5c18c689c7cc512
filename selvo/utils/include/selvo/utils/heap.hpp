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

// `release_free_memory` for the calls made again and again while memory is
// let go of bit by bit (every few hundred pages freed): skipped while
// another such call walks the heaps, and for four times as long as the last
// walk took after it ended. Each walk costs some 20 ms on a heap of a few
// hundred megabytes; calls that come in a burst (the pages freed while one
// thread waits for the rest) would otherwise walk it again and again with
// nothing allocated between them.
void release_free_memory_paced();

}  // namespace selvo::utils
