#pragma once
// Key presses on a test display as a keyboard makes them (tests/xvfb/keyboard.cpp).

#include <string>
#include <vector>

namespace pilvar::desktop::testing {

// Presses the keys (X key names such as "Control_L", "q") in order and lets
// them go in reverse, over the window at the display's corner; false when
// the display or a key is unknown.
bool press_keys(const std::string& display_name, const std::vector<std::string>& keys);

}  // namespace pilvar::desktop::testing
