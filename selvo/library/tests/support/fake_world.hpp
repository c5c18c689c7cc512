/*
 * Holds what a test sets in memory and answers the engine's World calls from it. Setters take the
 * mutex exclusively and replace what was there; lookups take it shared, so several threads can
 * read at once. A lookup counts its call before it takes the lock or searches, so a failed lookup
 * is counted too. Answers are returned by value, which means that a later setter doesn't change
 * one already handed out.
 */
#pragma once
// A world for tests: files, sources, fonts and the date are set by the test,
// may be changed between calls, and every operation counts its calls. Safe to
// use from several threads.

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "selvo/library/engine.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/duration.hpp"
#include "selvo/library/library.hpp"
#include "selvo/library/text/font.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/syntax/source.hpp"
#include "selvo/utils/hash.hpp"


namespace selvo::library::testing {

class FakeWorld final : public World {
 public:
  explicit FakeWorld(FileId main) : main_(main) {}

  // Sources and raw files are two separate maps: setting a source doesn't make file() find the id,
  // nor the other way round. A second call for the same id replaces the first.
  void set_source(FileId id, syntax::Source source) {
    std::unique_lock lock(mutex_);
    sources_.insert_or_assign(id, std::move(source));
  }
  void set_file(FileId id, Bytes bytes) {
    std::unique_lock lock(mutex_);
    files_.insert_or_assign(id, std::move(bytes));
  }
  // Forgets the file and its source: both answer "file not found".
  void remove(FileId id) {
    std::unique_lock lock(mutex_);
    sources_.erase(id);
    files_.erase(id);
  }
  void set_library(std::shared_ptr<const utils::LazyHash<Library>> library) {
    std::unique_lock lock(mutex_);
    library_ = std::move(library);
  }
  void set_font_book(std::shared_ptr<const utils::LazyHash<FontBook>> book) {
    std::unique_lock lock(mutex_);
    font_book_ = std::move(book);
  }
  void add_font(Font font) {
    std::unique_lock lock(mutex_);
    fonts_.push_back(std::move(font));
  }
  // How today() answers; without one it answers none.
  void set_today(std::function<std::optional<Datetime>(std::optional<Duration>)> today) {
    std::unique_lock lock(mutex_);
    today_ = std::move(today);
  }

  // How often an operation was called.
  int calls(Op op) const { return calls_[static_cast<std::size_t>(op)].load(); }

  std::shared_ptr<const utils::LazyHash<Library>> library() const override {
    count(Op::Library);
    std::shared_lock lock(mutex_);
    return library_;
  }
  std::shared_ptr<const utils::LazyHash<FontBook>> font_book() const override {
    count(Op::FontBook);
    std::shared_lock lock(mutex_);
    return font_book_;
  }
  FileId main_file() const override {
    count(Op::MainFile);
    // No lock here: main_ is set in the constructor and has no setter.
    return main_;
  }
  FileResult<syntax::Source> source(FileId id) const override {
    count(Op::Source);
    std::shared_lock lock(mutex_);
    if (auto found = sources_.find(id); found != sources_.end()) return found->second;
    return utils::unexpected(not_found(id));
  }
  FileResult<Bytes> file(FileId id) const override {
    count(Op::File);
    std::shared_lock lock(mutex_);
    if (auto found = files_.find(id); found != files_.end()) return found->second;
    return utils::unexpected(not_found(id));
  }
  std::optional<Font> font(std::uint64_t index) const override {
    count(Op::Font);
    std::shared_lock lock(mutex_);
    // Indexes follow the order of the add_font calls, from 0. With two fonts, index 2 already
    // answers none.
    if (index >= fonts_.size()) return std::nullopt;
    return fonts_[index];
  }
  std::optional<Datetime> today(std::optional<Duration> offset) const override {
    count(Op::Today);
    std::shared_lock lock(mutex_);
    if (!today_) return std::nullopt;
    // The callback runs while the shared lock is held, so it must not call a setter of this world:
    // that would wait for the same mutex.
    return today_(offset);
  }

 private:
  static FileError not_found(FileId id) {
    // The error carries the path within the file's root as text, so the id must resolve to a path.
    return FileError::NotFound{std::string(id.get().vpath().text())};
  }
  void count(Op op) const { ++calls_[static_cast<std::size_t>(op)]; }

  FileId main_;
  // Mutable because the const lookups lock it too. It guards the maps, the fonts, the two shared
  // pointers and the callback.
  mutable std::shared_mutex mutex_;
  std::map<FileId, syntax::Source> sources_;
  std::map<FileId, Bytes> files_;
  // Null until set_library is called, and library() hands out that null as it is. The font book
  // below behaves alike.
  std::shared_ptr<const utils::LazyHash<Library>> library_;
  std::shared_ptr<const utils::LazyHash<FontBook>> font_book_;
  std::vector<Font> fonts_;
  std::function<std::optional<Datetime>(std::optional<Duration>)> today_;
  // Indexed by the numeric value of Op, one slot for each of the seven operations above, so a new
  // Op needs a larger array. Atomic because readers under the shared lock count at the same time.
  mutable std::array<std::atomic<int>, 7> calls_{};
};

}  // namespace selvo::library::testing
