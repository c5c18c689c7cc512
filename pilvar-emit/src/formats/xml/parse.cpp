#include "pilvar/emit/formats/xml/parse.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "pilvar/emit/formats/xml/entities.hpp"
#include "pilvar/emit/formats/xml/lexer.hpp"
#include "pilvar/emit/formats/xml/prescan.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/utf8.hpp"

namespace pilvar::emit::formats::xml::parse {

static_assert(sizeof(Node) == 64, "a node's size is the bulk of a large document's memory");

namespace {

constexpr std::size_t kNpos = std::string_view::npos;
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";
// Entity references nested inside each other; the entity check bounds the
// chains far below this, which only guards the recursion.
constexpr std::size_t kMaxEntityNesting = 128;

struct Failure {
  ProblemKind problem;
  std::size_t offset;
};

// What a step of reading answers: nothing, or its failure. Every step
// returns one, so it is kept to two plain words that come back in
// registers (an optional of a failure is three, returned through memory).
class Result final {
 public:
  Result() = default;
  // Implicit, so that steps read as if they returned an optional.
  Result(std::nullopt_t) {}
  Result(Failure failure) : failure_(failure) {}

  explicit operator bool() const { return failure_.problem != kNone; }
  const Failure& operator*() const { return failure_; }
  const Failure* operator->() const { return &failure_; }

 private:
  // No problem kind takes this value.
  static constexpr auto kNone = static_cast<ProblemKind>(0xFF);
  Failure failure_{kNone, 0};
};
static_assert(sizeof(Result) == 2 * sizeof(std::size_t) && std::is_trivially_copyable_v<Result>);

// Printable ASCII bytes but the `excluded` ones, and the `included` controls.
constexpr std::array<bool, 256> printable_but(std::string_view excluded, std::string_view included = {}) {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x80; ++b) plain[static_cast<std::size_t>(b)] = excluded.find(static_cast<char>(b)) == kNpos;
  for (const char c : included) plain[static_cast<unsigned char>(c)] = true;
  return plain;
}

// Bytes that character data takes as they are: printable ASCII but for the
// three that end or may end it, tab and line feed. A carriage return is
// allowed too but normalised, so its run needs noting.
constexpr std::array<bool, 256> kPlainData = printable_but("<&]", "\t\n");

// Bytes that an attribute value takes as they are: printable ASCII but for
// references, "<" and the quotes (one of which ends it).
constexpr std::array<bool, 256> kPlainValue = printable_but("<&\"'");

constexpr bool is_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr bool is_name_start(char32_t c) {
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

constexpr bool is_name_char(char32_t c) {
  return is_name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// What the two tests above answer for each ASCII byte: bit 0 a name may
// start with it, bit 1 a name may go on with it; neither for the bytes from
// 0x80 on, which need decoding.
constexpr std::array<std::uint8_t, 256> kAsciiName = [] {
  std::array<std::uint8_t, 256> name{};
  for (char32_t c = 0; c < 128; ++c) {
    name[c] = static_cast<std::uint8_t>((is_name_start(c) ? 1 : 0) | (is_name_char(c) ? 2 : 0));
  }
  return name;
}();

// One bit per byte of a block of 16: bit i for byte i.
unsigned bytes_where(__m128i is) { return static_cast<unsigned>(_mm_movemask_epi8(is)); }

// The bytes of a block, read as signed, from `low` to `high` (below 127).
unsigned bytes_between(__m128i v, int low, int high) {
  const __m128i up_to_high = _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1)));
  if (low == -128) return bytes_where(up_to_high);
  return bytes_where(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))), up_to_high));
}

// How far the scan of a block of character data may go past bytes from 0x80
// on (`high`, one bit per byte): to the block's end when they make whole
// two- and three-byte characters that XML allows, or to the start of the
// one character that runs past the end; else `stops` is set and the scan
// stops at the first of them, for the caller to look at one by one.
struct Taken {
  unsigned bytes;
  bool stops;
};

Taken whole_characters(__m128i v, unsigned high) {
  // As signed bytes: continuation bytes 0x80 to 0xBF are -128 to -65, the
  // leads of two bytes 0xC2 to 0xDF are -62 to -33, those of three bytes
  // 0xE0 to 0xEF are -32 to -17.
  const unsigned follows = bytes_between(v, -128, -65);
  const unsigned lead2 = bytes_between(v, -62, -33);
  const unsigned lead3 = bytes_between(v, -32, -17);
  const auto at_byte = [&v](int byte) {
    return bytes_where(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte))));
  };
  // A character that starts in the last two bytes and runs past the end is
  // left for the next block.
  const unsigned cut = (lead2 & 0x8000U) | (lead3 & 0xC000U);
  const unsigned bytes = cut == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(cut));
  const unsigned within = (1U << bytes) - 1;
  // The characters that start before the cut end before it: each lead's
  // continuation bytes, and no others.
  const unsigned needed = (((lead2 | lead3) & within) << 1) | ((lead3 & within) << 2);
  unsigned bad = (high & within & ~(follows | lead2 | lead3)) | (needed & ~follows) | (follows & within & ~needed);
  // Overlong forms after 0xE0, surrogates after 0xED, and U+FFFE and U+FFFF
  // (0xEF 0xBF 0xBE or 0xBF).
  bad |= ((at_byte(0xE0) & within) << 1) & bytes_between(v, -128, -97);
  bad |= ((at_byte(0xED) & within) << 1) & bytes_between(v, -96, -65);
  bad |= ((at_byte(0xEF) & within) << 2) & (at_byte(0xBF) << 1) & bytes_between(v, -66, -65);
  if (bad != 0) return Taken{static_cast<unsigned>(__builtin_ctz(high)), true};
  return Taken{bytes, false};
}

