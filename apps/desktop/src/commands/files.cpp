// Opening and adding files, the open dialog, and rescanning a folder job:
// each reads the disk, so they run on the blocking pool.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands/busy.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/kinds.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/desktop/commands/bodies.hpp"
#include "pilvar/desktop/events.hpp"
#include "pilvar/desktop/intake.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/save_actions.hpp"
#include "pilvar/desktop/scan_progress.hpp"
#include "pilvar/desktop/shapes.hpp"
#include "pilvar/desktop/state.hpp"

namespace pilvar::desktop::commands {
namespace {

// Each text becomes one path, in the same order and with duplicates kept; nothing here looks at
// the disk.
Paths paths_of(const std::vector<std::string>& texts) { return {texts.begin(), texts.end()}; }

}  // namespace

Reply<engine::JobInfo> job_open(Call& call, std::vector<std::string> paths) {
  return intake::open_job(call.app, call.window, paths_of(paths));
}

// The default reporter has neither a sink nor a cancel flag set, so adding files sends the window
// no scan progress and registers nothing in the scans table for intake_cancel_scan to stop.
Reply<engine::JobInfo> job_add_files(Call& call, std::uint32_t job, std::vector<std::string> paths) {
  engine::ScanReporter silent;
  return lift(call.state.jobs->add_intake(job, paths_of(paths), silent));
}

Reply<engine::JobInfo> job_set_scan(Call& call, std::uint32_t job, core::ScanOptions scan) {
  // Registered under the window's label, the same key intake_cancel_scan uses, so the flag must be
  // in the reporter before set_scan begins.
  const intake::Scans::Flag flag = call.state.scans.start(call.window);
  engine::ScanReporter reporter;
  reporter.cancel = flag;
  // The sink holds call by reference, so it's valid only while this function runs. A progress
  // event that can't be sent is logged by send_to and doesn't stop the scan.
  reporter.sink = [&call](const engine::IntakeProgress& progress) {
    const ScanProgressView view{call.window, progress};
    events::send_to(call.app, call.window, {events::kIntakeScanProgress, core::wire::write(view)});
  };
  // Kept in a variable, not returned at once, so that finish() below takes the flag back after a
  // failed rescan as well as a good one.
  auto rescanned = call.state.jobs->set_scan(job, scan, reporter);
  call.state.scans.finish(call.window, flag);
  return lift(std::move(rescanned));
}

Reply<std::vector<std::string>> dialog_open_files(Call& call) {
  // Named so that it lives to the end of the function and covers the whole time the dialog is
  // open; an unnamed temporary would end on this line.
  const Busy busy(call.state, call.window);
  const core::Lang lang = language::current();
  // The kinds the program converts, then everything.
  std::vector<shell::FileFilter> filters(2);
  filters[0].name = core::i18n::t(lang, "dialog.filter_supported");
  // An extension abc becomes the pattern *.abc, so the list must give extensions without their
  // dot.
  for (const std::string_view extension : core::kinds::enabled_extensions()) {
    filters[0].patterns.push_back("*." + std::string(extension));
  }
  filters[1] = {core::i18n::t(lang, "dialog.filter_all"), {"*"}};
  const auto picked = call.app.shell().dialogs.pick_files(dialog::with_parent(call.app, call.window), filters,
                                                          core::i18n::t(lang, "dialog.open_title"));
  std::vector<std::string> texts;
  texts.reserve(picked.size());
  for (const std::filesystem::path& path : picked) texts.push_back(core::utf8::to_valid(path.native()));
  return texts;
}

}  // namespace pilvar::desktop::commands
