/*
 * Turns one Markdown text into an EmitBody holding markup, files, plain text, name and warnings.
 * emit_body parses the text, reads the front matter through Yaml, fills an MdContext and hands it
 * with one SvoBuf to the writers, which append to both. Counts and formula marks are settled after
 * the last writer, and only then are the buffer and the context's parts moved into the result. The
 * YAML helpers show values as single lines of text, while the heading helpers find titles and also
 * serve first_heading and first_h1, which parse the text on their own.
 */
#include <libfyaml.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "markdown/context.hpp"
#include "markdown/parse.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/emit/math/fallback.hpp"
#include "pilvar/emit/svo/templates.hpp"
#include "pilvar/emit/table/hints.hpp"

namespace pilvar::emit::markdown {
namespace {

// Nested YAML values deeper than this are shown as "…".
constexpr int kMaxYamlDepth = 32;

// The library's objects must go back through its own destroy functions; unique_ptr calls a deleter
// only for a pointer that is not null.
struct ParserDeleter {
  void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};
struct DiagDeleter {
  void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};

// Takes the reader's messages and drops them. Failure is seen through null results and the stream
// error instead.
void no_output(fy_diag*, void*, const char*, std::size_t) {}

// YAML allows no control characters but tab, line feed and carriage
// return, and no malformed UTF-8; the reader is spared such text, which it
// could only refuse (and on which it was seen to loop).
bool readable(std::string_view text) {
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (at < length) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, length, c);
    if (c < 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
  }
  return true;
}

// The view points into memory of the node's document, so it must not outlive the Yaml object that
// owns it. A node without text gives an empty view.
std::string_view scalar(fy_node* node) {
  std::size_t length = 0;
  const char* text = fy_node_get_scalar(node, &length);
  return text ? std::string_view(text, length) : std::string_view();
}

// A key as the reader compares keys: scalars by their text, whatever
// their style; aliases by their anchor; collections by their content.
std::string key_identity(fy_node* key) {
  if (!key) return std::string(1, '\0');
  // Aliases are scalars to the library too, so they are tested first. The leading character keeps
  // the kinds apart: the scalar a gives "=a" and the alias *a gives "*a", while a plain and a
  // quoted a are the same key.
  if (fy_node_is_alias(key)) return "*" + std::string(scalar(key));
  if (fy_node_is_scalar(key)) return "=" + std::string(scalar(key));
  // The library allocates this string with malloc and leaves it to the caller, hence std::free.
  std::unique_ptr<char, decltype(&std::free)> text(fy_emit_node_to_string(key, FYECF_MODE_FLOW_ONELINE), &std::free);
  return "{" + std::string(text ? text.get() : "");
}

// Whether a mapping anywhere in the tree holds one key twice, which makes
// the text no YAML.
bool has_repeated_key(fy_node* root) {
  // An explicit stack replaces recursion, so deep nesting uses heap and not call stack.
  std::vector<fy_node*> open;
  if (root) open.push_back(root);
  std::unordered_set<std::string> seen;
  while (!open.empty()) {
    fy_node* node = open.back();
    open.pop_back();
    void* iter = nullptr;
    if (fy_node_is_sequence(node)) {
      while (fy_node* item = fy_node_sequence_iterate(node, &iter)) open.push_back(item);
    } else if (fy_node_is_mapping(node)) {
      // One set can serve every mapping, because a mapping's pairs are all read before any of its
      // children is taken from the stack.
      seen.clear();
      while (fy_node_pair* pair = fy_node_mapping_iterate(node, &iter)) {
        fy_node* key = fy_node_pair_key(pair);
        if (!seen.insert(key_identity(key)).second) return true;
        // A key can itself be a collection with a repeated key inside, so keys are walked like
        // values.
        if (key) open.push_back(key);
        if (fy_node* value = fy_node_pair_value(pair)) open.push_back(value);
      }
    }
  }
  return false;
}

// One YAML document read from a text that holds exactly one; absent for
// any syntax error, a repeated key or a second document.
class Yaml final {
 public:
  // Every early return leaves document_ null, which is how failure reaches the callers.
  explicit Yaml(std::string_view text) {
    if (!readable(text)) return;
    fy_diag_cfg diag_cfg;
    fy_diag_cfg_default(&diag_cfg);
    diag_cfg.fp = nullptr;
    diag_cfg.output_fn = no_output;
    diag_.reset(fy_diag_create(&diag_cfg));
    fy_parse_cfg cfg{};
    // The reader's check for repeated keys compares each key with every
    // earlier one of its mapping; ours below hashes them.
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_ALLOW_DUPLICATE_KEYS);
    cfg.diag = diag_.get();
    parser_.reset(fy_parser_create(&cfg));
    // The parser reads the text in place and does not copy it, so the text must outlive this
    // object.
    if (!parser_ || fy_parser_set_string(parser_.get(), text.data(), text.size()) != 0) return;
    fy_document* first = fy_parse_load_document(parser_.get());
    if (!first) return;
    // Loading again is the check that the stream ends here. It also makes the reader go through
    // whatever follows the first document, so that an error there shows up in the stream error.
    fy_document* second = fy_parse_load_document(parser_.get());
    const bool failed = fy_parser_get_stream_error(parser_.get());
    if (second || failed || has_repeated_key(fy_document_root(first))) {
      if (second) fy_parse_document_destroy(parser_.get(), second);
      // document_ is not set yet, so the destructor would not release this document.
      fy_parse_document_destroy(parser_.get(), first);
      return;
    }
    document_ = first;
  }
  ~Yaml() {
    // This body runs before the members are destroyed, so the parser that the document must be
    // returned to still exists.
    if (document_) fy_parse_document_destroy(parser_.get(), document_);
  }
  Yaml(const Yaml&) = delete;
  Yaml& operator=(const Yaml&) = delete;

