#include "pilvar/engine/error_view.hpp"

#include <string>

#include "pilvar/core/i18n.hpp"

namespace pilvar::engine {

ErrorView ErrorView::of(const render::EngineError& error, core::Lang lang) {
  ErrorView view;
  view.kind = "internal";
  view.code = std::string(error.code_text());
  const std::string key = "error." + view.code;
  for (core::Lang each : {core::Lang::En, core::Lang::Es}) {
    view.texts.push_back({each, core::i18n::t(each, key), std::nullopt});
  }
  view.message = core::i18n::t(lang, key);
  view.detail = view.code;
  return view;
}

}  // namespace pilvar::engine
