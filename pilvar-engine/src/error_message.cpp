/*
 * Turns an engine error into the sentence a person reads, in the language asked for. The error
 * supplies the catalogue key, and the helpers here turn its fields into the text variables that
 * the sentence may name. message joins the two, while hint looks up the advice that some errors
 * carry. Nothing is kept between calls, so ErrorView can ask for one error in several languages.
 */
#include "pilvar/engine/error_message.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/number.hpp"
#include "pilvar/emit/formats/format_error.hpp"

namespace pilvar::engine {
namespace {

constexpr std::uint64_t kMiB = 1'048'576;

}  // namespace

std::string megabytes(core::Lang lang, std::uint64_t bytes) {
  // Rounds half up without adding to `bytes`, which could overflow near the top of the range.
  // 1,572,864 bytes leave a remainder of exactly half and give 2; 500,000 bytes give 0.
  const std::uint64_t whole = bytes / kMiB + (bytes % kMiB >= kMiB / 2 ? 1 : 0);
  return core::i18n::number::count(lang, whole) + " MB";
}

namespace {

// The catalogue variables of an error's message. A Standard error fills
// standard, name, chars and detail; every other error ext, detail, max,
// size and version, each empty unless its variant gives it.
struct Variables {
  std::string ext;
  std::string detail;
  std::string max;
  std::string size;
  std::string version;
  std::string standard;
  std::string name;
  std::string chars;
};

// The I/O error in words: the two failures people meet most get their own
// sentence, the others the system's text.
std::string io_words(core::Lang lang, const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory) return core::i18n::t(lang, "error.io.not_found");
  // The system reports a refusal under two codes, and both get the same sentence.
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    return core::i18n::t(lang, "error.io.permission_denied");
  }
  const std::string text = error.message();
  return core::i18n::t(lang, "error.io.other", {{"error", text}});
}

// Declared ahead of its definition because format_variables needs it to choose the unit of a
// limit.
bool format_counts_bytes(std::string_view code);

// The code decides how max and size read: 3,145,728 becomes "3 MB" if the format counts bytes,
// else a plain count. The version is an identifier, so it gets no number format of the language.
Variables format_variables(const emit::formats::FormatError& format, core::Lang lang) {
  Variables v;
  const bool bytes = format_counts_bytes(format.code());
  const auto number = [&](std::uint64_t n) { return bytes ? megabytes(lang, n) : core::i18n::number::count(lang, n); };
  if (const auto detail = format.detail()) v.detail = std::string(*detail);
  if (const auto max = format.max()) v.max = number(*max);
  if (const auto size = format.size()) v.size = number(*size);
  if (const auto version = format.version()) v.version = std::to_string(*version);
  return v;
}

Variables problem_variables(const render::EngineError& e, core::Lang lang) {
  Variables v;
  // With neither flag set the choice falls to accessible.
  const std::string_view key = e.archival && e.accessible ? "pdf_standard.both"
                               : e.archival               ? "pdf_standard.archival"
                                                          : "pdf_standard.accessible";
  v.standard = core::i18n::t(lang, key);
  v.name = e.name.value_or("");
  if (e.problem.kind == render::StandardProblem::Kind::MissingGlyph) v.chars = e.problem.chars;
  v.detail = e.detail;
  return v;
}

}  // namespace

#include "error_message_variants.inc"

std::string message(const render::EngineError& error, core::Lang lang) {
  const Variables v = variables_of(error, lang);
  const std::string key = error.message_key();
  // The variable names passed must match those in the catalogue's sentences, so a new variable
  // needs adding here as well as in Variables.
  if (error.variant() == render::EngineError::Variant::Standard) {
    return core::i18n::t(lang, key,
                         {{"standard", v.standard}, {"name", v.name}, {"chars", v.chars}, {"detail", v.detail}});
  }
  return core::i18n::t(lang, key,
                       {{"ext", v.ext}, {"detail", v.detail}, {"max", v.max}, {"size", v.size}, {"version", v.version}});
}

// No key means no hint at all, which callers can tell from an empty text.
std::optional<std::string> hint(const render::EngineError& error, core::Lang lang) {
  const std::optional<std::string> key = error.hint_catalogue_key();
  if (!key) return std::nullopt;
  return core::i18n::t(lang, *key);
}

}  // namespace pilvar::engine
