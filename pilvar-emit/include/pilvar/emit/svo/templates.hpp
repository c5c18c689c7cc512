#pragma once
// Names of the functions and bindings of the embedded templates that the
// generated markup calls. The theme re-exports all of them.

#include <string_view>

namespace pilvar::emit::svo::templates {

inline constexpr std::string_view theme_path = "/pilvar/theme.svo";

inline constexpr std::string_view pvr_doc = "pvr-doc";
inline constexpr std::string_view pvr_latex_scope = "pvr-latex-scope";
inline constexpr std::string_view pvr_math = "pvr-math";
inline constexpr std::string_view pvr_math_src = "pvr-math-src";
inline constexpr std::string_view pvr_empty = "pvr-empty";
inline constexpr std::string_view pvr_text_doc = "pvr-text-doc";
inline constexpr std::string_view pvr_text_gap = "pvr-text-gap";
inline constexpr std::string_view pvr_mono_text = "pvr-mono-text";
inline constexpr std::string_view pvr_code_header = "pvr-code-header";
inline constexpr std::string_view pvr_code = "pvr-code";
inline constexpr std::string_view pvr_csv = "pvr-csv";
inline constexpr std::string_view pvr_table = "pvr-table";
inline constexpr std::string_view pvr_pdf_page = "pvr-pdf-page";
inline constexpr std::string_view pvr_file_start = "pvr-file-start";
inline constexpr std::string_view pvr_callout = "pvr-callout";
inline constexpr std::string_view pvr_task = "pvr-task";
inline constexpr std::string_view pvr_notes = "pvr-notes";
inline constexpr std::string_view pvr_note = "pvr-note";
inline constexpr std::string_view pvr_diagram_src = "pvr-diagram-src";
inline constexpr std::string_view pvr_deco = "pvr-deco";
inline constexpr std::string_view pvr_kbd = "pvr-kbd";
inline constexpr std::string_view pvr_image = "pvr-image";
inline constexpr std::string_view pvr_image_missing = "pvr-image-missing";
inline constexpr std::string_view pvr_nb_input = "pvr-nb-input";
inline constexpr std::string_view pvr_nb_output = "pvr-nb-output";
inline constexpr std::string_view pvr_nb_rich = "pvr-nb-rich";
inline constexpr std::string_view pvr_nb_label = "pvr-nb-label";
inline constexpr std::string_view pvr_nb_note = "pvr-nb-note";
inline constexpr std::string_view pvr_nb_raw = "pvr-nb-raw";

}  // namespace pilvar::emit::svo::templates
