#pragma once
// The error of the shared model's operations, with a stable code that names
// its catalogue message ("error." followed by the code).

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace pilvar::core {

class CoreError final {
 public:
  enum class Kind : std::uint8_t { Io, Invalid, Unsupported, Internal };

  static CoreError io(std::error_code cause) { return CoreError(Kind::Io, cause, {}); }
  static CoreError invalid(std::string message) { return CoreError(Kind::Invalid, {}, std::move(message)); }
  static CoreError unsupported(std::string message) {
    return CoreError(Kind::Unsupported, {}, std::move(message));
  }
  static CoreError internal(std::string message) { return CoreError(Kind::Internal, {}, std::move(message)); }

  Kind kind() const { return kind_; }
  // The operating-system error of `Io`.
  const std::error_code& io_error() const { return io_error_; }
  // The message of the other kinds.
  const std::string& message() const { return message_; }

  // "core.io", "core.invalid", "core.unsupported" or "core.internal".
  std::string_view code() const;
  // "io", "invalid", "unsupported" or "internal".
  std::string_view kind_name() const;
  // An English line for the log, such as "invalid input: ...".
  std::string display() const;

 private:
  CoreError(Kind kind, std::error_code io_error, std::string message)
      : kind_(kind), io_error_(io_error), message_(std::move(message)) {}

  Kind kind_;
  std::error_code io_error_;
  std::string message_;
};

}  // namespace pilvar::core
