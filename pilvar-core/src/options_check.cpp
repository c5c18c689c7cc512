/*
 * Checks options field by field and collects an issue for every problem it finds, where
 * `ConvertOptions::validate` stops at the first. An issue holds the field, a code and the values
 * that go with it, such as a limit written in the caller's unit. `check` gathers them in one
 * `Issues` object and hands out its list at the end.
 */
#include "pilvar/core/options_check.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "pilvar/core/options.hpp"
#include "pilvar/core/shapes.hpp"

namespace pilvar::core {
namespace {

// `ConvertOptions::validate` has the same two limits written as plain numbers; both places have to
// agree.
constexpr double kMinSide = 72;
constexpr double kMaxSide = 14400;
// The one inch that must stay free for the text.
constexpr double kMinRoom = 72;

std::string_view unit_suffix(Unit unit) { return unit == Unit::Inch ? "in" : "mm"; }

// Relies on the enumerators of `OptionField` from Watermark on following those of `ExtraField` in
// the same order, counted from 0. A value inserted in only one of the enums would shift the fields
// reported.
OptionField option_field(ExtraField field) {
  return static_cast<OptionField>(static_cast<std::uint8_t>(field) + static_cast<std::uint8_t>(OptionField::Watermark));
}

class Issues final {
 public:
  explicit Issues(Unit unit) : unit_(unit) {}

  void add(OptionField field, std::string code, std::map<std::string, std::string> vars = {}) {
    list_.push_back({field, std::move(code), std::move(vars)});
  }

  void page_side(OptionField field) {
    add(field, "page_side_" + std::string(unit_suffix(unit_)),
        {{"min", options_check::write_length(kMinSide, unit_)}, {"max", options_check::write_length(kMaxSide, unit_)}});
  }

  void margin_room(OptionField field) {
    add(field, "margin_room_" + std::string(unit_suffix(unit_)), {{"min", options_check::write_length(kMinRoom, unit_)}});
  }

  // Empties the collector, so it is called last.
  std::vector<OptionIssue> take() { return std::move(list_); }

 private:
  Unit unit_;
  std::vector<OptionIssue> list_;
};

// True when the side is usable; adds its issue otherwise.
bool check_side(Issues& issues, OptionField field, double side) {
  // NaN would slip through the range test below, as both comparisons are false for it. Infinity
  // gets the same code.
  if (!std::isfinite(side)) {
    issues.add(field, "not_a_number");
    return false;
  }
  if (side < kMinSide || side > kMaxSide) {
    issues.page_side(field);
    return false;
  }
  return true;
}

}  // namespace

nlohmann::ordered_json OptionIssue::to_json() const {
  return wire::write(*this);
}

namespace options_check {

std::string write_length(double points, Unit unit) {
  const double value = points / (unit == Unit::Inch ? kPointsPerInch : kPointsPerMm);
  // Room for any double in fixed notation with two decimals.
  std::array<char, 400> buffer{};
  // Two decimals are written in any case, so the trimming of zeros that follows stops at the
  // point: 25.40 becomes 25.4, and 200.00 becomes `200.` and then 200. In the other order the
  // point would stay.
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
  std::string text = error == std::errc() ? std::string(buffer.data(), end) : std::string("0");
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::vector<OptionIssue> check(const ConvertOptions& options, Unit unit) {
  Issues issues(unit);

  bool page_valid = true;
  if (options.page_size.kind == PageSize::Kind::Custom) {
    const bool width_valid = check_side(issues, OptionField::PageWidth, options.page_size.w_pt);
    // Both results are computed before they are combined, so a bad width does not hide a bad
    // height.
    const bool height_valid = check_side(issues, OptionField::PageHeight, options.page_size.h_pt);
    page_valid = width_valid && height_valid;
  }

  const Margins::Sides sides = options.margins.sides();
  const std::pair<OptionField, double> margins[] = {
      {OptionField::MarginTop, sides.top},
      {OptionField::MarginRight, sides.right},
      {OptionField::MarginBottom, sides.bottom},
      {OptionField::MarginLeft, sides.left},
  };
  bool margins_valid = true;
  for (const auto& [field, margin] : margins) {
    if (!std::isfinite(margin)) {
      issues.add(field, "not_a_number");
      margins_valid = false;
    } else if (margin < 0) {
      issues.add(field, "margin_negative");
      margins_valid = false;
    }
  }

  // Both pairs of margins are measured against the shorter side, so that
  // they fit in either orientation.
  if (page_valid && margins_valid) {
    const PageDims page = options.page_size.portrait();
    // Letter has a shorter side of 612, which leaves 540: a left and right margin of 300 each make
    // 600, and both are marked, since the sum does not tell which one is too large. After a bad
    // side or margin this step is skipped, as the sums would mean nothing.
    const double available = std::min(page.width, page.height) - kMinRoom;
    if (sides.left + sides.right > available) {
      issues.margin_room(OptionField::MarginLeft);
      issues.margin_room(OptionField::MarginRight);
    }
    if (sides.top + sides.bottom > available) {
      issues.margin_room(OptionField::MarginTop);
      issues.margin_room(OptionField::MarginBottom);
    }
  }

  if (!std::isfinite(options.body_size_pt)) {
    issues.add(OptionField::BodySize, "not_a_number");
  } else if (options.body_size_pt < 9 || options.body_size_pt > 14) {
    issues.add(OptionField::BodySize, "body_size");
  }

  if (options.tab_width != 2 && options.tab_width != 4 && options.tab_width != 8) {
    issues.add(OptionField::TabWidth, "tab_width");
  }

  const std::uint8_t gap = options.lrc_stanza_gap_s;
  if (gap != 0 && gap != 2 && gap != 4 && gap != 8) issues.add(OptionField::LrcStanzaGap, "lrc_stanza_gap");

  for (ExtraField field : extras::over_limit(options)) {
    issues.add(option_field(field), "too_long", {{"max", std::to_string(extras::limit(field))}});
  }
  return issues.take();
}

}  // namespace options_check

}  // namespace pilvar::core
