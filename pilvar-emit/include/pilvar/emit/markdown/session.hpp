#pragma once
// The long-lived Markdown state of one notebook: cells are written one by
// one, while footnote numbers, formula numbers, heading depths and the
// plain text run on across them.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/emit/context.hpp"
#include "pilvar/emit/svo/buf.hpp"
#include "pilvar/emit/virtual_files.hpp"

namespace pilvar::emit::markdown {

// A notebook cell's attachments: name -> media type -> base64 text.
using Attachments = std::map<std::string, std::map<std::string, std::string>>;

class MdSession final {
 public:
  MdSession(const core::ConvertOptions& options, const EmitContext& context, std::string source_name);
  MdSession(const MdSession&) = delete;
  MdSession& operator=(const MdSession&) = delete;

  // Writes one piece of Markdown (front matter read as Markdown) at the end
  // of `target`; a footnote reference finds definitions in its own piece.
  void cell(std::string_view text, const Attachments* attachments, svo::SvoBuf& target);
  // Ends the plain text's line after what the notebook writes itself.
  void end_block();
  // The name of the source, as its warnings name it.
  const std::string& source_name() const { return source_name_; }
  // Appends text the notebook writes itself to the plain text and ends the
  // line.
  void add_plain(std::string_view text);
  // The outline depth of a heading of `level` (1 to 6) written outside the
  // Markdown: with accessible output it follows the headings before it, so
  // that depths never skip; otherwise it is the level.
  std::uint8_t heading_depth(std::uint8_t level);

  // The document's virtual files, which the notebook's own pictures join.
  VirtualFiles& files() { return files_; }
  std::vector<core::Warning>& warnings() { return warnings_; }
  bool accessible() const { return accessible_; }

  struct Finished {
    std::vector<VirtualFile> files;
    std::string plain;
    std::vector<core::Warning> warnings;
  };
  // Adds the formula fallback note and places the formulas of `buf` in the
  // plain text.
  Finished finish(svo::SvoBuf& buf) &&;

 private:
  friend struct SessionAccess;

  std::string plain_;
  VirtualFiles files_;
  std::vector<core::Warning> warnings_;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> heading_levels_;
  EmitContext emit_;
  std::string source_name_;
  std::uint64_t formula_failures_ = 0;
  std::uint64_t formula_counter_ = 0;
  std::uint32_t footnote_offset_ = 0;
  bool math_source_ = false;
  bool accessible_ = false;
};

}  // namespace pilvar::emit::markdown
