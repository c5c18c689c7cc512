// The tag-tree corpus of lists, figures, notes, links, outlines, headings,
// artifacts, repairs and text attributes.

#include "selvo/library/elements/foundations/context_elem.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/layout/place_elem.hpp"
#include "selvo/library/elements/layout/repeat_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/link_marker.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/elements/text/highlight_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/elements/text/strike_elem.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "convert/context.hpp"
#include "support/export.hpp"
#include "tags/corpus.hpp"
#include "tags/tree.hpp"

namespace selvo::pdf {

using namespace selvo::library;
using namespace tagtest;

namespace {

// Strong text that ends inside a paragraph that began after it.
selvo::layout::PagedDocument split_strong(DocBuilder& b) {
  const Content strong = b.make(model::StrongElem{});
  const Content p = b.make(model::ParElem{});
  b.start(strong);
  b.text("bold before");
  b.start(p);
  b.text("bold inside");
  // The strong element started first but ends first as well, while the paragraph is still open.
  // The two ranges overlap without nesting, so they can't become a tree until one of them is
  // split: "bold inside" belongs to both, "plain inside" only to the paragraph.
  b.end(strong);
  b.text("plain inside");
  b.end(p);
  return b.finish();
}

}  // namespace

// Each row gives a name, which is also the golden file's name, whether PDF/UA-1 is asked for, and
// a build function. The build functions run more than once, each time with a fresh builder, so
// they must keep no state between calls. A new row also needs its golden file.
const std::vector<Case>& tagtest::document_cases() {
  static const std::vector<Case> cases = {
      {"empty", false, [](DocBuilder& b) {
         // The page does hold a text run; what is missing is any element around it.
         b.text("untagged");
         return b.finish();
       }},
      {"nested_lists", true, [](DocBuilder& b) {
         b.wrap(b.make(model::ListElem{}), [&] {
           item(b, "-", [&] { b.text("first"); });
           item(b, "-", [&] {
             b.text("second");
             // The inner list starts inside the second item's body marker, so it nests under that
             // body and is not a sibling of the outer items.
             b.wrap(b.make(model::EnumElem{}), [&] {
               item(b, "1.", [&] { b.text("inner one"); });
               item(b, "2.", [&] { b.text("inner two"); });
             });
           });
           // A body without a label, then a label without a body.
           b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::ListItemBody)), [&] { b.text("no label"); });
           b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::ListItemLabel)), [&] { b.text("*"); });
         });
         return b.finish();
       }},
      {"terms_and_bibliography", true, [](DocBuilder& b) {
         b.wrap(b.make(model::TermsElem{}), [&] {
           // Here the label marker sits inside the body marker, ahead of the description. That
           // differs from item(), where label and body follow each other as siblings.
           b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::TermsItemBody)), [&] {
             b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::TermsItemLabel)), [&] { b.text("Term"); });
             b.text("its description");
           });
         });
         b.wrap(marker(b, PdfMarkerKind::bibliography(true)), [&] {
           b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::BibEntry)), [&] { b.text("[1] A book"); });
           b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::BibEntry)), [&] { b.text("[2] A paper"); });
         });
         return b.finish();
       }},
      {"figure_image_caption", true, [](DocBuilder& b) {
         b.wrap(b.make(model::FigureElem{}), [&] {
           // The image source holds empty data, so the rectangle is the only thing drawn inside
           // the image element.
           b.wrap(b.make(visualize::ImageElem{.source = ImageSource{DataSource(Bytes()), Loaded{}}}), [&] { b.rect(100, 60); });
           b.wrap(b.make(model::FigureCaption{}), [&] { b.text("Figure 1: A picture"); });
         });
         return b.finish();
       }},
      {"figure_alt_text", true, [](DocBuilder& b) {
         // The two figures have the same shape, two paragraphs each, and differ only in the
         // alternative text, so a difference between their trees comes from that field.
         model::FigureElem with_alt;
         with_alt.alt = std::optional<Str>(Str("A chart of sales"));
         b.wrap(b.make(std::move(with_alt)), [&] {
           par(b, "inside one");
           par(b, "inside two");
         });
         b.wrap(b.make(model::FigureElem{}), [&] {
           par(b, "plain one");
           par(b, "plain two");
         });
         return b.finish();
       }},
      {"footnotes", true, [](DocBuilder& b) {
         // Declared outside the closure because the same note is needed twice: once where its mark
         // is drawn in the paragraph, and again below as the logical parent of the entry.
         Content note;
         b.wrap(b.make(model::ParElem{}), [&] {
           b.text("Text with a note");
           note = b.make(model::FootnoteElem{{}, FootnoteBody(text_content("note"))});
           b.wrap(note, [&] { b.text("1"); });
         });
         b.logical(note, [&] {
           b.wrap(b.make(model::FootnoteEntry{}), [&] { b.text("1 The note's text"); });
         });
         return b.finish();
       }},
      {"footnote_across_pages", false, [](DocBuilder& b) {
         Content note;
         b.wrap(b.make(model::ParElem{}), [&] {
           b.text("Text");
           note = b.make(model::FootnoteElem{{}, FootnoteBody(text_content("long note"))});
           b.wrap(note, [&] { b.text("1"); });
         });
         const Content entry = b.make(model::FootnoteEntry{});
         b.logical(note, [&] {
           // wrap would close the entry within one closure. Separate start and end calls let it
           // open in the first page's part and close in the second page's, with both parts naming
           // the same note as logical parent.
           b.start(entry);
           b.text("1 The first half");
         });
         b.new_page();
         b.logical(note, [&] {
           b.text("and the second half");
           b.end(entry);
         });
         return b.finish();
       }},
      {"end_inside_footnote_frame", false, [](DocBuilder& b) {
         // Strong text that began before a footnote's frame and ends in it:
         // the repair splits the strong element around the frame's group.
         Content note;
         const Content strong = b.make(model::StrongElem{});
         b.wrap(b.make(model::ParElem{}), [&] {
           note = b.make(model::FootnoteElem{{}, FootnoteBody(text_content("note"))});
           b.wrap(note, [&] { b.text("1"); });
         });
         b.start(strong);
         b.text("bold");
         b.logical(note, [&] {
           b.text("in the note");
           // The end falls between two texts of the same frame, so "in the note" is still strong
           // while "after" is not.
           b.end(strong);
           b.text("after");
         });
         return b.finish();
       }},
      {"links", true, [](DocBuilder& b) {
         b.wrap(b.make(model::ParElem{}), [&] {
           b.text("See");
           b.wrap(b.make(model::LinkMarker{}), [&] { b.text("the site"); });
         });
         b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::OutlineBody)), [&] {
           model::OutlineEntry entry;
           entry.level = NonZeroU64{1};
           b.wrap(b.make(std::move(entry)), [&] {
             b.wrap(b.make(model::LinkMarker{}), [&] { b.text("Introduction ... 1"); });
           });
         });
         return b.finish();
       }},
      {"outline_levels", false, [](DocBuilder& b) {
         b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::OutlineBody)), [&] {
           // The sequence holds a repeated level, a step back from 2 to 1, and a last entry that
           // goes from 1 to 3 with no level 2 between them.
           for (std::uint64_t level : {1, 2, 2, 1, 3}) {
             model::OutlineEntry entry;
             entry.level = NonZeroU64{level};
             b.wrap(b.make(std::move(entry)), [&] { b.text("entry of level " + std::to_string(level)); });
           }
         });
         return b.finish();
       }},
      {"headings_in_order", true, [](DocBuilder& b) {
         // Going from 3 back to 1 closes two levels at once and is still in order; it is a step
         // deeper by more than one that counts as a skip.
         for (std::uint64_t level : {1, 2, 3, 1}) b.wrap(heading(b, level, "Heading"), [&] { b.text("Heading"); });
         return b.finish();
       }},
      {"headings_out_of_order", true, [](DocBuilder& b) {
         // Three separate conditions in one document: the first heading is not of level 1, the
         // second goes from 2 to 4, and the last has an empty title with only a space drawn.
         b.wrap(heading(b, 2, "Starts at two"), [&] { b.text("Starts at two"); });
         b.wrap(heading(b, 4, "Skips"), [&] { b.text("Skips"); });
         b.wrap(heading(b, 1, ""), [&] { b.text(" "); });
         return b.finish();
       }},
      {"heading_from_context", true, [](DocBuilder& b) {
         // A heading whose body is only a context block has no title yet.
         model::HeadingElem fields;
         fields.level = Smart<NonZeroU64>(NonZeroU64{1});
         fields.body = Content::pack(foundations::ContextElem{Func::element(model::ParElem::elem())});
         b.wrap(b.make(std::move(fields)), [&] { b.text("Computed"); });
         return b.finish();
       }},
      {"hidden_content", true, [](DocBuilder& b) {
         b.wrap(heading(b, 1, "Shown"), [&] { b.text("Shown"); });
         // Hidden content keeps its tags but draws nothing.
         b.wrap(b.make(library::layout::HideElem{}), [&] { b.wrap(heading(b, 2, "Hidden"), [] {}); });
         par(b, "after");
         return b.finish();
       }},
      {"artifacts", true, [](DocBuilder& b) {
         library::pdf::ArtifactElem header;
         header.kind = ArtifactKind::Header;
         b.wrap(b.make(std::move(header)), [&] { b.text("Running header"); });
         // The repeated content has no artifact element around it, unlike the header above and the
         // last text below.
         b.wrap(b.make(library::layout::RepeatElem{}), [&] { b.rect(200, 2); });
         par(b, "Body text");
         b.wrap(b.make(library::pdf::ArtifactElem{}), [&] { b.text("Other artifact"); });
         return b.finish();
       }},
      // Without PDF/UA-1 and with it the strong element is split alike.
      {"split_strong", false, split_strong},
      {"split_strong_ua", true, split_strong},
      {"paragraph_around_open_link_ua", true, [](DocBuilder& b) {
         const Content p = b.make(model::ParElem{});
         const Content link = b.make(model::LinkMarker{});
         b.start(p);
         b.text("text");
         b.start(link);
         b.text("link");
         // The same overlap as in split_strong, with a link as the inner element: it starts in the
         // paragraph and ends after it. No text lies between the two ends, so the link has no
         // content outside the paragraph.
         b.end(p);
         b.end(link);
         return b.finish();
       }},
      {"invalid_list_nesting_ua", true, [](DocBuilder& b) {
         // A paragraph and loose text directly in a list, as a show rule
         // might leave them, and two captions in one list.
         b.wrap(b.make(model::ListElem{}), [&] {
           par(b, "not an item");
           b.text("loose text");
           b.wrap(b.make(model::FigureCaption{}), [&] { b.text("one"); });
           b.wrap(b.make(model::FigureCaption{}), [&] { b.text("two"); });
         });
         return b.finish();
       }},
      {"stray_end_tags", false, [](DocBuilder& b) {
         // An end without its start and a second end change nothing.
         const Content never = b.make(model::ParElem{});
         const Content p = b.make(model::ParElem{});
         b.end(never);
         b.wrap(p, [&] { b.text("once"); });
         b.end(p);
         return b.finish();
       }},
      {"unclosed_paragraph", false, [](DocBuilder& b) {
         // The element is not kept in a variable because it is never ended; the document is
         // finished while the paragraph is still open.
         b.start(b.make(model::ParElem{}));
         b.text("never ends");
         return b.finish();
       }},
      {"text_attributes", true, [](DocBuilder& b) {
         b.wrap(b.make(model::ParElem{}), [&] {
           b.wrap(b.make(model::StrongElem{}), [&] { b.wrap(b.make(model::EmphElem{}), [&] { b.text("both"); }); });
           text::HighlightElem mark;
           // The first and third components lie outside the range 0 to 1 on purpose: 1.5 is above
           // it and -0.2 below it.
           mark.fill = std::optional<Paint>(Paint(ProcessColor::rgb(1.5f, 0.5f, -0.2f)));
           b.wrap(b.make(std::move(mark)), [&] { b.text("marked out of range"); });
           // The inner highlight's colour wins; an unset fill is the default.
           text::HighlightElem outer;
           outer.fill = std::optional<Paint>(Paint(ProcessColor::rgb(0, 0, 1)));
           b.wrap(b.make(std::move(outer)), [&] { b.wrap(b.make(text::HighlightElem{}), [&] { b.text("default"); }); });
           b.wrap(b.make(text::SuperElem{}), [&] { b.text("2"); });
           b.wrap(b.make(text::UnderlineElem{}), [&] { b.text("underlined"); });
         });
         return b.finish();
       }},
      {"combined_decorations_ua", true, [](DocBuilder& b) {
         b.wrap(b.make(model::ParElem{}), [&] {
           // Both decorations cover one and the same text, whereas in text_attributes the
           // underline stands alone.
           b.wrap(b.make(text::StrikeElem{}), [&] { b.wrap(b.make(text::UnderlineElem{}), [&] { b.text("both"); }); });
         });
         return b.finish();
       }},
      {"code_block", false, [](DocBuilder& b) {
         text::RawElem raw;
         raw.block = true;
         b.wrap(b.make(std::move(raw)), [&] {
           b.wrap(b.make(text::RawLine{}), [&] { b.text("int main() {"); });
           b.wrap(b.make(text::RawLine{}), [&] { b.text("}"); });
         });
         return b.finish();
       }},
      // A paragraph whose text is German carries its language in an
      // English document; a French run inside an English paragraph is
      // marked in the content, not in the tree.
      {"paragraph_languages", false, [](DocBuilder& b) {
         // from_code gives an optional that is dereferenced unchecked, so the code must be one
         // that Lang knows.
         b.wrap(b.make(model::ParElem{}), [&] { b.text_in(Locale{*Lang::from_code("de"), std::nullopt}, "Guten Tag"); });
         b.wrap(b.make(model::ParElem{}), [&] {
           b.text("Good day, ");
           b.text_in(Locale{*Lang::from_code("fr"), std::nullopt}, "bonjour");
         });
         return b.finish();
       }},
      {"float_and_languages", false, [](DocBuilder& b) {
         library::layout::PlaceElem place;
         place.float_ = true;
         const Content floating = b.make(std::move(place));
         // The float's tags are placed here with nothing between them. Its content is drawn only
         // after the next paragraph and is tied back to this spot by the logical call, so drawing
         // order and logical order differ.
         b.wrap(floating, [] {});
         par(b, "Before the float's content");
         // Without a document language the first figure's becomes the
         // document's; the second figure's differs and stays on its tag.
         b.logical(floating, [&] {
           model::FigureElem figure;
           figure.locale = Locale{*Lang::from_code("de"), std::nullopt};
           b.wrap(b.make(std::move(figure)), [&] {
             b.wrap(b.make(math::EquationElem{}), [&] { b.rect(40, 10); });
             b.wrap(b.make(model::ParElem{}), [&] { b.text_in(Locale{*Lang::from_code("de"), std::nullopt}, "Gleichung"); });
           });
         });
         model::FigureElem french;
         french.locale = Locale{*Lang::from_code("fr"), std::nullopt};
         b.wrap(b.make(std::move(french)), [&] {
           // Both paragraphs are in the figure's own language, so neither differs from its parent.
           for (const char* word : {"un", "deux"}) {
             b.wrap(b.make(model::ParElem{}), [&] { b.text_in(Locale{*Lang::from_code("fr"), std::nullopt}, word); });
           }
         });
         // A figure holding only a formula has no tag of its own.
         b.wrap(b.make(model::FigureElem{}), [&] {
           math::EquationElem equation;
           equation.block = true;
           equation.alt = std::optional<Str>(Str("x squared"));
           b.wrap(b.make(std::move(equation)), [&] { b.rect(30, 10); });
         });
         // Passing nullopt leaves the document without a language, which the choice of language
         // described above depends on.
         return b.finish(std::nullopt);
       }},
  };
  return cases;
}


