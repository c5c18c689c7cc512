#pragma once
// The shared frame of the generated command glue (src/commands/table.cpp):
// the table it fills, the reading of one argument by its key, and the
// writing of a body's answer. The rejections of the channel itself (unknown
// command, missing or malformed argument, a result that can't be written)
// are plain JSON strings; a body's own failure is its AppError object.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "pilvar/core/wire.hpp"
#include "pilvar/desktop/commands/call.hpp"
#include "pilvar/desktop/commands/dispatch.hpp"
#include "pilvar/desktop/shell.hpp"

namespace pilvar::desktop::commands::frame {

// A call's arguments: the payload when it is a JSON object, else nothing
// (every argument is then missing).
using Args = const core::wire::Json*;

struct Command {
  std::string_view name;
  Execution execution;
  // The command acts for the calling window.
  bool window;
  shell::CommandAnswer (*run)(Call& call, const Args& args);
};

// Every command, in the order of their declaration.
extern const std::array<Command, 52> kCommands;

// A rejection of the channel: a plain JSON string.
shell::CommandAnswer refuse(std::string_view text);
std::string missing_key(std::string_view command, std::string_view key);
std::string invalid_argument(std::string_view command, std::string_view key, std::string_view reason);

// Reads the argument under `key` into `out`; the call's rejection when it is
// missing or can't be read.
template <class T>
std::optional<shell::CommandAnswer> take(const Args& args, std::string_view command, std::string_view key, T& out) {
  if (args == nullptr) return refuse(missing_key(command, key));
  const auto found = args->find(std::string(key));
  if (found == args->end()) return refuse(missing_key(command, key));
  auto read = core::wire::read<T>(*found);
  if (!read) return refuse(invalid_argument(command, key, read.error().str()));
  out = std::move(*read);
  return std::nullopt;
}

// The answer of a result: its JSON text, or the writer's refusal as a plain
// string when it can't be written (text that is not UTF-8).
shell::CommandAnswer written_json(const core::wire::Json& json);

template <class T>
shell::CommandAnswer written(const T& value) {
  return written_json(core::wire::write(value));
}

inline shell::CommandAnswer nothing() { return {true, "null"}; }

template <class T>
shell::CommandAnswer respond(const Reply<T>& reply) {
  if (!reply) return {false, reply.error().rejection_json()};
  if constexpr (std::is_void_v<T>) {
    return nothing();
  } else {
    return written(*reply);
  }
}

template <class T>
shell::CommandAnswer respond(const T& value) {
  return written(value);
}

}  // namespace pilvar::desktop::commands::frame
