// Loaded bibliographies: each source read by its format, the entries keyed
// by citation key in source order, memoised process-wide on the sources.

#include "selvo/library/model/bibliography.hpp"

#include <fmt/format.h>

#include "loading/biblatex.hpp"
#include "loading/yaml_bibliography.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/text/case.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::library {

// Gives the functions of this file a way to build a `Bibliography` from finished entries, with its
// lookup index and hash set before the state is shared.
struct BibliographyAccess {
  static Bibliography make(utils::Hash128 hash, std::vector<csl::Entry> entries) {
    auto shared = std::make_shared<Bibliography::Shared>();
    shared->hash = hash;
    shared->entries = std::move(entries);
    shared->index.reserve(shared->entries.size());
    for (std::size_t i = 0; i < shared->entries.size(); ++i) {
      // The index stores positions, so the entries must not be reordered or removed afterwards. On
      // a repeated key `emplace` would keep the first; `decode_sources` has already refused
      // repeats.
      shared->index.emplace(utils::PicoStr::intern(shared->entries[i].key()).raw(), i);
    }
    return Bibliography(std::move(shared));
  }
};

namespace {

// Each source's kind, its file, its span and its data's hash: what the
// memo is keyed by and what the bibliography's hash stands for.
utils::Hash128 sources_hash(std::span<const Loaded> sources) {
  utils::StableHasher hasher;
  hasher.write_usize(sources.size());
  for (const Loaded& loaded : sources) {
    // The marker keeps a source with a file from hashing like one without, whose span follows
    // directly.
    hasher.write_usize(loaded.source.file ? 0 : 1);
    if (loaded.source.file) hash_into(hasher, *loaded.source.file);
    // Errors are reported at the source's span, so the same data given elsewhere needs its own
    // memo entry.
    hash_into(hasher, loaded.source.span);
    const utils::Hash128 data = loaded.data.hash();
    hasher.write(&data, sizeof data);
  }
  return hasher.finish128();
}

DiagList bibliography_error(Span span, std::string message) {
  return error_at_span(span, SharedString(message));
}

// Bytes: the YAML reader first; BibLaTeX when that fails and it finds
// entries; otherwise the opening braces against the colons decide which
// failure is the likelier one to show.
DiagResult<std::vector<csl::Entry>> guess_format(const Loaded& source) {
  const std::string_view text = source.text();
  auto yaml = loading::read_yaml_bibliography(text);
  if (yaml) return std::move(yaml).value();
  auto bib = loading::read_biblatex(text);
  // A BibLaTeX read that succeeds with no entries is no proof of the format, so it does not count
  // as a match.
  if (bib && !bib->empty()) return std::move(bib).value();
  const auto braces = static_cast<std::size_t>(std::count(text.begin(), text.end(), '{'));
  const auto colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
  // With 3 braces and 1 colon the BibLaTeX error is shown, and a tie goes the same way. If that
  // reader did not fail, it has no error to show and the YAML one is reported.
  if (!bib && braces >= colons) return utils::unexpected(source.report(loading::format_biblatex_error(bib.error())));
  return utils::unexpected(source.report(yaml.error()));
}

DiagResult<Bibliography> decode_sources(std::span<const Loaded> sources, utils::Hash128 hash) {
  auto timing = utils::TimingScope::create("load bibliography");
  std::vector<csl::Entry> entries;
  // Lives across all sources, so a key repeated in a second source counts as a duplicate too.
  std::unordered_map<std::string, bool> seen;
  std::vector<std::string> duplicates;
  for (const Loaded& source : sources) {
    SELVO_TRY(auto library, decode_library(source));
    for (csl::Entry& entry : library) {
      if (entry.key().empty()) {
        return utils::unexpected(
            bibliography_error(source.source.span, "bibliography contains entry with empty key"));
      }
      // Duplicates are gathered instead of stopping at the first: sources with keys a, b and then
      // b, c, a give one error naming "b, a". An empty key or an unreadable source ends the loop
      // at once.
      if (!seen.emplace(entry.key(), true).second) {
        duplicates.push_back(entry.key());
        continue;
      }
      entries.push_back(std::move(entry));
    }
  }
  if (!duplicates.empty()) {
    return utils::unexpected(bibliography_error(
        sources.front().source.span, fmt::format("duplicate bibliography keys: {}", fmt::join(duplicates, ", "))));
  }
  return BibliographyAccess::make(hash, std::move(entries));
}

}  // namespace

DiagResult<std::vector<csl::Entry>> decode_library(const Loaded& source) {
  const std::string_view text = source.text();
  // `validate_utf8` yields something when the bytes are invalid. The test comes before the readers
  // and covers both files and raw bytes.
  if (validate_utf8(source.data.as_slice())) return utils::unexpected(source.report(LoadError::invalid_utf8(text)));
  if (!source.source.file) return guess_format(source);
  const std::optional<std::string_view> extension = source.source.file->get().vpath().extension();
  // Lowered so that "refs.BIB" is read like "refs.bib". A file without an extension gives an empty
  // string and ends at the error below; the content is not guessed for files.
  const std::string lowered = to_case(extension.value_or(""), Case::Lower);
  if (lowered == "yml" || lowered == "yaml") {
    auto entries = loading::read_yaml_bibliography(text);
    if (!entries) return utils::unexpected(source.report(entries.error()));
    return std::move(entries).value();
  }
  if (lowered == "bib") {
    auto entries = loading::read_biblatex(text);
    if (!entries) return utils::unexpected(source.report(loading::format_biblatex_error(entries.error())));
    return std::move(entries).value();
  }
  return utils::unexpected(
      bibliography_error(source.source.span, "unknown bibliography format (must be .yaml/.yml or .bib)"));
}

Bibliography::Bibliography() {
  // Built once and shared by default-made bibliographies. Its hash is that of an empty source
  // list, the same one `decode` computes for no sources.
  static const std::shared_ptr<const Shared> empty =
      BibliographyAccess::make(sources_hash({}), {}).shared_;
  shared_ = empty;
}

DiagResult<Bibliography> Bibliography::decode(std::span<const Loaded> sources) {
  // Allocated and never freed, so the cache stays usable while other statics are destroyed at
  // exit. The memoised value is the whole result, diagnostics included.
  static auto& cache = *new utils::MemoCache<DiagResult<Bibliography>>;
  const utils::Hash128 hash = sources_hash(sources);
  return cache.call(hash, [&] { return decode_sources(sources, hash); });
}

// Returns null for an unknown key. The pointer leads into the shared state and is valid while some
// bibliography still holds that state.
const csl::Entry* Bibliography::find(Label key) const {
  const auto found = shared_->index.find(key.name().raw());
  return found == shared_->index.end() ? nullptr : &shared_->entries[found->second];
}

DiagResult<Bibliography::Field> Load<Bibliography::Field>::load(Engine& engine, Spanned<Source> given) {
  SELVO_TRY(auto loaded, library::load(given, engine.world));
  SELVO_TRY(auto bibliography, Bibliography::decode(loaded));
  // The source is moved out last, after loading has used it, and is kept as given beside the
  // decoded entries.
  return Bibliography::Field{std::move(given.v), std::move(bibliography)};
}

}  // namespace selvo::library