// The first byte from `at` that character data does not take as it is
// (see `kPlainData`), looked at 16 bytes at a time; the text's size when
// there is none. Whole characters of two and three bytes that XML allows
// are taken in the same pass where they stand in full blocks.
std::size_t plain_run_end(std::string_view s, std::size_t at) {
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i bracket = _mm_set1_epi8(']');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i zero = _mm_setzero_si128();
  while (at + 16 <= s.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
    // The controls below the space, but for tab and line feed; signed,
    // bytes from 0x80 on are below zero.
    const __m128i not_controls =
        _mm_or_si128(_mm_cmplt_epi8(v, zero), _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)));
    const __m128i controls = _mm_andnot_si128(not_controls, _mm_cmplt_epi8(v, space));
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp));
    stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, bracket), _mm_cmpeq_epi8(v, cr)));
    unsigned stops = bytes_where(_mm_or_si128(stop, controls));
    const unsigned high = bytes_where(v);
    unsigned bytes = 16;
    if (high != 0) {
      const Taken taken = whole_characters(v, high);
      if (taken.stops) stops |= high;
      bytes = taken.bytes;
    }
    if (stops != 0) {
      const auto first = static_cast<unsigned>(__builtin_ctz(stops));
      if (first < bytes || (stops & high) != 0) return at + first;
    }
    at += bytes;
  }
  while (at < s.size() && kPlainData[static_cast<unsigned char>(s[at])]) ++at;
  return at;
}

// Decodes one UTF-8 character at `at`; its length in `size`, 0 when the
// bytes are ill-formed.
char32_t decode(std::string_view s, std::size_t at, std::size_t& size) {
  const selvo::utils::utf8::Decoded d = selvo::utils::utf8::decode(s, at);
  size = selvo::utils::utf8::is_ill_formed(s, at, d) ? 0 : d.len;
  return d.c;
}

// The length of the character at `at` when it is well-formed and XML
// allows it; 0 when not.
[[gnu::noinline]] std::size_t decoded_char_size(std::string_view s, std::size_t at) {
  std::size_t size = 0;
  const char32_t c = decode(s, at, size);
  return size != 0 && is_char(c) ? size : 0;
}

// The same for a byte from 0x80 on: two- and three-byte characters, nearly
// all that texts hold, are told here without decoding.
inline std::size_t non_ascii_char_size(std::string_view s, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
  const std::size_t left = s.size() - at;
  auto continues = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (p[0] >= 0xC2 && p[0] <= 0xDF) return left >= 2 && continues(p[1]) ? 2 : 0;
  if (p[0] >= 0xE0 && p[0] <= 0xEF && left >= 3) {
    // Overlong forms and surrogates are ill-formed; U+FFFE and U+FFFF are
    // not characters of XML.
    const unsigned char lowest = p[0] == 0xE0 ? 0xA0 : 0x80;
    const unsigned char highest = p[0] == 0xED ? 0x9F : 0xBF;
    if (p[1] < lowest || p[1] > highest || !continues(p[2])) return 0;
    return p[0] == 0xEF && p[1] == 0xBF && p[2] >= 0xBE ? 0 : 3;
  }
  return decoded_char_size(s, at);
}

// The first ":" of a name at or after `from`. Names are short, where a
// plain loop beats a call to the library's search.
std::size_t colon_in(std::string_view name, std::size_t from = 0) {
  for (std::size_t i = from; i < name.size(); ++i) {
    if (name[i] == ':') return i;
  }
  return kNpos;
}

// A qualified name cut at its colon (`colon` is where it stands, kNpos for
// none): the prefix (empty for none) and the local part.
std::pair<std::string_view, std::string_view> split(std::string_view qname, std::size_t colon) {
  if (colon == kNpos) return {std::string_view(), qname};
  return {qname.substr(0, colon), qname.substr(colon + 1)};
}

