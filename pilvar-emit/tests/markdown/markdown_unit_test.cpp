#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/embed.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/emit/markdown/session.hpp"

namespace pilvar::emit::markdown {
namespace markdown_unit_test {

TEST(UrlScheme, ReadsOnlyRealSchemes) {
  struct Case {
    const char* url;
    std::optional<std::string> scheme;
  };
  for (const Case& c : {Case{"HTTPS://x", "https"}, Case{"  mailto:a@b", "mailto"}, Case{"C:\\x.png", std::nullopt},
                        Case{"x.png", std::nullopt}, Case{"1ab:x", std::nullopt}, Case{"a_b:x", std::nullopt},
                        Case{"svn+ssh://h", "svn+ssh"}, Case{"#frag", std::nullopt}}) {
    EXPECT_EQ(url_scheme(c.url), c.scheme) << c.url;
  }
}

TEST(FormulaMarks, RemovesMarkersAndPlacesRecords) {
  const std::string open = "\xEF\xB7\x90";
  const std::string mid = "\xEF\xB7\x91";
  const std::string close = "\xEF\xB7\x92";
  std::string plain = "a " + open + "+7" + mid + "x^2" + close + " b " + open + "x1" + mid + "y" + close + " " + open +
                      "9" + mid + "never closed";
  std::vector<math::Formula> formulas{{"x^2", "", 0, 0, 7, 7}, {"y", "", 0, 0, 1, 1}, {"z", "", 0, 0, 9, 9}};
  resolve_formula_marks(plain, formulas);
  EXPECT_EQ(plain, "a x^2 b y never closed");
  EXPECT_EQ(formulas[0].plain_start, 2u);
  EXPECT_EQ(formulas[0].plain_end, 5u);
  EXPECT_EQ(formulas[1].plain_start, 1u);  // "x1" is no number: untouched
  EXPECT_EQ(formulas[2].plain_start, 9u);  // never closed: untouched
}

TEST(FirstHeading, FindsWordsOfTheFirstHeadingWithWords) {
  EXPECT_EQ(first_heading("---\ntitle: x\n---\n\n##   \n\n### Two   words\n# One"), "Two words");
  EXPECT_EQ(first_heading("no heading"), std::nullopt);
  EXPECT_EQ(session::first_h1("## Two\n\n# One  here"), "One here");
}

// Escaped brackets and parentheses that open or close no formula show as
// the character alone.
TEST(Escapes, BracketsWithoutFormulaLoseTheirBackslash) {
  struct Row {
    const char* text;
    const char* plain;
  };
  const Row rows[] = {
      {"a \\[b c", "a [b c\n"},
      {"a \\) b \\] c", "a ) b ] c\n"},
      {"\\(x\\) and \\(", "x and (\n"},
  };
  core::ConvertOptions options;
  options.math = core::MathMode::Source;
  for (const Row& row : rows)
    EXPECT_EQ(emit_body(row.text, "x", options, EmitContext{}).plain, row.plain) << row.text;
}

// Footnote definitions sit after every block in the tree; the title rule
// still goes by where a heading stands in the source.
TEST(FirstHeading, FollowsSourceOrderThroughFootnotes) {
  struct Row {
    const char* text;
    const char* h1;
  };
  const Row rows[] = {
      {"See[^n].\n\n[^n]:\n    # In the note\n\n# After", "In the note"},
      {"See[^n].\n\n# Before\n\n[^n]:\n    # In the note", "Before"},
      {"[^u]:\n    # Unused note\n\n# After", "Unused note"},
  };
  for (const Row& row : rows) EXPECT_EQ(session::first_h1(row.text), row.h1) << row.text;
}

// Hostile shapes that once made parsers slow or deep: they must give a
// document, nest no deeper than the writer's bound, and finish.
TEST(HostileInput, DeepAndLongStructuresStayBounded) {
  const std::size_t n = 50'000;
  std::vector<std::string> inputs;
  inputs.push_back(std::string(n, '>') + " deep quote");
  std::string list;
  for (std::size_t i = 0; i < 2'000; ++i) list += std::string(i * 2, ' ') + "- item\n";
  inputs.push_back(list);
  inputs.push_back(std::string(n, '*') + "x" + std::string(n, '*'));
  inputs.push_back(std::string(n, '_') + "x");
  std::string mixed;
  for (std::size_t i = 0; i < n / 4; ++i) mixed += "*a _b ";
  inputs.push_back(mixed);
  inputs.push_back(std::string(n, '[') + "x" + std::string(n, ']'));
  std::string tags;
  for (std::size_t i = 0; i < n / 4; ++i) tags += "<b>";
  inputs.push_back("x " + tags + "y");
  std::string dollars;
  for (std::size_t i = 0; i < n / 2; ++i) dollars += "$a ";
  inputs.push_back(dollars);
  std::string notes;
  for (std::size_t i = 0; i < 500; ++i) notes += "[^n" + std::to_string(i) + "]: see [^n" + std::to_string(i + 1) + "]\n\n";
  inputs.push_back("Start [^n0]\n\n" + notes);
  const core::ConvertOptions options;
  for (const std::string& text : inputs) {
    const EmitBody body = emit_body(text, "hostile", options, EmitContext{});
    EXPECT_FALSE(body.buf.markup.empty());
    std::size_t depth = 0;
    std::size_t deepest = 0;
    const std::string& m = body.buf.markup;
    for (std::size_t i = 0; i < m.size(); ++i) {
      if (m[i] == '"') {  // skip string literals
        for (++i; i < m.size() && m[i] != '"'; ++i)
          if (m[i] == '\\') ++i;
        continue;
      }
      if (m[i] == '[') deepest = std::max(deepest, ++depth);
      if (m[i] == ']' && depth > 0) --depth;
    }
    EXPECT_LT(deepest, 400u) << text.substr(0, 40);
  }
}


std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::size_t occurrences(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size()))
    ++count;
  return count;
}

std::size_t as_written(const std::vector<core::Warning>& warnings) {
  return static_cast<std::size_t>(std::count_if(warnings.begin(), warnings.end(), [](const core::Warning& w) {
    const auto* kind = std::get_if<core::Warning::MarkdownAsWritten>(&w.kind());
    return kind != nullptr && kind->name == "hostile";
  }));
}

// Shapes on which the parser's work grows with the square of the text:
// each once took minutes at these sizes. Their text must still show.
TEST(HostileInput, QuadraticShapesKeepTheirText) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;  // in the plain text as often as written
    std::size_t times;
  };
  const std::size_t n = 50'000;
  const Case cases[] = {
      {"images around links", repeat("![[]()", n), "!", n},
      {"nested CDATA", "x " + repeat("<![CDATA[", n), "<![CDATA[", n},
      {"processing instructions", "x " + repeat("<?", n), "<?", n},
      {"comments", "x " + repeat("<!--", n), "<!--", n},
      {"declarations", "x " + repeat("<!X", n), "<!X", n},
      {"extra cells", "|a|b|\n|-|-|\n" + repeat("|x", 10 * n) + "\n", "a", 1},
      {"wide header", repeat("|a", n) + "\n" + repeat("|-", n) + "\n", "a", n},
  };
  const core::ConvertOptions options;
  for (const Case& c : cases) {
    const EmitBody body = emit_body(c.text, "hostile", options, EmitContext{});
    EXPECT_FALSE(body.buf.markup.empty()) << c.name;
    EXPECT_GE(occurrences(body.plain, c.shown), c.times) << c.name;
    // The reader says that it showed text as written, once.
    ASSERT_EQ(as_written(body.warnings), 1u) << c.name;
  }
}

