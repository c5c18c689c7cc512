#pragma once
// Field-by-field checks of the options a person types, for the options
// panel: every problem, under the field it concerns, as a catalogue code
// ("options.issue." + code) with the values its text needs. Limits are
// written in the unit the panel shows lengths in.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/option_enums.hpp"
#include "pilvar/core/page.hpp"

namespace pilvar::core {

struct ConvertOptions;

// `OptionField`, the fields a person types into, is declared with the option
// enumerations; its variants from `Watermark` on are those of `ExtraField`,
// so extra field k is option field k + 8. It serialises in snake case:
// "page_width", "margin_top", "lrc_stanza_gap", ...

// One problem of one field.
struct OptionIssue {
  OptionField field = OptionField::PageWidth;
  std::string code;
  std::map<std::string, std::string> vars;

  // Members "field", "code" and "vars" (an object, empty for most codes).
  nlohmann::ordered_json to_json() const;

  bool operator==(const OptionIssue&) const = default;
};

namespace options_check {

// Every problem of the options, in a fixed order (page sides, margins, room
// for the text, body size, tab width, stanza gap, text lengths); empty when
// there is none.
std::vector<OptionIssue> check(const ConvertOptions& options, Unit unit);

// A length in points written in the unit with at most two decimals and no
// trailing zeros: 72 pt is "1" in or "25.4" mm.
std::string write_length(double points, Unit unit);

}  // namespace options_check

}  // namespace pilvar::core
