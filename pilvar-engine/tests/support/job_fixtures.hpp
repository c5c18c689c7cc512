#pragma once
// What the job manager's tests share: an event sink that records every event
// and lets a test wait for one, jobs made from sources loaded from bytes,
// render settings that depend on nothing outside, and waiting for a
// manager's render threads to end.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "pilvar/engine/job.hpp"
#include "pilvar/render/prepare.hpp"
#include "support/render_fixtures.hpp"

namespace pilvar::engine::testing {

// Long enough for a render on a loaded machine under a sanitizer; a test
// that waits this long has failed.
inline constexpr std::chrono::seconds kPatience{300};

using Event = std::variant<RenderedEvent, RenderFailedEvent, SaveProgressEvent>;

class FakeSink final : public EventSink {
 public:
  void rendered(RenderedEvent event) override { add(std::move(event)); }
  void render_failed(RenderFailedEvent event) override { add(std::move(event)); }
  void save_progress(SaveProgressEvent event) override { add(std::move(event)); }

  std::vector<Event> events() const {
    const std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits until an event satisfies `match`; false after `kPatience`.
  bool wait_for(const std::function<bool(const Event&)>& match) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] {
      for (const Event& event : events_) {
        if (match(event)) return true;
      }
      return false;
    });
  }

  // The event of the job's revision, after waiting for it.
  std::optional<Event> outcome_of(JobId job, Rev rev) const {
    const auto match = [&](const Event& event) { return job_of(event) == job && rev_of(event) == rev; };
    if (!wait_for(match)) return std::nullopt;
    for (const Event& event : events()) {
      if (match(event)) return event;
    }
    return std::nullopt;
  }

  static JobId job_of(const Event& event) {
    return std::visit([](const auto& e) { return e.job; }, event);
  }
  static std::optional<Rev> rev_of(const Event& event) {
    if (const auto* rendered = std::get_if<RenderedEvent>(&event)) return rendered->rev;
    if (const auto* failed = std::get_if<RenderFailedEvent>(&event)) return failed->rev;
    return std::nullopt;
  }

 private:
  void add(Event event) {
    {
      const std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

inline render::RenderSettings quiet_settings() {
  render::RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  return settings;
}

inline ManagerConfig config_of(std::size_t workers, std::uint64_t preview_budget = render::preview::kPreviewCacheBudget) {
  ManagerConfig config;
  config.workers = workers;
  config.preview_budget = preview_budget;
  config.settings = quiet_settings();
  return config;
}

// A manager and its sink; dropping it waits until every render thread has
// ended, so no render outlives the test.
class Running final {
 public:
  explicit Running(std::size_t workers, std::uint64_t preview_budget = render::preview::kPreviewCacheBudget)
      : Running(config_of(workers, preview_budget)) {}
  explicit Running(const ManagerConfig& config) : sink_(std::make_shared<FakeSink>()) {
    auto made = JobManager::create(sink_, config);
    if (!made) throw std::system_error(made.error());
    manager_.emplace(std::move(*made));
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() { stop(); }

  JobManager& manager() { return *manager_; }
  FakeSink& sink() { return *sink_; }

  // Drops the manager and answers whether its render threads all ended.
  bool stop() {
    manager_.reset();
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // The threads hold the shared state, and it holds the sink.
    while (sink_.use_count() > 1) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  std::shared_ptr<FakeSink> sink_;
  std::optional<JobManager> manager_;
};

inline SharedLoaded loaded(const std::string& name, const std::string& content) {
  auto made = render::prepare::load_bytes(name, std::vector<std::uint8_t>(content.begin(), content.end()));
  EXPECT_TRUE(made) << name << ": " << (made ? "" : made.error().code());
  if (!made) return nullptr;
  return std::make_shared<const render::prepare::Loaded>(std::move(*made));
}

// A job's slot holding the sources in order, numbered from 1, the first
// loaded file that is not a PDF selected, its first revision raised.
inline slot::Slot slot_of(const std::vector<SharedLoaded>& sources, JobMode mode = JobMode::Single,
                          const core::ConvertOptions& options = {}) {
  slot::Slot slot;
  slot.mode = mode;
  slot.options = options;
  ids::FileId id = 0;
  for (const SharedLoaded& source : sources) {
    JobFile entry;
    entry.source = source;
    entry.id = ++id;
    entry.path = source && source->path() ? *source->path() : "";
    entry.name = source ? source->display_name(slot.lang) : "";
    slot.files.push_back(std::move(entry));
  }
  for (const JobFile& entry : slot.files) {
    if (entry.loaded() && !entry.is_pdf()) {
      slot.selected = entry.id;
      break;
    }
  }
  slot.bump();
  return slot;
}

// A Markdown file of `paragraphs` numbered paragraphs under a heading.
inline SharedLoaded markdown(const std::string& name, int paragraphs = 3) {
  std::string text = "# " + name + "\n\n";
  for (int i = 1; i <= paragraphs; ++i) {
    text += "Paragraph " + std::to_string(i) + " says something about jobs, revisions and render workers.\n\n";
  }
  return loaded(name, text);
}

inline std::shared_ptr<const RevOutput> stored_output(JobManager& manager, JobId job, DocKey doc) {
  std::shared_ptr<const RevOutput> output;
  manager.with_slot(job, [&](const slot::Slot& slot) {
    const slot::Outcome* stored = slot.outcome(doc);
    if (stored != nullptr && stored->ready() != nullptr) output = *stored->ready();
  });
  return output;
}

// qpdf's check of the bytes: its status and what it said.
inline render::fixtures::Tool qpdf_check(const std::vector<std::uint8_t>& pdf, const std::string& stem) {
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / (stem + ".pdf");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  render::fixtures::Tool check = render::fixtures::run("qpdf --check '" + path.string() + "'");
  std::filesystem::remove(path);
  return check;
}

}  // namespace pilvar::engine::testing