// Screening leaves code blocks alone: what reads as costly there is never
// parsed as inline markup.
TEST(HostileInput, CodeBlocksAreNotScreened) {
  const std::string code = repeat("![[]()", 20'000);
  const EmitBody body = emit_body("```\n" + code + "\n```\n", "code", core::ConvertOptions{}, EmitContext{});
  EXPECT_NE(body.plain.find(code), std::string::npos);
  EXPECT_TRUE(body.warnings.empty());
}

TEST(MdSession, NumbersRunOnAcrossCells) {
  core::ConvertOptions options;
  options.pdf_ua = true;
  MdSession session(options, EmitContext{}, "nb");
  svo::SvoBuf buf;
  session.cell("# Title\n\nOne[^a]\n\n[^a]: First.\n", nullptr, buf);
  session.end_block();
  session.cell("### Deeper\n\nTwo[^a] $x$\n\n[^a]: Second.\n", nullptr, buf);
  session.cell("---\ntitle: not front matter\n---\n", nullptr, buf);
  const MdSession::Finished done = std::move(session).finish(buf);
  EXPECT_NE(buf.markup.find("#footnote[#\"First.\"]<pvr-fn-1>"), std::string::npos) << buf.markup;
  EXPECT_NE(buf.markup.find("#footnote[#\"Second.\"]<pvr-fn-2>"), std::string::npos) << buf.markup;
  EXPECT_NE(buf.markup.find("#heading(depth: 2)[#\"Deeper\"]"), std::string::npos) << buf.markup;
  EXPECT_EQ(buf.markup.find("#pvr-table"), std::string::npos) << buf.markup;
  ASSERT_EQ(buf.formulas.size(), 1u);
  EXPECT_EQ(done.plain.substr(buf.formulas[0].plain_start, 1), "x");
}


std::string base64(std::string_view bytes) {
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k)
      group = group << 8 | (i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= bytes.size() - i ? kDigits[group >> (18 - 6 * k) & 63] : '=';
  }
  return out;
}

