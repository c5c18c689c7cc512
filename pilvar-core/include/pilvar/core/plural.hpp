#pragma once
// Data-driven plural rules: which form of a counted message a number takes.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::core::i18n::plural {

enum class Form : std::uint8_t { One, Many, Other };

// "one", "many" or "other".
std::string_view form_name(Form form);

// (operand, operator, value); operand "i", "v", "n" or "i%1000000", operator
// "=" or "!=".
struct Condition {
  std::string operand;
  std::string op;
  std::uint64_t value = 0;
};

// A form and the conditions that must all hold for it.
struct Rule {
  Form form = Form::Other;
  std::vector<Condition> conditions;
};

// Rules of each language code, in the order they are tried.
using RuleTable = std::map<std::string, std::vector<Rule>, std::less<>>;

// Reads a rules file. The error is the reason, without the file's name.
selvo::utils::MessageResult<RuleTable> parse_rules(std::string_view json);

// The form `x` takes in the language (rules of the embedded file).
Form form(Lang lang, double x);

// The form `x` takes under the given rules; `Other` when none holds.
Form form_by(const std::vector<Rule>& rules, double x);

}  // namespace pilvar::core::i18n::plural
