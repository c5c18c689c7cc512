/*
 * Turns launch kinds into names, values outside the enum reading as "Unknown" too, and reports one
 * fixed kind, Unknown.
 */
#include "pilvar/shell/launch.hpp"

namespace pilvar::shell::launch {

std::string_view to_string(LaunchKind kind) {
  switch (kind) {
    case LaunchKind::Normal:
      return "Normal";
    case LaunchKind::ForWork:
      return "ForWork";
    case LaunchKind::Unknown:
      break;
  }
  return "Unknown";
}

void watch_launch() {}

LaunchKind launched() { return LaunchKind::Unknown; }

}  // namespace pilvar::shell::launch
