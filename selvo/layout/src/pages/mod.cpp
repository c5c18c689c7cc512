// Document layout: outer styles and document information, realization,
// collection into page items, the page runs laid out in parallel, and the
// pages finished and numbered in document order.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "pages/pages.hpp"
#include "selvo/layout/document.hpp"
#include "selvo/layout/inline/text_run.hpp"
#include "selvo/layout/paged_introspector.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/model/document_info.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/style/chain_hash.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/heap.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::pages {

using library::Introspector;
using library::Route;
using library::Sink;
using library::TracedSpan;
using library::World;
using utils::Tracked;
using utils::TrackedMut;

namespace {

std::atomic<std::size_t> thread_setting{0};

// How deep the current thread is inside work the pool runs for us: nested
// work may then share the pool's threads, which all have the large stack.
thread_local std::size_t pool_depth = 0;

// The work handed on from one call of for_each_on_pool that has not ended
// yet. The call returns only once there is none: work left in the pool's
// queue when the process ends never runs, and what only it held (a task's
// memory is the pool's own, which the leak check does not read) is lost.
class HandedOn final {
 public:
  void add() {
    const std::lock_guard lock(mutex_);
    ++pending_;
  }
  // Notified under the lock, so that the waiter, which may end this object
  // as soon as it sees none pending, cannot do so before the notice is out.
  void done() {
    const std::lock_guard lock(mutex_);
    if (--pending_ == 0) ended_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return pending_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  std::size_t pending_ = 0;
};

// The call of for_each_on_pool whose work the current thread runs.
thread_local HandedOn* handed_on = nullptr;

// Marks the current thread as running pool work for `owner` while it
// lives.
class PoolWork final {
 public:
  explicit PoolWork(HandedOn* owner) : outer_(handed_on) {
    ++pool_depth;
    handed_on = owner;
  }
  ~PoolWork() {
    --pool_depth;
    handed_on = outer_;
  }
  PoolWork(const PoolWork&) = delete;
  PoolWork& operator=(const PoolWork&) = delete;

 private:
  HandedOn* outer_;
};

// Runs `work(i)` for every index below `count` on the current arena. An
// exception never enters the pool's own frames: each call's is caught
// here, the first kept and the rest of the loop called off, and the kept
// one thrown once every call has ended. The pool's machinery for carrying
// exceptions allocates in its handlers, and out of memory a second fault
// there ends the process. A loop called off from outside (a fault in a
// call of the loop around it) has not made all its calls: it throws too,
// rather than hand its caller half its results.
void run_calls(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<bool> failed{false};
  std::exception_ptr first;
  tbb::task_group_context context;
  HandedOn* const owner = handed_on;
  tbb::parallel_for(
      std::size_t{0}, count,
      [&](std::size_t i) {
        const PoolWork marked(owner);
        try {
          work(i);
        } catch (...) {
          if (!failed.exchange(true)) first = std::current_exception();
          context.cancel_group_execution();
        }
      },
      context);
  if (first) std::rethrow_exception(first);
  if (context.is_group_execution_cancelled()) utils::fault("pool work called off by a fault elsewhere");
}

// Worker threads get the large stack. Made when the library is loaded, so
// that it holds before the pool makes its first worker.
const tbb::global_control kPoolStack(tbb::global_control::thread_stack_size, kPageThreadStack);

// The thread that hands page work to the pool only waits for it, so the
// process may run one thread more than the cores: otherwise one core stands
// idle while pages are laid out. A smaller limit set by the process (the
// render tool's thread count) still holds, since the least limit wins.
const tbb::global_control kPoolWidth(tbb::global_control::max_allowed_parallelism,
                                     static_cast<std::size_t>(std::max(tbb::info::default_concurrency(), 1)) + 1);

// The outer styles as one list of their own, every property and show rule
// marked as coming from outside the content.
library::Styles outer_styles(const StyleChain& styles) {
  library::Styles list = styles.to_map();
  for (library::StyleEntry& entry : list.entries_mut()) {
    if (entry.revocation() != nullptr) continue;
    std::visit(
        [](auto& style) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(style)>, library::Revocation>) {
            style.outside = true;
          }
        },
        entry.style_mut());
  }
  return list;
}

