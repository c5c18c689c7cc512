#pragma once
// The YAML core schema as the reader applies it to plain scalars, which the
// writer asks too, to quote a string that would otherwise read back as
// another kind.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "selvo/library/foundations/value.hpp"
#include "selvo/library/load_error.hpp"

struct fy_node;
struct fy_token;

namespace selvo::library::loading {

// The value of a plain scalar under the core schema (null, bool, int,
// float), or none when it stays a string.
std::optional<Value> yaml_core_scalar(std::string_view text);
// Whether `digits` is a non-empty run of digits in `base` (2, 8, 10 or 16).
bool yaml_digits(std::string_view digits, int base);

// The text of a scalar node; none when the reader cannot give it as UTF-8.
std::optional<std::string> yaml_scalar_text(fy_node* node);
// "failed to parse YAML ({detail})" at a position of the text.
LoadError format_yaml_error(ErrorPosition position, std::string_view detail);
// Where a token of the document starts (unknown for none).
ErrorPosition yaml_token_position(fy_token* token);
// Parses one YAML document and hands its root (null when the document is
// empty) to `use`, whose error ends the reading; text that is not UTF-8, a
// syntax error and a second document are errors of their own.
std::optional<LoadError> with_yaml_document(std::string_view data,
                                            const std::function<std::optional<LoadError>(fy_node*)>& use);

}  // namespace selvo::library::loading
