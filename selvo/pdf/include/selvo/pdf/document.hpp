#pragma once
// The PDF writer: a document under construction with its pages, their
// content surfaces, the fonts drawn with and the metadata, serialized into
// the bytes of a file by `finish`. Coordinates given to a surface are points
// with the origin at the top-left of the page and y downwards, as in frames;
// the writer turns them into the file's y-up space.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/text/tag.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "selvo/pdf/object.hpp"
#include "selvo/pdf/resources.hpp"
#include "selvo/pdf/standards.hpp"
#include "selvo/pdf/structure.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::pdf {

struct WriterSettings {
  PdfVersion version = PdfVersion::Pdf17;
  // Flate-compressed streams; off gives a readable file.
  bool compress = true;
  // The standards whose rules the writer checks and whose identification,
  // output intent and metadata it writes.
  ConformanceSet conformance;
};

// ---- Colours and paint ------------------------------------------------------

struct Gray {
  std::uint8_t v = 0;
  friend bool operator==(const Gray&, const Gray&) = default;
};
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
struct Cmyk {
  std::uint8_t c = 0, m = 0, y = 0, k = 0;
  friend bool operator==(const Cmyk&, const Cmyk&) = default;
};
using RegularColor = std::variant<Gray, Rgb, Cmyk>;

// A separation's colorant: named, every plate ("All") or no plate ("None").
struct AllColorant {
  friend bool operator==(AllColorant, AllColorant) = default;
};
struct NoneColorant {
  friend bool operator==(NoneColorant, NoneColorant) = default;
};
using Colorant = std::variant<std::string, AllColorant, NoneColorant>;

struct Separation {
  Colorant colorant;
  RegularColor fallback;
  std::uint8_t tint = 255;
  friend bool operator==(const Separation&, const Separation&) = default;
};

using WriterColor = std::variant<Gray, Rgb, Cmyk, Separation, PatternPaint>;

struct Fill {
  WriterColor paint = Gray{};
  float opacity = 1;  // 0 to 1
  library::FillRule rule = library::FillRule::NonZero;
  friend bool operator==(const Fill&, const Fill&) = default;
};

struct Dash {
  std::vector<float> array;  // points
  float offset = 0;
  friend bool operator==(const Dash&, const Dash&) = default;
};

struct StrokeStyle {
  WriterColor paint = Gray{};
  float width = 1;
  float miter_limit = 4;
  library::LineCap cap = library::LineCap::Butt;
  library::LineJoin join = library::LineJoin::Miter;
  float opacity = 1;
  std::optional<Dash> dash;
  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// ---- Paths --------------------------------------------------------------------

struct PathPoint {
  float x = 0, y = 0;
  friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

struct PathSegment {
  enum class Kind : std::uint8_t { Move, Line, Cubic, Close };
  Kind kind = Kind::Move;
  std::array<PathPoint, 3> points{};  // cubic: two controls and the end
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

struct Path {
  std::vector<PathSegment> segments;
  // Bounds of every point, in the path's own space.
  PathPoint min, max;
};

class PathBuilder final {
 public:
  PathBuilder() = default;
  // Builds into the room of `storage`, whose segments are dropped: a page
  // draws thousands of rectangles and rules, each a path of its own.
  explicit PathBuilder(std::vector<PathSegment> storage) : segments_(std::move(storage)) { segments_.clear(); }

  // A move right after a move replaces it.
  void move_to(PathPoint p);
  void line_to(PathPoint p);
  void cubic_to(PathPoint c1, PathPoint c2, PathPoint p);
  // Nothing on an empty path or right after a close.
  void close();
  void push_rect(PathPoint origin, float width, float height);
  // None with fewer than two segments or a point that is not finite.
  std::optional<Path> finish() &&;

