#include "pilvar/engine/error_view.hpp"

#include <string>

#include "pilvar/engine/error_message.hpp"

namespace pilvar::engine {

StandardSwitches StandardSwitches::of(const render::EngineError& error) {
  if (error.variant() != render::EngineError::Variant::Standard) return {};
  return {error.archival, error.accessible};
}

ErrorView ErrorView::of(const render::EngineError& error, core::Lang lang) {
  ErrorView view;
  view.kind = std::string(error.kind());
  view.code = std::string(error.code());
  view.message = engine::message(error, lang);
  // The person's own choice to skip a large file has no technical detail
  // to add: its detail is the message, in the view's language, not the
  // log's English words.
  view.detail = error.variant() == render::EngineError::Variant::LargeDeclined ? view.message : error.log_text();
  view.hint = engine::hint(error, lang);
  view.turn_off = StandardSwitches::of(error);
  for (const core::Lang each : {core::Lang::En, core::Lang::Es}) {
    view.texts.push_back({each, engine::message(error, each), engine::hint(error, each)});
  }
  return view;
}

}  // namespace pilvar::engine
