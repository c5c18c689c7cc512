#pragma once
// A hint to the memo's block allocation (see MEMO.md, "What a call costs").

namespace selvo::utils {

// While one is alive on a thread, the memo's entries and records made on
// that thread come from the general allocator instead of the thread's slab.
// For calls whose results the memo mostly drops at once: a slab goes back
// only when all its blocks have gone, so short-lived blocks cut between
// kept ones would keep every slab they share, and memory would grow with
// every call.
class ShortLivedBlocks final {
 public:
  ShortLivedBlocks();
  ~ShortLivedBlocks();
  ShortLivedBlocks(const ShortLivedBlocks&) = delete;
  ShortLivedBlocks& operator=(const ShortLivedBlocks&) = delete;
};

}  // namespace selvo::utils
