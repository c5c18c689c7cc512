/*
 * Builds the plain-text diagnostics report, one translated label and value per line. render treats
 * the facts and the crash record as untested text: a value is shown only if it passes a length and
 * character check, or matches a fixed word, and otherwise the catalogue's withheld text stands in
 * its place. Once all lines are joined, the home folder is replaced by "~" in the whole text.
 * os_version reads the system's version for such a report, and crash_location is the check for the
 * place a crash record names.
 */
#include "pilvar/engine/diagnostics.hpp"

#include <array>
#include <cstddef>
#include <fstream>
#include <string>

#include <sys/utsname.h>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/utf8.hpp"

namespace pilvar::engine::diagnostics {
namespace {

// The program's own source files.
constexpr std::array<std::string_view, 4> kSourceExtensions = {".cpp", ".hpp", ".inc", ".h"};
constexpr std::size_t kMaxLocationPath = 160;
// Holds for the line and the column alike: 999999 passes, 1000000 does not.
constexpr std::size_t kMaxLineDigits = 6;
// A home folder this short ("/") would replace far too much.
constexpr std::size_t kMinHomeBytes = 3;

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool lower(char c) { return c >= 'a' && c <= 'z'; }

// Between `min` and `max` characters, each letter or digit when `letters`,
// else passing `extra`; all values tested here are ASCII, so bytes count.
template <class Extra>
bool of_class(std::string_view value, std::size_t min, std::size_t max, Extra extra) {
  // Callers here pass a minimum of 1, so an empty value fails and is shown as withheld, not as a
  // blank.
  if (value.size() < min || value.size() > max) return false;
  for (const char c : value) {
    if (!extra(c)) return false;
  }
  return true;
}

bool any_of(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

bool version_ok(std::string_view v) {
  return of_class(v, 1, 32, [](char c) { return alnum(c) || any_of(".+-", c); });
}

bool all_digits(std::string_view text, std::size_t max) {
  return of_class(text, 1, max, digit);
}

// Chooses between a value and the withheld text, which is looked up once per report. It tests
// nothing itself: the caller passes the verdict as `ok`.
class Allow {
 public:
  explicit Allow(core::Lang lang) : withheld_(core::i18n::t(lang, "diagnostics.withheld")) {}
  std::string operator()(std::string_view value, bool ok) const { return ok ? std::string(value) : withheld_; }

 private:
  std::string withheld_;
};

// Splits the status at its first space, so "ask (Services)" gives the word "ask" and the rest
// "(Services)". Without a space the whole status is the word and the rest is empty.
std::string right_click_value(std::string_view status, core::Lang lang, const Allow& allow) {
  const auto space = status.find(' ');
  const std::string_view word = status.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : status.substr(space + 1);
  const bool word_ok = word == "on" || word == "off" || word == "ask" || word == "none";
  const bool rest_ok = rest.empty() || rest == "(Registry)" || rest == "(Services)";
  // One unknown half withholds the whole status. This has to come before the lookup below, which
  // builds a catalogue key from the word.
  if (!word_ok || !rest_ok) return allow(status, false);
  std::string shown = core::i18n::t(lang, "diagnostics.right_click_" + std::string(word));
  // The published mechanism `Registry` is, on this system, the desktop
  // entry that the program installs; the line says what the user has.
  if (rest == "(Registry)") return shown + " (desktop entry)";
  if (!rest.empty()) shown += " " + std::string(rest);
  return shown;
}

// Goes on after the inserted text, so a replacement is never searched again. `from` must not be
// empty, since an empty string matches everywhere and the loop would not end; render's minimum
// home length sees to that.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

// Accepts the "path:line:column" form that crash::location builds, if the path is relative and
// names a source file. It is read from the right: in "src/a.cpp:12:5" the last colon is at 12 and
// the one before at 9, which leaves "12", "5" and "src/a.cpp". The record of a fatal signal has an
// empty location, so it fails here.
bool crash_location(std::string_view text) {
  const auto second = text.rfind(':');
  // A colon at position 0 is refused too, because `second - 1` below would wrap round.
  if (second == std::string_view::npos || second == 0) return false;
  const auto first = text.rfind(':', second - 1);
  if (first == std::string_view::npos) return false;
  const std::string_view path = text.substr(0, first);
  if (!all_digits(text.substr(first + 1, second - first - 1), kMaxLineDigits)) return false;
  if (!all_digits(text.substr(second + 1), kMaxLineDigits)) return false;
  if (path.size() < 3 || path.starts_with('/')) return false;
  bool source = false;
  for (const std::string_view extension : kSourceExtensions) source |= path.ends_with(extension);
  if (!source) return false;
  // Compares whole components, so "src/../a.cpp" is refused while "src/a..b.cpp" passes. The last
  // component ends at the path's size, and the next start then lies beyond it and stops the loop.
  for (std::size_t start = 0; start <= path.size();) {
    const auto end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  // The set has no colon, space or backslash, so a path with a drive letter such as "C:/a.cpp"
  // fails here.
  return of_class(path, 1, kMaxLocationPath, [](char c) { return alnum(c) || any_of("_./-", c); });
}

std::string render(const DiagnosticsFacts& facts, const std::optional<crash::CrashMarker>& crash,
                   const std::optional<std::filesystem::path>& home, core::Lang lang) {
  using core::i18n::t;
  const Allow allow(lang);
  const std::string unknown = t(lang, "diagnostics.unknown");

  const bool os_ok = facts.os_name == "linux" || facts.os_name == "macos" || facts.os_name == "windows";
  std::string kinds;
  // Each kind is judged alone, so one that fails does not hide the others.
  for (const std::string& kind : facts.kinds) {
    if (!kinds.empty()) kinds += ", ";
    kinds += allow(kind, of_class(kind, 1, 16, lower));
  }
  std::string last_crash = t(lang, "diagnostics.no_crash");
  // A record that could not be parsed arrives as a marker with empty fields. It still counts as a
  // crash, with all four parts withheld.
  if (crash) {
    const std::string location = allow(crash->location, crash_location(crash->location));
    const std::string thread =
        allow(crash->thread, of_class(crash->thread, 1, 40, [](char c) { return alnum(c) || any_of("_-", c); }));
    // 20 is the length of "2025-03-14T09:26:53Z"; 25 leaves room for an offset in place of the Z,
    // as in "+01:00".
    const std::string time =
        allow(crash->time, of_class(crash->time, 20, 25, [](char c) { return digit(c) || any_of("-:TZ+", c); }));
    const std::string version = allow(crash->version, version_ok(crash->version));
    last_crash = t(lang, "diagnostics.crash_line",
                   {{"location", location}, {"thread", thread}, {"time", time}, {"version", version}});
  }

  // The order here is the order of the report, and each key also selects the label
  // "diagnostics.<key>". A missing webview or locale reads as unknown, which differs from a value
  // that was withheld.
  const std::pair<std::string_view, std::string> lines[] = {
      {"product", allow(facts.product, facts.product == "Pilvar")},
      {"version", allow(facts.version, version_ok(facts.version))},
      {"os", allow(facts.os_name, os_ok) + " " +
                 allow(facts.os_version, of_class(facts.os_version, 1, 40,
                                                  [](char c) { return alnum(c) || any_of(" .()_-", c); }))},
      {"arch", allow(facts.arch, of_class(facts.arch, 1, 16, [](char c) { return lower(c) || digit(c) || c == '_'; }))},
      {"webview", facts.webview ? allow(*facts.webview, of_class(*facts.webview, 1, 32,
                                                                 [](char c) { return digit(c) || c == '.'; }))
                                : unknown},
      // A language tag or a POSIX locale name ("en_US.UTF-8", "sr_RS@latin").
      {"locale", facts.locale ? allow(*facts.locale, of_class(*facts.locale, 1, 35,
                                                              [](char c) { return alnum(c) || any_of("-_.@", c); }))
                              : unknown},
      {"kinds", kinds},
      {"right_click", right_click_value(facts.right_click, lang, allow)},
      {"last_crash", last_crash},
  };

  std::string text = t(lang, "diagnostics.heading") + "\n";
  for (const auto& [key, value] : lines) text += t(lang, "diagnostics." + std::string(key)) + ": " + value + "\n";

  if (home) {
    const std::string home_text = core::utf8::to_valid(home->native());
    if (home_text.size() >= kMinHomeBytes) {
      replace_all(text, home_text, "~");
      // The second pass finds the home folder where it was written with forward slashes although
      // the path itself uses backslashes.
      std::string slashed = home_text;
      for (char& c : slashed) {
        if (c == '\\') c = '/';
      }
      replace_all(text, slashed, "~");
    }
  }
  return text;
}

std::string os_version() {
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (!line.starts_with("VERSION_ID=")) continue;
    // "VERSION_ID=" is 11 characters long. The value may be quoted: "24.04" in quotes has 7
    // characters, and the 5 between them are kept.
    std::string value = line.substr(11);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (!value.empty()) return value;
  }
  // Reached when the file can't be opened or gives no usable version. This is the kernel's
  // release, not the distribution's version; if it fails too, the empty result is one that render
  // withholds.
  utsname system{};
  if (::uname(&system) == 0) return system.release;
  return {};
}

}  // namespace pilvar::engine::diagnostics