 private:
  std::vector<PathSegment> segments_;
  PathPoint last_move_;
};

// ---- Fonts and glyphs ----------------------------------------------------------

// A font of the document, by the order it was added.
struct FontId {
  std::uint32_t index = 0;
  friend bool operator==(FontId, FontId) = default;
  friend auto operator<=>(FontId, FontId) = default;
};

struct WriterGlyph {
  std::uint16_t id = 0;
  std::uint32_t text_start = 0;  // byte range of the glyph's text in the run
  std::uint32_t text_end = 0;
  float x_advance = 0;  // points
  float x_offset = 0;
  float y_offset = 0;  // upwards
  // Where the glyph's text comes from, for the errors found later.
  syntax::Span span = syntax::Span::detached();
};

// ---- Pages --------------------------------------------------------------------

// A page label: its number style, prefix and start.
struct PageLabel {
  enum class Style : std::uint8_t { Decimal, LowerRoman, UpperRoman, LowerAlpha, UpperAlpha };
  std::optional<Style> style;
  std::optional<std::string> prefix;
  std::optional<std::uint32_t> start;
  friend bool operator==(const PageLabel&, const PageLabel&) = default;
};

// A rectangle with the top-left origin (y downwards), in points.
struct PageRect {
  float x = 0, y = 0, width = 0, height = 0;
};

struct PageSettings {
  float width = 0;
  float height = 0;
  std::optional<PageRect> trim_box;
  std::optional<PageLabel> label;
};

// The date of a file, with its time and offset when known.
struct PdfDate {
  std::uint16_t year = 0;  // at most 9999
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  struct Time {
    std::uint8_t hour = 0, minute = 0, second = 0;
  };
  std::optional<Time> time;
  struct Offset {
    std::int8_t hours = 0;  // -23 to 23
    std::uint8_t minutes = 0;
  };
  std::optional<Offset> utc_offset;
};

// ---- Navigation and attachments ----------------------------------------------------

// A place on an exported page: the page's 0-based index in the file and a
// point from its top-left corner, y downwards, in points.
struct XyzDestination {
  std::size_t page = 0;
  float x = 0;
  float y = 0;
  friend bool operator==(const XyzDestination&, const XyzDestination&) = default;
};

struct NamedDestination {
  std::string name;
  XyzDestination destination;
};

// A link annotation of a page; rectangles in page space, y downwards.
struct LinkAnnotation {
  std::vector<PageRect> rects;
  std::optional<std::string> alt;
  std::variant<std::string, NamedDestination, XyzDestination> target;  // a URI first
};

struct OutlineEntry {
  std::string title;
  XyzDestination destination;
  std::vector<OutlineEntry> children;
};

enum class Association : std::uint8_t { Source, Data, Alternative, Supplement, Unspecified };

struct EmbeddedFile {
  std::string name;
  std::optional<std::string> mime_type;  // checked by `mime_type`
  std::optional<std::string> description;
  Association association = Association::Unspecified;
  library::Bytes data;
  bool compress = true;
  std::optional<PdfDate> modified;
};

// The text as a MIME type ("type/subtype", each a token of printable ASCII
// without separators, parameters after ';' allowed), or none.
std::optional<std::string> mime_type(std::string_view text);

// A rule of the chosen standards that the document breaks, in the order
// the kinds are reported.
enum class ViolationKind : std::uint8_t {
  StringTooLong,
  NameTooLong,
  ArrayTooLong,
  DictTooLarge,
  NumberTooLarge,
  TooManyObjects,
  NestingTooDeep,
  PostScript,
  CmykWithoutProfile,
  SpotColorant,
  MissingGlyph,
  NoCodePoint,
  DisallowedCodePoint,
  PrivateUseCodePoint,
  RestrictiveLicense,
  NoLanguage,
  NoTitle,
  NoAltText,
  HeadingWithoutTitle,
  NoOutline,
  AnnotationWithoutAlt,
  NoDate,
  Transparency,
  SmoothScaling,
  EmbeddedFile,
  NoTags,
  EmbeddedPdf,
  AccessibilityVersion,
};

// What is wrong with an embedded file.
enum class FileViolation : std::uint8_t { Attached, NoDate, NoDescription, NoMimeType };
// What cannot be made accessible in the file's version.
enum class AccessibleFeature : std::uint8_t { Annotations, HeadersFooters, TableHeaderCell };

struct Violation {
  ViolationKind kind = ViolationKind::NoTitle;
  // The standards of the chosen set that make the rule.
  ConformanceSet set;
  // Where the offending thing was drawn, when known.
  std::optional<syntax::Span> location;
  std::string text;                   // the text a glyph is missing for
  std::optional<FontId> font;         // glyphs and licences
  Colorant colorant;                  // spot colorants
  char32_t character = 0;             // disallowed and private-use code points
  FileViolation file = FileViolation::Attached;
  AccessibleFeature feature = AccessibleFeature::Annotations;
};
struct Violations {
  std::vector<Violation> list;
};

class Document;
struct FontData;

// The content of one page.
class Surface final {
 public:
  using Transform = std::array<float, 6>;  // a b c d e f, translation in points

