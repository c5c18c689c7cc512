/*
 * Passes the engine's log lines to spdlog's default logger, with the target in brackets before the
 * text. Writing and the enabled check share one level mapping, so they agree on what gets logged.
 */
#include "pilvar/engine/logging.hpp"

#include <spdlog/spdlog.h>

namespace pilvar::engine::logging {
namespace {

spdlog::level::level_enum level_of(Level level) {
  switch (level) {
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      break;
  }
  // Error ends here, and so would a value outside the enumeration.
  return spdlog::level::err;
}

void write(Level level, std::string_view target, std::string_view text) {
  // The text is an argument and not the format string, so braces in it are printed as they are.
  spdlog::default_logger_raw()->log(level_of(level), "[{}] {}", target, text);
}

}  // namespace

void info(std::string_view target, std::string_view text) { write(Level::Info, target, text); }
void warn(std::string_view target, std::string_view text) { write(Level::Warn, target, text); }
void error(std::string_view target, std::string_view text) { write(Level::Error, target, text); }

bool enabled(Level level) { return spdlog::default_logger_raw()->should_log(level_of(level)); }

void flush() { spdlog::default_logger_raw()->flush(); }

}  // namespace pilvar::engine::logging