namespace {

// Headings deeper than the six standard levels are role-mapped to H6; PDF
// 2.0 knows strong text, which earlier versions map to spans.
TEST(Corpus, RoleMap) {
  for (const PdfVersion version : {PdfVersion::Pdf17, PdfVersion::Pdf20}) {
    DocBuilder b;
    b.wrap(heading(b, 8, "Deep"), [&] { b.text("Deep"); });
    b.wrap(b.make(model::StrongElem{}), [&] { b.text("bold"); });
    PdfExportOptions options;
    // The checks below search the file's bytes for plain names, so the output has to be readable.
    options.readable_output = true;
    options.standards.version = version;
    const std::string text = testing::as_text(testing::export_ok(b.finish(), options));
    // The element itself keeps its real level, H8, as its type. The pair /H8 /H6 is the separate
    // role map entry that leads readers to a standard type.
    EXPECT_NE(text.find("/S /H8"), std::string::npos);
    EXPECT_NE(text.find("/H8 /H6"), std::string::npos);
    // Compares two truths, so it covers both versions: the mapping must be present for 1.7 and
    // absent for 2.0.
    EXPECT_EQ(text.find("/Strong /Span") != std::string::npos, version == PdfVersion::Pdf17);
  }
}

// A logical parent whose element is met twice is ambiguous, which PDF/UA-1
// refuses; the pre-pass settles it from the located groups once it ends.
TEST(Corpus, LogicalParentMetTwiceIsAmbiguous) {
  for (const bool ua1 : {false, true}) {
    DocBuilder b;
    const Content note = b.make(model::FootnoteElem{{}, FootnoteBody(text_content("note"))});
    b.wrap(b.make(model::ParElem{}), [&] {
      // The same note is wrapped twice, so one element is met at two places and the entry below
      // could belong to either.
      b.wrap(note, [&] { b.text("1"); });
      b.wrap(note, [&] { b.text("1"); });
    });
    b.logical(note, [&] { b.wrap(b.make(model::FootnoteEntry{}), [&] { b.text("1 The note's text"); }); });
    const selvo::layout::PagedDocument document = b.finish();
    tags::TagTreeBuilder pre(document.info.locale, ua1, ua1 ? "PDF/UA-1" : "");
    // The visits must succeed even under PDF/UA-1, since the ambiguity is reported by finish and
    // not while a page is walked.
    for (const selvo::layout::Page& page : document.pages) ASSERT_TRUE(pre.visit_frame(page.frame));
    auto finished = std::move(pre).finish();
    ASSERT_EQ(static_cast<bool>(finished), !ua1);
    // The start of the message is the standard's name as it was given to the TagTreeBuilder above.
    if (ua1) EXPECT_EQ(std::string(finished.error()[0].message.view()), "PDF/UA-1 error: ambiguous logical parent");
  }
}

// A start tag may hold its element as it came, with the location beside
// it (realization does so for an element whose preparation only located
// it): a footnote held so is still found as the logical parent of its
// entry, and the structure is the one of a footnote held located.
TEST(Corpus, LogicalParentHeldBesideItsLocation) {
  const auto structure_of = [](bool beside) {
    DocBuilder b;
    const Content note = b.make(model::FootnoteElem{{}, FootnoteBody(text_content("note"))});
    b.wrap(b.make(model::ParElem{}), [&] {
      b.text("Text with a note");
      if (beside) {
        // Equal in its fields to the located note but packed on its own, without a location. The
        // tag below supplies the location beside it.
        Content unlocated = Content::pack(model::FootnoteElem{{}, FootnoteBody(text_content("note"))});
        b.place(FrameItem(ElementTag::start(std::move(unlocated), *note.location(), {})), 0);
      } else {
        b.start(note);
      }
      b.text("1");
      // Both variants end with the located note, so in the beside variant the start and this end
      // hold different contents and share only the location.
      b.end(note);
    });
    b.logical(note, [&] { b.wrap(b.make(model::FootnoteEntry{}), [&] { b.text("1 The note's text"); }); });
    StructTree structure;
    PdfExportOptions options;
    // ASSERT macros can't be used in a lambda that returns a value, so a failed export is passed
    // on as a text.
    if (!export_document(b.finish(), options, nullptr, &structure)) return std::string("failed");
    return tags::dump_structure(structure);
  };
  const std::string located = structure_of(false);
  // Without this check two failed exports would compare equal below; "failed" does not contain
  // "Note", so it stops that from passing.
  EXPECT_NE(located.find("Note"), std::string::npos) << located;
  EXPECT_EQ(structure_of(true), located);
}

// Structure errors name every chosen standard, the PDF/A level first.
TEST(Corpus, StructureErrorsNameEveryChosenStandard) {
  DocBuilder b;
  b.wrap(b.make(model::ListElem{}), [&] { b.text("loose text"); });
  PdfExportOptions options;
  // The result is dereferenced unchecked, so the two standards must be a combination that create
  // accepts.
  options.standards = *PdfStandards::create(std::array{PdfStandard::A2b, PdfStandard::Ua1});
  const auto exported = write_pdf(b.finish(), options);
  ASSERT_FALSE(exported);
  // Only the first error is compared. The document has no title either, so other errors may follow
  // this one.
  EXPECT_EQ(std::string(exported.error()[0].message.view()), "PDF/A-2b, PDF/UA-1 error: invalid list (L) structure");
}

// In a long listing the first line's language becomes the listing's and
// the document's, and the lines in another language keep theirs, wherever
// they fall.
TEST(Corpus, LongListKeepsLanguagesInOrder) {
  DocBuilder b;
  const Locale german{*Lang::from_code("de"), std::nullopt};
  const Locale french{*Lang::from_code("fr"), std::nullopt};
  constexpr std::size_t kLines = 9000;
  const auto is_french = [](std::size_t line) { return line % 1000 == 999 || line == 4096 || line == 8999; };
  text::RawElem raw;
  raw.block = true;
  b.wrap(b.make(std::move(raw)), [&] {
    for (std::size_t line = 0; line < kLines; ++line) {
      b.wrap(b.make(text::RawLine{}), [&] { b.text_in(is_french(line) ? french : german, "line"); });
    }
  });
  StructTree structure;
  PdfExportOptions options;
  // With nullopt no language is given from outside; otherwise the first line could not decide it.
  ASSERT_TRUE(export_document(b.finish(std::nullopt), options, nullptr, &structure));
  // German appears once, on the document. The listing and the German lines share it, so no lang is
  // expected on them.
  std::string expected = "Document lang=de\n  Code placement=Block\n";
  for (std::size_t line = 0; line < kLines; ++line) {
    expected += is_french(line) ? "    P lang=fr\n" : "    P\n";
    expected += "      mc p0:" + std::to_string(line) + "\n";
  }
  EXPECT_EQ(tags::dump_structure(structure), expected);
}

// What the cells of a long table report comes in the order of the cells:
// heading levels are checked across them, and a structure error between
// two of them stays between their messages.
TEST(Corpus, LongTableReportsInOrder) {
  DocBuilder b;
  constexpr std::size_t kRows = 600;
  const Content t = table(b, cell_grid(1, kRows, {}));
  b.wrap(t, [&] {
    for (std::size_t row = 0; row < kRows; ++row) {
      b.wrap(table_cell(b, CellSpec{0, row}), [&] {
        // Rows 5, 150 and 580 each cause an error. Row 200 causes none but matters for the last:
        // measured against the level 2 of row 5, level 3 would be fine, so the skip from 1 to 3 is
        // found only if the level of row 200 is carried on to row 580.
        switch (row) {
          case 5: b.wrap(heading(b, 2, "Two"), [&] { b.text("Two"); }); break;
          case 150: b.wrap(b.make(model::ListElem{}), [&] { b.text("loose text"); }); break;
          case 200: b.wrap(heading(b, 1, "One"), [&] { b.text("One"); }); break;
          case 580: b.wrap(heading(b, 3, "Three"), [&] { b.text("Three"); }); break;
          default: b.text("cell");
        }
      });
    }
  });
  selvo::layout::PagedDocument document = b.finish();
  // PDF/UA-1 asks for a title, and the comparison below covers the whole list of errors, so a
  // missing title must not add one of its own.
  document.info.title = Str("Long table");
  PdfExportOptions options;
  options.standards.ua = true;
  const auto exported = export_document(document, options, nullptr, nullptr);
  ASSERT_FALSE(exported);
  // The full text is compared, hints included, so an extra, missing or reordered message fails the
  // test. The list error of row 150 has to stand between the two heading errors.
  EXPECT_EQ(diagnostics_text(exported.error()),
            "PDF/UA-1 error: the first heading must be of level 1\n"
            "PDF/UA-1 error: invalid list (L) structure\n"
            "  hint: list (L) may not contain marked content directly\n"
            "  hint: this is probably caused by a show rule\n"
            "PDF/UA-1 error: skipped from heading level 1 to 3\n"
            "  hint: heading levels must be consecutive\n");
}

}  // namespace
}  // namespace selvo::pdf