  void push_transform(const Transform& transform);
  // Where what is drawn next comes from, for the errors found when the
  // document is finished.
  void set_location(std::optional<syntax::Span> location) { location_ = location; }
  // An image or a page of another PDF filling the rectangle from the
  // origin to (width, height).
  void draw_image(const WriterImage& image, float width, float height);
  void draw_pdf_page(const WriterPdf& pdf, std::size_t page, float width, float height);
  // Content drawn on a cell surface of its own (`start_tiling`), placed in
  // the current space as one transparency group: the opacity applies to it
  // as a whole, and the mask's luminosity (black outside its content)
  // limits it when there is one.
  void draw_group(const std::shared_ptr<const WriterTiling>& content, float opacity,
                  const std::shared_ptr<const WriterTiling>& luminosity_mask);
  void push_clip(const Path& path, library::FillRule rule);
  // Undoes the last push of either kind.
  void pop();
  void set_fill(std::optional<Fill> fill) { fill_ = std::move(fill); }
  void set_stroke(std::optional<StrokeStyle> stroke) { stroke_ = std::move(stroke); }
  // Draws with the current fill and stroke; nothing without either.
  void draw_path(const Path& path);
  // Glyphs from the origin along the baseline; `text` holds the glyphs' text.
  void draw_glyph_run(FontId font, float size, std::span<const WriterGlyph> glyphs, std::string_view text);
  // Room for what a page will draw: its glyph runs, their glyphs, and the
  // marked sequences whose tags are decided later.
  void expect_runs(std::size_t runs, std::size_t glyphs, std::size_t later_marks);

  std::size_t depth() const { return states_.size() - 1; }

  // Marked content: a sequence tagged for the structure tree (its identifier
  // on this page is returned; `lang` is the language of its text when it
  // differs from its element's), or an artifact of the given type ("Layout",
  // "Pagination", "Page" or "Background"; empty for none). Sequences do not
  // nest; each is closed by `end_marked`.
  std::uint32_t begin_tagged(const std::optional<std::string>& lang = std::nullopt);
  // `bbox` (left, top, right, bottom in the surface's space) bounds what
  // the artifact covers; `subtype` tells pagination artifacts apart
  // ("Header", "Footer", "Watermark"; empty for none). An artifact begun
  // right after another of the same tag ended, nothing drawn between them,
  // continues it, unless either was begun `alone` (what a page drawn apart
  // tags as it is drawn, as a frame's fill, is begun alone everywhere, so
  // that its tag is never to be compared with one decided later).
  void begin_artifact(std::string_view type, std::optional<std::array<float, 4>> bbox = std::nullopt,
                      std::string_view subtype = {}, bool alone = false);
  void end_marked();
  bool in_marked() const { return marked_open_; }
  // On a page drawn apart: marked content whose tag is decided when the
  // page is adopted, by a `begin_tagged` or `begin_artifact` then.
  void begin_marked_later();

 private:
  friend class Document;
  // A page drawn apart from its document (`Document::start_page_apart`):
  // what drawing would change of the document is kept here, in drawing
  // order, and given to it when the page is adopted. It draws only with
  // outline fonts added before it began and with plain colours.
  struct Apart {
    explicit Apart(const ObjectWriter& document_writer) : writer(document_writer) { writer.violation.reset(); }

    ObjectWriter writer;  // the document's limits, nothing crossed yet
    std::vector<FontData*> fonts;  // the document's, by index
    // A violation, a spot colorant to check against the earlier ones, or
    // marked content whose tag is still to be decided; the first two by
    // their index in the lists.
    struct Effect {
      enum class Kind : std::uint8_t { Violation, Spot, Mark };
      Kind kind = Kind::Mark;
      std::uint32_t index = 0;
    };
    std::vector<Effect> effects;
    struct Reported {
      Violation violation;
      bool pdfa = false;
      bool ua = false;
    };
    std::vector<Reported> violations;
    std::vector<Separation> spots;
    // The text each glyph first showed on the page, in the order first
    // drawn, by which its clusters were given their own texts or not;
    // `first_texts` holds 1 + the index in `firsts`, by font and glyph.
    struct FirstText {
      FontId font;
      std::uint16_t glyph = 0;
      std::string text;
    };
    std::vector<FirstText> firsts;
    std::vector<std::vector<std::uint32_t>> first_texts;
    // Whether the glyph's first text on the page is its text.
    bool use(FontId font, std::uint16_t glyph, std::string_view text);
  };
  Surface(Document& document, float height, std::unique_ptr<Apart> apart = nullptr);
  ObjectWriter& writer();
  FontData& font_data(FontId font);
  // The document, for what the page numbers there: never when apart.
  Document& shared();
  void report_to_document(Violation violation, bool pdfa, bool ua);
  // The resources used so far.
  Dict resources();
  std::string pattern_name(const PatternPaint& paint);
  void draw_xobject(Ref ref, float width, float height);
  // The resource's name in the list, added with the next number when new.
  static std::string resource_key(std::vector<std::pair<std::string, Ref>>& names, std::string_view prefix, Ref ref);

