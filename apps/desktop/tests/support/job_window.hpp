#pragma once
// What the tests and benchmarks of the real job window share: a Markdown
// file of a given length, waiting for the page to show something, clicking
// a button by its name, and what a crash leaves behind.

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "desktop_session.hpp"

namespace pilvar::desktop::testing {

// About `pages` Letter pages of Markdown at the default options: a heading
// and a few paragraphs of plain words per page.
inline std::string long_markdown(int pages) {
  std::string text = "# A long document\n\n";
  const std::string sentence = "The quick preview shows every page as soon as it is ready, one after another. ";
  for (int page = 1; page <= pages; ++page) {
    text += "## Part " + std::to_string(page) + "\n\n";
    for (int paragraph = 0; paragraph < 9; ++paragraph) {
      for (int i = 0; i < 5; ++i) text += sentence;
      text += "\n\n";
    }
  }
  return text;
}

// Runs `script` (a function body returning a value) until it returns true,
// or the patience runs out; whether it did.
inline bool wait_until(DesktopSession& session, const std::string& script) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    if (session.run(script) == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// True once the job view shows page 1's image, decoded.
inline constexpr const char* kFirstPageShown =
    "const img = document.querySelector(\"img[alt='Page 1']\");"
    "return img !== null && img.complete && img.naturalWidth > 0;";

// A script that clicks the button whose accessible name is `name`, and
// returns whether it was there (for `wait_until`).
inline std::string click_button(const std::string& name) {
  return R"(
    const button = [...document.querySelectorAll("button")]
        .find((b) => (b.getAttribute("aria-label") || b.textContent).trim() === ")" + name + R"(");
    if (!button) return false;
    button.click();
    return true;
  )";
}

// What the program leaves in its support folder that a crash would.
inline std::vector<std::string> crash_leftovers(const std::filesystem::path& support) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(support, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.find("crash") != std::string::npos) found.push_back(name);
  }
  return found;
}

}  // namespace pilvar::desktop::testing
