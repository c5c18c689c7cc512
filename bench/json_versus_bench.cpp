// Our streaming JSON reader against nlohmann's SAX reader on the same
// generated data: every event is read and dropped, no tree is built.
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "pilvar/text/json_stream.hpp"
#include "versus.hpp"

namespace {

namespace json = pilvar::text::json;

// The seed is fixed, so repeated runs of one build read the same text. Size is tested before each
// object, so the result overshoots the target by up to one object and the closing bracket; a
// target of 2 or less gives an empty array, still valid JSON.
std::string generated_json(std::size_t target) {
  std::mt19937 rng(2025);
  // The doubled backslashes leave escapes in the JSON itself, so the readers must decode them,
  // beside raw UTF-8 that needs none.
  static const char* const kWords[] = {"alpha", "beta", "résumé", "line\\nbreak", "数据", "quote \\\"x\\\"", "\\u00e9t\\u00e9"};
  std::string out = "[\n";
  for (std::size_t i = 0; out.size() < target; ++i) {
    if (i > 0) out += ",\n";
    // A draw of 1234 is written 1234.25e-1, so each price has both a fraction and an exponent to
    // parse.
    out += "  {\"id\": " + std::to_string(i) + ", \"name\": \"" + kWords[rng() % std::size(kWords)] +
           "\", \"price\": " + std::to_string(rng() % 10000) + ".25e-1, \"active\": " +
           (rng() % 2 == 0 ? "true" : "false") + ", \"tags\": [\"" + kWords[rng() % std::size(kWords)] +
           "\", null, " + std::to_string(rng() % 100) + "], \"nested\": {\"depth\": {\"more\": [1, 2, 3]}}}";
  }
  out += "\n]\n";
  return out;
}

// Counts the events and drops them.
struct CountingSax final : nlohmann::json_sax<nlohmann::json> {
  // Each generated object adds 28 events, keys and brackets included, and the outer array adds 2.
  std::uint64_t events = 0;
  // A handler must return true for the parse to go on; the count is never zero after the
  // increment, short of 64-bit wraparound.
  bool null() override { return ++events != 0; }
  bool boolean(bool) override { return ++events != 0; }
  bool number_integer(number_integer_t) override { return ++events != 0; }
  bool number_unsigned(number_unsigned_t) override { return ++events != 0; }
  bool number_float(number_float_t, const string_t&) override { return ++events != 0; }
  bool string(string_t&) override { return ++events != 0; }
  bool binary(binary_t&) override { return ++events != 0; }
  bool start_object(std::size_t) override { return ++events != 0; }
  bool key(string_t&) override { return ++events != 0; }
  bool end_object() override { return ++events != 0; }
  bool start_array(std::size_t) override { return ++events != 0; }
  bool end_array() override { return ++events != 0; }
  // Returning false makes sax_parse return false, which the benchmark turns into an exception.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_JsonVersusNlohmannSax(benchmark::State& state) {
  const std::string text = generated_json(static_cast<std::size_t>(state.range(0)));
  versus::race(
      state, text.size(),
      [&] {
        json::events::Events reader(text, 512);
        std::uint64_t events = 0;
        for (;;) {
          const json::events::Next next = reader.next_event();
          // Two layers: an empty outer result is a read error, an empty inner one the normal end
          // of input.
          if (!next.has_value()) throw std::runtime_error("the generated JSON does not read");
          if (!next.value()) break;
          ++events;
        }
        // Keeps the count observable, so the optimizer can't discard the work behind it.
        benchmark::DoNotOptimize(events);
      },
      [&] {
        CountingSax sax;
        if (!nlohmann::json::sax_parse(text, &sax)) throw std::runtime_error("the generated JSON does not read");
        benchmark::DoNotOptimize(sax.events);
      });
}
VERSUS_SIZES(BM_JsonVersusNlohmannSax);

}  // namespace
