#pragma once
// What the engine tells the outside world about renders and batch saves:
// one small interface the application implements, each call a named event
// with a JSON payload ("job://rendered", "job://render-failed",
// "job://save-progress").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/engine/docs.hpp"
#include "pilvar/engine/error_view.hpp"
#include "pilvar/engine/files.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/render/convert.hpp"

namespace pilvar::engine {

namespace slot {
struct Outcome;
}

// A revision was rendered and is the job's newest; its pages can be asked.
struct RenderedEvent {
  static constexpr std::string_view kName = "job://rendered";

  JobId job = 0;
  // The file's id, or `MERGED_DOC`.
  std::uint32_t doc = 0;
  Rev rev = 0;
  std::vector<render::PageInfo> pages;
  std::vector<core::WarningView> warnings;
  render::SourceFacts source;
  std::optional<render::ImagesReduced> images;
  std::string title;

  // Members "job", "doc", "rev", "pages", "warnings", "source", "images"
  // (null without image reduction) and "title".
  nlohmann::ordered_json to_json() const;
};

// The newest revision failed to render.
struct RenderFailedEvent {
  static constexpr std::string_view kName = "job://render-failed";

  JobId job = 0;
  std::uint32_t doc = 0;
  Rev rev = 0;
  ErrorView error;

  // Members "job", "doc", "rev" and "error".
  nlohmann::ordered_json to_json() const;
};

// A batch save moved on.
struct SaveProgressEvent {
  static constexpr std::string_view kName = "job://save-progress";

  JobId job = 0;
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  // The file being saved, in the event sent before it; none after it.
  std::optional<ids::FileId> current;
  // The row of the file list that changed; none when the file left the list.
  std::optional<FileView> file;

  // Members "job", "done", "total", "current" and "file".
  nlohmann::ordered_json to_json() const;
};

// The application's receiver of engine events. Called from render workers
// and batch threads, possibly several at once, never with an engine lock
// held; each call owns its payload.
class EventSink {
 public:
  EventSink() = default;
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;
  virtual ~EventSink() = default;

  virtual void rendered(RenderedEvent event) = 0;
  virtual void render_failed(RenderFailedEvent event) = 0;
  virtual void save_progress(SaveProgressEvent event) = 0;
};

namespace events {

using OutcomeEvent = std::variant<RenderedEvent, RenderFailedEvent>;

// The event of a stored outcome of the job's document, its warnings worded
// in `lang`.
OutcomeEvent outcome_event(JobId job, DocKey doc, const slot::Outcome& outcome, core::Lang lang);

// The JSON form of an error view: members "kind", "code", "message",
// "detail", "hint", "turn_off" ("pdf_a", "pdf_ua") and "texts" (each
// "lang", "message", "hint").
nlohmann::ordered_json error_json(const ErrorView& view);

// The JSON form of how a source was read, as the page receives it.
nlohmann::ordered_json source_facts_json(const render::SourceFacts& facts);

}  // namespace events
}  // namespace pilvar::engine
