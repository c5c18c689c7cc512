/*
 * Fixes one spelling for the theme's path and for each template name, so that generated markup and
 * theme meet on the same string. Names are stored bare: SvoBuf::call_void puts the "#" before a
 * name and the argument list after it, so kPvrNote without arguments comes out as "#pvr-note()".
 * The C++ compiler can't compare these strings with the theme, so a name changed on one side alone
 * still builds and fails only once the markup is compiled.
 */
#pragma once
// Names of the functions and bindings of the embedded templates that the
// generated markup calls. The theme re-exports all of them.

#include <string_view>

namespace pilvar::emit::svo::templates {

// A path from the root, not a callable name, so it doesn't belong in call_void.
inline constexpr std::string_view kThemePath = "/pilvar/theme.svo";

inline constexpr std::string_view kPvrDoc = "pvr-doc";
inline constexpr std::string_view kPvrLatexScope = "pvr-latex-scope";
// The formula record spans this whole call: one of 40 bytes whose "#" stands at offset 10 is
// recorded as 10 to 50, the range replaced when the formula falls back to its source.
inline constexpr std::string_view kPvrMath = "pvr-math";
// Begins with the whole of "pvr-math", so a search for typeset calls must include the opening
// parenthesis.
inline constexpr std::string_view kPvrMathSrc = "pvr-math-src";
inline constexpr std::string_view kPvrEmpty = "pvr-empty";
inline constexpr std::string_view kPvrTextDoc = "pvr-text-doc";
inline constexpr std::string_view kPvrTextGap = "pvr-text-gap";
inline constexpr std::string_view kPvrMonoText = "pvr-mono-text";
inline constexpr std::string_view kPvrCodeHeader = "pvr-code-header";
inline constexpr std::string_view kPvrCode = "pvr-code";
inline constexpr std::string_view kPvrCsv = "pvr-csv";
inline constexpr std::string_view kPvrTable = "pvr-table";
inline constexpr std::string_view kPvrPdfPage = "pvr-pdf-page";
inline constexpr std::string_view kPvrFileStart = "pvr-file-start";
inline constexpr std::string_view kPvrCallout = "pvr-callout";
inline constexpr std::string_view kPvrTask = "pvr-task";
inline constexpr std::string_view kPvrNotes = "pvr-notes";
// One letter short of the name above; swapping the two still builds.
inline constexpr std::string_view kPvrNote = "pvr-note";
inline constexpr std::string_view kPvrDiagramSrc = "pvr-diagram-src";
inline constexpr std::string_view kPvrDeco = "pvr-deco";
inline constexpr std::string_view kPvrKbd = "pvr-kbd";
inline constexpr std::string_view kPvrImage = "pvr-image";
inline constexpr std::string_view kPvrImageMissing = "pvr-image-missing";
inline constexpr std::string_view kPvrBookImage = "pvr-book-image";
inline constexpr std::string_view kPvrTocMark = "pvr-toc-mark";
inline constexpr std::string_view kPvrTocAt = "pvr-toc-at";
inline constexpr std::string_view kPvrAside = "pvr-aside";
inline constexpr std::string_view kPvrNbCells = "pvr-nb-cells";
inline constexpr std::string_view kPvrNbInput = "pvr-nb-input";
inline constexpr std::string_view kPvrNbOutput = "pvr-nb-output";
inline constexpr std::string_view kPvrNbRich = "pvr-nb-rich";
inline constexpr std::string_view kPvrNbLabel = "pvr-nb-label";
inline constexpr std::string_view kPvrNbNote = "pvr-nb-note";
inline constexpr std::string_view kPvrNbRaw = "pvr-nb-raw";
inline constexpr std::string_view kPvrDataLit = "pvr-data-lit";
inline constexpr std::string_view kPvrDataMuted = "pvr-data-muted";
inline constexpr std::string_view kPvrDataCell = "pvr-data-cell";
inline constexpr std::string_view kPvrDataFields = "pvr-data-fields";
inline constexpr std::string_view kPvrDataNest = "pvr-data-nest";
inline constexpr std::string_view kPvrXmlHead = "pvr-xml-head";
inline constexpr std::string_view kPvrXmlElement = "pvr-xml-element";
inline constexpr std::string_view kPvrXmlComment = "pvr-xml-comment";
inline constexpr std::string_view kPvrXmlNote = "pvr-xml-note";
// A prefix test for "pvr-image" also matches this name, so compare whole names.
inline constexpr std::string_view kPvrImagePage = "pvr-image-page";
inline constexpr std::string_view kPvrContactSheet = "pvr-contact-sheet";

}  // namespace pilvar::emit::svo::templates
