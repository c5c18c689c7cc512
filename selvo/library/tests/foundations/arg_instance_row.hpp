#pragma once
// A row of the typed argument extractions' table: what the generated parts
// of the table (arg_instance_rows_<n>.cpp) give and the tests run.

#include <span>
#include <string>
#include <string_view>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"

namespace selvo::library::arg_instances_test {

enum class Method { All, Eat, Find, Named, Expect };

// What a run left: nothing, a value, or the failure as `describe` shows it.
struct Outcome {
  bool found = false;
  std::string failure;
};

// The failure as `testing::describe` shows it; defined with the tests, so
// that the parts of the table need not include the test engine.
std::string described_failure(const DiagList& diagnostics);

template <class T>
Outcome outcome(const DiagResult<T>& result) {
  if (!result.has_value()) return {false, described_failure(result.error())};
  if constexpr (requires { result.value().has_value(); }) return {result.value().has_value(), ""};
  return {true, ""};
}

struct InstanceRow {
  std::string_view ident;
  Method method;
  std::string_view name;
  const char* expected;
  CastInfo (*info)();
  Outcome (*run)(Args& args);
};

struct WaitingRow {
  std::string_view ident;
  std::string_view type;
};

inline constexpr std::string_view kProbeName = "probe";

// Every row whose target exists, and every row whose target waits for a type.
std::span<const InstanceRow> instance_rows();
std::span<const WaitingRow> waiting_rows();

}  // namespace selvo::library::arg_instances_test