  // The font selected for text: the font, its part and the size.
  struct TextFont {
    FontId font;
    std::uint32_t part = 0;
    float size = 0;
    friend bool operator==(const TextFont&, const TextFont&) = default;
  };
  // What the content has set of the graphics state, so that nothing is
  // set twice.
  struct InForce {
    std::optional<WriterColor> fill_color;
    std::optional<WriterColor> stroke_color;
    std::uint8_t fill_alpha = 255;
    std::uint8_t stroke_alpha = 255;
    std::optional<StrokeStyle> line;  // width, cap, join, miter and dash in force
    std::optional<TextFont> font;
  };
  // A pushed transform is written (a `q` and its `cm`) only when something
  // drawn needs it: text is placed by the text matrix instead, so that the
  // runs of a page share one text object, moving from one to the next by
  // what repeats (a table's columns and rows, a listing's lines). What an
  // unwritten level sets stays in force when it is popped, and is known to
  // its parent then; the written levels are the bottom of the stack.
  struct State {
    InForce in_force;
    Matrix ctm{1, 0, 0, 1, 0, 0};  // from the surface's own y-down space
    Transform pushed{1, 0, 0, 1, 0, 0};
    bool written = true;
  };
  // The text line matrix in force inside the text object: as `BT` leaves
  // it, the page's flipped space moved by (x, y) in units of 1e-5, or any
  // other matrix set whole.
  struct TextLine {
    enum class Kind : std::uint8_t { Initial, Flipped, Other } kind = Kind::Initial;
    std::int64_t x = 0;
    std::int64_t y = 0;
    Matrix other{1, 0, 0, 1, 0, 0};
  };

  // Violations of the chosen standards by what is drawn next (in
  // validate.cpp): at the current location, a spot colorant against its
  // earlier fallbacks, device inks, transparency where the level forbids
  // it.
  void report(ViolationKind kind, bool pdfa, bool ua);
  void report_spot(const Separation& separation);
  void report_cmyk();
  void report_transparency();

  void save();
  // Before text is drawn: the text object open, and the open marked
  // sequence's tag written.
  void prepare_text();
  // Before anything else is drawn: the text object closed, the pushed
  // levels written and the marked sequence's tag written; for setting the
  // paint of a path, only the levels pushed before the sequence began.
  void prepare_graphics(bool paint = false);
  // Whether the fill or stroke sets a soft mask.
  bool paint_sets_mask() const;
  // Writes the pending tag of the open marked sequence.
  void write_mark();
  // Ends the open text object.
  void close_text();
  // The transform of the unwritten levels, from the innermost written one.
  Transform unwritten_transform() const;
  // Sets the text line matrix for a run at the unwritten levels' transform.
  void place_text();
  // Ends the content: the open marked sequence and text object.
  void settle();
  void apply_fill(const Fill& fill);
  void apply_stroke(const StrokeStyle& stroke);
  void set_alpha(std::uint8_t fill_alpha, std::uint8_t stroke_alpha);
  void color_op(const WriterColor& color, bool stroke);
  // The path's points moved by `shift` (in units of 1e-5, the sum of what
  // the unwritten levels' `cm` would have said), each rectangle as `re`;
  // false, with nothing written, when a point or a sum has no exact units
  // or crosses the real limit: the plain form then writes, and reports,
  // what the level's space says.
  bool write_path(const Path& path, std::array<std::int64_t, 2> shift);
  void write_path(const Path& path);
  // The sum of the unwritten levels' moves when each is a move and nothing
  // scopes them but the path (a plain paint): the path is then drawn
  // moved, with no `q`, `cm` and `Q`.
  std::optional<std::array<std::int64_t, 2>> unwritten_shift() const;
  void real(double value);
  void op(std::string_view text);
  std::string color_space(const Separation& separation);

