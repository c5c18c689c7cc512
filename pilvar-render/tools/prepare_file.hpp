#pragma once
// Reads one input file and makes the document the conversion compiles, with
// default options, through the program's own loading and per-kind dispatch.
// A PDF alone is shown as a merge of that one file, since the program only
// combines PDFs.

#include <oneapi/tbb/task_group.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/image/reduce.hpp"
#include "pilvar/render/dispatch.hpp"
#include "pilvar/render/engine_error.hpp"
#include "pilvar/render/fonts.hpp"
#include "pilvar/render/prepare.hpp"
#include "pilvar/render/world.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::render::tools {

using Prepared = selvo::utils::MessageResult<PreparedDoc>;

// Builds on the pool, while the caller reads its input and makes its markup,
// what the process's first render would otherwise build on its way: the
// English texts the markup is made with, the font set it uses (for the full
// set, the computer's fonts scanned), the shared library and the templates,
// evaluated. A failure here is met again where the render needs the part,
// which reports it.
class Ahead final {
 public:
  explicit Ahead(bool system_fonts) {
    if (system_fonts) {
      run_quietly([] { FontSet::full(); });
    } else {
      run_quietly([] { FontSet::embedded_only(); });
    }
    run_quietly(world::prepare_shared);
    run_quietly([] { core::i18n::load(core::Lang::En); });
  }
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;
  ~Ahead() { group_.wait(); }

  void wait() { group_.wait(); }

 private:
  void run_quietly(void (*build)()) {
    group_.run([build] {
      try {
        build();
      } catch (...) {
      }
    });
  }

  tbb::task_group group_;
};

// "engine.excluded: .docx files aren't converted" and the like.
inline std::string describe(const EngineError& error) { return std::string(error.code()) + ": " + error.log_text(); }

// The document of a loaded source.
inline Prepared prepare_loaded(std::shared_ptr<const prepare::Loaded> loaded, const core::ConvertOptions& options) {
  emit::image::reduce::NoCache cache;
  selvo::utils::Expected<PreparedDoc, EngineError> prepared = selvo::utils::unexpected(EngineError{});
  if (loaded->kind == core::SourceKind::Pdf) {
    worker::RevisionRequest request;
    request.options = options;
    request.merge_name = loaded->title_stem(core::Lang::En);
    request.docs = std::vector<worker::SharedLoaded>{loaded};
    prepared = worker::merged_document(request, cache);
  } else {
    prepared = prepare::emit_prepared(*loaded, options, core::Lang::En, cache);
  }
  if (!prepared) return selvo::utils::unexpected(selvo::utils::SharedString(describe(prepared.error())));
  return std::move(*prepared);
}

// The document of a file's bytes named `name`; the message says why they
// cannot be converted.
inline Prepared prepare_bytes(std::vector<std::uint8_t> bytes, const std::string& name,
                              const core::ConvertOptions& options) {
  auto loaded = prepare::load_bytes(name, std::move(bytes));
  if (!loaded) return selvo::utils::unexpected(selvo::utils::SharedString(name + ": " + describe(loaded.error())));
  return prepare_loaded(std::make_shared<const prepare::Loaded>(std::move(*loaded)), options);
}

// The document of a text with a file name.
inline Prepared prepare_text(std::string_view text, const std::string& name, const core::ConvertOptions& options) {
  return prepare_bytes(std::vector<std::uint8_t>(text.begin(), text.end()), name, options);
}

// The document of a file or unpacked book; the message says why it cannot
// be read.
inline Prepared prepare_file(const std::filesystem::path& path, const core::ConvertOptions& options) {
  auto loaded = prepare::load(path.string());
  if (!loaded) {
    // A read failure names the path itself.
    const std::string where = loaded.error().variant() == EngineError::Variant::Read ? "" : path.string() + ": ";
    return selvo::utils::unexpected(selvo::utils::SharedString(where + describe(loaded.error())));
  }
  return prepare_loaded(std::make_shared<const prepare::Loaded>(std::move(*loaded)), options);
}

}  // namespace pilvar::render::tools