// The page budget of one flow holds for the whole document too.
library::DiagList too_many_pages() {
  return library::DiagList{library::SourceDiagnostic::error(
      Span::detached(), "document has more than " + std::to_string(kMaxRegions) + " pages")};
}

struct RunResult {
  DiagResult<std::vector<run::LayoutedPage>> pages = std::vector<run::LayoutedPage>();
  Sink sink;
};

// The document realized and cut into page items, with everything the
// items borrow: the content tree the pairs point into, the outer styles and
// the arenas. Shared read-only once made.
struct RealizedDocument {
  Content content;
  library::Styles outer_list;
  StyleChain outer;
  library::DocumentInfo info;
  library::Arenas arenas;
  std::vector<Pair> pairs;
  std::vector<collect::Item> items;
};

using RealizedCache = utils::MemoCache<DiagResult<std::shared_ptr<const RealizedDocument>>, Tracked<World>,
                                       Tracked<Introspector>, Tracked<TracedSpan>, TrackedMut<Sink>,
                                       Tracked<Route>>;

// Stages 1 to 3: the outer styles and the document information,
// realization, page items.
DiagResult<std::shared_ptr<const RealizedDocument>> realize_document_body(Engine& engine, const Content& content,
                                                                          const StyleChain& styles) {
  auto doc = std::make_shared<RealizedDocument>();
  doc->content = content;
  doc->outer_list = outer_styles(styles);
  doc->outer = StyleChain(doc->outer_list);
  doc->info.populate(doc->outer_list);
  doc->info.populate_locale(doc->outer_list);
  SplitLocator locator = Locator().split();

  if (engine.routines == nullptr || engine.routines->realize == nullptr) {
    utils::fault("layout without a realization routine");
  }
  SELVO_TRY(doc->pairs, engine.routines->realize(library::RealizeMode::document(doc->info), engine, locator,
                                                 doc->arenas, doc->content, doc->outer));
  doc->items = collect_page_items(doc->pairs, locator, doc->outer);
  return std::shared_ptr<const RealizedDocument>(std::move(doc));
}

// What a realization holds for the memo's budget: its lists (the arenas'
// contents are not counted).
std::size_t realized_bytes(const DiagResult<std::shared_ptr<const RealizedDocument>>& result) {
  if (!result) return 0;
  const RealizedDocument& doc = **result;
  return sizeof(RealizedDocument) + doc.pairs.capacity() * sizeof(Pair) +
         doc.items.capacity() * sizeof(collect::Item);
}

// The realization of a document is the same in every layout pass whose
// introspector answers its questions alike (most documents ask none), so a
// later pass takes the earlier one's instead of realizing it again.
DiagResult<std::shared_ptr<const RealizedDocument>> realize_document(Engine& engine, const Content& content,
                                                                     const StyleChain& styles) {
  static auto& cache = *new RealizedCache(&realized_bytes);
  const library::RoutineTable* routines = engine.routines;
  utils::StableHasher hasher;
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(routines));
  utils::hash_fields(hasher, content, library::chain_hash(styles));
  return cache.call(
      hasher.finish128(),
      [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route) -> DiagResult<std::shared_ptr<const RealizedDocument>> {
        Engine inner{routines, world, introspector, traced, sink, Route::pass_through(route)};
        return realize_document_body(inner, content, styles);
      },
      engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track());
}

