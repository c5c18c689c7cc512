/*
 * Builds the errors that commands answer with and writes them as JSON. Shell codes are looked up
 * in kShellCodes for their kind and code, and core errors bring their own; both then pass through
 * the general coded(), which words the message in each interface language. An engine ErrorView
 * arrives already worded and is only moved across. rejection_json() reads the finished fields and
 * changes none of them.
 */
#include "pilvar/desktop/error.hpp"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "pilvar/core/utf8.hpp"

namespace pilvar::desktop::error {

AppError AppError::coded(std::string_view kind, std::string_view code, core::i18n::Vars vars,
                         std::optional<std::string> detail, core::Lang in_use) {
  AppError error;
  error.kind = std::string(kind);
  error.code = std::string(code);
  const std::string key = "error." + error.code;
  // The order matters: English lands at index 0 and Spanish at 1, and the choice of message below
  // relies on it. A language added here needs that choice changed too.
  for (const core::Lang each : {core::Lang::En, core::Lang::Es}) {
    error.texts.push_back({each, core::i18n::t(each, key, vars), std::nullopt});
  }
  error.message = error.texts[in_use == core::Lang::Es ? 1 : 0].message;
  error.detail = std::move(detail);
  return error;
}

// The detail is used twice: as the variable the message can show, and as the error's own detail
// field.
AppError AppError::coded(ShellCode code, std::string_view detail, core::Lang in_use) {
  // The enum's value is the index, so kShellCodes must keep its entries in the order of ShellCode,
  // with none left out.
  const ShellCodeEntry& entry = kShellCodes[static_cast<std::size_t>(code)];
  const core::i18n::Var vars[] = {{"detail", detail}};
  return coded(entry.kind, entry.code, vars, std::string(detail), in_use);
}

AppError AppError::from(ShellCode code, const shell::Error& error, core::Lang in_use) {
  return coded(code, error.text, in_use);
}

// Unlike the other shell errors, the message's "detail" variable is the path, while the reason
// goes to the detail field. For a logs folder that can't be created, the message is given the
// folder and the detail holds the system's text.
AppError AppError::at(ShellCode code, const std::filesystem::path& where, std::string_view why, core::Lang in_use) {
  const ShellCodeEntry& entry = kShellCodes[static_cast<std::size_t>(code)];
  const std::string shown = core::utf8::to_valid(where.native());
  const core::i18n::Var vars[] = {{"detail", shown}};
  return coded(entry.kind, entry.code, vars, std::string(why), in_use);
}

AppError AppError::from(engine::ErrorView view) {
  AppError error;
  error.kind = std::move(view.kind);
  error.code = std::move(view.code);
  error.message = std::move(view.message);
  error.detail = std::move(view.detail);
  error.hint = std::move(view.hint);
  error.texts = std::move(view.texts);
  return error;
}

// No variables are passed, so the wording depends on the code alone; what is particular to this
// error is in the detail.
AppError AppError::from(const core::CoreError& error, core::Lang in_use) {
  return coded(error.kind_name(), error.code(), {}, error.display(), in_use);
}

AppError AppError::internal(std::string_view text, core::Lang in_use) {
  return from(core::CoreError::internal(std::string(text)), in_use);
}

// All the keys are written each time, with null for an absent detail or hint, so a reader needn't
// test whether a key exists.
std::string AppError::rejection_json() const {
  // nlohmann::json keeps an object's members sorted by name.
  const auto optional = [](const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
  };
  nlohmann::json texts_json = nlohmann::json::array();
  for (const engine::ErrorText& text : texts) {
    texts_json.push_back({{"lang", core::lang_code(text.lang)}, {"message", text.message}, {"hint", optional(text.hint)}});
  }
  const nlohmann::json out = {{"kind", kind},       {"code", code},         {"message", message},
                              {"detail", optional(detail)}, {"hint", optional(hint)}, {"texts", std::move(texts_json)}};
  // Compact, on one line. With the replace handler, bytes that aren't UTF-8 become the replacement
  // character; the default handler would throw, and the error being reported would be lost.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace pilvar::desktop::error
