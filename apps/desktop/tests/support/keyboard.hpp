#pragma once
// Key presses and clicks on a test display as a keyboard and a mouse make
// them (tests/xvfb/keyboard.cpp).

#include <cstddef>
#include <string>
#include <vector>

namespace pilvar::desktop::testing {

// Presses the keys (X key names such as "Control_L", "q") in order and lets
// them go in reverse, into the topmost window; false when the display or a
// key is unknown.
bool press_keys(const std::string& display_name, const std::vector<std::string>& keys);

// Types the text key by key into the topmost window (letters, digits and
// "/.-_~ ").
bool type_text(const std::string& display_name, const std::string& text);

// The pixels of the first icon the topmost window gives the desktop; 0
// when it gives none.
std::size_t top_window_icon_pixels(const std::string& display_name);

// Double-clicks the first button of the pointer at the display's point.
bool double_click(const std::string& display_name, int x, int y);

}  // namespace pilvar::desktop::testing