  // Null when reading failed, and also when the document has no root; ok() tells the two apart.
  // The nodes belong to this object.
  fy_node* root() const { return document_ ? fy_document_root(document_) : nullptr; }
  bool ok() const { return document_ != nullptr; }

 private:
  // Declared first, destroyed last: the parser reports through it.
  std::unique_ptr<fy_diag, DiagDeleter> diag_;
  std::unique_ptr<fy_parser, ParserDeleter> parser_;
  fy_document* document_ = nullptr;
};

bool is_plain(fy_node* node) { return fy_node_get_style(node) == FYNS_PLAIN; }

// A plain scalar as the YAML 1.2 core schema types it.
std::string show_plain(std::string_view text) {
  // Every spelling of null is shown as nothing, like an empty value.
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") return {};
  if (text == "true" || text == "True" || text == "TRUE") return "true";
  if (text == "false" || text == "False" || text == "FALSE") return "false";
  // Reads an integer in the given base and writes it in decimal: 0x1F becomes 31, 0o17 becomes 15
  // and 007 becomes 7. A sign is accepted in base 10 only.
  const auto integer = [](std::string_view digits, int base) -> std::optional<std::string> {
    bool negative = false;
    if (base == 10 && (digits.starts_with('-') || digits.starts_with('+'))) {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    unsigned __int128 value = 0;
    for (char c : digits) {
      // 99 lies above every base in use, so a character that is no digit fails the test below.
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
      if (d >= base) return std::nullopt;
      value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
      // The bound keeps the next multiplication far from 128 bits. A longer decimal is refused
      // here and read as a floating-point number further down: 1 followed by 31 zeros is shown as
      // 1e+31.
      if (value > (static_cast<unsigned __int128>(1) << 100)) return std::nullopt;
    }
    std::string out;
    // The loop body runs at least once, so that zero gives the digit 0.
    do {
      out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
      value /= 10;
    } while (value != 0);
    if (negative && out != "0") out.insert(out.begin(), '-');
    return out;
  };
  if (auto v = integer(text, 10)) return *v;
  if (text.starts_with("0o"))
    if (auto v = integer(text.substr(2), 8)) return *v;
  if (text.starts_with("0x"))
    if (auto v = integer(text.substr(2), 16)) return *v;
  std::string_view bare = text;
  const bool negative = bare.starts_with('-');
  if (bare.starts_with('-') || bare.starts_with('+')) bare.remove_prefix(1);
  if (bare == ".inf" || bare == ".Inf" || bare == ".INF") return negative ? "-.inf" : ".inf";
  // Compared with its sign, unlike infinity above: "-.nan" is no number and stays text.
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return ".nan";
  // Decimal numbers: digits, one optional point, an optional exponent.
  bool digits = false;
  // The scan below needs a digit before or after the point, so "5." and ".5" pass while "." stays
  // text. Anything left over after the scan, as in "1.2.3", also leaves the text as written.
  bool number = !bare.empty();
  std::size_t i = 0;
  while (i < bare.size() && bare[i] >= '0' && bare[i] <= '9') ++i, digits = true;
  if (i < bare.size() && bare[i] == '.') {
    ++i;
    while (i < bare.size() && bare[i] >= '0' && bare[i] <= '9') ++i, digits = true;
  }
  if (digits && i < bare.size() && (bare[i] == 'e' || bare[i] == 'E')) {
    ++i;
    if (i < bare.size() && (bare[i] == '+' || bare[i] == '-')) ++i;
    const std::size_t exp = i;
    while (i < bare.size() && bare[i] >= '0' && bare[i] <= '9') ++i;
    // An exponent without digits, as in "1e" or "1e+", is no number.
    number = number && i > exp;
  }
  if (number && digits && i == bare.size()) {
    double value = 0;
    // std::from_chars takes a leading minus but no plus, so a plus is cut off first.
    const std::string copy(text.starts_with('+') ? text.substr(1) : text);
    const auto [end, error] = std::from_chars(copy.data(), copy.data() + copy.size(), value);
    // A value out of range, such as 1e999, reports an error here and falls through to be shown as
    // written.
    if (error == std::errc() && end == copy.data() + copy.size() && std::isfinite(value)) {
      char buffer[64];
      // Writes the shortest form that reads back as the same value: 1.50 becomes 1.5 and 1e3
      // becomes 1000.
      const auto [out_end, out_error] = std::to_chars(buffer, buffer + sizeof buffer, value);
      if (out_error == std::errc()) return std::string(buffer, out_end);
    }
  }
  return std::string(text);
}

bool is_collection(fy_node* node) { return node && (fy_node_is_sequence(node) || fy_node_is_mapping(node)); }

// Appends a value as one line in YAML's flow style. The whole flag marks a value that stands alone
// rather than inside another; nested calls pass false.
void show(fy_node* node, bool whole, int depth, std::string& out) {
  if (!node) return;
  // The cut also bounds this function's recursion.
  if (depth > kMaxYamlDepth) {
    out += "\xE2\x80\xA6";
    return;
  }
  if (fy_node_is_scalar(node) && !fy_node_is_alias(node)) {
    // Only plain scalars are typed. A quoted one is a string and keeps its text: "007" stays 007,
    // while a plain 007 is shown as 7.
    out += is_plain(node) ? show_plain(scalar(node)) : std::string(scalar(node));
    return;
  }
  if (fy_node_is_alias(node)) {
    // Shows the anchor's name and does not follow it, so an alias inside its own anchor cannot
    // loop.
    out += scalar(node);
    return;
  }
  if (fy_node_is_mapping(node)) {
    out += '{';
    void* iter = nullptr;
    bool first = true;
    while (fy_node_pair* pair = fy_node_mapping_iterate(node, &iter)) {
      if (!first) out += ", ";
      first = false;
      show(fy_node_pair_key(pair), false, depth + 1, out);
      out += ": ";
      show(fy_node_pair_value(pair), false, depth + 1, out);
    }
    out += '}';
    return;
  }
  // A list standing alone drops its brackets if no item is a collection: [a, b] is shown as "a,
  // b", but [a, [b]] keeps both pairs. The items are therefore checked in a pass of their own
  // before anything is written.
  bool flat = whole;
  void* iter = nullptr;
  while (fy_node* item = fy_node_sequence_iterate(node, &iter)) flat = flat && !is_collection(item);
  if (!flat) out += '[';
  // Iteration starts over from a null iterator; the first pass has used this one up.
  iter = nullptr;
  bool first = true;
  while (fy_node* item = fy_node_sequence_iterate(node, &iter)) {
    if (!first) out += ", ";
    first = false;
    show(item, false, depth + 1, out);
  }
  if (!flat) out += ']';
}

std::string yaml_display(fy_node* node, bool whole) {
  std::string out;
  show(node, whole, 0, out);
  return out;
}

// The YAML inside a front-matter block.
std::string yaml_text(std::string_view literal) {
  std::string_view text = literal;
  // Trailing white space goes first, since the closing fence is only recognized at the very end.
  // For the same reason a byte order mark is removed before the opening fence is looked for.
  // "---", "title: A" and "---" on three lines leave "title: A".
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  if (text.ends_with("---")) text.remove_suffix(3);
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.starts_with("---")) text.remove_prefix(3);
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return std::string(text);
}

