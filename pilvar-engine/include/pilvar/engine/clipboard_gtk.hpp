#pragma once
// The system clipboard of the desktop build, read and written through GTK
// (built as its own library, so that the engine itself needs no display).
// GTK is used on its main loop only: every call is handed to the default
// main context and waits for the answer there, so the blocking tasks of the
// command layer can make it; made on the main loop's own thread, it runs at
// once. GTK must have been initialised.

#include <optional>
#include <string>
#include <string_view>

#include "pilvar/engine/clipboard.hpp"

namespace pilvar::engine::clipboard {

class SystemClipboard final : public ClipboardSource {
 public:
  selvo::utils::Expected<std::optional<std::string>, std::string> text() override;
  bool has_image() override;
  selvo::utils::Expected<std::optional<Image>, std::string> image() override;
  selvo::utils::Expected<void, std::string> write_text(std::string_view text) override;
};

}  // namespace pilvar::engine::clipboard
