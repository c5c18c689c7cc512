#pragma once
// Which of the window shell's own operations a page may call. Every window of
// the program gets the same grant: listening to its events, stopping, and
// closing itself; nothing else is implemented or admitted. The program's own
// commands are not governed here: the shell dispatches them for any window
// whose page is the program's own, and refuses them to every other page.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pilvar::desktop::access {

// The operation names, as the page posts them.
inline constexpr std::string_view kListen = "listen";
inline constexpr std::string_view kUnlisten = "unlisten";
inline constexpr std::string_view kCloseWindow = "close";

// True when `text` matches `pattern`, in which "*" stands for any run of
// characters (the empty run too) and every other character for itself, case
// counting.
bool glob_match(std::string_view pattern, std::string_view text);

struct AccessGrant {
  // Only the program's own pages; no grant admits a remote origin.
  bool local_only = true;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
};

struct GrantedOperation {
  std::string operation;
  AccessGrant grant;
};

class AccessTable final {
 public:
  // The program's table, built once from literals.
  static const AccessTable& app();

  // Whether a page may run the shell operation `operation`: granted to a
  // window or webview whose label matches, for a page of the program's own.
  bool admits(std::string_view operation, std::string_view window_label, std::string_view webview_label,
              bool own_page) const;

  // The program's own commands run for the program's own pages only; the
  // table holds no entry for them.
  static bool admits_command(bool own_page) { return own_page; }

  std::span<const GrantedOperation> granted() const { return granted_; }

 private:
  AccessTable();
  std::vector<GrantedOperation> granted_;
};

}  // namespace pilvar::desktop::access