// The first matching heading in source order. The tree is not in source
// order: footnote definitions stand after every other block, so every
// match is weighed by its position.
void earliest_heading(const Node& node, std::optional<std::uint8_t> level, bool need_word, const Node*& best) {
  // The position is compared before the words, so plain_text is built only for a heading that
  // would become the best so far. The comparison is strict, so of two equal positions the first
  // one visited stays.
  if (node.kind == Kind::Heading && (!level || node.level == *level) &&
      (!best || std::tie(node.line, node.column) < std::tie(best->line, best->column)) &&
      (!need_word || !emit::detail::is_blank(plain_text(node))))
    best = &node;
  for (const Node& child : node.children) earliest_heading(child, level, need_word, best);
}

// The result points into the given tree and is valid only as long as that tree; null means no
// heading matched.
const Node* find_heading(const Node& node, std::optional<std::uint8_t> level, bool need_word) {
  const Node* best = nullptr;
  earliest_heading(node, level, need_word, best);
  return best;
}

std::optional<std::string> heading_words(const Node& document, std::optional<std::uint8_t> level) {
  const Node* heading = find_heading(document, level, true);
  if (!heading) return std::nullopt;
  std::string words;
  const std::string text = plain_text(*heading);
  std::string word;
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  // Runs one step past the end, where c keeps its initial space and so flushes the last word. Runs
  // of white space become one space: " Two  words " gives "Two words".
  while (at <= length) {
    const std::int32_t from = at;
    UChar32 c = ' ';
    if (at < length) U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, length, c);
    else ++at;
    // Malformed bytes count as part of a word and are copied unchanged.
    if (c >= 0 && core::utf8::is_white_space(static_cast<char32_t>(c))) {
      if (!word.empty()) {
        if (!words.empty()) words += ' ';
        words += word;
        word.clear();
      }
    } else {
      word.append(text, static_cast<std::size_t>(from), static_cast<std::size_t>(at - from));
    }
  }
  return words;
}

