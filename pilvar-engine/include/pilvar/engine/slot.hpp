#pragma once
// One open job: what drives its rendering (options, files, mode, selection,
// revisions, the render in flight, the queue mark) and the last stored
// result of each of its documents.

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/engine/docs.hpp"
#include "pilvar/engine/error_view.hpp"
#include "pilvar/engine/files.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/render/convert.hpp"
#include "pilvar/render/preview.hpp"

namespace pilvar::engine {

enum class JobMode : std::uint8_t { Single, Separate, Merge };

// A rendered revision, shared by the slot, the previews, saving and events:
// the render result and its PDF opened once for the previews.
struct RevOutput {
  render::Rendered rendered;
  // The revision, the page count and the opened PDF that previews paint from.
  render::preview::RevOutput opened;

  Rev rev() const { return opened.rev; }
};

namespace slot {

struct Outcome {
  struct Ready {
    std::shared_ptr<const RevOutput> output;
  };
  struct Failed {
    ErrorView view;
    Rev rev = 0;
  };
  std::variant<Ready, Failed> value;

  Rev rev() const;
  // The rendered output of a ready outcome, else null.
  const std::shared_ptr<const RevOutput>* ready() const;
};

// The render in flight for a job.
struct Rendering {
  DocKey doc;
  Rev rev = 0;
};

// A revision raised, and whether the caller must queue the job.
struct Bumped {
  Rev rev = 0;
  bool must = false;
};

class Slot final {
 public:
  static constexpr Rev kMaxRev = 4'294'967'295U;

  // The latest requested options.
  core::ConvertOptions options;
  std::vector<JobFile> files;
  JobMode mode = JobMode::Single;
  std::optional<ids::FileId> selected;
  // The latest requested revision.
  Rev rev = 0;
  std::optional<Rendering> rendering;
  // The job's id stands in the queue and a worker will act on it.
  bool queued = false;
  // The last stored result of each document, at most 8.
  std::map<DocKey, Outcome> outcomes;
  // Files waiting for the large-input question; nothing renders meanwhile.
  std::vector<ids::FileId> held;
  core::Lang lang = core::Lang::En;

  // Called with the job table locked after any change to the job's inputs:
  // a new revision, and whether the job must be queued.
  Bumped bump();
  // The catch-up render request: marks the job queued and answers true when
  // its shown document lacks an outcome of the current revision and nothing
  // holds it back (held files, a render in flight, a queue entry).
  bool catch_up();
  // The document the job shows and renders now.
  std::optional<DocKey> shown_doc() const;
  // Changes the job's language; answers whether the job must be queued.
  bool relabel(core::Lang lang);
  // Replaces a pasted job's content; the caller bumps afterwards.
  void set_pasted(SharedLoaded source);

  // The file with this id, or null.
  const JobFile* file(ids::FileId id) const;
  // The outcome stored for the document, or null.
  const Outcome* outcome(DocKey doc) const;
};

}  // namespace slot
}  // namespace pilvar::engine
