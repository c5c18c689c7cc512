/*
 * Gives each kind of CoreError a dotted code, a short name cut from that code, and a readable
 * message.
 */
#include "pilvar/core/error.hpp"

namespace pilvar::core {

std::string_view CoreError::code() const {
  switch (kind_) {
    case Kind::Io:
      return "core.io";
    case Kind::Invalid:
      return "core.invalid";
    case Kind::Unsupported:
      return "core.unsupported";
    case Kind::Internal:
      break;
  }
  return "core.internal";
}

// Skips the five characters of "core.", so "core.io" gives "io"; a code with another prefix would
// be cut in the wrong place.
std::string_view CoreError::kind_name() const { return code().substr(5); }

std::string CoreError::display() const {
  switch (kind_) {
    case Kind::Io:
      return "I/O error: " + io_error_.message();
    case Kind::Invalid:
      return "invalid input: " + message_;
    case Kind::Unsupported:
      return "unsupported: " + message_;
    case Kind::Internal:
      break;
  }
  return "internal error: " + message_;
}

}  // namespace pilvar::core