// A mapping becomes a two-column table with one row per pair. Anything else, including text that
// Yaml refuses, is shown as a raw YAML block. Both ways also add the content to the plain text,
// the table as one "key value" line per row.
void write_front_matter(MdContext& ctx, const std::string& yaml, svo::SvoBuf& buf) {
  const Yaml document(yaml);
  fy_node* root = document.root();
  if (document.ok() && root && fy_node_is_mapping(root)) {
    table::Hints hints(2);
    std::vector<svo::Val> rows;
    void* iter = nullptr;
    while (fy_node_pair* pair = fy_node_mapping_iterate(root, &iter)) {
      const std::string key = yaml_display(fy_node_pair_key(pair), true);
      const std::string value = yaml_display(fy_node_pair_value(pair), true);
      svo::SvoBuf key_cell;
      key_cell.markup += "#strong[";
      key_cell.text(key);
      key_cell.markup += ']';
      svo::SvoBuf value_cell;
      value_cell.text(value);
      rows.push_back(svo::Val::array({svo::Val::content(std::move(key_cell)), svo::Val::content(std::move(value_cell))}));
      // The hints follow the cells: column 0 is bold like the #strong around the key, column 1 is
      // plain.
      hints.text(0, key, table::hints::Style::Bold);
      hints.text(1, value, table::hints::Style::Plain);
      ctx.plain += key;
      ctx.plain += ' ';
      ctx.plain += value;
      end_line(ctx);
    }
    buf.call_void(svo::templates::kPvrTable,
                  {{"columns", svo::Val::raw("2")},
                   {"align", svo::Val::array({svo::Val::raw("left"), svo::Val::raw("left")})},
                   {"rows", svo::Val::array(std::move(rows))},
                   {"hints", table::hints_val(hints)}});
  } else {
    buf.raw_code(yaml, "yaml", true);
    ctx.plain += yaml;
  }
  buf.parbreak();
  // Needed after the raw block, whose text may not end in a line feed. After the table the last
  // row has already ended its line, so nothing is added.
  end_line(ctx);
}

}  // namespace