DiagResult<PagedDocument> layout_document_body(Engine& engine, const Content& content,
                                               const StyleChain& styles) {
  SELVO_TRY(std::shared_ptr<const RealizedDocument> realized, realize_document(engine, content, styles));
  const std::vector<collect::Item>& items = realized->items;
  // Nearly every item makes a page: a document with more items than the
  // page budget is refused before anything is laid out.
  if (items.size() > kMaxRegions) return utils::unexpected(too_many_pages());

  // Stage 4: every run at once, each with a sink of its own.
  std::vector<const collect::PageRun*> runs;
  for (const collect::Item& item : items) {
    if (const auto* run = std::get_if<collect::PageRun>(&item)) runs.push_back(run);
  }
  std::vector<RunResult> results(runs.size());
  const Tracked<Route> route = engine.route.track();
  for_each_on_pool(runs.size(), [&](std::size_t i) {
    RunResult& result = results[i];
    Engine task{engine.routines, engine.world,         engine.introspector,
                engine.traced,   TrackedMut<Sink>(result.sink), Route::extend(route)};
    result.pages = page_run(task, runs[i]->children, runs[i]->locator, runs[i]->initial);
  });
  for (RunResult& result : results) engine.sink.extend(std::move(result.sink));

  // What the page counter reads of each page, gathered on the pool: a long
  // table's pages hold many tags, and only the counting needs their order.
  std::vector<std::vector<FrameTags>> updates(results.size());
  std::vector<std::pair<std::size_t, std::size_t>> laid_out;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!results[i].pages) continue;
    updates[i].resize(results[i].pages->size());
    for (std::size_t j = 0; j < results[i].pages->size(); ++j) laid_out.emplace_back(i, j);
  }
  for_each_on_pool(laid_out.size(), [&](std::size_t k) {
    const auto [run, page] = laid_out[k];
    updates[run][page] = page_tags((*results[run].pages)[page]);
  });

  // Stage 5: finishing in document order.
  std::vector<Page> finished;
  std::vector<ElementTag> tags;
  library::ManualPageCounter counter;
  std::size_t next_run = 0;
  for (const collect::Item& item : items) {
    if (std::holds_alternative<collect::PageRun>(item)) {
      const std::size_t at = next_run++;
      DiagResult<std::vector<run::LayoutedPage>>& pages = results[at].pages;
      if (!pages) return utils::unexpected(std::move(pages.error()));
      if (finished.size() + pages->size() > kMaxRegions) return utils::unexpected(too_many_pages());
      for (std::size_t j = 0; j < pages->size(); ++j) {
        SELVO_TRY(Page done, finalize_page(engine, counter, tags, std::move((*pages)[j]), &updates[at][j]));
        finished.push_back(std::move(done));
      }
      std::vector<FrameTags>().swap(updates[at]);
    } else if (const auto* parity = std::get_if<collect::ParityPage>(&item)) {
      const std::uint64_t bit = parity->parity == Parity::Odd ? 1 : 0;
      if (bit != (finished.size() & 1)) continue;
      SELVO_TRY(std::vector<run::LayoutedPage> blank,
                page_run(engine, {}, parity->locator, parity->styles));
      if (blank.empty()) utils::fault("a blank page run without a page");
      SELVO_TRY(Page done, finalize_page(engine, counter, tags, std::move(blank.front())));
      finished.push_back(std::move(done));
    } else {
      for (const Pair& pair : std::get<collect::TagGroup>(item).children) {
        tags.push_back(library::fields_of<library::introspection::TagElem>(*pair.content).tag);
      }
    }
  }
  if (finished.empty()) utils::fault("document layout without a page");
  if (!tags.empty()) {
    Frame& last = finished.back().frame;
    const library::Point bottom{Abs::zero(), last.height()};
    QueryableTags& counted = *finished.back().queryable;
    for (ElementTag& tag : tags) {
      if (tag.flags().queryable) ++(tag.as_start() != nullptr ? counted.starts : counted.ends);
      last.push(bottom, library::FrameItem(std::move(tag)));
    }
  }

  // The text items kept for sharing, some from measurings and candidate
  // lines that no frame holds, before the memory is given back.
  inline_::forget_shared_text_items();
  // What the pool's threads freed (the shaped glyphs and candidate lines of
  // every paragraph) stays mapped for them, while the export that follows
  // allocates on other threads (an 8 MB text file: 13 MB less at the peak).
  utils::release_free_memory();
  PagedDocument document;
  document.pages = std::move(finished);
  document.info = realized->info;
  return document;
}

using DocumentCache = utils::MemoCache<DiagResult<PagedDocument>, Tracked<World>,
                                       Tracked<Introspector>, Tracked<TracedSpan>,
                                       TrackedMut<Sink>, Tracked<Route>>;

}  // namespace

