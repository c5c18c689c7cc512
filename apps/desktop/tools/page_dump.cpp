// Writes each file of the page's asset table, as the shell serves it, into a
// folder: <folder><key> with the body, and <folder><key>.policy with the
// content-security policy of an HTML file. The page tests serve from there.

#include <filesystem>
#include <fstream>
#include <iostream>

#include "pilvar/desktop/page_assets.hpp"
#include "../src/page_table.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: apps_desktop_page_dump <folder>\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  for (const auto& file : pilvar::desktop::page::stored_files()) {
    auto asset = pilvar::desktop::page::find(file.key);
    if (!asset) {
      std::cerr << "the asset table does not serve " << file.key << "\n";
      return 1;
    }
    const auto path = folder / std::filesystem::path(file.key).relative_path();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << asset->body;
    if (!asset->policy.empty()) std::ofstream(path.string() + ".policy", std::ios::binary) << asset->policy;
  }
  return 0;
}