  // The glyphs of a run of an outline font as the content shows them (their
  // codes, the moves between them, rises, and the clusters that carry their
  // own text), written from the glyph after the run's font is selected.
  // A page's runs are written when the page is finished, on the pool beside
  // its compression, each at its place in the content: what they show
  // depends on nothing drawn after them.
  struct GlyphCodes {
    std::size_t offset = 0;  // where in the content
    const FontData* data = nullptr;
    float size = 0;
    bool fill = false;
    bool stroke = false;
    // Its glyphs among the page's deferred ones: a page of many short runs
    // (a table's cells) keeps them in one list rather than one each.
    std::size_t first_glyph = 0;
    std::size_t glyph_count = 0;
    std::vector<std::optional<std::string>> own_text;  // per glyph, when its cluster needs its own
    // Whether the writer had crossed a limit before the run: the first
    // limit crossed is the one reported.
    bool crossed_before = false;
  };
  // Writes the codes, the font's part `selected` being in force; `select`
  // writes the selection of another part (bitmap fonts). The limits crossed
  // go to `writer`.
  static void write_glyph_codes(ObjectWriter& writer, std::string& out, const GlyphCodes& run,
                                std::span<const WriterGlyph> glyphs, std::uint32_t selected,
                                const std::function<void(std::string&, std::uint32_t)>& select);
  Document* document_;
  std::string content_;
  // The runs still to be written into the content (pages only; a tiling's
  // cell is written whole as it is drawn).
  bool defer_codes_ = false;
  std::vector<GlyphCodes> deferred_;
  std::vector<WriterGlyph> deferred_glyphs_;
  std::vector<State> states_;
  std::optional<Fill> fill_;
  std::optional<StrokeStyle> stroke_;
  // Resources by name, in the order first used.
  std::vector<FontId> fonts_;
  std::vector<std::pair<FontId, std::uint32_t>> type3_fonts_;  // bitmap fonts' parts
  std::vector<std::pair<std::uint8_t, std::uint8_t>> alphas_;
  std::vector<Separation> separations_;
  std::uint32_t next_mcid_ = 0;
  bool marked_open_ = false;
  // The open marked sequence's tag ("/P <</MCID 3>> BDC"), written with
  // the first thing drawn in it: it goes inside the text object when that
  // is text. `mark_depth_` is the stack's size when it began.
  std::string pending_mark_;
  std::size_t mark_depth_ = 0;
  // Drawn apart: the open sequence's tag is decided later (`begin_marked_later`),
  // and the tags so decided, each with its place in the content, filled in
  // order while the page is adopted (`replaying_`).
  bool mark_later_ = false;
  // Their texts lie one after another in `later_text_`.
  struct LaterMark {
    std::size_t offset = 0;
    std::size_t text_at = 0;
    std::size_t text_size = 0;
    // Begun right after the sequence of the mark before it ended
    // (`follows`); `joinable` when its tag as decided may continue a
    // sequence or be continued, and `joins` when it continues the one
    // before, decided when the page is adopted.
    bool follows = false;
    bool joinable = false;
    bool joins = false;
  };
  std::vector<LaterMark> later_marks_;
  std::string later_text_;
  std::size_t next_later_ = 0;
  bool replaying_ = false;
  // The text of the tag being begun is written into the string returned:
  // the open sequence's pending tag, or while the page is adopted the next
  // later tag's text, which `end_mark` then closes.
  std::string& start_mark();
  void end_mark();
  // Where the open sequence's tag lies in the content (`mark_at_` up to
  // `mark_end_`), when it was written inside the open text object, and the
  // line matrix in force there.
  bool mark_in_text_ = false;
  // An artifact begun right after an artifact of the same tag has ended
  // (nothing drawn between them, no text object open) goes on as that one:
  // its tag and the `EMC` before it are left out, on a table's rules and
  // stripes most of what they would write. `ended_at_` is where the last
  // sequence's `EMC` ends in the content (none once more is written),
  // `last_tag_` its tag when it was written as drawn and may be continued
  // (else empty), `last_later_` when its tag is decided later. The open
  // sequence's tag may continue one when `joining_`.
  std::size_t ended_at_ = std::string::npos;
  std::string last_tag_;
  bool last_later_ = false;
  bool joining_ = false;
  std::size_t mark_at_ = 0;
  std::size_t mark_end_ = 0;
  TextLine mark_line_;
  // The text object: whether one is open, where its `BT` is, whether it was
  // opened inside the open marked sequence (and ends with it), and its
  // line matrix.
  bool text_open_ = false;
  std::size_t text_at_ = 0;
  bool text_in_mark_ = false;
  TextLine line_;
  std::vector<std::pair<std::string, Ref>> xobjects_;
  std::vector<std::pair<std::string, Ref>> patterns_;
  std::vector<std::pair<std::string, Ref>> masks_;  // graphics states with soft masks
  Matrix base_;  // the surface's y-down space in the file's space
  std::optional<syntax::Span> location_;
  std::unique_ptr<Apart> apart_;
};

// What the writer failed on when finishing.
struct FontError {
  FontId font;
  std::string text;
};
struct LimitError {
  LimitKind kind;
};
// A page of another PDF that cannot be placed.
struct EmbeddedPdfError {
  enum class Kind : std::uint8_t { Corrupt, Encrypted, PageOutOfRange, VersionTooHigh };
  Kind kind = Kind::Corrupt;
  std::optional<syntax::Span> location;
  std::string version;  // the file's, for VersionTooHigh ("1.7")
};

using WriterError = std::variant<FontError, LimitError, EmbeddedPdfError, Violations>;

enum class TextDirection : std::uint8_t { LeftToRight, RightToLeft };


struct Metadata {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::vector<std::string> authors;
  std::vector<std::string> keywords;
  std::optional<std::string> creator;
  std::optional<std::string> language;
  std::optional<std::string> ident;
  std::optional<PdfDate> date;
  TextDirection direction = TextDirection::LeftToRight;
};

// "D:20260101120000+01'00'" and the XMP form "2026-01-01T12:00:00+01:00".
std::string pdf_date_string(const PdfDate& date);
std::string xmp_date_string(const PdfDate& date);

struct FontData;
struct IndirectObject;
struct AnnotationObject;

class Document final {
 public:
  explicit Document(WriterSettings settings);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const WriterSettings& settings() const { return settings_; }

