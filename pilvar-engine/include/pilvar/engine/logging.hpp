#pragma once
// The engine's log records: a level, the target (the module the record comes
// from, such as "pilvar_engine::settings::store") and an English text. They
// go to the process's default logger, which the app shell points at the logs
// folder; tests read them through a sink of their own.

#include <string_view>

namespace pilvar::engine::logging {

enum class Level { Info, Warn, Error };

void info(std::string_view target, std::string_view text);
void warn(std::string_view target, std::string_view text);
void error(std::string_view target, std::string_view text);

// Whether records of the level reach the logger.
bool enabled(Level level);
// Writes out what the logger holds.
void flush();

}  // namespace pilvar::engine::logging
