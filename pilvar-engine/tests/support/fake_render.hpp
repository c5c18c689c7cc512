#pragma once
// A render that stands in for the render bridge in the job manager's tests:
// it answers at once with a one-page PDF, records every request it is
// given, and can be told to hold a render until the test lets it go, so
// that a test sees a render in flight without racing a real one.

#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "selvo/eval/cancel.hpp"
#include "support/job_fixtures.hpp"

namespace pilvar::engine::testing {

// A one-page PDF that the preview reader opens.
inline std::shared_ptr<const std::vector<std::uint8_t>> tiny_pdf() {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << >> >>",
  };
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    const std::string digits = std::to_string(offset);
    pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
}

// What one render was asked to do.
struct Request {
  std::uint32_t rev = 0;
  bool merged = false;
  std::string first_name;
};

class FakeRender final {
 public:
  // While set, each render waits until `release` before it answers.
  void hold() {
    const std::lock_guard lock(mutex_);
    holding_ = true;
  }
  // A held render that looks at the evaluation's cancellation flag, as
  // the typesetter does, while it waits.
  void hold_cancellable() {
    const std::lock_guard lock(mutex_);
    holding_ = true;
    cancellable_ = true;
  }
  void release() {
    {
      const std::lock_guard lock(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
  }

  // Waits until `count` renders have begun; false after `kPatience`.
  bool wait_started(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return requests_.size() >= count; });
  }

  std::vector<Request> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

  RenderFn as_render() {
    return [this](const render::worker::RevisionRequest& request, emit::image::reduce::ReduceCache&,
                  const render::RenderSettings&) { return run(request); };
  }

 private:
  selvo::utils::Expected<render::Rendered, render::EngineError> run(const render::worker::RevisionRequest& request) {
    Request seen;
    seen.rev = request.rev;
    seen.merged = std::holds_alternative<std::vector<render::worker::SharedLoaded>>(request.docs);
    if (const auto* one = std::get_if<render::worker::SharedLoaded>(&request.docs)) {
      seen.first_name = (*one)->display_name(request.lang);
    }
    std::unique_lock lock(mutex_);
    requests_.push_back(seen);
    changed_.notify_all();
    if (cancellable_) {
      const auto until = std::chrono::steady_clock::now() + kPatience;
      while (holding_ && std::chrono::steady_clock::now() < until) {
        changed_.wait_for(lock, std::chrono::milliseconds(5));
        selvo::eval::throw_if_cancelled();
      }
    } else {
      changed_.wait_for(lock, kPatience, [&] { return !holding_; });
    }
    render::Rendered rendered;
    rendered.pdf = pdf_;
    rendered.pages = {{200, 100}};
    rendered.title = seen.first_name;
    rendered.rev = request.rev;
    return rendered;
  }

  const std::shared_ptr<const std::vector<std::uint8_t>> pdf_ = tiny_pdf();
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool cancellable_ = false;
  std::vector<Request> requests_;
};

// A manager whose workers render with a `FakeRender`.
class FakeRunning final {
 public:
  // `adjust` changes the configuration before the manager starts.
  explicit FakeRunning(std::size_t workers = 1, const std::function<void(ManagerConfig&)>& adjust = {})
      : sink_(std::make_shared<FakeSink>()) {
    ManagerConfig config = config_of(workers);
    config.render = render_.as_render();
    if (adjust) adjust(config);
    auto made = JobManager::create(sink_, config);
    if (!made) throw std::system_error(made.error());
    manager_.emplace(std::move(*made));
  }
  FakeRunning(const FakeRunning&) = delete;
  FakeRunning& operator=(const FakeRunning&) = delete;
  ~FakeRunning() {
    render_.release();
    manager_.reset();
    // The threads hold the shared state, and it holds the sink and the
    // render, which must outlive them.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (sink_.use_count() > 1 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  JobManager& manager() { return *manager_; }
  FakeSink& sink() { return *sink_; }
  FakeRender& render() { return render_; }

 private:
  FakeRender render_;
  std::shared_ptr<FakeSink> sink_;
  std::optional<JobManager> manager_;
};

}  // namespace pilvar::engine::testing