  // None when the data holds no face with outlines the writer can embed.
  std::optional<FontId> add_font(library::Bytes data, std::uint32_t index, const library::FontVariations& coordinates);
  // Colour bitmap fonts (emoji) draw each glyph as a picture, given once per
  // glyph: the PNG data of a glyph of such a font that was not asked for
  // before (empty when the font has none for it), else nothing. A glyph
  // never given a picture draws as blank space.
  bool has_glyph_pictures(FontId font);
  std::optional<std::string> glyph_png_wanted(FontId font, std::uint16_t glyph);
  // A picture that is scaled smoothly breaks PDF/A, as any image would.
  void set_glyph_picture(FontId font, std::uint16_t glyph, const WriterImage& image);
  // Whether glyph pictures may be scaled smoothly: not under PDF/A, which
  // forbids interpolation.
  bool smooth_glyph_pictures() const { return !settings_.conformance.pdfa; }

  // At most one page is open at a time.
  Surface& start_page(PageSettings settings);
  void finish_page();
  // A page of the given height drawn apart, on another thread, while this
  // one goes on with the document: it may draw text in the outline fonts
  // added so far, paths and clips in plain colours, and marked content of
  // no structure (no images, patterns, groups or bitmap fonts). Pages
  // drawn apart are adopted in page order (`adopt_page`), each then the
  // open page, as if drawn there: the glyphs' texts, the fonts' numbers,
  // the violations and the limits crossed come out as they would have.
  std::unique_ptr<Surface> start_page_apart(float height);
  // `mark` is called for each marked sequence begun with
  // `begin_marked_later`, in drawing order, and begins it on the surface.
  // The page stays open for its annotations; its tags are decided until it
  // is finished. None, and nothing adopted, when the document met one of
  // the page's glyphs before with another text than the page first gave
  // it: which clusters carry their own text depends on that, so the page
  // is to be drawn again in place (the glyphs' first texts are recorded
  // as drawing it records them).
  Surface* adopt_page(std::unique_ptr<Surface> surface, PageSettings settings,
                      const std::function<void(Surface&)>& mark = {});
  // The number of pages the document will have and the ident its metadata
  // will carry, told before the first page: the pages' contents are then
  // hashed for the document id as they are compressed, instead of being
  // decompressed again at the end (as they still are when the document
  // turns out otherwise).
  void expect_pages(std::size_t count, const std::optional<std::string>& ident);
  // Compressed, the written contents of finished pages are held back from
  // compression (up to a bound of their bytes, past which they are
  // compressed as written), so that the pool's threads draw the pages
  // first; from this call on, those held and those finished after it are
  // compressed as written. A caller that draws its pages on the pool calls
  // it once they are drawn; `finish` does otherwise.
  void write_finished_pages();

  void set_metadata(Metadata metadata) { metadata_ = std::move(metadata); }
  // Makes the file tagged: the tree names the marked content of the pages.
  void set_structure(StructTree tree) { structure_ = std::move(tree); }