void for_each_on_pool(std::size_t count, const std::function<void(std::size_t)>& work) {
  // The caller only waits, so the pool's workers do all the work: as many as
  // the scheduler may run besides the caller, which is one thread more than
  // the cores or the count the process set (see `kPoolWidth`).
  const std::size_t allowed =
      tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  const int workers = static_cast<int>(std::max<std::size_t>(allowed, 2) - 1);
  const int wanted =
      static_cast<int>(std::min<std::size_t>(page_threads(), static_cast<std::size_t>(workers)));
  tbb::task_arena arena(wanted, 0);
  HandedOn handed;
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  arena.enqueue([&] {
    HandedOn* const outer = std::exchange(handed_on, &handed);
    try {
      run_calls(count, work);
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
    handed_on = outer;
  });
  // The work the calls handed on may still refer to what the caller keeps
  // alive until this returns, fault or not.
  finished.wait();
  handed.wait();
  finished.get();
}

void for_each_nested(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (pool_depth == 0 || count < 2) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  // Isolated, so that while this thread waits for the calls it takes only
  // these calls and never a second page run onto its stack.
  tbb::this_task_arena::isolate([&] { run_calls(count, work); });
}

void enqueue_on_pool(std::function<void()> work) {
  HandedOn* const owner = handed_on;
  // Not inside a call of for_each_on_pool: there is no pool's work to
  // hand it to, and none would wait for it.
  if (owner == nullptr) {
    try {
      work();
    } catch (...) {
    }
    return;
  }
  // The pool's task holds only the address: the work and all it captured
  // are gone before the call that waits for it hears that it has ended,
  // while the task itself may still be let go of afterwards.
  auto* held = new std::function<void()>(std::move(work));
  owner->add();
  // Not handed on after all (out of memory), it is not waited for either.
  struct Undo {
    std::function<void()>* held;
    HandedOn* owner;
    ~Undo() {
      if (held == nullptr) return;
      delete held;
      owner->done();
    }
  } undo{held, owner};
  tbb::task_arena arena(tbb::task_arena::attach{});
  arena.enqueue([held, owner] {
    tbb::this_task_arena::isolate([&] {
      const PoolWork marked(owner);
      try {
        (*held)();
      } catch (...) {
        // Kept out of the pool, as in run_calls: the caller went on and
        // meets any fault of its own.
      }
      delete held;
    });
    owner->done();
  });
  undo.held = nullptr;
}

bool nested_work_shared() { return pool_depth > 0 && tbb::this_task_arena::max_concurrency() > 1; }

library::Engine engine_with_sink(const library::Engine& engine, library::Sink& sink) {
  return library::Engine{engine.routines, engine.world, engine.introspector, engine.traced,
                         utils::TrackedMut<library::Sink>(sink),
                         library::Route::pass_through(engine.route.track())};
}

void for_each_anywhere(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count < 2) {
    for (std::size_t i = 0; i < count; ++i) work(i);
  } else if (pool_depth == 0) {
    for_each_on_pool(count, work);
  } else {
    for_each_nested(count, work);
  }
}

void set_page_threads(std::size_t count) { thread_setting.store(count, std::memory_order_relaxed); }

std::size_t page_threads() {
  const std::size_t count = thread_setting.load(std::memory_order_relaxed);
  if (count != 0) return count;
  return static_cast<std::size_t>(std::max(tbb::info::default_concurrency(), 1));
}

DiagResult<PagedDocument> layout_pages(Engine& engine, const Content& content,
                                          const StyleChain& styles) {
  static auto& cache = *new DocumentCache;
  auto timing = utils::TimingScope::create("layout document");
  const library::RoutineTable* routines = engine.routines;
  utils::StableHasher hasher;
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(routines));
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(&inline_layouter()));
  utils::hash_fields(hasher, content, library::chain_hash(styles));
  return cache.call(
      hasher.finish128(),
      [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route) -> DiagResult<PagedDocument> {
        Engine inner{routines, world, introspector, traced, sink, Route::extend(route)};
        return layout_document_body(inner, content, styles);
      },
      engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track());
}

DiagResult<PagedDocument> layout_document(Engine& engine, const Content& content,
                                          const StyleChain& styles) {
  SELVO_TRY(PagedDocument document, layout_pages(engine, content, styles));
  document.introspector = std::make_shared<const PagedIntrospector>(document.pages);
  return document;
}

}  // namespace selvo::layout::pages
