#pragma once
// Names of the PDFs the program saves: file names that are safe on the
// common desktop file systems, the default names of sources, merged and
// pasted documents, collision-free plans for a whole job, natural ordering of
// names, and paths written for people. Texts are UTF-8; invalid sequences in
// the input are read as U+FFFD, so every name produced is valid UTF-8.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/lang.hpp"

namespace pilvar::core::naming {

// A name holds at most this many characters (Unicode scalar values) and this
// many bytes of UTF-8, whichever is reached first.
inline constexpr std::size_t kMaxNameChars = 200;
inline constexpr std::size_t kMaxNameBytes = 230;

namespace sanitize {

// Why a typed name was changed.
enum class BlockReason : std::uint8_t { InvalidChar, TooLong };

// The catalogue key of the text that explains the reason.
std::string_view message_key(BlockReason reason);

// The nine characters \ / : * ? " < > | and every control character
// (U+0000 to U+001F, U+007F to U+009F).
bool is_forbidden(char32_t c);

// Any text as a name that is safe to create in any folder: forbidden
// characters removed, no leading white space, no trailing white space or
// dots, within the length limit, a device name such as "CON" made harmless
// with "_", and never empty ("document" instead).
std::string sanitize(std::string_view text);

// A name the person typed for a PDF as the stem it is saved under: as
// `sanitize`, and besides a ".pdf" the name ends with (in any case) is taken
// off, since the saved name gets it again, and leading dots go, so that a
// typed path such as "../../x" is never saved as a hidden "....x.pdf".
std::string typed_stem(std::string_view typed);

struct Filtered {
  std::string text;
  std::optional<BlockReason> reason;
};

// What a name field accepts while a person types: forbidden characters
// removed, then clipped to the length limit; nothing else changes.
Filtered filter_typed(std::string_view text);

struct Clipped {
  std::string text;
  bool cut = false;
};

// The longest prefix within the length limit; the cut falls on a character
// boundary.
Clipped clip(std::string_view text);

}  // namespace sanitize

// The default stem of a source file: its name without the last extension,
// or the whole name with `keep_original_extension`, sanitized.
std::string default_output_stem(const std::filesystem::path& source, bool keep_original_extension);

// The default stem of a merged PDF: the first stem alone, or
// "<first> and <n> more" in the language.
std::string merge_default_stem(std::string_view first_stem, std::uint64_t others, Lang lang);

// The default stem of a merged PDF of images: the name of their common
// folder, else as `merge_default_stem` from the first image's stem.
std::string image_merge_stem(const std::vector<std::filesystem::path>& images, Lang lang);

namespace paste {

// The default stem of pasted text: its first words (at most 60 characters,
// cut at a word boundary where possible), or "Pasted <date>" when the text
// gives nothing usable. `date` is the local date as "%Y-%m-%d".
std::string paste_default_stem(const std::optional<std::string_view>& text, std::string_view date,
                               Lang lang);

// "Pasted image <date>".
std::string paste_image_stem(std::string_view date, Lang lang);

}  // namespace paste

namespace plan {

// One file to plan, in the job's file order.
struct PlanInput {
  std::filesystem::path source;
  std::optional<std::string> typed_name;
  // The mirrored output folder, when the job mirrors a scanned folder.
  std::optional<std::filesystem::path> mirror_folder;
};

// Where one file's PDF goes and its name without ".pdf".
struct OutputPlan {
  std::filesystem::path source;
  std::filesystem::path folder;
  std::string stem;

  bool operator==(const OutputPlan&) const = default;
};

// Names for every file of a job, in input order, such that no two share a
// folder and a name ignoring case. Typed names are served first; a name
// already taken gets " (1)", " (2)", ... appended.
std::vector<OutputPlan> plan_outputs(const std::vector<PlanInput>& inputs, bool keep_original_extension,
                                     const std::optional<std::filesystem::path>& output_folder);

}  // namespace plan

namespace natural {

// Case-insensitive order in which runs of ASCII digits compare as numbers
// ("file2" before "file10"); ties are broken by the unchanged bytes, so only
// equal texts compare equal.
std::strong_ordering natural_cmp(std::string_view a, std::string_view b);

}  // namespace natural

namespace paths {

// The path as text, with the home folder written as "~".
std::string display_path(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home);

// A folder's short name for questions: "~" for the home folder, else its
// last component, else (a root) its display path.
std::string folder_name(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& home);

// The path as UTF-8 text, invalid sequences replaced.
std::string extended_path(const std::filesystem::path& path);

// The path as UTF-8 text, invalid sequences replaced, in full Unicode lower
// case: the form in which two spellings of a path are compared.
std::string folded_path(const std::filesystem::path& path);

}  // namespace paths

}  // namespace pilvar::core::naming
