#pragma once
// The one value the window shell starts with: the program's identity, its
// security settings and where its page comes from, the package information,
// the default window icon, the access table and the page's asset table.
// Built once at start-up and read-only afterwards.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pilvar/desktop/access.hpp"

namespace pilvar::desktop {

struct SemanticVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none
};

struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // rows from the top, 4 bytes a pixel
};

struct AppContext {
  std::string product_name;
  std::string executable_name;
  std::string version;
  std::string identifier;

  // The policy every HTML file of the page is served under (completed per
  // response by page::find); the same while the page comes from the
  // development server.
  std::string_view content_security_policy;
  // The page's build folder relative to the configuration's, and the
  // development server's address.
  std::string page_location;
  std::string dev_url;
  // The context declares no window: the app shell creates every one in code.
  std::size_t declared_windows = 0;
  std::size_t plugin_settings = 0;

  std::string package_name;
  SemanticVersion package_version;
  std::string authors;
  std::string description;

  WindowIcon default_icon;
  const access::AccessTable* access = nullptr;
};

// Puts the context together; reads no file, setting or environment value.
AppContext app_context();

// The program's icon as SVG (the brand mark the page shows), embedded at
// build time: what the right-click entry installs into the user's icon
// theme, so that desktops show it beside the entry.
std::string_view icon_svg();

}  // namespace pilvar::desktop
