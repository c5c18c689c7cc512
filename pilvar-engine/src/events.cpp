/*
 * Turns the result of a render job into the event that reports it, and turns events, error views
 * and source facts into JSON. All the JSON comes from core::wire::write, so the field layout is
 * not decided here.
 */
#include "pilvar/engine/events.hpp"

#include <nlohmann/json.hpp>

#include "pilvar/engine/shapes.hpp"
#include "pilvar/engine/slot.hpp"

namespace pilvar::engine {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

Json RenderedEvent::to_json() const {
  return core::wire::write(*this);
}

Json RenderFailedEvent::to_json() const {
  return core::wire::write(*this);
}

Json SaveProgressEvent::to_json() const {
  return core::wire::write(*this);
}

namespace events {

Json error_json(const ErrorView& view) {
  return core::wire::write(view);
}

Json source_facts_json(const render::SourceFacts& facts) {
  return core::wire::write(facts);
}

OutcomeEvent outcome_event(JobId job, DocKey doc, const slot::Outcome& outcome, core::Lang lang) {
  // The failure's view is passed on as it stands; `lang` affects only the warnings of a finished
  // render.
  if (const auto* failed = std::get_if<slot::Outcome::Failed>(&outcome.value)) {
    return RenderFailedEvent{job, doc.number(), failed->rev, failed->view};
  }
  // An outcome that isn't Failed must hold an output, as ready() is dereferenced without a test.
  const RevOutput& output = **outcome.ready();
  const render::Rendered& rendered = output.rendered;
  RenderedEvent event;
  event.job = job;
  event.doc = doc.number();
  event.rev = output.rev();
  event.pages = rendered.pages;
  for (const core::Warning& warning : rendered.warnings) event.warnings.push_back(warning.view(lang));
  event.source = rendered.source;
  event.images = rendered.images;
  event.title = rendered.title;
  return event;
}

}  // namespace events
}  // namespace pilvar::engine
