#pragma once
// Lyric sheets: an LRC file becomes one call of the lyrics template with
// the song's title, a line of artist, album and length, the credits and the
// stanzas, each line with its shown time when times are shown.

#include <cstdint>
#include <string>
#include <string_view>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/document.hpp"

namespace pilvar::emit::formats::lyrics {

// The options read here.
struct LyricsOptions {
  std::uint8_t stanza_gap_s = 4;  // 0 for no gap rule
  core::LrcTimestamps timestamps = core::LrcTimestamps::Hide;
  core::LrcOrder order = core::LrcOrder::Time;

  static LyricsOptions of(const core::ConvertOptions& options);
};

// "m:ss" below an hour, else "h:mm:ss"; whole seconds.
std::string length_text(std::uint64_t ms);

// "m:ss.hh" below an hour, else "h:mm:ss".
std::string time_text(std::uint64_t ms);

// The body of a lyrics document. `name` is the document name (for a file,
// its name without the extension), used when the sheet has no title;
// `document_number` is 0 for a document of its own and n for part n of a
// merged document, where the merge bookmarks the file and the song's title
// is bookmarked below it. Never fails.
EmitBody emit_body(std::string_view text, std::string_view name, const LyricsOptions& options,
                   std::uint32_t document_number, core::Lang lang);

}  // namespace pilvar::emit::formats::lyrics
