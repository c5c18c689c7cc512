#pragma once
// The native end of the page's command channel: the window shell's command
// handler. It finds the command by its exact name, reads the command's
// arguments by key in the order of its declaration (tools/bindings.txt),
// runs the body and answers the call once: with the result's JSON, with the
// body's AppError object, or with a plain JSON string when the channel
// itself failed (unknown command, missing or malformed argument).
//
// Direct commands run to completion inside the handler; blocking ones move
// to the window shell's blocking pool and answer from there, so the thread
// that delivers calls never waits on a render, a save, a dialog or the disk.
// Lane commands move to the pool too, one at a time for each calling window
// and in the order called: each answers the whole job, which for a job of
// thousands of files takes long enough to stall the windows' drawing, and a
// later call's answer must never reach the page before an earlier one's.
// A body that throws is answered as "core.internal" and the program goes on.

#include <optional>
#include <string_view>

#include "pilvar/desktop/shell.hpp"

namespace pilvar::desktop {
class App;
}

namespace pilvar::desktop::commands {

inline constexpr std::string_view kLogTarget = "pilvar_desktop_lib::commands";

enum class Execution { Direct, Blocking, Lane };

// The command handler: answers `call` through `answer`, at once for a direct
// command or an unknown name, later (from the blocking pool) for a blocking
// or lane one. Install it as `shell::Handlers::command`.
void handle(App& app, shell::Invocation call, shell::Responder<shell::CommandAnswer> answer);

// How the named command runs; none for a name no command has.
std::optional<Execution> execution_of(std::string_view name);

}  // namespace pilvar::desktop::commands
