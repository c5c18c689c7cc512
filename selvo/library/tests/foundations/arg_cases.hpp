#pragma once
// What the tests of the typed argument extractions share: the table's probes,
// cases of one argument each with the outcome expected, and a native that
// hands its arguments back.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arg_probes.hpp"
#include "engine_fixture.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/version.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/visualize/color.hpp"

namespace selvo::library::arg_instances_test {

using testing::ArgSpec;
using testing::describe;
using testing::int_value;
using testing::make_args;
using testing::str_value;
using testing::TestEngine;

// No instance takes a version: it shows every description in full.
inline Value probe_value() { return Value::from_version(Version({1, 2})); }

struct MessageCase {
  const char* label;
  Outcome (*run)(Args& args);
  std::string_view name;
  Value value;
  std::string expected;
};

template <auto Instance>
Outcome run_named(Args& args) {
  return outcome(Instance(args));
}

// An instance whose caller passes the name: asked for `probe`.
template <auto Instance>
Outcome run_passed(Args& args) {
  return outcome(Instance(args, kProbeName));
}

template <auto Instance>
Outcome run_expect(Args& args) {
  return outcome(Instance(args, "x"));
}

inline Value array_of(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }

inline Value dict_of(std::vector<std::pair<std::string_view, Value>> entries) {
  Dict dict;
  for (auto& [key, value] : entries) dict.insert(Str(key), std::move(value));
  return Value::from_dict(std::move(dict));
}

inline Value length_pt(double pt) { return Value::from_length(Length::from_abs(Abs::pt(pt))); }
inline Value symbol(std::string_view text) { return Value::from_symbol(Symbol::plain(text)); }
inline Value align(Alignment alignment) { return alignment.into_value(); }

// Each case gives one argument, named `probe` for named instances, at span
// 7; "ok", "absent" or the failure as `describe` shows it.
inline void run_cases(std::span<const MessageCase> cases) {
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.label);
    Args args = make_args({ArgSpec{c.name, c.value, 7}});
    Outcome result = c.run(args);
    std::string shown = !result.failure.empty() ? result.failure : result.found ? "ok" : "absent";
    EXPECT_EQ(shown, c.expected);
  }
}

inline constexpr std::string_view P = kProbeName;

// Hands its arguments back as an `arguments` value.
inline DiagResult<Value> echo_call(Engine&, const Context&, Args& args) { return Value::from_args(args.take()); }

inline constinit const NativeFuncData kEcho{.call = &echo_call, .name = "echo", .title = "Echo", .docs = "Echo.",
                                            .path = "echo"};

inline Value color(ProcessColor c) { return Value::from_color(Color(c)); }
inline Value fr(double shares) { return Value::from_fr(Fr(shares)); }
inline Value echo_func() { return Value::from_func(Func(kEcho, testing::span(9))); }

}  // namespace selvo::library::arg_instances_test
