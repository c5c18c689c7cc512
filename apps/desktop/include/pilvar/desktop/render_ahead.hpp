#pragma once
// The first preview of a file made while its selection settles: paths from
// outside reach their job only after the gather queue's quiet interval, and
// the reading, conversion, layout and first picture of the first file need
// not wait for it. One render is made ahead at a time, on a thread of its
// own; the job manager asks with each request whether it was made ahead, and
// takes it only when the request names the same file with the same bytes,
// options and language. Anything else drops it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/engine/worker.hpp"
#include "pilvar/render/dispatch.hpp"
#include "pilvar/render/prepare.hpp"
#include "pilvar/render/settings.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::desktop {

// The snapped width page 1 is painted at ahead: what a job window of the
// default size shows at one device pixel a point.
inline constexpr std::uint32_t kAheadPictureWidth = 800;
// A render made ahead and not asked for within this long is dropped: the
// person did not open what came, and what it holds (a large table's PDF)
// should not stay.
inline constexpr std::chrono::seconds kAheadKeep{120};

// Whether two loaded sources are the same input: the same path, kind and
// counts, byte-equal text and raw bytes. Sources read by a loader of their
// own (images, added PDFs, notebooks, books) are never the same here.
bool same_source(const render::prepare::Loaded& a, const render::prepare::Loaded& b);

class RenderAhead final {
 public:
  // How the thread renders; the render bridge's unless a test gives another.
  using Render = std::function<selvo::utils::Expected<render::Rendered, render::EngineError>(
      const render::worker::RevisionRequest&)>;

  // Renders as the job manager does with these settings; a file it does
  // not render (a picture, an added PDF, a book) gets the start-up's warm-up
  // conversion instead.
  explicit RenderAhead(render::RenderSettings settings);
  explicit RenderAhead(Render render);
  RenderAhead(const RenderAhead&) = delete;
  RenderAhead& operator=(const RenderAhead&) = delete;
  // Asks a render under way to stop; the thread ends on its own.
  ~RenderAhead();

  // Starts the render of `path` with the options and language a job
  // opened now would get, unless a render is under way already. Files only;
  // a folder or a path that is no regular file starts nothing.
  void start(const std::filesystem::path& path, const core::ConvertOptions& options, core::Lang lang);
  // The render made ahead for `request`, waiting for it while it is being
  // made. A request for another file leaves it (a window open before may
  // render meanwhile); one for the same file with other bytes, options or
  // language drops it.
  std::optional<engine::MadeAhead> take(const render::worker::RevisionRequest& request);
  // Drops what is held and stops a render under way.
  void drop();
  // Stops a render under way and waits at most `patience` for its thread;
  // true once no thread runs.
  bool stop(std::chrono::milliseconds patience);

 private:
  struct Entry;
  struct Shared;

  static void run(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Entry>& entry);

  std::shared_ptr<Shared> shared_;
};

}  // namespace pilvar::desktop