  // A link annotation of the open page, numbered in the order added.
  AnnotationId add_annotation(LinkAnnotation annotation);
  // False when the name was registered before.
  bool add_named_destination(NamedDestination destination);
  void set_outline(std::vector<OutlineEntry> outline) { outline_ = std::move(outline); }
  // False when a file of the same name was embedded before.
  bool embed_file(EmbeddedFile file);

  // A tiling's cell, drawn on a surface of its own; a cell may start
  // another, which is finished or discarded first.
  Surface& start_tiling(float width, float height);
  std::shared_ptr<WriterTiling> finish_tiling();
  void discard_tiling();

  // Records that the document breaks a rule of the chosen standards, made
  // by the chosen ones among PDF/A (`pdfa`) and PDF/UA-1 (`ua`); nothing
  // when none of them makes it. The same rule broken by the same thing at
  // the same place is kept once.
  void report(Violation violation, bool pdfa, bool ua);

  // A number for an object written when the document is finished.
  Ref reserve();
  // The image's object, made once per identity.
  Ref image_ref(const WriterImage& image);

  // The file, or the first thing that kept it from being written.
  utils::Expected<std::vector<std::uint8_t>, WriterError> finish() &&;

  // Time spent so far on subsetting fonts and compressing streams, for the
  // benchmark's split.
  struct Timings {
    double subset_seconds = 0;
    double compress_seconds = 0;
  };
  const Timings& timings() const { return timings_; }

 private:
  friend class Surface;
  // The page contents being written and compressed on the pool's threads.
  struct PageCompression;
  // One page's: its content as drawn and the glyph runs to write into it.
  struct PageJob;
  // The hash of the page contents for the document id, fed in page order as
  // they are written.
  struct ContentHashing;
  static void write_page(PageJob& job);
  // The content with the glyph runs and tags put in, and its compression.
  static std::string write_content(PageJob& job);
  static void compress_content(PageJob& job, std::string content);
  struct PageData {
    PageSettings settings;
    // Written (the glyph runs put in) and compressed as the page is
    // finished when the writer compresses: a long document would otherwise
    // hold every page's drawing whole until the end. `content_size` is the
    // size before. The work runs on the pool while the next pages are
    // drawn, into `written`, and its result is moved into `content` once
    // all are done.
    std::string content;
    struct Written {
      std::string content;
      std::size_t size = 0;  // before compression
      // The limit its glyph runs crossed first, of those the writer had
      // not crossed one before.
      std::optional<LimitKind> crossed;
    };
    std::shared_ptr<Written> written;
    std::size_t content_size = 0;
    Dict resources;  // all but the fonts, whose numbers come at the end
    std::vector<FontId> fonts;
    std::uint32_t marked = 0;  // tagged sequences drawn
    std::vector<LinkAnnotation> annotations;
    std::uint32_t first_annotation = 0;  // the id of the first
  };

  // The numbers fixed before drawing starts.
  static constexpr Ref kCatalogRef{1}, kPagesRef{2}, kInfoRef{3}, kMetadataRef{4};

  FontData& font(FontId id);
  // The spot colorant's first fallback, or a violation for another.
  void check_spot(const Separation& separation);
  std::string compress(std::string_view data);
  // Waits for the page contents in compression and puts them in place.
  void settle_page_contents();
  std::array<Ref, 5> font_refs(FontId id);
  // A bitmap font's Type 3 font `part`: the font and its ToUnicode map.
  std::array<Ref, 2> type3_refs(FontId id, std::uint32_t part);
  Ref pattern_ref(const PatternPaint& paint, const Matrix& matrix);
  // The graphics state whose soft mask shows the gradient's opacities.
  Ref opacity_mask_ref(const std::shared_ptr<const WriterGradient>& gradient);
  // The form of a transparency group, and the graphics state that gives it
  // its opacity and mask.
  std::pair<Ref, Ref> group_refs(const std::shared_ptr<const WriterTiling>& content, float opacity,
                                 const std::shared_ptr<const WriterTiling>& mask);
  Ref pdf_page_ref(const WriterPdf& pdf, std::size_t page, std::optional<syntax::Span> location);
  void write_images(std::vector<IndirectObject>& objects);
  void write_patterns(std::vector<IndirectObject>& objects);
  std::optional<EmbeddedPdfError> write_pdf_pages(std::vector<IndirectObject>& objects);
  void write_navigation(Dict& catalog, std::vector<IndirectObject>& objects,
                        const std::vector<std::pair<Ref, Ref>>& page_refs);
  // `numbered` holds the objects reserved for the annotations of a tagged
  // file, by annotation id (empty otherwise).
  Array write_annotations(std::size_t page, const std::vector<LinkAnnotation>& annotations,
                          const std::vector<std::pair<Ref, Ref>>& page_refs, std::vector<IndirectObject>& objects,
                          const std::vector<AnnotationObject>& numbered);
  Array destination_array(const XyzDestination& destination, const std::vector<std::pair<Ref, Ref>>& page_refs) const;
  // The shading of the colours, or of the opacities as grey.
  Ref write_gradient(const WriterGradient& gradient, std::vector<IndirectObject>& objects, bool opacity = false);

