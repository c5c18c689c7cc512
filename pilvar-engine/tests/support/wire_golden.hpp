#pragma once
// The golden checks of the published JSON forms: a value written to its
// expected text and read back to the same text, and the reader's refusal.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pilvar/core/wire.hpp"

namespace pilvar::wire_golden {

// Writes `value`, compares the text with `expected`, reads it back and
// writes it again: the same text, so nothing was lost on the way.
template <class T>
void golden(const T& value, std::string_view expected) {
  const std::string written = core::wire::write(value).dump();
  EXPECT_EQ(written, expected);
  const auto back = core::wire::read<T>(core::wire::Json::parse(written));
  ASSERT_TRUE(back.has_value()) << written << ": " << back.error().str();
  EXPECT_EQ(core::wire::write(*back).dump(), written);
}

// The reader's message for `text`, or nothing when it reads.
template <class T>
std::string failure(std::string_view text) {
  const auto result = core::wire::read<T>(core::wire::Json::parse(text));
  return result ? std::string() : result.error().str();
}

}  // namespace pilvar::wire_golden
