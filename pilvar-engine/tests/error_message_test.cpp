/*
 * Checks the code, kind, log text, user message and hint of engine errors against literal texts in
 * English and Spanish. The table tests build an error, read its code, kind and log text from the
 * error itself, then have message and hint turn it into catalogue text for a language. The table
 * in cases() holds one row per variant and is used again by the last test, which goes through the
 * keys those errors name and compares the two catalogues. Other tables cover system errors,
 * rounding to megabytes, PDF standard problems, format errors and excluded extensions. Several
 * tables are in enum order, so the position of a row is checked too.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "pilvar/core/error.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/lang.hpp"
#include "pilvar/emit/formats/format_error.hpp"
#include "pilvar/engine/error_message.hpp"
#include "pilvar/render/engine_error.hpp"
#include "pilvar/render/error.hpp"
#include "pilvar/render/prepare.hpp"

namespace pilvar::engine {
namespace error_message_test {

using core::Lang;
using emit::formats::FormatError;
using render::EngineError;
using render::StandardProblem;
using Variant = EngineError::Variant;
using std::nullopt;

// Makes a code in the generic category. Its message is the C library's own text, such as
// "Permission denied", which the log texts below contain.
std::error_code io(std::errc code) { return std::make_error_code(code); }

// One row: an error and everything it should say. The views point at string literals, which live
// as long as the program, so rows can be copied freely.
struct Case {
  EngineError error;
  // Stated as well as implied by the row's position, so a row in the wrong place and an error
  // built as the wrong variant can be told apart.
  Variant variant;
  // Also the base of the catalogue key: "engine.read" is looked up as "error.engine.read".
  std::string_view code;
  std::string_view kind;
  // The log text has no language. It keeps raw data the messages leave out or format, such as the
  // full path or 20971520 bytes where the user reads 20 MB.
  std::string_view log;
  std::string_view en;
  std::string_view es;
  // Left out of a row when the error has no hint, and then hint must return nothing for both
  // languages.
  std::optional<std::string_view> hint_en = nullopt;
  std::optional<std::string_view> hint_es = nullopt;
};

// One error of every variant, in the published order, with the texts the
// catalogues give for it.
std::vector<Case> cases() {
  // Rows must stay in the order of the Variant enum, since the test compares each index with the
  // variant's number. Numbers are grouped with commas in both languages: 5000 reads "5,000", and
  // 20,971,520 bytes divided by 1,048,576 reads "20 MB". Details that come from elsewhere, such as
  // "the typesetter stopped unexpectedly", are inserted untranslated into the Spanish text. Paths
  // given to read, save, settings and folder errors appear in the log text but not in the message.
  return {
      {EngineError::of_read("/tmp/notes.txt", io(std::errc::no_such_file_or_directory)), Variant::Read, "engine.read",
       "io", "can't read /tmp/notes.txt: No such file or directory", "The file could not be read: It isn't there any more.",
       "No se pudo leer el archivo: Ya no está ahí."},
      {EngineError::of_options(core::CoreError::invalid("the margins are wider than the page")), Variant::Options,
       "engine.options", "invalid", "invalid options: invalid input: the margins are wider than the page",
       "These options can't be used: invalid input: the margins are wider than the page",
       "No se pueden usar estas opciones: invalid input: the margins are wider than the page"},
      {EngineError::of_not_yet_supported("ipynb"), Variant::NotYetSupported, "engine.not_yet_supported", "unsupported",
       ".ipynb files aren't supported yet", "Pilvar can't convert .ipynb files yet.",
       "Pilvar todavía no puede convertir archivos .ipynb."},
      {EngineError::of_excluded("docx", "kind.hint.office"), Variant::Excluded, "engine.excluded", "unsupported",
       ".docx files aren't converted", "Pilvar doesn't convert .docx files.", "Pilvar no convierte archivos .docx.",
       "Save it as a PDF from the app that made it, such as Word, Excel or PowerPoint.",
       "Guárdalo como PDF desde la aplicación con que se creó, como Word, Excel o PowerPoint."},
      {EngineError::of_unknown(), Variant::Unknown, "engine.unknown", "unsupported", "unknown file type",
       "Pilvar can't convert this file: it doesn't look like text.",
       "Pilvar no puede convertir este archivo: no parece ser texto.",
       "Pilvar converts Markdown, plain text, code, CSV and TSV tables, LRC lyrics, and image files (PNG, JPEG, GIF, "
       "WebP, BMP, TIFF and SVG), and combines them with PDFs.",
       "Pilvar convierte Markdown, texto sin formato, código, tablas CSV y TSV, letras LRC y archivos de imagen (PNG, "
       "JPEG, GIF, WebP, BMP, TIFF y SVG), y los combina con archivos PDF."},
      {EngineError::of_render("the typesetter stopped unexpectedly",
                              render::RenderError::plain("the typesetter stopped unexpectedly")),
       Variant::Render, "engine.render", "render", "render failed: the typesetter stopped unexpectedly",
       "The PDF could not be made: the typesetter stopped unexpectedly",
       "No se pudo crear el PDF: the typesetter stopped unexpectedly"},
      {EngineError::of_no_job(), Variant::NoJob, "engine.no_job", "internal", "no such job",
       "This document is no longer open.", "Este documento ya no está abierto."},
      {EngineError::of_no_files(), Variant::NoFiles, "engine.no_files", "internal", "no files given",
       "No file was given.", "No se indicó ningún archivo."},
      {EngineError::of_not_rendered(), Variant::NotRendered, "engine.not_rendered", "render",
       "nothing to save: the PDF could not be made", "There's no PDF to save, because it could not be made.",
       "No hay ningún PDF que guardar, porque no se pudo crear."},
      {EngineError::of_save_failed("/home/ana/out.pdf", io(std::errc::permission_denied)), Variant::SaveFailed,
       "save.failed", "io", "can't save /home/ana/out.pdf: Permission denied",
       "The PDF could not be saved: Pilvar isn't allowed to open it.",
       "No se pudo guardar el PDF: Pilvar no tiene permiso para abrirlo."},
      {EngineError::of_disk_full("/home/ana/out.pdf", io(std::errc::no_space_on_device)), Variant::DiskFull,
       "save.disk_full", "io", "can't save /home/ana/out.pdf: No space left on device",
       "There isn't enough space on this drive.", "No hay suficiente espacio en esta unidad."},
      {EngineError::of_settings_write("/home/ana/.config/settings.json", io(std::errc::io_error)),
       Variant::SettingsWrite, "settings.write", "io",
       "can't save the settings in /home/ana/.config/settings.json: Input/output error",
       "Your settings could not be saved: Input/output error",
       "No se pudo guardar tu configuración: Input/output error"},
      {EngineError::of_too_many_files(5000), Variant::TooManyFiles, "engine.too_many_files", "invalid",
       "more than 5000 files", "Pilvar can open up to 5,000 files at once.",
       "Pilvar puede abrir hasta 5,000 archivos a la vez."},
      {EngineError::of_busy(), Variant::Busy, "engine.busy", "busy", "the files are being saved",
       "Wait until the files have been saved, or cancel.", "Espera a que se guarden los archivos o cancela."},
      {EngineError::of_no_file(), Variant::NoFile, "engine.no_file", "internal", "no such file in the list",
       "That file isn't in the list any more.", "Ese archivo ya no está en la lista."},
      {EngineError::of_mode(), Variant::Mode, "engine.mode", "internal", "that mode needs two or more files",
       "Separate and combined PDFs need two or more files.",
       "Para crear PDF separados o combinados se necesitan dos o más archivos."},
      {EngineError::of_not_asking(), Variant::NotAsking, "engine.not_asking", "internal",
       "nothing is waiting for an answer", "Nothing is waiting for an answer.",
       "No hay nada esperando una respuesta."},
      {EngineError::of_paste_empty(), Variant::PasteEmpty, "paste.empty", "invalid", "the clipboard has no text",
       "The clipboard doesn't have any text or image Pilvar can use.",
       "El portapapeles no tiene ningún texto ni imagen que Pilvar pueda usar."},
      {EngineError::of_paste_too_large(20'971'520), Variant::PasteTooLarge, "paste.too_large", "invalid",
       "the clipboard text is over 20971520 bytes",
       "The text on the clipboard is larger than 20 MB, which is more than Pilvar can paste.",
       "El texto del portapapeles ocupa más de 20 MB, más de lo que Pilvar puede pegar."},
      {EngineError::of_paste_unavailable("the display server went away"), Variant::PasteUnavailable,
       "paste.unavailable", "io", "can't read the clipboard: the display server went away",
       "Pilvar couldn't read the clipboard: the display server went away",
       "Pilvar no pudo leer el portapapeles: the display server went away"},
      {EngineError::of_paste_add_files(), Variant::PasteAddFiles, "paste.add_files", "unsupported",
       "files can't be added to pasted text",
       "Files can't be added to pasted text. Close it first, then open the files.",
       "No se pueden agregar archivos a un texto pegado. Ciérralo primero y luego abre los archivos."},
      {EngineError::of_not_pasted(), Variant::NotPasted, "engine.not_pasted", "internal", "this job wasn't pasted",
       "This document wasn't pasted.", "Este documento no se pegó."},
      // 10,485,759 + 524,288 stays below 11 MiB: 10 MB.
      {EngineError::of_too_large(10'485'759, 20'971'520), Variant::TooLarge, "engine.too_large", "invalid",
       "10485759 bytes is over the 20971520-byte limit", "This file is 10 MB. Pilvar converts files up to 20 MB.",
       "Este archivo ocupa 10 MB. Pilvar convierte archivos de hasta 20 MB.",
       "Split it into smaller files, then convert those.", "Divídelo en archivos más pequeños y luego conviértelos."},
      {EngineError::of_too_many_rows(1'234'567, 1'000'000), Variant::TooManyRows, "engine.too_many_rows", "invalid",
       "1234567 rows is over the 1000000-row limit",
       "This table has 1,234,567 rows. Pilvar converts tables of up to 1,000,000 rows.",
       "Esta tabla tiene 1,234,567 filas. Pilvar convierte tablas de hasta 1,000,000 filas.",
       "A PDF that long can't be read comfortably. Split the file into smaller ones, then convert those.",
       "Un PDF tan largo no se puede leer con comodidad. Divide el archivo en otros más pequeños y luego "
       "conviértelos."},
      {EngineError::of_large_declined(), Variant::LargeDeclined, "engine.large_declined", "unsupported",
       "not converted: too large", "Not converted: you chose not to make a PDF of this large file.",
       "No se convirtió: elegiste no crear un PDF de este archivo grande."},
      {EngineError::of_held(), Variant::Held, "engine.held", "busy", "waiting for an answer about a large file",
       "Choose whether to convert the large file first.", "Primero elige si quieres convertir el archivo grande."},
      {EngineError::of_not_an_image("jpg"), Variant::NotAnImage, "engine.not_an_image", "unsupported",
       "this .jpg file isn't an image Pilvar reads", "This .jpg file isn't an image Pilvar can read.",
       "Este archivo .jpg no es una imagen que Pilvar pueda leer.",
       "It may be a HEIC photo or another format with the wrong extension. Export it as JPEG or PNG first.",
       "Puede ser una foto HEIC u otro formato con la extensión equivocada. Primero expórtala como JPEG o PNG."},
      {EngineError::of_image_unreadable("the data ends early"), Variant::ImageUnreadable, "engine.image_unreadable",
       "render", "the image could not be read: the data ends early", "The image could not be read: the data ends early",
       "No se pudo leer la imagen: the data ends early"},
      {EngineError::of_already_pdf(), Variant::AlreadyPdf, "engine.already_pdf", "unsupported", "already a PDF",
       "This is already a PDF. Combine it with other files to make one PDF.",
       "Esto ya es un PDF. Combínalo con otros archivos para crear un solo PDF."},
      {EngineError::of_binary_plist(), Variant::BinaryPlist, "engine.binary_plist", "unsupported",
       "a binary property list", "This is a binary property list. Only XML property lists can be converted.",
       "Esta es una lista de propiedades binaria. Solo se pueden convertir listas de propiedades XML."},
      {EngineError::of_pdf_protected(), Variant::PdfProtected, "engine.pdf_protected", "unsupported",
       "the PDF is protected", "This PDF is password-protected or restricted, so it can't be combined.",
       "Este PDF está protegido con contraseña o tiene restricciones, así que no se puede combinar."},
      {EngineError::of_pdf_damaged(), Variant::PdfDamaged, "engine.pdf_damaged", "unsupported", "the PDF is damaged",
       "This PDF is damaged, so it can't be combined.", "Este PDF está dañado, así que no se puede combinar.",
       "It may be incomplete. Open it in a PDF viewer to check, or get a fresh copy.",
       "Puede estar incompleto. Ábrelo en un visor de PDF para comprobarlo, o consigue una copia nueva."},
      {EngineError::of_output_is_input(), Variant::OutputIsInput, "engine.output_is_input", "invalid",
       "that is one of the files being converted",
       "Pilvar won't save over one of the files it is converting. Choose another name or folder.",
       "Pilvar no guardará encima de uno de los archivos que está convirtiendo. Elige otro nombre u otra carpeta."},
      {EngineError::of_folder_unreadable("/home/ana/Docs", io(std::errc::not_a_directory)), Variant::FolderUnreadable,
       "engine.folder_unreadable", "io", "can't open the folder /home/ana/Docs: Not a directory",
       "The folder could not be opened: Not a directory", "No se pudo abrir la carpeta: Not a directory"},
      {EngineError::of_folder_too_many(5000), Variant::FolderTooMany, "engine.folder_too_many", "invalid",
       "more than 5000 files in the folder", "This folder has more than 5,000 files Pilvar can convert.",
       "Esta carpeta tiene más de 5,000 archivos que Pilvar puede convertir.",
       "Choose a subfolder, or turn off Include subfolders.", "Elige una subcarpeta o desactiva Incluir subcarpetas."},
      {EngineError::of_folder_empty(), Variant::FolderEmpty, "engine.folder_empty", "invalid",
       "no files to convert in the folder", "There are no files Pilvar can convert here.",
       "Aquí no hay archivos que Pilvar pueda convertir.", "Try Include subfolders, or tick more file types.",
       "Prueba Incluir subcarpetas o marca más tipos de archivo."},
      {EngineError::of_cancelled(), Variant::Cancelled, "engine.cancelled", "cancelled", "cancelled", "Cancelled.",
       "Cancelado."},
      {EngineError::of_summary_copy_failed("no clipboard owner"), Variant::SummaryCopyFailed, "summary.copy_failed",
       "io", "can't write to the clipboard: no clipboard owner", "The summary could not be copied: no clipboard owner",
       "No se pudo copiar el resumen: no clipboard owner"},
      {EngineError::of_not_a_folder_job(), Variant::NotAFolderJob, "engine.not_a_folder_job", "internal",
       "this job has no folder", "These files weren't opened from a folder.",
       "Estos archivos no se abrieron desde una carpeta."},
      {EngineError::of_standard("a transparency group is not allowed", nullopt,
                                StandardProblem{StandardProblem::Kind::Failed, {}}, true, true),
       Variant::Standard, "engine.standard_failed", "render",
       "can't meet the PDF standard: a transparency group is not allowed",
       "This PDF can't be archival and accessible: a transparency group is not allowed",
       "Este PDF no puede ser de archivo y accesible: a transparency group is not allowed",
       "Turn off the switch below to save it as a normal PDF.",
       "Desactiva el interruptor de abajo para guardarlo como un PDF normal."},
      {EngineError::of_format(FormatError::zip_entry_too_large(67'108'864, "OEBPS/big.xhtml")), Variant::Format,
       "zip.entry_too_large", "unsupported", "zip.entry_too_large: OEBPS/big.xhtml",
       "A part of this file (OEBPS/big.xhtml) unpacks to more than 64 MB.",
       "Una parte de este archivo (OEBPS/big.xhtml) ocupa más de 64 MB al descomprimirse."},
      {EngineError::of_folder_nothing("Notes"), Variant::FolderNothing, "engine.folder_nothing", "invalid",
       "no files to convert in Notes or its subfolders",
       "There are no files Pilvar can convert in Notes, subfolders included.",
       "No hay archivos que Pilvar pueda convertir en Notes, incluidas sus subcarpetas."},
  };
}

TEST(EngineErrorTexts, EveryVariantInOrder) {
  const std::vector<Case> all = cases();
  // The published order has 41 variants.
  ASSERT_EQ(EngineError::kVariantCount, 42u);
  // Stops the test before the loop when a variant has no row. Without it a variant missing at the
  // end of the table would go unnoticed, since the loop only visits rows that exist.
  ASSERT_EQ(all.size(), EngineError::kVariantCount);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Case& c = all[i];
    // Names the row in every failure below, because the index and the texts alone don't say which
    // error was being checked.
    SCOPED_TRACE(std::string(c.code));
    // Row 0 must be the variant with value 0, and so on. A variant inserted in the middle of the
    // enum shifts every later row and fails here.
    EXPECT_EQ(static_cast<std::size_t>(c.error.variant()), i);
    EXPECT_EQ(c.error.variant(), c.variant);
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.message_key(), "error." + std::string(c.code));
    EXPECT_EQ(c.error.log_text(), c.log);
    EXPECT_EQ(message(c.error, Lang::En), c.en);
    EXPECT_EQ(message(c.error, Lang::Es), c.es);
    // Two optionals are compared, so a hint that should be absent fails if one appears, and the
    // other way round.
    EXPECT_EQ(hint(c.error, Lang::En), c.hint_en);
    EXPECT_EQ(hint(c.error, Lang::Es), c.hint_es);
    // The key must be there exactly when a hint is expected. An error without a hint names no key
    // at all, so nothing has to be looked up for it.
    EXPECT_EQ(c.error.hint_catalogue_key().has_value(), c.hint_en.has_value());
  }
}

TEST(EngineErrorTexts, IoErrorsInWords) {
  // The words expected at the end of a message for one system error, whichever operation failed.
  struct IoCase {
    std::error_code error;
    std::string_view en;
    std::string_view es;
  };
  // Two different codes, permission denied and operation not permitted, share one sentence. The
  // last row uses the system category, where 5 is the POSIX input/output error, to show that such
  // codes are handled like the generic ones.
  const IoCase cases[] = {
      {io(std::errc::no_such_file_or_directory), "It isn't there any more.", "Ya no está ahí."},
      {io(std::errc::permission_denied), "Pilvar isn't allowed to open it.", "Pilvar no tiene permiso para abrirlo."},
      {io(std::errc::operation_not_permitted), "Pilvar isn't allowed to open it.",
       "Pilvar no tiene permiso para abrirlo."},
      // Any other error is the system's own text, in both languages.
      {io(std::errc::is_a_directory), "Is a directory", "Is a directory"},
      {std::error_code(5, std::system_category()), "Input/output error", "Input/output error"},
  };
  for (const IoCase& c : cases) {
    SCOPED_TRACE(c.error.message());
    // Four kinds of error wrap the same code. Their opening sentences differ, so the checks below
    // look only at how each message ends.
    for (const EngineError& error :
         {EngineError::of_read("/a", c.error), EngineError::of_save_failed("/a", c.error),
          EngineError::of_settings_write("/a", c.error), EngineError::of_folder_unreadable("/a", c.error)}) {
      const std::string en = message(error, Lang::En);
      const std::string es = message(error, Lang::Es);
      // Takes as many characters from the end as the expected words have. If a message were
      // shorter than those words, the unsigned subtraction would wrap and substr would throw
      // std::out_of_range instead of reporting a mismatch.
      EXPECT_EQ(en.substr(en.size() - c.en.size()), c.en) << en;
      EXPECT_EQ(es.substr(es.size() - c.es.size()), c.es) << es;
    }
  }
  // A system error code that means a missing file reads as one too.
  EXPECT_EQ(message(EngineError::of_read("/a", std::error_code(2, std::system_category())), Lang::En),
            "The file could not be read: It isn't there any more.");
}

// A megabyte here is 1,048,576 bytes, and half of that, 524,288, is where rounding turns upwards.
// So 524,287 bytes read as 0 MB, 524,288 as 1 MB, 1,572,863 still as 1 MB and 1,572,864 as 2 MB.
TEST(EngineErrorTexts, MegabytesRoundHalvesUp) {
  // Both amounts go through the same rounding, so each row can test two boundaries at once.
  struct SizeCase {
    std::uint64_t size;
    std::uint64_t max;
    std::string_view en;
  };
  // The size need not be over the limit: the message only reports the two numbers it is given. In
  // the last row, adding 524,288 to the size in 64 bits would wrap round to 524,287 and read as 0
  // MB, so the rounding can't simply add the half first.
  const SizeCase cases[] = {
      {524'287, 1'048'576, "This file is 0 MB. Pilvar converts files up to 1 MB."},
      {524'288, 1'572'863, "This file is 1 MB. Pilvar converts files up to 1 MB."},
      {1'572'864, 2'097'152'000, "This file is 2 MB. Pilvar converts files up to 2,000 MB."},
      // The largest amount does not overflow: 2^64 - 1 bytes is 2^44 MiB after rounding.
      {UINT64_MAX, UINT64_MAX,
       "This file is 17,592,186,044,416 MB. Pilvar converts files up to 17,592,186,044,416 MB."},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(message(EngineError::of_too_large(c.size, c.max), Lang::En), c.en) << c.size;
  }
}

// One standards problem, the flags it is reported with, and the texts expected from it.
struct ProblemCase {
  StandardProblem problem;
  // The file the problem concerns. Only the message for an added PDF prints it.
  std::optional<std::string> name;
  // This flag and the next say which standards were asked for. Archival alone reads "archival" and
  // accessible alone "accessible"; a row in cases() covers both together, "archival and
  // accessible".
  bool archival;
  bool accessible;
  // Expected from the problem and from the error that wraps it alike.
  std::string_view code;
  std::string_view en;
  std::string_view es;
  std::string_view hint_en;
  std::string_view hint_es;
};

// Every problem, each with another choice of standards; the standard's word
// follows the flags, and a problem's own data fills only its own message.
TEST(EngineErrorTexts, StandardsProblems) {
  // The Headings row sets both flags but expects "accessible" alone, so that message doesn't take
  // its word from the flags. Failed has two rows, one for each flag, because its message does.
  const ProblemCase cases[] = {
      {{StandardProblem::Kind::EmbeddedPdf, {}}, "scan.pdf", true, false, "engine.standard_embedded_pdf",
       "This PDF can't be archival because scan.pdf is an added PDF, and added PDFs can't be checked against the "
       "standard.",
       "Este PDF no puede ser de archivo porque scan.pdf es un PDF agregado, y los PDF agregados no se pueden "
       "comprobar con el estándar.",
       "Turn off the switch below, or remove that file from the list.",
       "Desactiva el interruptor de abajo o quita ese archivo de la lista."},
      {{StandardProblem::Kind::MissingGlyph, "☃ ⛄"}, nullopt, false, true, "engine.standard_missing_glyph",
       "This PDF can't be accessible because Pilvar's fonts can't show some of its characters: ☃ ⛄",
       "Este PDF no puede ser accesible porque las fuentes de Pilvar no pueden mostrar algunos de sus caracteres: ☃ ⛄",
       "Every character must be drawn with an embedded font. Remove those characters, or turn off the switch below.",
       "Cada carácter debe dibujarse con una fuente incrustada. Quita esos caracteres o desactiva el interruptor de "
       "abajo."},
      {{StandardProblem::Kind::AltText, {}}, nullopt, false, true, "engine.accessible_alt_text",
       "This PDF can't be accessible because an image or formula has no description.",
       "Este PDF no puede ser accesible porque una imagen o fórmula no tiene descripción.",
       "Describe each Markdown image in its brackets, like ![Sales chart](chart.png), or turn off Accessible (strict).",
       "Describe cada imagen de Markdown entre sus corchetes, como ![Gráfico de ventas](grafico.png), o desactiva "
       "Accesible (estricto)."},
      {{StandardProblem::Kind::Headings, {}}, nullopt, true, true, "engine.accessible_headings",
       "This PDF can't be accessible because its headings are out of order.",
       "Este PDF no puede ser accesible porque sus encabezados no están en orden.",
       "Headings must go down one level at a time. Turn off Accessible (strict) to save it as it is.",
       "Los encabezados deben bajar de un nivel a la vez. Desactiva Accesible (estricto) para guardarlo tal como "
       "está."},
      {{StandardProblem::Kind::Failed, "unused"}, "unused.pdf", true, false, "engine.standard_failed",
       "This PDF can't be archival: the font is not embedded", "Este PDF no puede ser de archivo: the font is not embedded",
       "Turn off the switch below to save it as a normal PDF.",
       "Desactiva el interruptor de abajo para guardarlo como un PDF normal."},
      {{StandardProblem::Kind::Failed, {}}, nullopt, false, true, "engine.standard_failed",
       "This PDF can't be accessible: the font is not embedded", "Este PDF no puede ser accesible: the font is not embedded",
       "Turn off the switch below to save it as a normal PDF.",
       "Desactiva el interruptor de abajo para guardarlo como un PDF normal."},
  };
  // A new kind changes this count and stops the test, as a reminder to add its row. The table
  // itself has six rows, so its size can't be compared with the count directly.
  ASSERT_EQ(StandardProblem::kKindCount, 5u);
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(std::string(c.code));
    // Every row gets the same detail. All of them must log it, but only the Failed messages show
    // it to the user.
    const EngineError error =
        EngineError::of_standard("the font is not embedded", c.name, c.problem, c.archival, c.accessible);
    EXPECT_EQ(c.problem.code(), c.code);
    // All these errors are the same variant, yet their codes differ: the code is taken from the
    // problem, and with it the message and the hint.
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.kind(), "render");
    EXPECT_EQ(error.log_text(), "can't meet the PDF standard: the font is not embedded");
    EXPECT_EQ(message(error, Lang::En), c.en);
    EXPECT_EQ(message(error, Lang::Es), c.es);
    // The hint's key is the message's key with "_hint" added, so "engine.standard_failed" leads to
    // "error.engine.standard_failed_hint".
    EXPECT_EQ(error.hint_catalogue_key(), "error." + std::string(c.code) + "_hint");
    EXPECT_EQ(hint(error, Lang::En), c.hint_en);
    EXPECT_EQ(hint(error, Lang::Es), c.hint_es);
  }
}

// A format error and its two messages. Code and log text need no columns, because they are
// compared with what the format error itself returns.
struct FormatCase {
  FormatError error;
  std::string_view en;
  std::string_view es;
};

// Every kind of format error: its numbers as counts or as MB, its detail,
// its version in plain digits; the log text is its own, and no hint.
TEST(EngineErrorTexts, FormatErrors) {
  // Rows follow the order of the FormatError kinds. Byte limits are shown in MB, so 1 << 30 reads
  // "1,024 MB", while counts stay counts, so 10,000 parts read "10,000". The notebook that is one
  // byte over its limit shows 256 MB on both sides, since 268,435,457 and 268,435,456 round alike.
  // The detail of a damaged zip is printed, but those of a damaged notebook or ebook are left out
  // of the message.
  const FormatCase cases[] = {
      {FormatError::zip_too_many_entries(10'000), "This file holds more than 10,000 parts, more than Pilvar opens.",
       "Este archivo contiene más de 10,000 partes, más de las que Pilvar abre."},
      {FormatError::zip_too_large(1ULL << 30), "This file unpacks to more than 1,024 MB, more than Pilvar reads.",
       "Este archivo ocupa más de 1,024 MB al descomprimirse, más de lo que Pilvar lee."},
      {FormatError::zip_entry_too_large(67'108'864, "OEBPS/big.xhtml"),
       "A part of this file (OEBPS/big.xhtml) unpacks to more than 64 MB.",
       "Una parte de este archivo (OEBPS/big.xhtml) ocupa más de 64 MB al descomprimirse."},
      {FormatError::zip_ratio("bomb.txt"), "A part of this file (bomb.txt) is packed too tightly to open safely.",
       "Una parte de este archivo (bomb.txt) está demasiado comprimida para abrirla de forma segura."},
      {FormatError::zip_bad_path("../etc/passwd"),
       "This file names a part outside itself (../etc/passwd), so Pilvar won't open it.",
       "Este archivo nombra una parte fuera de sí mismo (../etc/passwd), así que Pilvar no lo abrirá."},
      {FormatError::zip_encrypted("a.xhtml"), "Part of this file is encrypted (a.xhtml), so Pilvar can't read it.",
       "Una parte de este archivo está cifrada (a.xhtml), así que Pilvar no puede leerla."},
      {FormatError::zip_damaged("bad central directory"),
       "This file is damaged and can't be opened: bad central directory",
       "Este archivo está dañado y no se puede abrir: bad central directory"},
      {FormatError::zip_missing("META-INF/container.xml"), "This file is missing a part it needs: META-INF/container.xml",
       "A este archivo le falta una parte que necesita: META-INF/container.xml"},
      {FormatError::data_too_deep(1000), "This file is nested more than 1,000 levels deep, more than Pilvar reads.",
       "Este archivo tiene más de 1,000 niveles de anidamiento, más de los que Pilvar lee."},
      // 20 MiB and a half: halves go up.
      {FormatError::embed_too_large(21'495'808), "An embedded image is larger than 21 MB.",
       "Una imagen incrustada ocupa más de 21 MB."},
      {FormatError::embed_bad_base64(), "An embedded image couldn't be decoded.",
       "No se pudo decodificar una imagen incrustada."},
      {FormatError::embed_not_an_image(), "An embedded file isn't an image Pilvar reads.",
       "Un archivo incrustado no es una imagen que Pilvar lea."},
      {FormatError::notebook_too_large(268'435'457, 268'435'456),
       "This notebook is 256 MB. Pilvar opens notebooks up to 256 MB.",
       "Este cuaderno ocupa 256 MB. Pilvar abre cuadernos de hasta 256 MB."},
      {FormatError::notebook_old_format(12345),
       "This notebook uses an older format (version 12345). Open it in Jupyter and save it again to convert it.",
       "Este cuaderno usa un formato antiguo (versión 12345). Ábrelo en Jupyter y vuelve a guardarlo para "
       "convertirlo."},
      {FormatError::notebook_too_complex(5'000'000), "This notebook holds more than 5,000,000 values, more than Pilvar reads.",
       "Este cuaderno contiene más de 5,000,000 valores, más de los que Pilvar lee."},
      {FormatError::notebook_damaged("the file has no cells"), "This notebook file is damaged and can't be read.",
       "Este archivo de cuaderno está dañado y no se puede leer."},
      {FormatError::ebook_drm(), "This ebook is copy-protected (DRM), so Pilvar can't convert it.",
       "Este libro electrónico está protegido contra copia (DRM), así que Pilvar no puede convertirlo."},
      {FormatError::ebook_damaged("no package document"), "This ebook is damaged and can't be read.",
       "Este libro electrónico está dañado y no se puede leer."},
  };
  // Unlike the standards table, this one has exactly one row for each kind, so the sizes can be
  // compared and the index below can stand for the kind.
  ASSERT_EQ(std::size(cases), FormatError::kKindCount);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const FormatCase& c = cases[i];
    SCOPED_TRACE(std::string(c.error.code()));
    EXPECT_EQ(static_cast<std::size_t>(c.error.kind()), i);
    // From here on the format error is seen only through the engine error that wraps it, which is
    // how message and hint receive it.
    const EngineError error = EngineError::of_format(c.error);
    // The inner code passes through unchanged: a zip error stays "zip.entry_too_large" and gets no
    // "engine." in front.
    EXPECT_EQ(error.code(), c.error.code());
    // Holds for every format error, including the ones about size, whereas an oversized plain file
    // is "invalid".
    EXPECT_EQ(error.kind(), "unsupported");
    EXPECT_EQ(error.log_text(), c.error.fmt());
    EXPECT_EQ(message(error, Lang::En), c.en);
    EXPECT_EQ(message(error, Lang::Es), c.es);
    EXPECT_EQ(hint(error, Lang::En), nullopt);
    EXPECT_EQ(hint(error, Lang::Es), nullopt);
  }
}

// The excluded extensions carry the hints the loader gives them.
TEST(EngineErrorTexts, ExcludedHintsFollowTheExtension) {
  // An extension and the English hint expected for it. The Spanish hint is only checked for being
  // there and being different.
  struct HintCase {
    const char* ext;
    std::string_view en;
  };
  const HintCase cases[] = {
      {"html", "Pilvar doesn't convert web pages. Open the page in a browser and print it to PDF."},
      {"docx", "Save it as a PDF from the app that made it, such as Word, Excel or PowerPoint."},
      {"pages", "Export it as a PDF from Pages, Numbers or Keynote."},
      {"heic", "Export it as JPEG from Photos first."},
      {"psd", "Export it as PNG or JPEG first."},
      {"mobi",
       "Kindle books aren't supported. If you own a DRM-free copy, convert it to EPUB first (for example with "
       "Calibre)."},
  };
  for (const HintCase& c : cases) {
    // The errors come from the loader's own choice and not from of_excluded, so this covers the
    // step that links an extension to its hint key.
    const auto chosen = render::prepare::choose_kind(std::string(c.ext), {});
    // Has to be an assertion that stops the test, because the lines below read error(), which is
    // only meaningful when no kind was chosen.
    ASSERT_FALSE(chosen) << c.ext;
    EXPECT_EQ(chosen.error().variant(), Variant::Excluded);
    EXPECT_EQ(message(chosen.error(), Lang::En), "Pilvar doesn't convert ." + std::string(c.ext) + " files.");
    EXPECT_EQ(hint(chosen.error(), Lang::En), c.en);
    const auto es = hint(chosen.error(), Lang::Es);
    // Guards the dereference in the next check.
    ASSERT_TRUE(es);
    // Equal texts would mean that the English hint was returned for Spanish as well.
    EXPECT_NE(*es, c.en);
  }
}

// Which of `names` a catalogue text uses, found by filling each with a
// marker; a brace left over is a variable the error is never given.
std::set<std::string> used_variables(std::string_view text, const std::set<std::string>& names) {
  // The markers are all stored before any Var is built. The vector then no longer grows, so the
  // strings stay where they are, whatever a Var keeps of them.
  std::vector<std::string> markers;
  std::vector<core::i18n::Var> vars;
  // The control characters can't be mistaken for catalogue wording. The closing one also keeps one
  // name from matching the start of a longer one: a marker for "max" would not be found inside a
  // marker for "maximum".
  for (const std::string& name : names) markers.push_back("\x01" + name + "\x02");
  // Counts along with the loops over names. A std::set is always walked in the same sorted order,
  // so markers[i] belongs to the same name in both loops.
  std::size_t i = 0;
  for (const std::string& name : names) vars.emplace_back(name, markers[i++]);
  const std::string filled = core::i18n::fill(text, vars);
  // Each allowed name has been replaced by now. A text that uses some other variable, say {count},
  // would still hold its opening brace and fail here.
  EXPECT_EQ(filled.find('{'), std::string::npos) << text;
  std::set<std::string> used;
  i = 0;
  for (const std::string& name : names) {
    // The index has to move on for every name, found or not, or the later names would be compared
    // with the wrong marker.
    if (filled.find(markers[i++]) != std::string::npos) used.insert(name);
  }
  return used;
}

// Every key an error names is in both catalogues themselves (no fallback),
// with the same variables in both, and only variables its kind of error is
// given. Hints take none.
TEST(EngineErrorTexts, EveryNamedKeyIsInBothCatalogues) {
  // Gathers errors from three sources, because a single error of a variant isn't enough where the
  // key depends on its data: standards problems each have their own code, and excluded extensions
  // each have their own hint.
  std::vector<EngineError> errors;
  for (const Case& c : cases()) errors.push_back(c.error);
  // Relies on the kinds being numbered from 0 without gaps, so that each number below the count is
  // a valid kind. The name and detail are placeholders, since only the keys are used.
  for (std::size_t k = 0; k < StandardProblem::kKindCount; ++k) {
    errors.push_back(EngineError::of_standard("d", "n", {static_cast<StandardProblem::Kind>(k), "c"}, true, false));
  }
  for (const char* ext : {"html", "docx", "pages", "heic", "psd", "mobi"}) {
    // Reads the error without checking for failure first. That these extensions are refused is
    // asserted in the test of the excluded hints, which uses the same six.
    errors.push_back(render::prepare::choose_kind(std::string(ext), {}).error());
  }
  // The names a standards message may use. They are kept apart from the general ones, so a
  // standards text that used "size", for example, would leave a brace behind and fail.
  const std::set<std::string> standard_vars = {"standard", "name", "chars", "detail"};
  const std::set<std::string> other_vars = {"ext", "detail", "max", "size", "version"};
  for (const EngineError& error : errors) {
    // Pairs each key with a pointer to the names allowed in its text. The sets are not copied, so
    // they must outlive the list, which they do as locals of the test.
    std::vector<std::pair<std::string, const std::set<std::string>*>> keys = {
        {error.message_key(), error.variant() == Variant::Standard ? &standard_vars : &other_vars}};
    // An empty set means that any variable in a hint is an error. It is static so that it is built
    // once and its address stays valid through every pass of the loop.
    static const std::set<std::string> none;
    if (const auto key = error.hint_catalogue_key()) keys.emplace_back(*key, &none);
    for (const auto& [key, allowed] : keys) {
      SCOPED_TRACE(key);
      const auto en = core::i18n::plain(Lang::En, key);
      const auto es = core::i18n::plain(Lang::Es, key);
      // Both of these stop the test, since the lines after them dereference the two optionals.
      ASSERT_TRUE(en.has_value());
      ASSERT_TRUE(es.has_value());
      // The same text in both languages would mean that an entry was copied over without being
      // translated.
      EXPECT_NE(*en, *es);
      // Compares sets, so the Spanish text may use its variables in another order or more than
      // once, but it can't drop one or add one.
      EXPECT_EQ(used_variables(*en, *allowed), used_variables(*es, *allowed));
    }
  }
  // These keys are listed by hand because the loop above only visits the message and hint keys
  // that errors name themselves. The checks don't stop at the first failure, so one run reports
  // all the missing keys.
  for (const char* key : {"error.io.not_found", "error.io.permission_denied", "error.io.other", "pdf_standard.both",
                          "pdf_standard.archival", "pdf_standard.accessible"}) {
    EXPECT_TRUE(core::i18n::plain(Lang::En, key)) << key;
    EXPECT_TRUE(core::i18n::plain(Lang::Es, key)) << key;
  }
}

}  // namespace error_message_test
}  // namespace pilvar::engine
