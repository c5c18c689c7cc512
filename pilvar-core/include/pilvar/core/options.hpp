#pragma once
// The options of one conversion: every choice a person can make about how a
// job, or one file of it, becomes a PDF. Choices with an `Auto` variant keep
// it; the part of the program that knows the file decides what it means.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/option_enums.hpp"
#include "pilvar/core/page.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::core {

// The character encoding used to read a text source: detected, or a label of
// the encoding list (such as "windows-1252").
struct EncodingChoice {
  using Kind = EncodingKind;

  Kind kind = Kind::Auto;
  std::string label;

  static EncodingChoice named(std::string label) { return {Kind::Named, std::move(label)}; }

  bool operator==(const EncodingChoice&) const = default;
};

// One image per page, or a contact sheet of `cols` × `rows` images.
struct ImageLayout {
  using Kind = ImageLayoutKind;

  Kind kind = Kind::OnePerPage;
  std::uint8_t cols = 0;
  std::uint8_t rows = 0;

  static ImageLayout contact_sheet(std::uint8_t cols, std::uint8_t rows) {
    return {Kind::ContactSheet, cols, rows};
  }

  bool operator==(const ImageLayout&) const = default;
};

// The watermark printed on every page; `custom` is used only by `Custom`.
struct Watermark {
  using Kind = WatermarkKind;

  Kind kind = Kind::None;
  std::string custom;

  static Watermark custom_text(std::string text) { return {Kind::Custom, std::move(text)}; }

  // The text to print in the interface language, or nothing: the catalogue
  // word for the presets, the custom text trimmed of white space.
  std::optional<std::string> text(Lang lang) const;

  bool operator==(const Watermark&) const = default;
};

// Slot templates of a header or footer; each may hold tokens.
struct HeaderFooter {
  std::string left;
  std::string center;
  std::string right;

  bool operator==(const HeaderFooter&) const = default;
};

// The fields with their defaults are generated from tools/convert_options.txt,
// which also names their JSON members.
struct ConvertOptions {
#include "pilvar/core/convert_options_fields.inc"

  // Options nest three levels deep; the limit leaves room for members of
  // later versions and keeps deep input from reaching code that recurses.
  static constexpr std::size_t kMaxJsonDepth = 64;

  bool operator==(const ConvertOptions&) const = default;

  // Success, or the first problem as an English text for the log.
  selvo::utils::MessageResult<void> validate() const;

  // The text style for a file with this extension (without the dot); never
  // `Auto`: `Monospace` for "log" files, otherwise `Document`.
  TextStyle effective_text_style(std::optional<std::string_view> extension) const;

  // The record as stored for new jobs: encoding, read-as, delimiter and
  // title reset, everything else kept.
  ConvertOptions without_per_file_choices() const;

  // The JSON form: one member per field, in field order, named as the field.
  nlohmann::ordered_json to_json() const;

  // Reads the JSON form; a missing member takes its default, a member of the
  // wrong type or an unknown variant fails the whole read.
  static selvo::utils::MessageResult<ConvertOptions> from_json(const nlohmann::ordered_json& json);
  // The same from JSON text, which must not nest deeper than
  // `kMaxJsonDepth` arrays and objects.
  static selvo::utils::MessageResult<ConvertOptions> parse(std::string_view json_text);
};

namespace extras {

// Every `ExtraField` in order.
inline constexpr auto kAll = [] {
  std::array<ExtraField, VariantCount<ExtraField>::value> all{};
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<ExtraField>(i);
  return all;
}();

// The limit in characters (Unicode scalar values).
std::size_t limit(ExtraField field);

// The fields of `options` over their limits, in `ExtraField` order; a
// watermark that is not `Custom` and an absent title or author are skipped.
std::vector<ExtraField> over_limit(const ConvertOptions& options);

}  // namespace extras

}  // namespace pilvar::core
