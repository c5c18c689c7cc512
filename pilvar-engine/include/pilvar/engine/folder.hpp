#pragma once
// Where a file found in a scanned folder sits in that folder's tree.

#include <cstdint>
#include <string>
#include <vector>

namespace pilvar::engine {

struct TreePlace {
  // The root folder's index in the job's list of root folders.
  std::uint32_t root = 0;
  // The folders between the root and the file, outermost first, as the file
  // system names them (raw bytes, not text); empty directly in the root.
  std::vector<std::string> segments;

  friend bool operator==(const TreePlace&, const TreePlace&) = default;
};

}  // namespace pilvar::engine
