#pragma once
// The LaTeX-math translator: LaTeX math source in, Selvo math markup out.
// Its output is not trusted by the formula converter, which screens the
// source before and checks the markup after; what the check allows is
// derived from the translator's command table, so the table is part of the
// interface.

#include <span>
#include <string>
#include <string_view>

#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::emit::math::latex {

// One command the translator knows: its LaTeX name (without the backslash)
// and, when the translator writes another name for it, that name. An empty
// alias means the command is written under its own name.
struct Command {
  std::string_view name;
  std::string_view alias;
};

class Translator {
 public:
  Translator() = default;
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;
  virtual ~Translator() = default;

  // The markup of `source` in math mode, without delimiters, or a message
  // saying why it cannot be translated.
  virtual selvo::utils::MessageResult<std::string> translate(std::string_view source) const = 0;
  // The default command table the translation uses.
  virtual std::span<const Command> commands() const = 0;
};

// The prefix of the names the translator's own scope gives its functions
// for citations, references, images and labels; formulas may not call them.
inline constexpr std::string_view kScopePrefix = "ltx";

// The program's own translator, shared by every thread.
const Translator& default_translator();

}  // namespace pilvar::emit::math::latex
