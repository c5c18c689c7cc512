/*
 * Chooses the plural form of a number from rules kept as data. `parse_rules` turns the JSON into a
 * table from language code to rules; `form` looks up its language in the embedded table and passes
 * the rules to `form_by`, which returns the form of the first rule whose conditions all hold. The
 * helpers that read JSON throw, and `parse_rules` turns the exceptions into messages.
 */
#include "pilvar/core/plural.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "pilvar/core/i18n.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::core::i18n::plural {
namespace {

using Json = nlohmann::ordered_json;

Form read_form(const Json& value) {
  if (value == "one") return Form::One;
  if (value == "many") return Form::Many;
  if (value == "other") return Form::Other;
  throw std::invalid_argument("unknown plural form " + value.dump());
}

// An empty array is accepted and gives a rule that applies to every number. The value of a
// condition has to be a non-negative integer; -1 or 1.5 is an error.
std::vector<Condition> read_conditions(const Json& value) {
  if (!value.is_array()) throw std::invalid_argument("conditions are not an array");
  std::vector<Condition> conditions;
  for (const Json& item : value) {
    if (!item.is_array() || item.size() != 3 || !item[0].is_string() || !item[1].is_string() ||
        !item[2].is_number_unsigned()) {
      throw std::invalid_argument("a condition is not [operand, operator, value]: " + item.dump());
    }
    conditions.push_back({item[0].get<std::string>(), item[1].get<std::string>(),
                          item[2].get<std::uint64_t>()});
  }
  return conditions;
}

// Two spellings are read: `{"form": "one", "if": [["i", "=", 1]]}` and the shorter `["one", [["i",
// "=", 1]]]`.
Rule read_rule(const Json& value) {
  if (value.is_object()) {
    if (value.size() != 2 || !value.contains("form") || !value.contains("if")) {
      throw std::invalid_argument("a rule needs exactly the members form and if");
    }
    return {read_form(value["form"]), read_conditions(value["if"])};
  }
  if (value.is_array() && value.size() == 2) return {read_form(value[0]), read_conditions(value[1])};
  throw std::invalid_argument("a rule is neither an object nor a pair");
}

// The operands of a number, as the plural rules read them.
struct Operands {
  std::uint64_t i = 0;
  std::uint64_t v = 0;
  // False when there are visible fraction digits; the operand `n` then has no integer to compare.
  bool whole = true;
};

// The sign is ignored. 1.5 gives `i` 1 and `v` 1, while 1.0 is written as 1 and gives `v` 0, so it
// counts as whole.
Operands operands_of(double x) {
  const double magnitude = std::fabs(x);
  // The shortest form that reads back to the same value, never in exponent
  // notation; its visible fraction digits are `v`.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  Operands ops;
  const auto point = text.find('.');
  ops.v = point == std::string_view::npos ? 0 : text.size() - point - 1;
  ops.whole = ops.v == 0;
  if (std::isnan(magnitude)) {
    ops.i = 0;
  } else if (magnitude >= 18446744073709551616.0) {
    // Values from 2^64 up, infinity included, do not fit, and casting them would be undefined
    // behaviour.
    ops.i = std::numeric_limits<std::uint64_t>::max();
  } else {
    ops.i = static_cast<std::uint64_t>(magnitude);
  }
  return ops;
}

bool holds(const Condition& condition, const Operands& ops) {
  std::optional<std::uint64_t> operand;
  if (condition.operand == "i") {
    operand = ops.i;
  } else if (condition.operand == "v") {
    operand = ops.v;
  } else if (condition.operand == "n") {
    // For 1.5 the operand stays empty, so `n = 1` is false and `n != 1` is true.
    if (ops.whole) operand = ops.i;
  } else {
    // This is `i%1000000`, the last of the four operands that `parse_rules` lets through; 2000000
    // gives 0.
    operand = ops.i % 1000000;
  }
  const bool equal = operand && *operand == condition.value;
  return condition.op == "=" ? equal : !equal;
}

const RuleTable& rule_table() {
  // Parsed once, on the first call. The text and the parsed value are used right after their
  // checks, so this depends on `fault` not returning.
  static const RuleTable kTable = [] {
    const auto text = embedded_file("i18n/plural-rules.json");
    if (!text) selvo::utils::fault("i18n/plural-rules.json is valid: the file is not embedded");
    auto parsed = parse_rules(*text);
    if (!parsed) selvo::utils::fault("i18n/plural-rules.json is valid: " + parsed.error().str());
    return std::move(parsed).value();
  }();
  return kTable;
}

}  // namespace

std::string_view form_name(Form form) {
  switch (form) {
    case Form::One:
      return "one";
    case Form::Many:
      return "many";
    case Form::Other:
      break;
  }
  return "other";
}

selvo::utils::MessageResult<RuleTable> parse_rules(std::string_view json) {
  try {
    const Json root = Json::parse(json.begin(), json.end());
    if (!root.is_object()) return selvo::utils::unexpected(std::string("the rules are not an object"));
    RuleTable table;
    for (const auto& [code, value] : root.items()) {
      // Members whose name starts with `$` are not taken as languages and may hold any value.
      if (code.starts_with('$')) continue;
      if (!value.is_array()) throw std::invalid_argument(code + ": the rules are not an array");
      std::vector<Rule> rules;
      for (const Json& item : value) rules.push_back(read_rule(item));
      // `holds` does not check operands and operators itself: it would take an unknown operand for
      // `i%1000000` and an unknown operator for `!=`, so both are refused here.
      for (const Rule& rule : rules) {
        for (const Condition& c : rule.conditions) {
          const bool operand_ok = c.operand == "i" || c.operand == "n" || c.operand == "v" ||
                                  c.operand == "i%1000000";
          if (!operand_ok || (c.op != "=" && c.op != "!=")) {
            return selvo::utils::unexpected(code + ": unknown condition `" + c.operand + " " + c.op + "`");
          }
        }
      }
      table.insert_or_assign(code, std::move(rules));
    }
    return table;
  } catch (const std::exception& error) {
    return selvo::utils::unexpected(std::string(error.what()));
  }
}

Form form_by(const std::vector<Rule>& rules, double x) {
  const Operands ops = operands_of(x);
  // The order of the rules matters. With a single rule `one` for `i = 1` and `v = 0`, the number 1
  // gives One; 1.5 fails on `v` and falls through to Other.
  for (const Rule& rule : rules) {
    bool all = true;
    for (const Condition& condition : rule.conditions) {
      if (!holds(condition, ops)) {
        all = false;
        break;
      }
    }
    if (all) return rule.form;
  }
  return Form::Other;
}

Form form(Lang lang, double x) {
  const RuleTable& table = rule_table();
  const auto it = table.find(lang_code(lang));
  // A language without an entry in the table uses Other for every number.
  return it == table.end() ? Form::Other : form_by(it->second, x);
}

}  // namespace pilvar::core::i18n::plural
