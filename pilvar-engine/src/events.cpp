#include "pilvar/engine/events.hpp"

#include <nlohmann/json.hpp>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/option_enums.hpp"
#include "pilvar/engine/slot.hpp"
#include "json_or_null.hpp"

namespace pilvar::engine {
namespace {

using Json = nlohmann::ordered_json;

Json pages_json(const std::vector<render::PageInfo>& pages) {
  Json out = Json::array();
  for (const render::PageInfo& page : pages) out.push_back(Json{{"w_pt", page.w_pt}, {"h_pt", page.h_pt}});
  return out;
}

Json data_json(const std::optional<render::DataFacts>& data) {
  if (!data) return nullptr;
  Json out = Json::object();
  out["format"] = core::to_string(data->format);
  out["readable"] = data->readable;
  out["error_line"] = json::or_null(data->error_line);
  out["view"] = core::to_string(data->view);
  return out;
}

// The members that say which revision of which document an event is about.
Json about(JobId job, std::uint32_t doc, Rev rev) { return Json{{"job", job}, {"doc", doc}, {"rev", rev}}; }

}  // namespace

Json RenderedEvent::to_json() const {
  Json out = about(job, doc, rev);
  out["pages"] = pages_json(pages);
  out["warnings"] = Json::array();
  for (const core::WarningView& warning : warnings) out["warnings"].push_back(warning.to_json());
  out["source"] = events::source_facts_json(source);
  out["images"] = images ? Json{{"before", images->before}, {"after", images->after}} : Json(nullptr);
  out["title"] = title;
  return out;
}

Json RenderFailedEvent::to_json() const {
  Json out = about(job, doc, rev);
  out["error"] = events::error_json(error);
  return out;
}

Json SaveProgressEvent::to_json() const {
  Json out = Json::object();
  out["job"] = job;
  out["done"] = done;
  out["total"] = total;
  out["current"] = json::or_null(current);
  out["file"] = file ? file->to_json() : Json(nullptr);
  return out;
}

namespace events {

Json error_json(const ErrorView& view) {
  const auto text_json = [](const ErrorText& text) {
    Json out = Json::object();
    out["lang"] = core::lang_code(text.lang);
    out["message"] = text.message;
    out["hint"] = json::or_null(text.hint);
    return out;
  };
  Json out = Json::object();
  out["kind"] = view.kind;
  out["code"] = view.code;
  out["message"] = view.message;
  out["detail"] = json::or_null(view.detail);
  out["hint"] = json::or_null(view.hint);
  out["turn_off"] = Json{{"pdf_a", view.turn_off.pdf_a}, {"pdf_ua", view.turn_off.pdf_ua}};
  out["texts"] = Json::array();
  for (const ErrorText& text : view.texts) out["texts"].push_back(text_json(text));
  return out;
}

Json source_facts_json(const render::SourceFacts& facts) {
  Json out = Json::object();
  out["kind"] = core::to_string(facts.kind);
  out["detected_encoding"] = json::or_null(facts.detected_encoding);
  out["text_style"] = facts.text_style ? Json(core::to_string(*facts.text_style)) : Json(nullptr);
  out["pretty_json"] = json::or_null(facts.pretty_json);
  out["pretty_xml"] = json::or_null(facts.pretty_xml);
  out["table_delimiter"] = json::or_null(facts.table_delimiter);
  out["table_header"] = json::or_null(facts.table_header);
  out["data"] = data_json(facts.data);
  return out;
}

OutcomeEvent outcome_event(JobId job, DocKey doc, const slot::Outcome& outcome, core::Lang lang) {
  if (const auto* failed = std::get_if<slot::Outcome::Failed>(&outcome.value)) {
    return RenderFailedEvent{job, doc.number(), failed->rev, failed->view};
  }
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
