#pragma once
// The state of one notebook conversion, shared by the writers of cells,
// outputs, pictures and formulas.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/notebook/model.hpp"
#include "pilvar/emit/formats/notebook/outputs.hpp"
#include "pilvar/emit/formats/notebook/text.hpp"
#include "pilvar/emit/markdown/session.hpp"
#include "pilvar/emit/svo/buf.hpp"

namespace pilvar::emit::formats::notebook {

// The name under which the cells of a notebook with prompts see the
// gutter's width, measured once for the whole notebook (`pvr-nb-cells`).
inline constexpr std::string_view kGutterWidth = "pvr-nb-width";

struct NbWriter final {
  NbWriter(markdown::MdSession& session, const core::ConvertOptions& options, core::Lang lang,
           std::optional<std::string_view> code_language);
  NbWriter(const NbWriter&) = delete;
  NbWriter& operator=(const NbWriter&) = delete;

  // Present exactly when prompts are shown; the cells are then written
  // inside one `pvr-nb-cells` that measures it.
  std::optional<std::string> widest;
  markdown::MdSession& session;
  const core::ConvertOptions& options;
  std::optional<std::string_view> code_language;
  std::uint64_t trimmed_outputs = 0;
  std::uint64_t lines_not_shown = 0;
  std::uint64_t interactive_outputs = 0;
  std::uint64_t control_chars_removed = 0;
  std::uint64_t color_codes_removed = 0;
  std::uint32_t line_limit = 0;
  core::Lang lang = core::Lang::En;
  bool show_code = true;
  bool show_outputs = true;
  bool prompts = true;
  bool respect_hidden = true;
  // Something visible has been written to the body.
  bool wrote = false;
  // A block beside the gutter has been written, so the cells need the
  // gutter's width.
  bool gutters = false;

  // Text cleaned by `text::clean` or normalized, its counts added here.
  std::string clean(std::string text);
  std::string normalize(std::string text);
  // Appends to the document's plain text and ends the line.
  void add_plain(std::string_view text) { session.add_plain(text); }

  // One Markdown text through the session, between paragraph breaks.
  void markdown(std::string_view text, const markdown::Attachments* attachments, svo::SvoBuf& target);

  // The outputs of a code cell; `may_prompt` says whether execute results
  // carry their "Out [n]:" prompt.
  void outputs(const std::vector<Output>& outputs, std::optional<std::uint64_t> count, bool may_prompt,
               svo::SvoBuf& body);
  // One output block of monospace text with its style; false when there
  // was nothing to show.
  bool text_output(std::string_view style, std::optional<std::string_view> prompt,
                   std::optional<std::string_view> title, std::string_view text, svo::SvoBuf& body);
  // One rich result, from the first representation that writes something.
  void data_output(const Json& data, const std::optional<Json>& metadata, std::optional<std::string_view> prompt,
                   svo::SvoBuf& body);
  // The prompt of a result that goes into the document flow, as a value or
  // as a block of its own.
  std::optional<svo::Val> label_value(std::optional<std::string_view> prompt);
  void label(std::optional<std::string_view> prompt, svo::SvoBuf& body);

  // The representation writers: each writes and returns true, or returns
  // false and leaves no trace so that the next representation is tried.
  bool representation(MimeKind kind, const Json& value, const std::optional<Json>& metadata,
                      std::optional<std::string_view> prompt, svo::SvoBuf& body);
  bool picture(MimeKind kind, const Json& value, const std::optional<Json>& metadata,
               std::optional<std::string_view> prompt, svo::SvoBuf& body);
  bool formula(const Json& value, std::optional<std::string_view> prompt, svo::SvoBuf& body);

  // "prompt" and "gutter" arguments of a block beside the gutter.
  std::vector<svo::Arg> gutter_args(std::optional<std::string_view> prompt);
  // "#pvr-nb-rich" with the gutter arguments around `content`.
  void rich(std::optional<std::string_view> prompt, svo::SvoBuf content, svo::SvoBuf& body);
  // Counts a cut output and adds its note to the plain text.
  void note_trimmed(std::uint64_t left_out);
};

}  // namespace pilvar::emit::formats::notebook