  // What the pages draw with the given ident, for the document id: one
  // document keeps its id and another gets its own, whatever the ident.
  utils::Hash128 content_hash() const;
  // The hash's start: the ident and the number of pages.
  static utils::StableHasher content_hash_start(const std::optional<std::string>& ident, std::size_t pages);
  // The hash fed while the pages were compressed, when it was told the
  // document as it is.
  std::optional<utils::Hash128> streamed_content_hash() const;
  // The catalog, page tree, information, metadata and page objects.
  void write_document_objects(std::vector<IndirectObject>& objects, const std::vector<std::pair<Ref, Ref>>& page_refs,
                              const std::vector<IndirectObject>& structure_objects,
                              const std::vector<AnnotationObject>& annotation_objects, utils::Hash128 content_hash);

  // The rules of the whole document that the chosen standards make.
  void validate_document();
  void report_glyph_texts();
  void report_font_licenses();
  void report_structure(const std::vector<StructNode>& nodes);
  // The catalog's output intent with the embedded sRGB profile (PDF/A) and
  // the reader's preference to show the title (PDF/UA-1).
  void write_conformance(Dict& catalog, std::vector<IndirectObject>& objects);

  WriterSettings settings_;
  ObjectWriter writer_;
  std::vector<Violation> violations_;
  std::set<std::string> violation_keys_;
  // Each spot colorant with the fallback it was first drawn with.
  std::vector<std::pair<Colorant, RegularColor>> colorants_;
  std::vector<std::unique_ptr<FontData>> fonts_;
  std::vector<PageData> pages_;
  std::uint32_t next_ref_ = 5;  // after the catalog, page tree, info and metadata
  std::vector<std::optional<std::array<Ref, 5>>> font_refs_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::array<Ref, 2>> type3_refs_;
  struct ImageEntry {
    WriterImage image;
    Ref ref;
  };
  std::vector<ImageEntry> images_;
  struct PatternEntry {
    PatternPaint paint;
    Matrix matrix;
    Ref ref;
  };
  std::vector<PatternEntry> patterns_;
  std::vector<std::pair<std::shared_ptr<const WriterGradient>, Ref>> opacity_masks_;
  struct GroupEntry {
    std::shared_ptr<const WriterTiling> content;
    std::shared_ptr<const WriterTiling> mask;
    float opacity = 1;
    Ref form;
    Ref state;
  };
  std::vector<GroupEntry> groups_;
  struct PdfPageEntry {
    WriterPdf pdf;
    std::size_t page = 0;
    std::optional<syntax::Span> location;
    Ref ref;
  };
  std::vector<PdfPageEntry> pdf_pages_;
  // The files whose pages are placed, one per distinct content, with their
  // pages' positions in pdf_pages_; and the file each placed reader stands
  // for (the reader kept, so that its address names no other). A page is
  // found in them at the cost of a lookup, not a pass over every page
  // placed before it (a PDF of 20,000 pages added whole).
  struct PdfPageSource {
    WriterPdf pdf;
    std::map<std::size_t, std::size_t> pages;
  };
  std::vector<PdfPageSource> pdf_sources_;
  std::map<const EmbeddedPdf*, std::pair<WriterPdf, std::size_t>> pdf_source_of_;
  // Objects of other files that are not dictionaries or streams.
  std::vector<std::pair<Ref, Object>> plain_objects_;
  std::vector<NamedDestination> destinations_;
  std::vector<OutlineEntry> outline_;
  std::vector<EmbeddedFile> files_;
  struct OpenTiling {
    std::unique_ptr<Surface> surface;
    float width = 0, height = 0;
  };
  std::vector<OpenTiling> tilings_;
  std::unique_ptr<Surface> open_;
  PageSettings open_settings_;
  std::vector<LinkAnnotation> open_annotations_;
  std::uint32_t annotation_count_ = 0;
  Metadata metadata_;
  std::optional<StructTree> structure_;
  Timings timings_;
  std::unique_ptr<PageCompression> compression_;
};

}  // namespace selvo::pdf