// What a predefined entity stands for; nothing for other names.
std::optional<std::string_view> predefined(std::string_view name) {
  switch (name.size()) {
    case 2:
      if (name == "lt") return "<";
      if (name == "gt") return ">";
      break;
    case 3:
      if (name == "amp") return "&";
      break;
    case 4:
      if (name == "apos") return "'";
      if (name == "quot") return "\"";
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Whether two short texts (names, prefixes, literals) are the same. Names
// are short, where a loop over their bytes beats a call to the library's
// comparison.
inline bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Whether `what` is written in `s` at `at`.
inline bool written_at(std::string_view s, std::size_t at, std::string_view what) {
  return at <= s.size() && s.size() - at >= what.size() && same(s.substr(at, what.size()), what);
}

// The prefix an attribute of this name declares ("xmlns:p" declares "p",
// "xmlns" the empty one); nothing for other attributes.
std::optional<std::string_view> declared_prefix(std::string_view qname) {
  if (!written_at(qname, 0, "xmlns")) return std::nullopt;
  if (qname.size() == 5) return std::string_view();
  if (qname[5] == ':') return qname.substr(6);
  return std::nullopt;
}

// The "<" and the "=" of a text, counted in one pass of 16 bytes at a time.
// Each byte lane counts up to 255 blocks before the lanes are summed.
std::pair<std::size_t, std::size_t> count_opens_and_equals(std::string_view text) {
  constexpr std::size_t kBlocksPerSum = 255;
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i equal = _mm_set1_epi8('=');
  const __m128i zero = _mm_setzero_si128();
  // The lane sums of `counts` (bytes), as two 64-bit halves.
  auto sum = [&zero](__m128i counts) {
    const __m128i halves = _mm_sad_epu8(counts, zero);
    return static_cast<std::size_t>(_mm_cvtsi128_si64(halves)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
  };
  std::size_t opens = 0;
  std::size_t equals = 0;
  std::size_t at = 0;
  while (text.size() - at >= 16) {
    __m128i block_opens = zero;
    __m128i block_equals = zero;
    for (std::size_t n = 0; n < kBlocksPerSum && text.size() - at >= 16; ++n, at += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      // A match is -1 in its lane.
      block_opens = _mm_sub_epi8(block_opens, _mm_cmpeq_epi8(v, lt));
      block_equals = _mm_sub_epi8(block_equals, _mm_cmpeq_epi8(v, equal));
    }
    opens += sum(block_opens);
    equals += sum(block_equals);
  }
  for (; at < text.size(); ++at) {
    opens += text[at] == '<' ? 1 : 0;
    equals += text[at] == '=' ? 1 : 0;
  }
  return {opens, equals};
}

}  // namespace

// One piece of input being read: the text itself, or the replacement text
// of an entity reference found in it.
struct Frame {
  std::string_view buf;
  std::size_t pos = 0;
  std::size_t origin = 0;  // where errors inside it are reported
  std::string_view entity;  // empty for the text itself
  std::size_t open_at_entry = 0;
};

struct OpenElement {
  NodeId node;
  NodeId last_child;
  std::string_view qname;
  std::uint32_t scope_size;  // namespace bindings in force before it
  std::size_t frame;         // the input level its start tag was read in
};

class Parser final {
 public:
  // A parser that `watches` stops where the text goes past a limit of the
  // scan of raw tags, and tells whether that scan could find anything.
  Parser(std::string_view text, bool watches) : text_(text), watches_(watches) { doc_.text_ = text; }

  selvo::utils::Expected<Document, DataProblem> run() {
    if (const auto failure = read()) return selvo::utils::unexpected(problem_of(*failure));
    if (deepest_offset_) return selvo::utils::unexpected(DataProblem{line_at(text_, *deepest_offset_), ProblemKind::TooDeep});
    return std::move(doc_);
  }

  // After a successful `run` of a watching parser: whether the scan of raw
  // tags is sure to pass. That scan cuts the text by a forgiving lexer, which
  // sees the very tags read here when the text is well-formed, every element
  // and attribute name is ASCII (a lexer cuts names at any Unicode space)
  // and there is no document type declaration (which the two end by
  // different rules).
  bool scan_passes() const { return !over_limits_ && !non_ascii_name_ && !seen_doctype_; }
  // Whether a watching parser stopped at a limit.
  bool stopped() const { return over_limits_; }

 private:
  DataProblem problem_of(const Failure& failure) const {
    switch (failure.problem) {
      case ProblemKind::UnexpectedEnd: {
        std::string_view body = text_;
        if (body.ends_with('\n')) body.remove_suffix(1);
        return DataProblem{line_at(text_, body.size()), failure.problem};
      }
      case ProblemKind::NoRoot:
        return DataProblem{1, failure.problem};
      default:
        return DataProblem{line_at(text_, failure.offset), failure.problem};
    }
  }

  Frame& frame() { return frames_.back(); }
  // Where something at `pos` of the current input sits in the text: itself,
  // or the reference that brought the entity in.
  std::size_t origin_of(std::size_t pos) { return frames_.size() == 1 ? pos : frame().origin; }
  std::size_t here() { return origin_of(frame().pos); }
  Failure fail(ProblemKind problem) { return Failure{problem, here()}; }
  Failure fail_at(ProblemKind problem, std::size_t pos) { return Failure{problem, origin_of(pos)}; }
  // Running out of input inside a construct: the text's end for the text
  // itself; inside an entity, the construct was cut by the entity's end.
  Failure cut() { return frames_.size() == 1 ? fail(ProblemKind::UnexpectedEnd) : fail(ProblemKind::MismatchedTag); }

  std::string_view keep(std::string_view value) { return doc_.owned_.keep(value); }

  // A new last child of the innermost open element (or of the document),
  // given its text (see `Node::text_`).
  Node& add_node(NodeKind kind, std::size_t start, std::size_t end, std::string_view text) {
    NodeId parent = 0;
    NodeId* last_child = &document_last_child_;
    if (!open_.empty()) {
      parent = open_.back().node;
      last_child = &open_.back().last_child;
    }
    const auto id = static_cast<NodeId>(doc_.nodes_.size());
    if (*last_child == kNoNode) {
      doc_.nodes_[parent].first_child = id;
    } else {
      doc_.nodes_[*last_child].next_sibling = id;
    }
    *last_child = id;
    Node& node = doc_.nodes_.emplace_back();
    node.kind = kind;
    node.parent = parent;
    node.start = start;
    node.end = end;
    node.text_ = text;
    return node;
  }

  // Checks that every character of `s` is allowed in XML; the offset of the
  // first one that is not, relative to `s`.
  static std::optional<std::size_t> bad_char(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b < 0x80) {
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return i;
        ++i;
        continue;
      }
      const std::size_t size = non_ascii_char_size(s, i);
      if (size == 0) return i;
      i += size;
    }
    return std::nullopt;
  }

  // Reads a name at the frame's position; empty when none starts there.
  std::string_view read_name() {
    Frame& f = frame();
    // A copy, so that the loop keeps it in registers.
    const std::string_view buf = f.buf;
    const std::size_t start = f.pos;
    std::size_t i = start;
    // ASCII names, nearly all, in a tight loop; the rest from the first
    // byte that needs decoding.
    if (i < buf.size() && (kAsciiName[static_cast<unsigned char>(buf[i])] & 1) != 0) {
      ++i;
      while (i < buf.size() && (kAsciiName[static_cast<unsigned char>(buf[i])] & 2) != 0) ++i;
    }
    while (i < buf.size()) {
      const auto b = static_cast<unsigned char>(buf[i]);
      if (b < 0x80) {
        if ((kAsciiName[b] & (i == start ? 1 : 2)) == 0) break;
        ++i;
        continue;
      }
      non_ascii_name_ = true;
      std::size_t size = 0;
      const char32_t c = decode(buf, i, size);
      if (size == 0) break;
      if (i == start ? !is_name_start(c) : !is_name_char(c)) break;
      i += size;
    }
    f.pos = i;
    return buf.substr(start, i - start);
  }

  // Where the colon of a qualified name stands (kNpos for none); nothing
  // when the name is not one (more colons, or nothing on a side).
  static std::optional<std::size_t> qname_colon(std::string_view name) {
    const std::size_t colon = colon_in(name);
    if (colon == kNpos) return colon;
    if (colon == 0 || colon + 1 == name.size() || colon_in(name, colon + 1) != kNpos) return std::nullopt;
    return colon;
  }

  bool skip_space() {
    Frame& f = frame();
    const std::size_t start = f.pos;
    while (f.pos < f.buf.size() && lexer::is_xml_space(f.buf[f.pos])) ++f.pos;
    return f.pos != start;
  }

  bool at_end() { return frame().pos >= frame().buf.size(); }
  bool looking_at(std::string_view s) { return written_at(frame().buf, frame().pos, s); }

  // ---- text ----------------------------------------------------------

  void append_text(std::string_view raw, std::size_t start, bool borrowed) {
    if (raw.empty()) return;
    if (!text_open_ && borrowed) {
      text_open_ = true;
      text_start_ = start;
      text_view_ = raw;
      return;
    }
    owned_text(start);
    doc_.owned_.append(raw);
  }

  // Makes the open text one that is built in the document's arena (opened
  // at `start` when none is), so that what comes next can be appended.
  // Nothing else is kept in the arena while it is open.
  void owned_text(std::size_t start) {
    if (!text_open_) {
      text_open_ = true;
      text_start_ = start;
      text_owned_ = true;
    } else if (!text_owned_) {
      text_owned_ = true;
      doc_.owned_.append(text_view_);
      text_view_ = {};
    }
  }

  void flush_text() {
    if (!text_open_) return;
    text_open_ = false;
    const std::string_view value = text_owned_ ? doc_.owned_.close() : text_view_;
    text_owned_ = false;
    text_view_ = {};
    if (value.empty()) return;
    add_node(NodeKind::Text, text_start_, here(), value);
  }

  // Character data up to the next "<" or "&", line ends normalised. One
  // pass finds the run's end, its first character that XML does not allow
  // (reported before anything else) and its first "]]>", and copies the
  // text between carriage returns as it meets them.
  Result char_data() {
    Frame& f = frame();
    const std::string_view buf = f.buf;
    const std::size_t start = f.pos;
    // Outside the document element only white space may stand, and none of
    // it is kept.
    const bool kept = !open_.empty();
    std::size_t cdata_end = kNpos;
    // Once a carriage return made the text one built in the arena: the
    // start of what is still to be copied.
    std::size_t copied = kNpos;
    std::size_t end = start;
    for (;;) {
      end = plain_run_end(buf, end);
      if (end >= buf.size()) break;
      const auto b = static_cast<unsigned char>(buf[end]);
      if (b == '<' || b == '&') break;
      if (b == '\r') {
        const std::size_t next = end + (written_at(buf, end + 1, "\n") ? 2 : 1);
        if (kept) {
          if (copied == kNpos) {
            owned_text(origin_of(start));
            copied = start;
          }
          doc_.owned_.append(buf.substr(copied, end - copied));
          doc_.owned_.append("\n");
          copied = next;
        }
        end = next;
        continue;
      }
      if (b == ']') {
        if (cdata_end == kNpos && written_at(buf, end, "]]>")) cdata_end = end;
        ++end;
        continue;
      }
      const std::size_t size = b < 0x80 ? 0 : non_ascii_char_size(buf, end);
      if (size == 0) return fail_at(ProblemKind::BadCharacter, end);
      end += size;
    }
    if (cdata_end != kNpos) return fail_at(ProblemKind::BadCharacter, cdata_end);
    f.pos = end;
    if (!kept) {
      for (std::size_t i = start; i < end; ++i) {
        if (!lexer::is_xml_space(buf[i])) return fail_at(ProblemKind::Other, i);
      }
      return std::nullopt;
    }
    if (copied != kNpos) {
      doc_.owned_.append(buf.substr(copied, end - copied));
    } else {
      append_text(buf.substr(start, end - start), origin_of(start), frames_.size() == 1);
    }
    return std::nullopt;
  }

  void append_normalised(std::string_view raw, std::size_t start, bool from_text) {
    std::size_t cr = raw.find('\r');
    if (cr == kNpos) {
      append_text(raw, start, from_text);
      return;
    }
    // Copied run by run between carriage returns, straight into the text.
    owned_text(start);
    detail::TextArena& out = doc_.owned_;
    while (cr != kNpos) {
      out.append(raw.substr(0, cr));
      out.append("\n");
      raw.remove_prefix(cr + (written_at(raw, cr + 1, "\n") ? 2 : 1));
      cr = raw.find('\r');
    }
    out.append(raw);
  }

  // ---- references ----------------------------------------------------

  // A character reference after "&#", its character appended to `out`.
  Result char_ref(std::string& out) {
    Frame& f = frame();
    const std::size_t start = f.pos;
    f.pos += 2;
    const bool hex = f.pos < f.buf.size() && f.buf[f.pos] == 'x';
    if (hex) ++f.pos;
    char32_t c = 0;
    std::size_t digits = 0;
    while (f.pos < f.buf.size() && f.buf[f.pos] != ';') {
      const char d = f.buf[f.pos];
      int v = -1;
      if (d >= '0' && d <= '9') v = d - '0';
      if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
      if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
      if (v < 0) return fail_at(ProblemKind::UnknownEntity, start);
      c = c * (hex ? 16 : 10) + static_cast<char32_t>(v);
      if (c > 0x10FFFF) c = 0x110000;
      ++digits;
      ++f.pos;
    }
    if (f.pos >= f.buf.size()) return cut();
    if (digits == 0) return fail_at(ProblemKind::UnknownEntity, start);
    if (!is_char(c)) return fail_at(ProblemKind::BadCharacter, start);
    ++f.pos;
    selvo::utils::utf8::append(out, c);
    return std::nullopt;
  }

  // The name of an entity reference after "&", through ";".
  std::optional<std::string_view> entity_name(Failure& failure) {
    Frame& f = frame();
    const std::size_t start = f.pos;
    ++f.pos;
    const std::string_view name = read_name();
    if (name.empty() || at_end() || f.buf[f.pos] != ';') {
      failure = at_end() && !name.empty() ? cut() : fail_at(ProblemKind::UnknownEntity, start);
      return std::nullopt;
    }
    ++f.pos;
    return name;
  }

  Result push_entity(std::string_view name, std::size_t ref_start) {
    for (const Frame& open : frames_) {
      if (open.entity == name) return fail_at(ProblemKind::EntitiesTooLarge, ref_start);
    }
    if (frames_.size() > kMaxEntityNesting) return fail_at(ProblemKind::EntitiesTooLarge, ref_start);
    const auto found = entities_.find(name);
    frames_.push_back(Frame{found->second, 0, origin_of(ref_start), found->first, open_.size()});
    return std::nullopt;
  }

  Result reference() {
    Frame& f = frame();
    const std::size_t start = f.pos;
    if (open_.empty()) return fail_at(ProblemKind::Other, start);
    if (looking_at("&#")) {
      std::string out;
      if (auto failure = char_ref(out)) return failure;
      append_text(out, origin_of(start), false);
      return std::nullopt;
    }
    Failure failure{};
    const std::optional<std::string_view> name = entity_name(failure);
    if (!name) return failure;
    if (const auto replacement = predefined(*name)) {
      append_text(*replacement, origin_of(start), false);
      return std::nullopt;
    }
    if (!entities_.contains(*name)) return fail_at(ProblemKind::UnknownEntity, start);
    return push_entity(*name, start);
  }

  // ---- attributes ----------------------------------------------------

  // An attribute value after its opening quote, through the closing quote,
  // references resolved and white space normalised into `out`.
  Result attribute_value(char quote, std::string& out, std::size_t depth) {
    for (;;) {
      Frame& f = frame();
      if (f.pos >= f.buf.size()) {
        if (depth == 0) return cut();
        return std::nullopt;
      }
      const char c = f.buf[f.pos];
      if (depth == 0 && c == quote) {
        ++f.pos;
        return std::nullopt;
      }
      if (c == '<') return fail(ProblemKind::BadAttribute);
      if (c == '&') {
        const std::size_t start = f.pos;
        if (looking_at("&#")) {
          if (auto failure = char_ref(out)) return failure;
          continue;
        }
        Failure failure{};
        const std::optional<std::string_view> name = entity_name(failure);
        if (!name) return failure;
        if (const auto replacement = predefined(*name)) {
          out.append(*replacement);
          continue;
        }
        if (!entities_.contains(*name)) return fail_at(ProblemKind::UnknownEntity, start);
        if (auto failure2 = push_entity(*name, start)) return failure2;
        auto inner = attribute_value(quote, out, depth + 1);
        frames_.pop_back();
        if (inner) return inner;
        continue;
      }
      std::size_t size = 0;
      const char32_t ch = decode(f.buf, f.pos, size);
      if (size == 0 || !is_char(ch)) return fail(ProblemKind::BadCharacter);
      if (ch == '\r') {
        out.push_back(' ');
        f.pos += written_at(f.buf, f.pos + 1, "\n") ? 2 : 1;
        continue;
      }
      if (ch == '\t' || ch == '\n') {
        out.push_back(' ');
      } else {
        out.append(f.buf.substr(f.pos, size));
      }
      f.pos += size;
    }
  }

  // An attribute value after its opening quote that stands as written (no
  // reference, no white space to normalise, nothing XML refuses), through
  // the closing quote; nothing, and the position unmoved, for any other.
  std::optional<std::string_view> plain_value(char quote) {
    Frame& f = frame();
    const std::string_view buf = f.buf;
    for (std::size_t i = f.pos;;) {
      while (i < buf.size() && kPlainValue[static_cast<unsigned char>(buf[i])]) ++i;
      if (i >= buf.size()) return std::nullopt;
      const auto b = static_cast<unsigned char>(buf[i]);
      if (b == static_cast<unsigned char>(quote)) {
        const std::string_view value = buf.substr(f.pos, i - f.pos);
        f.pos = i + 1;
        return value;
      }
      if (b == '"' || b == '\'') {
        ++i;
        continue;
      }
      if (b < 0x80) return std::nullopt;
      const std::size_t size = non_ascii_char_size(buf, i);
      if (size == 0) return std::nullopt;
      i += size;
    }
  }

  struct RawAttribute {
    std::string_view qname;
    std::size_t colon;  // in `qname`; kNpos for none
    std::string_view value;
  };

  // ---- tags ----------------------------------------------------------

  // Whether the tag being read already has an attribute of this name: a
  // look through the few read so far, or a set once there are many.
  bool repeated(std::string_view name) {
    constexpr std::size_t kLookedThrough = 16;
    const std::vector<RawAttribute>& raw = raw_attributes_;
    if (raw.size() < kLookedThrough) {
      return std::any_of(raw.begin(), raw.end(), [name](const RawAttribute& a) { return same(a.qname, name); });
    }
    if (raw.size() == kLookedThrough) {
      seen_.clear();
      for (const RawAttribute& a : raw) seen_.insert(a.qname);
    }
    return !seen_.insert(name).second;
  }

  Result start_tag() {
    Frame& f = frame();
    const std::size_t start = f.pos;
    if (open_.empty() && root_done_) return fail_at(ProblemKind::Other, start);
    ++f.pos;
    const std::string_view qname = read_name();
    if (qname.empty()) return at_end() ? cut() : fail(ProblemKind::BadCharacter);
    const std::optional<std::size_t> colon = qname_colon(qname);
    if (!colon) return fail_at(ProblemKind::BadCharacter, start);
    std::vector<RawAttribute>& raw = raw_attributes_;
    raw.clear();
    bool empty = false;
    for (;;) {
      const bool spaced = skip_space();
      if (at_end()) return cut();
      const std::string_view buf = frame().buf;
      const std::size_t at = frame().pos;
      if (buf[at] == '/' && at + 1 < buf.size() && buf[at + 1] == '>') {
        frame().pos += 2;
        empty = true;
        break;
      }
      if (buf[at] == '>') {
        ++frame().pos;
        break;
      }
      if (!spaced) return fail(ProblemKind::BadCharacter);
      const std::size_t name_at = frame().pos;
      const std::string_view name = read_name();
      if (name.empty()) return at_end() ? cut() : fail(ProblemKind::BadCharacter);
      const std::optional<std::size_t> name_colon = qname_colon(name);
      if (!name_colon) return fail_at(ProblemKind::BadCharacter, name_at);
      skip_space();
      if (at_end()) return cut();
      if (frame().buf[frame().pos] != '=') return fail(ProblemKind::BadAttribute);
      ++frame().pos;
      skip_space();
      if (at_end()) return cut();
      const char quote = frame().buf[frame().pos];
      if (quote != '"' && quote != '\'') return fail(ProblemKind::BadAttribute);
      ++frame().pos;
      const std::size_t value_at = frame().pos;
      if (const std::optional<std::string_view> plain = plain_value(quote)) {
        if (repeated(name)) return fail_at(ProblemKind::BadAttribute, name_at);
        raw.push_back(RawAttribute{name, *name_colon, frames_.size() == 1 ? *plain : keep(*plain)});
        continue;
      }
      std::string& value = attribute_buf_;
      value.clear();
      if (auto failure = attribute_value(quote, value, 0)) return failure;
      if (repeated(name)) return fail_at(ProblemKind::BadAttribute, name_at);
      const std::string_view inner = frame().buf.substr(value_at, frame().pos - 1 - value_at);
      raw.push_back(RawAttribute{name, *name_colon, inner == value && frames_.size() == 1 ? inner : keep(value)});
    }
    flush_text();
    return open_element(qname, *colon, raw, origin_of(start), empty);
  }

  // The namespace a prefix is bound to, as `Node::ElementData::ns`.
  std::optional<std::uint32_t> lookup(std::string_view prefix) const {
    if (same(prefix, "xml")) return Node::kXmlNamespace;
    for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
      if (same(doc_.namespaces_[*it].prefix, prefix)) return *it;
    }
    if (prefix.empty()) return Node::kNoNamespace;
    return std::nullopt;
  }

  std::string_view uri(std::uint32_t ns) const { return doc_.uri(ns); }

  Result open_element(std::string_view qname, std::size_t colon, const std::vector<RawAttribute>& raw,
                      std::size_t start, bool empty) {
    if (watches_ && frames_.size() == 1) {
      // The scan of raw tags counts what is written in the text itself.
      for (const RawAttribute& a : raw) xmlns_attributes_ += written_at(a.qname, 0, "xmlns") ? 1 : 0;
      if (raw.size() > prescan::kMaxAttributes || xmlns_attributes_ > prescan::kMaxNamespaceDeclarations ||
          open_.size() + 1 > prescan::kMaxDepth) {
        over_limits_ = true;
        return fail_at(ProblemKind::TooComplex, start);
      }
    }
    const auto scope_size = static_cast<std::uint32_t>(scope_.size());
    const auto ns_begin = static_cast<std::uint32_t>(doc_.namespaces_.size());
    const auto id = static_cast<NodeId>(doc_.nodes_.size());
    const std::size_t at = start;
    for (const RawAttribute& a : raw) {
      const std::optional<std::string_view> prefix = declared_prefix(a.qname);
      if (!prefix) continue;
      if (same(*prefix, "xmlns") || same(a.value, kXmlnsNs)) return fail_at(ProblemKind::Other, at);
      if (same(*prefix, "xml") != same(a.value, kXmlNs)) return fail_at(ProblemKind::Other, at);
      if (!prefix->empty() && a.value.empty()) return fail_at(ProblemKind::Other, at);
      for (std::uint32_t i = ns_begin; i < doc_.namespaces_.size(); ++i) {
        if (same(doc_.namespaces_[i].prefix, *prefix)) return fail_at(ProblemKind::Other, at);
      }
      scope_.push_back(static_cast<std::uint32_t>(doc_.namespaces_.size()));
      doc_.namespaces_.push_back(NamespaceDecl{*prefix, a.value});
      doc_.namespace_owners_.push_back(id);
    }

    const auto [prefix, local] = split(qname, colon);
    if (same(prefix, "xmlns")) return fail_at(ProblemKind::BadCharacter, at);
    const std::optional<std::uint32_t> ns = lookup(prefix);
    if (!ns) return fail_at(ProblemKind::Other, at);

    const auto attributes_begin = static_cast<std::uint32_t>(doc_.attributes_.size());
    // Distinct written names can still meet as one expanded name when two
    // prefixes are bound to the same namespace.
    std::vector<std::pair<std::string_view, std::string_view>>& prefixed = prefixed_;
    prefixed.clear();
    for (const RawAttribute& a : raw) {
      if (declared_prefix(a.qname)) continue;
      const auto [p, l] = split(a.qname, a.colon);
      std::string_view a_ns;
      if (!p.empty()) {
        const std::optional<std::uint32_t> bound = lookup(p);
        if (!bound) return fail_at(ProblemKind::Other, at);
        a_ns = uri(*bound);
      }
      if (!p.empty()) prefixed.emplace_back(a_ns, l);
      doc_.attributes_.push_back(Attribute{ExpandedName{a_ns, l, p}, a.value});
    }
    if (prefixed.size() > 1) {
      std::sort(prefixed.begin(), prefixed.end());
      if (std::adjacent_find(prefixed.begin(), prefixed.end()) != prefixed.end()) {
        return fail_at(ProblemKind::BadAttribute, at);
      }
    }
    Node& node = add_node(NodeKind::Element, start, here(), qname);
    node.element_.prefix_size = static_cast<std::uint32_t>(prefix.size());
    node.element_.ns = *ns;
    node.element_.attributes_begin = attributes_begin;
    node.element_.attributes_end = static_cast<std::uint32_t>(doc_.attributes_.size());

    const std::size_t depth = open_.size() + 1;
    if (depth > kMaxDepth && !deepest_offset_) deepest_offset_ = start;
    open_.push_back(OpenElement{id, kNoNode, qname, scope_size, frames_.size()});
    if (empty) return close_element();
    return std::nullopt;
  }

  Result close_element() {
    // Only the two fields needed are read: a copy of the whole record
    // would be a block move.
    const NodeId node = open_.back().node;
    scope_.resize(open_.back().scope_size);
    open_.pop_back();
    doc_.nodes_[node].end = here();
    if (open_.empty()) root_done_ = true;
    return std::nullopt;
  }

  Result end_tag() {
    Frame& f = frame();
    const std::size_t start = f.pos;
    f.pos += 2;
    const std::string_view name = read_name();
    if (name.empty()) return at_end() ? cut() : fail(ProblemKind::BadCharacter);
    skip_space();
    if (at_end()) return cut();
    if (frame().buf[frame().pos] != '>') return fail(ProblemKind::BadCharacter);
    ++frame().pos;
    if (open_.empty() || open_.back().frame != frames_.size() || !same(open_.back().qname, name)) {
      return fail_at(ProblemKind::MismatchedTag, start);
    }
    flush_text();
    return close_element();
  }

  // ---- other markup --------------------------------------------------

  Result comment() {
    Frame& f = frame();
    const std::size_t start = f.pos;
    const std::size_t end = f.buf.find("--", start + 4);
    if (end == kNpos) {
      f.pos = f.buf.size();
      return cut();
    }
    if (f.buf.compare(end, 3, "-->") != 0) return fail_at(ProblemKind::BadCharacter, end);
    const std::string_view body = f.buf.substr(start + 4, end - start - 4);
    if (const auto bad = bad_char(body)) return fail_at(ProblemKind::BadCharacter, start + 4 + *bad);
    f.pos = end + 3;
    flush_text();
    add_node(NodeKind::Comment, origin_of(start), origin_of(f.pos), frames_.size() == 1 ? body : keep(body));
    return std::nullopt;
  }

  Result cdata() {
    Frame& f = frame();
    const std::size_t start = f.pos;
    if (open_.empty()) return fail_at(ProblemKind::Other, start);
    const std::size_t end = f.buf.find("]]>", start + 9);
    if (end == kNpos) {
      f.pos = f.buf.size();
      return cut();
    }
    const std::string_view body = f.buf.substr(start + 9, end - start - 9);
    if (const auto bad = bad_char(body)) return fail_at(ProblemKind::BadCharacter, start + 9 + *bad);
    f.pos = end + 3;
    append_normalised(body, origin_of(start), frames_.size() == 1);
    return std::nullopt;
  }

  Result pi() {
    Frame& f = frame();
    const std::size_t start = f.pos;
    f.pos += 2;
    const std::string_view target = read_name();
    if (target.empty()) return at_end() ? cut() : fail(ProblemKind::BadCharacter);
    const bool declaration = target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                             (target[2] | 0x20) == 'l';
    if (declaration && (target != "xml" || start != prolog_start_ || frames_.size() != 1)) {
      return fail_at(ProblemKind::Other, start);
    }
    const bool spaced = skip_space();
    const std::size_t data_start = frame().pos;
    const std::size_t end = frame().buf.find("?>", data_start);
    if (end == kNpos) {
      frame().pos = frame().buf.size();
      return cut();
    }
    if (!spaced && end != data_start) return fail(ProblemKind::BadCharacter);
    const std::string_view data = frame().buf.substr(data_start, end - data_start);
    if (const auto bad = bad_char(data)) return fail_at(ProblemKind::BadCharacter, data_start + *bad);
    frame().pos = end + 2;
    if (declaration) return std::nullopt;
    flush_text();
    const bool borrowed = frames_.size() == 1;
    Node& node = add_node(NodeKind::Pi, origin_of(start), origin_of(frame().pos), borrowed ? target : keep(target));
    const std::string_view kept = borrowed ? data : keep(data);
    node.pi_data_ = Node::Bytes{kept.data(), kept.size()};
    return std::nullopt;
  }

  // The document type declaration: its internal entities become the
  // replacement texts (character references resolved); the rest is read
  // only as far as its end.
  // Whether the declaration from just after "<!DOCTYPE" reads as white
  // space, the root's name and an optional external identifier before its
  // internal subset or its end.
  bool doctype_head(std::size_t at) const {
    auto space = [&] {
      const std::size_t from = at;
      while (at < text_.size() && lexer::is_xml_space(text_[at])) ++at;
      return at != from;
    };
    auto literal = [&] {
      if (at >= text_.size() || (text_[at] != '"' && text_[at] != '\'')) return false;
      const std::size_t close = text_.find(text_[at], at + 1);
      if (close == kNpos) return false;
      at = close + 1;
      return true;
    };
    if (!space()) return false;
    std::size_t size = 0;
    for (std::size_t i = at; i < text_.size(); i += size) {
      const char32_t c = decode(text_, i, size);
      if (size == 0 || (i == at ? !is_name_start(c) : !is_name_char(c))) {
        if (i == at) return false;
        at = i;
        break;
      }
    }
    const bool spaced = space();
    if (text_.compare(at, 6, "SYSTEM") == 0 || text_.compare(at, 6, "PUBLIC") == 0) {
      const bool is_public = text_[at] == 'P';
      if (!spaced) return false;
      at += 6;
      if (!space() || !literal()) return false;
      if (is_public && (!space() || !literal())) return false;
      space();
    }
    return at < text_.size() && (text_[at] == '[' || text_[at] == '>');
  }

  Result doctype() {
    const std::size_t start = frame().pos;
    if (frames_.size() != 1 || seen_doctype_ || root_done_ || !open_.empty()) return fail_at(ProblemKind::Other, start);
    seen_doctype_ = true;
    const std::optional<entities::Doctype> found = entities::doctype(text_);
    if (!found || found->start != start) {
      const std::size_t length = lexer::Tokens(text_.substr(start)).next()->end;
      frame().pos = start + length;
      const bool cut_off = start + length == text_.size() && !text_.ends_with('>');
      return cut_off ? cut() : fail_at(ProblemKind::Other, start);
    }
    if (!doctype_head(start + 9)) return fail_at(ProblemKind::Other, start);
    for (const entities::Entity& entity : found->entities) {
      if (entity.parameter || entities_.contains(entity.name)) continue;
      // Character references are replaced when the entity is declared;
      // entity references stay for expansion where the entity is used.
      std::string value;
      frames_.push_back(Frame{entity.value, 0, start, {}, 0});
      Result failure;
      while (!failure && !at_end()) {
        const std::string_view raw = frame().buf;
        const std::size_t i = frame().pos;
        if (raw[i] == '%') {
          failure = fail(ProblemKind::Other);
        } else if (raw.compare(i, 2, "&#") == 0) {
          failure = char_ref(value);
        } else {
          value.push_back(raw[i]);
          ++frame().pos;
        }
      }
      frames_.pop_back();
      if (failure) return Failure{failure->problem, start};
      if (bad_char(value)) return fail_at(ProblemKind::BadCharacter, start);
      const std::string_view name = keep(entity.name);
      entities_.emplace(name, keep(value));
    }
    frame().pos = found->end;
    return std::nullopt;
  }

  // ---- driver --------------------------------------------------------

  Result markup() {
    const Frame& f = frame();
    const char second = f.pos + 1 < f.buf.size() ? f.buf[f.pos + 1] : '\0';
    if (second == '!' && looking_at("<![CDATA[")) return cdata();
    // Text ends where other markup starts, which gives its node its range.
    flush_text();
    switch (second) {
      case '/':
        return end_tag();
      case '?':
        return pi();
      case '!':
        if (looking_at("<!--")) return comment();
        if (looking_at("<!DOCTYPE")) return doctype();
        return fail(ProblemKind::Other);
      default:
        return start_tag();
    }
  }

  Result read() {
    // Every node but the document's starts at a "<" or follows one as text,
    // so this bound spares the node list its regrowth (entities aside).
    // Likewise every attribute written in the text has its "=".
    const auto [opens, equals] = count_opens_and_equals(text_);
    doc_.nodes_.reserve(2 * opens + 2);
    doc_.attributes_.reserve(equals);
    doc_.nodes_.push_back(Node{});
    frames_.push_back(Frame{text_, 0, 0, {}, 0});
    if (text_.starts_with("\xEF\xBB\xBF")) frame().pos = 3;
    prolog_start_ = frame().pos;
    for (;;) {
      Frame& f = frame();
      if (f.pos >= f.buf.size()) {
        if (frames_.size() == 1) break;
        if (open_.size() != f.open_at_entry) return fail(ProblemKind::MismatchedTag);
        frames_.pop_back();
        continue;
      }
      Result failure;
      if (f.buf[f.pos] == '&') {
        failure = reference();
      } else if (f.buf[f.pos] != '<') {
        failure = char_data();
      } else {
        failure = markup();
      }
      if (failure) return failure;
    }
    if (!open_.empty()) return fail(ProblemKind::UnexpectedEnd);
    if (!root_done_) return Failure{ProblemKind::NoRoot, 0};
    return std::nullopt;
  }

  std::string_view text_;
  Document doc_;
  std::vector<Frame> frames_;
  std::vector<OpenElement> open_;
  // The namespace declarations in force, innermost last.
  std::vector<std::uint32_t> scope_;
  NodeId document_last_child_ = kNoNode;
  std::unordered_map<std::string_view, std::string_view> entities_;
  std::unordered_set<std::string_view> seen_;  // attribute names of the current tag
  // Buffers of the tag being read, kept for the next one.
  std::vector<RawAttribute> raw_attributes_;
  std::vector<std::pair<std::string_view, std::string_view>> prefixed_;  // namespace, local name
  std::string attribute_buf_;
  bool root_done_ = false;
  bool seen_doctype_ = false;
  std::size_t prolog_start_ = 0;
  std::optional<std::size_t> deepest_offset_;

  bool text_open_ = false;
  std::size_t text_start_ = 0;
  std::string_view text_view_;
  bool text_owned_ = false;  // the open text is being built in the arena

  const bool watches_ = false;
  bool over_limits_ = false;
  bool non_ascii_name_ = false;
  std::size_t xmlns_attributes_ = 0;  // in the text itself
};

