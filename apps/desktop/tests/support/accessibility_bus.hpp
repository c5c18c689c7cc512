#pragma once
// The program's windows and menus as a person's assistive tools see them,
// read and used through the accessibility bus by the dump tool the Xvfb
// tests are built with (`PILVAR_ATSPI_DUMP`).

#include <chrono>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop_session.hpp"

namespace pilvar::desktop::testing {

// The lines of the program's outline ("frame TITLE", "menu TITLE", ...) that
// start with one of `kinds`.
inline std::vector<std::string> outline_lines(DesktopSession& session, const Child& program,
                                              std::initializer_list<std::string_view> kinds) {
  std::vector<std::string> lines;
  const auto text = session.output_of({PILVAR_ATSPI_DUMP, std::to_string(program.pid())});
  if (!text) return lines;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    for (const std::string_view kind : kinds) {
      if (line.starts_with(kind)) {
        lines.push_back(line);
        break;
      }
    }
  }
  return lines;
}

// Chooses the item of the menu as a person would; false when it was not
// there within the patience.
inline bool choose(DesktopSession& session, const Child& program, const std::string& menu, const std::string& item) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    if (session.output_of({PILVAR_ATSPI_DUMP, std::to_string(program.pid()), menu, item}) == "activated\n")
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

}  // namespace pilvar::desktop::testing
