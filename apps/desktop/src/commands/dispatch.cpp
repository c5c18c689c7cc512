#include "pilvar/desktop/commands/dispatch.hpp"

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "pilvar/engine/logging.hpp"

#include "pilvar/desktop/commands/frame.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/state.hpp"

namespace pilvar::desktop::commands {
namespace frame {

shell::CommandAnswer refuse(std::string_view text) {
  // A command name from the page may hold bytes that are not UTF-8.
  return {false, core::wire::Json(std::string(text)).dump(-1, ' ', false, core::wire::Json::error_handler_t::replace)};
}

std::string missing_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " needs the argument `" + std::string(key) + "`";
}

std::string invalid_argument(std::string_view command, std::string_view key, std::string_view reason) {
  return "command " + std::string(command) + " can't read its argument `" + std::string(key) + "`: " +
         std::string(reason);
}

shell::CommandAnswer written_json(const core::wire::Json& json) {
  try {
    return {true, json.dump()};
  } catch (const core::wire::Json::exception& refused) {
    return refuse(refused.what());
  }
}

}  // namespace frame

namespace {

const frame::Command* find(std::string_view name) {
  // Built once; names are matched byte for byte.
  static const std::unordered_map<std::string_view, const frame::Command*> kByName = [] {
    std::unordered_map<std::string_view, const frame::Command*> map;
    for (const frame::Command& command : frame::kCommands) map.emplace(command.name, &command);
    return map;
  }();
  const auto found = kByName.find(name);
  return found == kByName.end() ? nullptr : found->second;
}

// Reads the arguments, runs the body and writes its answer. A body that
// throws is an internal fault: it is logged and answered as "core.internal",
// and the program goes on.
shell::CommandAnswer run(const frame::Command& command, App& app, const shell::Invocation& call) {
  const std::shared_ptr<AppState> state = app.state();
  if (!state) return frame::refuse("command " + std::string(command.name) + ": the application state is not ready");
  if (command.window && call.window_label.empty()) {
    return frame::refuse("command " + std::string(command.name) + " acts for the calling window, and no window called");
  }
  core::wire::Json payload;
  frame::Args args = nullptr;
  if (!call.args_json.empty()) {
    payload = core::wire::Json::parse(call.args_json, nullptr, false);
    if (payload.is_object()) args = &payload;
  }
  Call context{app, *state, call.window_label};
  try {
    return command.run(context, args);
  } catch (const std::exception& fault) {
    engine::logging::error(kLogTarget, "command " + std::string(command.name) + " failed: " + fault.what());
    return {false, error::AppError::internal(fault.what(), language::current()).rejection_json()};
  } catch (...) {
    engine::logging::error(kLogTarget, "command " + std::string(command.name) + " failed with an unknown fault");
    return {false, error::AppError::internal("unknown fault", language::current()).rejection_json()};
  }
}

// Each window's lane: the lane calls it made that wait, and whether a pool
// task is answering them. A lane lives while it has calls.
class Lanes final {
 public:
  // Queues `task` behind the window's earlier calls; true when no pool task
  // answers that window's lane yet, so the caller starts one.
  bool push(const App* app, const std::string& window, std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    Lane& lane = lanes_[{app, window}];
    lane.waiting.push_back(std::move(task));
    return !std::exchange(lane.draining, true);
  }
  // The window's next call, or none once its lane is empty (the lane ends).
  std::optional<std::function<void()>> next(const App* app, const std::string& window) {
    const std::lock_guard lock(mutex_);
    const auto found = lanes_.find({app, window});
    if (found == lanes_.end()) return std::nullopt;
    if (found->second.waiting.empty()) {
      lanes_.erase(found);
      return std::nullopt;
    }
    std::function<void()> task = std::move(found->second.waiting.front());
    found->second.waiting.pop_front();
    return task;
  }

 private:
  struct Lane {
    std::deque<std::function<void()>> waiting;
    bool draining = false;
  };
  std::mutex mutex_;
  std::map<std::pair<const App*, std::string>, Lane> lanes_;
};

Lanes& lanes() {
  static Lanes every;
  return every;
}

}  // namespace

std::optional<Execution> execution_of(std::string_view name) {
  const frame::Command* command = find(name);
  if (command == nullptr) return std::nullopt;
  return command->execution;
}

void handle(App& app, shell::Invocation call, shell::Responder<shell::CommandAnswer> answer) {
  const frame::Command* command = find(call.command);
  if (command == nullptr) {
    answer.respond(frame::refuse("unknown command " + call.command));
    return;
  }
  if (command->execution == Execution::Direct) {
    answer.respond(run(*command, app, call));
    return;
  }
  // The blocking pool answers; a task dropped unanswered answers with the
  // responder's fallback.
  auto responder = std::make_shared<shell::Responder<shell::CommandAnswer>>(std::move(answer));
  if (command->execution == Execution::Lane) {
    std::string window = call.window_label;
    if (!lanes().push(&app, window, [command, &app, call = std::move(call), responder] {
          responder->respond(run(*command, app, call));
        }))
      return;
    app.pool().spawn([&app, window = std::move(window)] {
      while (std::optional<std::function<void()>> task = lanes().next(&app, window)) (*task)();
    });
    return;
  }
  app.pool().spawn([command, &app, call = std::move(call), responder] {
    responder->respond(run(*command, app, call));
  });
}

}  // namespace pilvar::desktop::commands