NodeId Document::document_element() const {
  for (NodeId id = nodes_.at(0).first_child; id != kNoNode; id = nodes_[id].next_sibling) {
    if (nodes_[id].kind == NodeKind::Element) return id;
  }
  return kNoNode;
}

std::span<const Attribute> Document::attributes(const Node& element) const {
  if (element.kind != NodeKind::Element) return {};
  return std::span<const Attribute>(attributes_)
      .subspan(element.element_.attributes_begin, element.element_.attributes_end - element.element_.attributes_begin);
}

std::span<const NamespaceDecl> Document::namespaces(NodeId id) const {
  const auto [first, last] = std::equal_range(namespace_owners_.begin(), namespace_owners_.end(), id);
  return std::span<const NamespaceDecl>(namespaces_)
      .subspan(static_cast<std::size_t>(first - namespace_owners_.begin()), static_cast<std::size_t>(last - first));
}

std::string_view Document::uri(std::uint32_t ns) const {
  if (ns == Node::kNoNamespace) return {};
  if (ns == Node::kXmlNamespace) return kXmlNs;
  return namespaces_[ns].uri;
}

ExpandedName Document::name(const Node& node) const {
  if (node.kind == NodeKind::Pi) return ExpandedName{{}, node.text_, {}};
  if (node.kind != NodeKind::Element) return {};
  return ExpandedName{uri(node.element_.ns), node.local_name(), node.prefix()};
}