// A picture referred to many times is one file, read once: reading it per
// reference took minutes at this size.
TEST(Images, AnAttachmentIsDecodedOnce) {
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"><!--" +
                          std::string(300'000, 'x') + "--></svg>";
  const Attachments attachments = {{"p.svg", {{"image/svg+xml", base64(svg)}}}};
  MdSession session(core::ConvertOptions{}, EmitContext{}, "nb");
  svo::SvoBuf buf;
  session.cell(repeat("![](attachment:p.svg) ", 10'000), &attachments, buf);
  const MdSession::Finished done = std::move(session).finish(buf);
  ASSERT_EQ(done.files.size(), 1u);
  EXPECT_EQ(occurrences(buf.markup, done.files[0].path), 10'000u);
  EXPECT_TRUE(done.warnings.empty());
}

// The path as a link destination writes it: a space or a byte outside ASCII
// would end the destination or be no URL, so each is percent-encoded (the
// test data lies wherever the clone does).
std::string url_path(std::string_view path) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::string_view("/-._~").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

TEST(Images, FileUrlsNeedAnEmptyOrLocalHost) {
  const std::string pic = url_path(std::string(PILVAR_TEST_DATA) + "/markdown/pic.png");
  struct Case {
    std::string url;
    bool placed;
  };
  for (const Case& c : {Case{"file://" + pic, true}, Case{"file://localhost" + pic, true},
                        Case{"file://LocalHost" + pic, true}, Case{"file://elsewhere" + pic, false},
                        Case{"file:" + pic, true}, Case{pic, true}}) {
    const EmitBody body = emit_body("![](" + c.url + ")", "x", core::ConvertOptions{}, EmitContext{});
    EXPECT_EQ(body.files.size(), c.placed ? 1u : 0u) << c.url << "\n" << body.buf.markup;
    EXPECT_EQ(body.warnings.size(), c.placed ? 0u : 1u) << c.url;
  }
}

TEST(Images, VirtualPathsStartAtTheDocumentNumber) {
  EmitContext context;
  context.folder = std::string(PILVAR_TEST_DATA) + "/markdown";
  context.document_number = 4;
  const EmitBody body = emit_body("![](pic.png) ![](pic%20one.png)", "x", core::ConvertOptions{}, context);
  ASSERT_EQ(body.files.size(), 2u);
  EXPECT_EQ(body.files[0].path, "/inputs/4.png");
  EXPECT_EQ(body.files[1].path, "/inputs/5.png");
}


// A picture that cannot be typeset, because it is damaged past its header
// or larger than the image budget, becomes the placeholder with its
// warning rather than the document's failure; a large file is refused
// before it is read.
TEST(Images, DamagedAndOversizedPicturesArePlaceholders) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(::testing::TempDir()) / "pilvar-md-damaged";
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path pic = fs::path(PILVAR_TEST_DATA) / "markdown" / "pic.png";
  const std::uintmax_t whole = fs::file_size(pic);
  fs::copy_file(pic, root / "cut.png");
  fs::resize_file(root / "cut.png", whole - 20);
  // Sparse: the size is there, the disk blocks are not.
  fs::copy_file(pic, root / "huge.png");
  fs::resize_file(root / "huge.png", formats::embed::kMaxBytes + 1);
  struct Case {
    std::string name;
    bool placed;
  };
  EmitContext context;
  context.folder = root;
  for (const Case& c : {Case{"cut.png", false}, Case{"huge.png", false}, Case{url_path((root / "huge.png").string()), false}}) {
    const EmitBody body = emit_body("![](" + c.name + ") text", "x", core::ConvertOptions{}, context);
    EXPECT_EQ(body.files.size(), c.placed ? 1u : 0u) << c.name;
    ASSERT_EQ(body.warnings.size(), c.placed ? 0u : 1u) << c.name;
    if (c.placed) continue;
    const auto* missing = std::get_if<core::Warning::MissingImage>(&body.warnings[0].kind());
    ASSERT_NE(missing, nullptr) << c.name;
    EXPECT_EQ(missing->reason, core::MissingImageReason::Unreadable);
    EXPECT_NE(body.buf.markup.find("pvr-image-missing"), std::string::npos);
  }
  // A damaged picture in a data URI is a bad one.
  const std::vector<std::uint8_t> bytes = [&] {
    std::ifstream in(root / "cut.png", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  const EmitBody body =
      emit_body("![](data:image/png;base64," + base64(std::string(bytes.begin(), bytes.end())) + ")", "x",
                core::ConvertOptions{}, context);
  EXPECT_TRUE(body.files.empty());
  ASSERT_EQ(body.warnings.size(), 1u);
  fs::remove_all(root);
}

// Lists and quotes nested past the shown depth are written at it, with
// one warning: every level costs the typesetter several of its limited
// nested show rules and layouts.
TEST(Nesting, DeepListsAndQuotesStopIndenting) {
  constexpr std::uint64_t kDeep = 40;
  std::string list, quote, mixed;
  for (std::uint64_t i = 0; i < kDeep; ++i) {
    list += std::string(2 * i, ' ') + "- item " + std::to_string(i) + "\n";
    quote += std::string(i + 1, '>') + " quote " + std::to_string(i) + "\n" + std::string(i + 1, '>') + "\n";
    mixed += std::string(3 * i, ' ') + (i % 2 ? "1. " : "- ") + "level " + std::to_string(i) + "\n";
  }
  for (const std::string& text : {list, quote, mixed}) {
    const EmitBody body = emit_body(text, "deep.md", core::ConvertOptions{}, EmitContext{});
    const std::size_t levels =
        occurrences(body.buf.markup, "#list(") + occurrences(body.buf.markup, "#enum(") + occurrences(body.buf.markup, "#quote(");
    EXPECT_EQ(levels, kMaxShownNesting) << text;
    ASSERT_EQ(body.warnings.size(), 1u);
    const auto* flattened = std::get_if<core::Warning::NestingFlattened>(&body.warnings[0].kind());
    ASSERT_NE(flattened, nullptr);
    // Every item's text is still there.
    EXPECT_NE(body.buf.markup.find(std::to_string(kDeep - 1)), std::string::npos);
  }
  // At the depth, nothing changes.
  std::string shallow;
  for (std::uint64_t i = 0; i < kMaxShownNesting; ++i) shallow += std::string(2 * i, ' ') + "- item\n";
  const EmitBody body = emit_body(shallow, "x", core::ConvertOptions{}, EmitContext{});
  EXPECT_EQ(occurrences(body.buf.markup, "#list("), kMaxShownNesting);
  EXPECT_TRUE(body.warnings.empty());
}

// Far past the shown depth, past the depth the parsed tree keeps, every
// item is still a paragraph of its own led by its marker, in its order, with
// nothing of its text lost: tight and loose, bulleted, numbered, task lists,
// a list inside a quote, and items' text after their own sublists.
struct DeepListCase {
  const char* name;
  std::string text;
  // From the first level written flat on: each paragraph's marker (none for
  // an item's later paragraph) and text, in order.
  std::vector<std::pair<std::string, std::string>> paragraphs;
};

std::vector<DeepListCase> deep_list_cases() {
  constexpr std::size_t kLevels = 80;
  const auto word = [](std::string_view lead, std::size_t i) { return std::string(lead) + std::to_string(i); };
  DeepListCase tight{"tight", "", {}}, loose{"loose", "", {}}, tasks{"tasks", "", {}};
  DeepListCase quoted{"quoted", "", {}}, numbered{"numbered", "", {}}, after{"after", "", {}};
  for (std::size_t i = 0; i < kLevels; ++i) {
    const std::string indent(2 * i, ' ');
    tight.text += indent + "- " + word("word", i) + "\n";
    loose.text += indent + "- " + word("word", i) + "\n\n";
    tasks.text += indent + "- [x] " + word("word", i) + "\n";
    quoted.text += "> " + indent + "- " + word("word", i) + "\n";
    numbered.text += std::string(3 * i, ' ') + "1. " + word("word", i) + "\n";
    after.text += indent + "- " + word("word", i) + "\n\n";
    if (i < kMaxShownNesting) continue;
    for (DeepListCase* c : {&tight, &loose, &quoted, &after}) c->paragraphs.emplace_back("\u2022 ", word("word", i));
    tasks.paragraphs.emplace_back("\u2612 ", word("word", i));
    numbered.paragraphs.emplace_back("1. ", word("word", i));
  }
  // Each level's second item, and each item's second paragraph, after all
  // that nests inside its first.
  for (std::size_t i = kLevels; i-- > 0;) {
    numbered.text += std::string(3 * i, ' ') + "2. " + word("second", i) + "\n";
    after.text += std::string(2 * i + 2, ' ') + word("tail", i) + "\n\n";
    if (i < kMaxShownNesting) continue;
    numbered.paragraphs.emplace_back("2. ", word("second", i));
    after.paragraphs.emplace_back("", word("tail", i));
  }
  std::vector<DeepListCase> cases;
  for (DeepListCase* c : {&tight, &loose, &tasks, &quoted, &numbered, &after}) cases.push_back(std::move(*c));
  return cases;
}

TEST(Nesting, ItemsPastTheKeptDepthStayApart) {
  for (const DeepListCase& c : deep_list_cases()) {
    const EmitBody body = emit_body(c.text, "deep.md", core::ConvertOptions{}, EmitContext{});
    const std::string& m = body.buf.markup;
    ASSERT_EQ(body.warnings.size(), 1u) << c.name;
    EXPECT_NE(std::get_if<core::Warning::NestingFlattened>(&body.warnings[0].kind()), nullptr) << c.name;
    std::size_t from = 0;
    for (const auto& [marker, text] : c.paragraphs) {
      const std::string opening =
          "\n\n" + (marker.empty() ? std::string() : "#\"" + marker + "\"") + "#\"" + text + "\"";
      const std::size_t at = m.find(opening, from);
      ASSERT_NE(at, std::string::npos) << c.name << ": " << marker << text << " after byte " << from << " of\n" << m;
      from = at + opening.size();
    }
  }
}

// A relative image is read only from the source's folder tree: a path that
// climbs out of it, or a link inside it that points out, gives a warning.
// Absolute paths and file URLs name their file outright and are read.
// A relative reference is joined to the document's folder, climbing out of
// it too (a README in docs/ showing ../images/logo.png); what it names must
// still be a picture.
TEST(Images, RelativeImagesAreJoinedToTheSourceFolder) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(::testing::TempDir()) / "pilvar-md-confine";
  fs::remove_all(root);
  fs::create_directories(root / "in" / "sub");
  const fs::path pic = fs::path(PILVAR_TEST_DATA) / "markdown" / "pic.png";
  fs::copy_file(pic, root / "in" / "pic.png");
  fs::copy_file(pic, root / "out.png");
  fs::create_symlink(root / "out.png", root / "in" / "link.png");
  fs::create_directory_symlink(root, root / "in" / "up");
  struct Case {
    std::string url;
    bool placed;
  };
  EmitContext context;
  context.folder = root / "in";
  for (const Case& c : {Case{"pic.png", true}, Case{"sub/../pic.png", true}, Case{"./pic.png", true},
                        Case{"../out.png", true}, Case{"sub/../../out.png", true}, Case{"link.png", true},
                        Case{"up/out.png", true}, Case{"%2E%2E/out.png", true}, Case{"../missing.png", false},
                        Case{"../in", false}, Case{"../../../../../../../../../etc/hostname", false}}) {
    // Written as Markdown and as HTML inside Markdown.
    for (const std::string& text : {"![](" + c.url + ")", "<img src=\"" + c.url + "\">\n"}) {
      const EmitBody body = emit_body(text, "x", core::ConvertOptions{}, context);
      EXPECT_EQ(body.files.size(), c.placed ? 1u : 0u) << text;
      EXPECT_EQ(body.warnings.size(), c.placed ? 0u : 1u) << text;
    }
  }
  fs::remove_all(root);
}

// Control bytes in front matter once sent the YAML reader into a loop; such
// text is no YAML and is shown as code.
TEST(FrontMatter, ControlBytesAreNoYaml) {
  core::ConvertOptions options;
  options.md_front_matter = core::FrontMatter::Show;
  const std::string text = std::string("---\n%") + std::string(20, '\0') + "\xff\xff}}}\ntitle: x\n---\nBody.\n";
  const EmitBody body = emit_body(text, "doc", options, EmitContext{});
  EXPECT_NE(body.buf.markup.find("lang: \"yaml\""), std::string::npos) << body.buf.markup;
  EXPECT_EQ(body.name, "doc");
}

// The YAML reader compared every key with every earlier one: a few
// thousand keys took seconds, these would take hours. A repeated key, even
// one written differently, still makes the text no YAML.
TEST(FrontMatter, ManyKeysAreReadInLinearTime) {
  core::ConvertOptions options;
  options.md_front_matter = core::FrontMatter::Show;
  struct Case {
    const char* name;
    std::string yaml;
    bool table;
  };
  std::string keys;
  for (int i = 0; i < 50'000; ++i) keys += "k" + std::to_string(i) + ": v\n";
  const Case cases[] = {
      {"distinct keys", keys, true},
      {"merge keys", "b: &b {x: 1}\n" + repeat("<<: *b\n", 100'000), false},
      {"repeated late", keys + "'k7': w\n", false},
      {"repeated nested", "a: {x: 1, \"x\": 2}\n", false},
      {"nested distinct", "a: {x: 1, y: [{x: 1}, {x: 2}]}\n", true},
  };
  for (const Case& c : cases) {
    const EmitBody body = emit_body("---\n" + c.yaml + "---\nBody.\n", "doc", options, EmitContext{});
    EXPECT_EQ(body.buf.markup.find("#pvr-table") != std::string::npos, c.table) << c.name;
    EXPECT_EQ(body.buf.markup.find("lang: \"yaml\"") != std::string::npos, !c.table) << c.name;
  }
}

}  // namespace markdown_unit_test
}  // namespace pilvar::emit::markdown

namespace pilvar::emit::markdown {
namespace markdown_unit_test {

// Escaped brackets and parentheses mean the character alone unless a
// matching closer makes a formula of them; either way no link takes them.
TEST(BracketEscapes, TellFormulasFromCharacters) {
  struct Case {
    const char* text;
    const char* plain;
    bool link;
    std::size_t formulas;
  };
  const Case cases[] = {
      {"\\[text\\](page.html)", "text\n(page.html)\n", false, 1},
      {"[a \\] b](https://x.org)", "a ] b\n", true, 0},
      {"[a \\[ b](https://x.org)", "a [ b\n", true, 0},
      {"\\[not a link](page.html)", "[not a link](page.html)\n", false, 0},
      {"not a link either\\]", "not a link either]\n", false, 0},
      {"\\\\[a](https://x.org)", "\\a\n", true, 0},
      {"\\[\\] and \\( \\)", "[] and ( )\n", false, 0},
      {"\\(\\) then \\(x\\)", "() then x\n", false, 1},
      {"`\\[x\\]` code", "\\[x\\] code\n", false, 0},
      {"\\(a\\) and \\(b", "a and (b\n", false, 1},
      {"keeps \xEF\xB7\x94 as it is", "keeps \xEF\xB7\x94 as it is\n", false, 0},
      {"$a \\(b$ c\\)", "a \\(b c)\n", false, 0},  // shown as its source
  };
  for (const Case& c : cases) {
    const EmitBody body = emit_body(c.text, "", core::ConvertOptions{}, EmitContext{});
    EXPECT_EQ(body.plain, c.plain) << c.text;
    EXPECT_EQ(body.buf.markup.find("#link(") != std::string::npos, c.link) << c.text << "\n" << body.buf.markup;
    EXPECT_EQ(body.buf.formulas.size(), c.formulas) << c.text << "\n" << body.buf.markup;
  }
}

TEST(BracketEscapes, LinkDestinationsAndCodeKeepTheirText) {
  const EmitBody body = emit_body("[x](https://x.org/a\\(b\\))\n\n```\n\\[y\\]\n```\n", "", core::ConvertOptions{},
                                  EmitContext{});
  EXPECT_NE(body.buf.markup.find("#link(\"https://x.org/a(b)\")"), std::string::npos) << body.buf.markup;
  EXPECT_NE(body.buf.markup.find("#raw(\"\\\\[y\\\\]\""), std::string::npos) << body.buf.markup;
}

// A dollar inside a link's destination or an address is part of it: it
// neither opens nor closes a formula, so the link keeps its text.
TEST(MathAndLinks, DollarsInAddressesStayAddresses) {
  struct Case {
    const char* text;
    const char* plain;
    const char* target;  // a link the markup must hold; empty for none
    std::size_t formulas;
  };
  const Case cases[] = {
      {"[$http service](https://docs.x.org/api/ng/service/$http)", "$http service\n",
       "https://docs.x.org/api/ng/service/$http", 0},
      {"[$a](https://x.org/$b) and $c$", "$a and c\n", "https://x.org/$b", 1},
      {"$x [y](https://x.org/$z \"t$\") w$", "x [y](https://x.org/$z \"t$\") w\n", "", 1},
      {"$5 or <https://x.org/$d> now", "$5 or https://x.org/$d now\n", "https://x.org/$d", 0},
      {"$5 or https://x.org/$d now", "$5 or https://x.org/$d now\n", "https://x.org/$d", 0},
      {"$a$ then [b](https://x.org/) $c$", "a then b c\n", "https://x.org/", 2},
      {"$a](b$", "a](b\n", "", 1},
      {"[a $$b](https://x.org/$$) $$c$$", "a $$b \nc\n", "https://x.org/$$", 1},
      {"[a $$b$$](https://x.org/)", "a \nb\n", "https://x.org/", 1},
      {"[$a [b](https://x.org/$c) d$](https://y.org/)", "a [b](https://x.org/$c) d\n", "https://y.org/", 1},
      {"[$a] and b$", "[a] and b\n", "", 1},
  };
  for (const Case& c : cases) {
    const EmitBody body = emit_body(c.text, "", core::ConvertOptions{}, EmitContext{});
    EXPECT_EQ(body.plain, c.plain) << c.text << "\n" << body.buf.markup;
    if (*c.target != '\0')
      EXPECT_NE(body.buf.markup.find(std::string("#link(\"") + c.target + "\")"), std::string::npos)
          << c.text << "\n" << body.buf.markup;
    EXPECT_EQ(body.buf.formulas.size(), c.formulas) << c.text << "\n" << body.buf.markup;
  }
}

// White space between two inline HTML elements is one space; only at a
// line's start or between block elements does it write nothing.
TEST(InlineHtml, SpaceBetweenElementsStays) {
  struct Case {
    const char* text;
    const char* plain;
  };
  const Case cases[] = {
      {"<code>SIGUSR1</code> <code>SIGUSR2</code>", "SIGUSR1 SIGUSR2\n"},
      {"<b>a</b> <i>b</i>", "a b\n"},
      {"<kbd>Ctrl</kbd>\n<kbd>C</kbd>", "Ctrl C\n"},
      {"<span><b>a</b> <i>b</i></span>", "a b\n"},
      {"<div>\n<b>a</b> <i>b</i>\n</div>", "a b\n"},
      {"<div>\n<p>a</p>\n<p>b</p>\n</div>", "a\nb\n"},
      {"<div>\n<b>a</b>\n<br> <i>b</i>\n</div>", "a\nb\n"},
      {"<table><tr> <td>a</td> <td>b</td> </tr></table>", "a b\n"},
  };
  for (const Case& c : cases) {
    const EmitBody body = emit_body(c.text, "", core::ConvertOptions{}, EmitContext{});
    EXPECT_EQ(body.plain, c.plain) << c.text << "\n" << body.buf.markup;
  }
}

// Links keep only web and contact addresses; every other target is its
// text, and the refused ones (not places in the text) make one counted
// warning naming the first. Inline HTML links meet the same rule.
TEST(Links, KeepOnlyWebAndContactAddresses) {
  struct Case {
    std::string text;
    std::string target;  // empty when the link is shown as its text
    std::string refused;  // the warning's target; empty for none
  };
  const Case cases[] = {
      {"[t](https://x.org/a)", "https://x.org/a", ""},
      {"[t](< HTTPS://X.ORG/A >)", "HTTPS://X.ORG/A", ""},
      {"[t](mailto:a@b.org)", "mailto:a@b.org", ""},
      {"[t](Tel:+123)", "Tel:+123", ""},
      {"<https://x.org>", "https://x.org", ""},
      {"<a@b.org>", "mailto:a@b.org", ""},
      {"<a href=\" https://x.org \">t</a>", "https://x.org", ""},
      {"[t](javascript:alert(1))", "", "javascript:alert(1)"},
      {"[t](< JavaScript:alert(1)>)", "", "JavaScript:alert(1)"},
      {"[t](file:///etc/passwd)", "", "file:///etc/passwd"},
      {"[t](data:text/html,hi)", "", "data:text/html,hi"},
      {"[t](foo:bar)", "", "foo:bar"},
      {"[t](ftp://h/x)", "", "ftp://h/x"},
      {"[t](notes.md)", "", "notes.md"},
      {"<a href=\"javascript:alert(1)\">t</a>", "", "javascript:alert(1)"},
      {"<a href=\" vbscript:x\">t</a>", "", "vbscript:x"},
      // Places in the text: its headings carry no anchors, so no link, but
      // nothing is refused either.
      {"[t](#intro)", "", ""},
      {"[t]()", "", ""},
  };
  for (const Case& c : cases) {
    const EmitBody body = emit_body(c.text, "", core::ConvertOptions{}, EmitContext{});
    const std::string& m = body.buf.markup;
    if (c.target.empty()) {
      EXPECT_EQ(m.find("#link("), std::string::npos) << c.text << "\n" << m;
    } else {
      EXPECT_NE(m.find("#link(\"" + c.target + "\")"), std::string::npos) << c.text << "\n" << m;
    }
    std::vector<core::Warning::LinksShownAsText> refused;
    for (const core::Warning& w : body.warnings) {
      if (const auto* r = std::get_if<core::Warning::LinksShownAsText>(&w.kind())) refused.push_back(*r);
    }
    ASSERT_EQ(refused.size(), c.refused.empty() ? 0u : 1u) << c.text;
    if (!c.refused.empty()) EXPECT_EQ(refused[0].link, c.refused) << c.text;
  }
}

TEST(Links, RefusedLinksOfSeveralCellsMakeOneWarning) {
  const core::ConvertOptions options;
  MdSession session(options, EmitContext{}, "n.ipynb");
  svo::SvoBuf buf;
  session.cell("[a](file:a) [b](x:b)", nullptr, buf);
  session.cell("[c](https://x.org) [d](file:d)", nullptr, buf);
  const std::vector<core::Warning>& warnings = session.warnings();
  ASSERT_EQ(warnings.size(), 1u);
  const auto& refused = std::get<core::Warning::LinksShownAsText>(warnings[0].kind());
  EXPECT_EQ(refused.count, 3u);
  EXPECT_EQ(refused.link, "file:a");
}

TEST(Footnotes, EveryUnreferencedDefinitionReachesTheNotes) {
  const EmitBody body = emit_body("Text.\n\n[^u]: First u.\n\n[^v]: Only v.\n\n[^u]: Second u.\n\n[^pvr-note-1]: Mine.\n",
                                  "", core::ConvertOptions{}, EmitContext{});
  const std::string& m = body.buf.markup;
  const std::size_t first = m.find("pvr-note(\"u\", [#\"First u.\"])");
  const std::size_t only = m.find("pvr-note(\"v\", [#\"Only v.\"])");
  const std::size_t second = m.find("pvr-note(\"u\", [#\"Second u.\"])");
  const std::size_t mine = m.find("pvr-note(\"pvr-note-1\", [#\"Mine.\"])");
  ASSERT_NE(first, std::string::npos) << m;
  ASSERT_NE(only, std::string::npos) << m;
  ASSERT_NE(second, std::string::npos) << m;
  ASSERT_NE(mine, std::string::npos) << m;
  EXPECT_LT(first, only);
  EXPECT_LT(only, second);
  EXPECT_LT(second, mine);
}

// A table cell's runs of spaces are one space, as in a paragraph, and an
// option in code is one word its column must hold.
TEST(MdTable, SpacesCollapseAndCodeWordsStayWhole) {
  const core::ConvertOptions options;
  const EmitBody body = emit_body(
      "Some   spaced\twords.\n\n| Option | Description |\n|---|---|\n"
      "| `--allow-stage-publish` | The    name   of  the run. |\n",
      "doc", options, EmitContext{});
  const std::string& markup = body.buf.markup;
  EXPECT_NE(markup.find("#\"Some spaced words.\""), std::string::npos) << markup;
  EXPECT_NE(markup.find("#\"The name of the run.\""), std::string::npos) << markup;
  EXPECT_NE(markup.find("(\"--allow-stage-publish\", \"mono\", )"), std::string::npos) << markup;
  EXPECT_EQ(markup.find("   "), std::string::npos) << markup;
}

}  // namespace markdown_unit_test
}  // namespace pilvar::emit::markdown