EmitBody emit_body(std::string_view text, std::string_view name, const core::ConvertOptions& options,
                   const EmitContext& context) {
  // The context below keeps pointers to nodes of this tree, so the tree has to stay in place until
  // the last writer is done.
  const Node document = parse(text, true);

  std::optional<std::string> heading_text;
  // Only the first level 1 heading is looked at. If it is blank, heading_text stays empty even
  // when a later one has words.
  if (const Node* h1 = find_heading(document, 1, false)) {
    std::string t = plain_text(*h1);
    if (!emit::detail::is_blank(t)) heading_text = std::move(t);
  }

  std::optional<std::string> yaml;
  std::optional<std::string> matter_title;
  if (!document.children.empty() && document.children.front().kind == Kind::FrontMatter) {
    yaml = yaml_text(document.children.front().literal);
    const Yaml parsed(*yaml);
    if (fy_node* root = parsed.root(); root && fy_node_is_mapping(root)) {
      if (fy_node* title = fy_node_mapping_lookup_by_string(root, "title", 5);
          title && fy_node_is_scalar(title) && !fy_node_is_alias(title)) {
        // Only a string counts: a quoted scalar, or a plain one the schema
        // does not read as null, a boolean or a number.
        const std::string_view raw = scalar(title);
        const bool string = !is_plain(title) || show_plain(raw) == raw;
        if (string && !emit::detail::is_blank(raw)) matter_title = trimmed(raw);
      }
    }
  }

  MdContext ctx;
  ctx.files = VirtualFiles(context.document_number);
  ctx.emit = context;
  ctx.label_scope = context.label_scope;
  ctx.source_name = std::string(name);
  ctx.source = text;
  ctx.math_source = options.math == core::MathMode::Source;
  ctx.accessible = options.pdf_ua;
  // Runs before any block is written, since a reference can stand ahead of its note's definition.
  collect_footnotes(ctx, document);
  note_as_written(ctx, document);

  svo::SvoBuf buf;
  if (!heading_text && options.title_from_filename) {
    const std::string title = matter_title ? *matter_title : std::string(name);
    if (!title.empty()) {
      // In accessible output this title enters the same level list that accessible_depth uses for
      // later headings. With level 1 on the list, a following level 2 gets depth 2; on an empty
      // list it would get 1.
      const std::uint8_t depth = ctx.accessible ? accessible_depth(ctx.heading_levels, 1) : 1;
      buf.markup += "#heading(depth: " + std::to_string(depth) + ")[";
      buf.text(title);
      buf.markup += ']';
      ctx.plain += title;
      buf.parbreak();
      end_line(ctx);
    }
  }
  // Blank front matter is never shown, and hidden front matter can still have supplied the title
  // above.
  if (yaml && options.md_front_matter == core::FrontMatter::Show && !emit::detail::is_blank(*yaml))
    write_front_matter(ctx, *yaml, buf);

  emit_blocks(ctx, document, buf, false);
  emit_notes(ctx, buf);

  if (svo::shows_nothing(buf.markup)) buf.markup += "#pvr-empty()";

  // The front-matter title comes first here even if the text has a level 1 heading, unlike the
  // heading written above, which such a heading suppresses.
  std::string title = matter_title ? *matter_title : heading_text ? *heading_text : std::string(name);
  // The failure count is final only after the last writer, notes included. This call and the next
  // must precede the moves below, which take away the warnings, the formulas and the plain text
  // they work on.
  math::formulas::set_fallback_count(ctx.warnings, ctx.formula_failures);
  resolve_formula_marks(ctx.plain, buf.formulas);

  EmitBody body;
  body.buf = std::move(buf);
  body.files = std::move(ctx.files).take_files();
  body.plain = std::move(ctx.plain);
  body.name = trimmed(title);
  body.warnings = std::move(ctx.warnings);
  body.lang = context.lang;
  body.kind = core::SourceKind::Markdown;
  return body;
}

// Accepts a heading of any level, the earliest in the source that has visible words. The parsed
// tree is a temporary that lives until heading_words has built its own string.
std::optional<std::string> first_heading(std::string_view text) {
  return heading_words(parse(text, true), std::nullopt);
}

namespace session {

// Level 1 only, and blank headings are passed over, so this can find a heading where emit_body,
// stopping at a blank first one, has none.
std::optional<std::string> first_h1(std::string_view text) { return heading_words(parse(text, false), 1); }

}  // namespace session

}  // namespace pilvar::emit::markdown