std::vector<NodeId> Document::children(NodeId id) const {
  std::vector<NodeId> result;
  for (NodeId child = nodes_.at(id).first_child; child != kNoNode; child = nodes_[child].next_sibling) {
    result.push_back(child);
  }
  return result;
}

selvo::utils::Expected<Document, DataProblem> parse(std::string_view text) {
  // The scan of raw tags comes first, then the check of the entities, then
  // the parser; each reports before the next. The parser runs first where
  // the entities cannot expand, which spares a well-formed text the scan
  // when the parser can tell that it would pass.
  const std::optional<FoundProblem> entity_problem = entities::check(text);
  std::optional<selvo::utils::Expected<Document, DataProblem>> parsed;
  if (!entity_problem) {
    Parser parser(text, true);
    parsed.emplace(parser.run());
    if (parsed->has_value() && parser.scan_passes()) return std::move(*parsed);
    if (parser.stopped()) parsed.reset();
  }
  if (const auto problem = prescan::check(text)) return selvo::utils::unexpected(DataProblem{line_at(text, problem->offset), problem->problem});
  if (entity_problem) return selvo::utils::unexpected(DataProblem{line_at(text, entity_problem->offset), entity_problem->problem});
  if (parsed) return std::move(*parsed);
  return Parser(text, false).run();
}

std::optional<DataProblem> check(std::string_view text) {
  // The length and hash only tell texts apart quickly; a remembered answer
  // is reused only for the same bytes, so a colliding text is never given
  // another text's answer.
  struct Memo {
    bool filled = false;
    std::uint64_t hash = 0;
    std::string text;
    std::optional<DataProblem> result;
  };
  thread_local Memo memo;
  selvo::utils::StableHasher hasher;
  hasher.write(text.data(), text.size());
  const unsigned char end = 0xFF;
  hasher.write(&end, 1);
  const std::uint64_t hash = hasher.finish();
  if (memo.filled && memo.text.size() == text.size() && memo.hash == hash && memo.text == text) return memo.result;
  auto parsed = parse(text);
  memo.result = parsed.has_value() ? std::nullopt : std::optional<DataProblem>(parsed.error());
  memo.hash = hash;
  memo.text.assign(text);
  memo.filled = true;
  return memo.result;
}

}  // namespace pilvar::emit::formats::xml::parse
