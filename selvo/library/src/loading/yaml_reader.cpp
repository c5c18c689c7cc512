// The YAML reader: a document of the outside parser becomes values under the
// core schema, with aliases shared and their expansion bounded.

#include <libfyaml.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>

#include "selvo/library/loading/loading.hpp"
#include "selvo/utils/utf8.hpp"
#include "selvo/utils/fault.hpp"
#include "value_builder.hpp"
#include "yaml_core.hpp"

namespace selvo::library::loading {
namespace {

// Turns YAML text into a Value tree. with_yaml_document checks the encoding, loads one document
// and lends its root to a callback; in read_yaml that callback runs YamlBuilder, which walks the
// nodes recursively and sends untagged plain scalars through yaml_core_scalar. The builder's
// anchor table, node counters and first error are shared by the whole walk. The nodes are gone
// once the callback is done, so what it builds has to own its text. A second load then looks for
// more text, and may still turn a finished value into an error.
struct YamlParserFree {
  void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};
struct YamlDiagFree {
  void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};
// Drops the messages the parser would print; yaml_diag_error takes them from the errors the diag
// collects instead.
void yaml_quiet(fy_diag*, void*, const char*, std::size_t) {}

constexpr std::string_view kYamlFailed = "failed to parse YAML";
constexpr std::string_view kYamlCoreTag = "tag:yaml.org,2002:";

// The core schema's reading of a plain scalar (or of one with a standard
// tag): none when it is not of that type.
std::optional<Value> yaml_null(std::string_view s) {
  // Value() is a result that holds null, while nullopt means the text is not a null and lets the
  // next reader try. Empty text counts as null.
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return Value();
  return std::nullopt;
}

std::optional<Value> yaml_bool(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return Value::from_bool(true);
  if (s == "false" || s == "False" || s == "FALSE") return Value::from_bool(false);
  return std::nullopt;
}

// Takes off the sign or the base prefix, checks the digits, then adds them up in 128 bits. For
// 0x1F the base is 16: 1 gives n = 1, and F gives 1 * 16 + 15 = 31.
std::optional<Value> yaml_int(std::string_view s) {
  bool negative = false;
  std::string_view digits = s;
  int base = 10;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // The core schema's hexadecimal and octal forms carry no sign.
  if (digits.size() == s.size() && digits.starts_with("0x")) {
    base = 16;
  } else if (digits.size() == s.size() && digits.starts_with("0o")) {
    base = 8;
  }
  if (base != 10) digits.remove_prefix(2);
  // After a sign is removed, digits is shorter than s and the base stays 10, so -0x10 fails here
  // at the x and ends up a string. A bare sign or a bare 0x fails as well, having no digits left.
  if (!yaml_digits(digits, base)) return std::nullopt;
  unsigned __int128 n = 0;
  bool big = false;
  for (char c : digits) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    // Tested before the multiplication: n is then at most a sixty-fourth of the 128-bit range, so
    // times 16 plus a digit still fits. Once big is set, n is stale and must not be used.
    if (n > (~static_cast<unsigned __int128>(0)) / 64) big = true;
    if (!big) n = n * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  if (big) return Value::from_float(std::strtod(std::string(s).c_str(), nullptr));
  if (negative) {
    // The negative side reaches one further than the positive: 9223372036854775808 with a minus is
    // still an integer, and one more becomes a float.
    if (n <= static_cast<unsigned __int128>(INT64_MAX) + 1) return build_i128(-static_cast<__int128>(n));
    return Value::from_float(-static_cast<double>(n));
  }
  return build_u128(n);
}

// Checks the whole form by hand before strtod converts it, because strtod alone would also take
// inf, nan, hex floats or a number with text after it. Plain decimal integers match here too.
std::optional<Value> yaml_float(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // Infinity is compared after the sign and NaN with the sign still on, so -.inf is negative
  // infinity, while -.nan falls through and fails below for want of digits.
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    return Value::from_float(negative ? -HUGE_VAL : HUGE_VAL);
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return Value::from_float(std::nan(""));
  // [0-9]+ (. [0-9]*)? or . [0-9]+, then an optional exponent.
  std::size_t i = 0;
  std::size_t int_digits = 0;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++frac_digits;
  }
  // One side of the point needs a digit: 1. and .5 pass, a lone point does not.
  if (int_digits == 0 && frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  // The copy supplies the terminating NUL that strtod needs and a string_view need not have.
  return Value::from_float(std::strtod(std::string(s).c_str(), nullptr));
}

class YamlBuilder {
 public:
  explicit YamlBuilder(std::string_view text) : text_(text) {}

  // The first failure of the walk. read_yaml dereferences it whenever build gives none, so a path
  // that returns none has to call fail first.
  std::optional<LoadError> error;

  // Here depth is the number of collections around the node, 0 for the root. A null node, such as
  // the root of an empty document, becomes a null value.
  std::optional<Value> build(fy_node* node, std::uint32_t depth) {
    if (node == nullptr) return Value();
    if (fy_node_is_alias(node)) return alias(node, depth);
    const bool anchored = fy_node_get_anchor(node) != nullptr;
    const std::uint64_t before = nodes_;
    std::optional<Value> value = build_node(node, depth);
    if (value && anchored) {
      // Stored only once the node is complete, so an alias inside its own anchor finds no entry
      // and is refused instead of recursing without end.
      anchors_[node] = Anchored{*value, nodes_ - before, value->depth()};
    }
    return value;
  }

 private:
  struct Anchored {
    Value value;
    std::uint64_t nodes = 0;
    std::uint32_t depth = 0;
  };

  void fail(fy_token* token, std::string detail) {
    if (error) return;
    error = format_yaml_error(yaml_token_position(token), detail);
  }

  // An alias stands for its anchored node's value, built once and shared;
  // what it stands for counts against the budget each time.
  std::optional<Value> alias(fy_node* node, std::uint32_t depth) {
    fy_node* target = fy_node_resolve_alias(node);
    auto found = target != nullptr ? anchors_.find(target) : anchors_.end();
    if (found == anchors_.end()) {
      fail(nullptr, "unknown or recursive alias");
      return std::nullopt;
    }
    const Anchored& anchored = found->second;
    // An anchored list of 9 scalars counts 10 nodes. A list of 9 aliases to it adds 90 here and
    // counts 91 itself, and 9 aliases to that list add 819, so nested aliases reach the limit
    // quickly although each value is built once.
    alias_nodes_ += anchored.nodes;
    if (alias_nodes_ > kYamlMaxAliasNodes) {
      fail(nullptr, "aliases expand to more than " + std::to_string(kYamlMaxAliasNodes) + " nodes");
      return std::nullopt;
    }
    // Nesting counts collections: a value's depth counts its scalars too.
    if (anchored.depth > 0 && depth + anchored.depth - 1 > kYamlMaxDepth) {
      // Sharing skips the walk through the target, so the depth test in build_node does not see
      // the target at this level. The test for a depth above 0 keeps the subtraction from wrapping
      // at the root.
      fail(nullptr, "recursion limit exceeded");
      return std::nullopt;
    }
    // Without this, an anchored list of aliases would be recorded with its own node only: the 91
    // above would be 1.
    nodes_ += anchored.nodes;
    return anchored.value;
  }

  std::optional<Value> tagged_scalar(fy_node* node, std::string_view tag, std::string_view text) {
    std::optional<Value> value;
    if (tag == "null") value = yaml_null(text);
    if (tag == "bool") value = yaml_bool(text);
    if (tag == "int") value = yaml_int(text);
    if (tag == "float") {
      value = yaml_float(text);
      if (!value) {
        // Decimal integers already pass yaml_float, so this serves the prefixed forms: !!float
        // 0x10 gives 16.0. A result that is not an Int is handed on as it is.
        if (auto integer = yaml_int(text)) {
          value = integer->is(Kind::Int) ? Value::from_float(static_cast<double>(integer->as_int())) : *integer;
        }
      }
    }
    if (tag == "str") value = Value::from_str(str_of(text));
    if (!value) fail(fy_node_get_scalar_token(node), "invalid value for tag !!" + std::string(tag));
    return value;
  }

  std::optional<std::string> scalar_text(fy_node* node) {
    auto text = yaml_scalar_text(node);
    if (!text) fail(fy_node_get_scalar_token(node), "invalid scalar text");
    return text;
  }

  std::optional<Value> scalar(fy_node* node, std::string_view tag) {
    const auto scalar = scalar_text(node);
    if (!scalar) return std::nullopt;
    const std::string_view text = *scalar;
    // A named tag decides the type whatever the quoting, and a mismatch is an error. A lone ! or
    // any style but plain makes a string. Only what remains is read by the schema, so 12 is an
    // integer, while "12" and ! 12 are strings.
    if (!tag.empty() && tag != "!") return tagged_scalar(node, tag, text);
    if (!tag.empty() || fy_node_get_style(node) != FYNS_PLAIN) return Value::from_str(str_of(text));
    if (auto value = yaml_core_scalar(text)) return value;
    return Value::from_str(str_of(text));
  }

  std::optional<Value> build_node(fy_node* node, std::uint32_t depth) {
    ++nodes_;
    std::size_t tag_length = 0;
    const char* tag_data = fy_node_get_tag(node, &tag_length);
    std::string_view tag = tag_data != nullptr ? std::string_view(tag_data, tag_length) : std::string_view();
    if (tag.starts_with(kYamlCoreTag)) {
      tag.remove_prefix(kYamlCoreTag.size());
      const bool known = fy_node_is_scalar(node) ? (tag == "null" || tag == "bool" || tag == "int" ||
                                                     tag == "float" || tag == "str")
                                                  : (tag == "seq" || tag == "map");
      if (!known) {
        fail(fy_node_get_tag_token(node), enum_mismatch());
        return std::nullopt;
      }
      if (!fy_node_is_scalar(node)) tag = {};
    } else if (!tag.empty() && tag != "!") {
      fail(fy_node_get_tag_token(node), enum_mismatch());
      return std::nullopt;
    }
    if (fy_node_is_scalar(node)) return scalar(node, tag);
    // Scalars have returned above, so the limit counts collections only. The parser's own depth
    // limit is switched off in with_yaml_document, which leaves this test to bound the recursion
    // of build.
    if (depth >= kYamlMaxDepth) {
      fail(nullptr, "recursion limit exceeded");
      return std::nullopt;
    }
    void* iter = nullptr;
    if (fy_node_is_sequence(node)) {
      Array items;
      while (fy_node* item = fy_node_sequence_iterate(node, &iter)) {
        auto value = build(item, depth + 1);
        if (!value) return std::nullopt;
        items.push_back(std::move(*value));
      }
      return Value::from_array(std::move(items));
    }
    Dict entries;
    while (fy_node_pair* pair = fy_node_mapping_iterate(node, &iter)) {
      fy_node* key = fy_node_pair_key(pair);
      // Keys stay text and skip the schema, so 1: a has the key "1". An aliased key is followed to
      // its target's text, and a missing key becomes the empty string.
      if (key != nullptr && fy_node_is_alias(key)) key = fy_node_resolve_alias(key);
      Str name;
      if (key != nullptr) {
        if (!fy_node_is_scalar(key)) {
          fail(nullptr, std::string("invalid type: ") + (fy_node_is_sequence(key) ? "sequence" : "map") +
                            ", expected a string key");
          return std::nullopt;
        }
        const auto text = scalar_text(key);
        if (!text) return std::nullopt;
        name = str_of(*text);
      }
      auto value = build(fy_node_pair_value(pair), depth + 1);
      if (!value) return std::nullopt;
      entries.insert(std::move(name), std::move(*value));
    }
    return build_map(std::move(entries));
  }

  std::string_view text_;
  std::unordered_map<fy_node*, Anchored> anchors_;
  std::uint64_t nodes_ = 0;
  std::uint64_t alias_nodes_ = 0;
};

LoadError yaml_diag_error(fy_diag* diag, std::string_view fallback) {
  void* iter = nullptr;
  if (fy_diag_error* first = fy_diag_errors_iterate(diag, &iter)) {
    ErrorPosition position = ErrorPosition::unknown();
    if (first->line > 0 || first->column > 0) {
      std::uint32_t offset = 0;
      if (first->fyt != nullptr) {
        if (const fy_mark* mark = fy_token_start_mark(first->fyt)) {
          offset = static_cast<std::uint32_t>(std::min<std::size_t>(mark->input_pos, UINT32_MAX));
        }
      }
      // These lines and columns count from one, those of the marks in yaml_token_position from
      // zero. Negative values are raised to 0 first, as the unsigned cast would turn -1 into a
      // huge number.
      position = ErrorPosition::range_and_line_col(
          offset, offset,
          LineCol::one_based(static_cast<std::uint64_t>(std::max(first->line, 0)),
                             static_cast<std::uint64_t>(std::max(first->column, 0))));
    }
    return LoadError::make(position, kYamlFailed, first->msg != nullptr ? first->msg : fallback);
  }
  return LoadError::make(ErrorPosition::unknown(), kYamlFailed, fallback);
}

}  // namespace

bool yaml_digits(std::string_view digits, int base) {
  if (digits.empty()) return false;
  return std::all_of(digits.begin(), digits.end(), [base](char c) {
    if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    return c >= '0' && c < static_cast<char>('0' + base);
  });
}

std::optional<Value> yaml_core_scalar(std::string_view text) {
  // The order matters: yaml_float accepts 12 as well, so asking it before yaml_int would turn
  // integers into floats.
  for (auto* reader : {&yaml_null, &yaml_bool, &yaml_int, &yaml_float}) {
    if (auto value = reader(text)) return value;
  }
  return std::nullopt;
}


// The text of a scalar node, read in chunks: the reader's own text
// accessor caches a copy in the token that it loses on some failures of a
// later document. The reader has also been seen to hand over text that is
// not UTF-8 for input that is (around a NUL byte), which no string may hold.
std::optional<std::string> yaml_scalar_text(fy_node* node) {
  std::string text;
  fy_token* token = fy_node_get_scalar_token(node);
  if (token != nullptr) {
    std::unique_ptr<fy_token_iter, void (*)(fy_token_iter*)> iter(fy_token_iter_create(token),
                                                                  &fy_token_iter_destroy);
    if (!iter) utils::fault("the YAML reader could not read a scalar");
    const fy_iter_chunk* chunk = nullptr;
    int error_code = 0;
    while ((chunk = fy_token_iter_chunk_next(iter.get(), chunk, &error_code)) != nullptr) {
      text.append(chunk->str, chunk->len);
    }
    // A null chunk ends the loop both at the end of the text and on a failure; only error_code
    // tells them apart.
    if (error_code != 0) return std::nullopt;
  }
  if (!utils::utf8::is_valid(text)) return std::nullopt;
  return text;
}

LoadError format_yaml_error(ErrorPosition position, std::string_view detail) {
  return LoadError::make(position, kYamlFailed, detail);
}

ErrorPosition yaml_token_position(fy_token* token) {
  const fy_mark* mark = token != nullptr ? fy_token_start_mark(token) : nullptr;
  if (mark == nullptr) return ErrorPosition::unknown();
  // Offsets have 32 bits, so a position past that range is held at UINT32_MAX instead of wrapping
  // to a small one.
  const auto offset = static_cast<std::uint32_t>(std::min<std::size_t>(mark->input_pos, UINT32_MAX));
  return ErrorPosition::range_and_line_col(
      offset, offset,
      LineCol::zero_based(static_cast<std::uint64_t>(std::max(mark->line, 0)),
                          static_cast<std::uint64_t>(std::max(mark->column, 0))));
}

std::optional<LoadError> with_yaml_document(std::string_view data,
                                            const std::function<std::optional<LoadError>(fy_node*)>& use) {
  // The YAML reader can loop forever on ill-formed UTF-8, so such text never
  // reaches it.
  if (const std::size_t valid = utils::utf8::valid_prefix(data); valid != data.size()) {
    const auto offset = static_cast<std::uint32_t>(std::min<std::size_t>(valid, UINT32_MAX));
    return LoadError::make(ErrorPosition::range_and_line_col(offset, offset, LineCol::try_from_byte_pos(offset, data)),
                           kYamlFailed, "invalid UTF-8");
  }
  // The parser refuses empty input outright; it holds no document.
  if (data.empty()) return LoadError::make(ErrorPosition::unknown(), kYamlFailed, "unexpected end of stream");
  fy_diag_cfg diag_cfg;
  fy_diag_cfg_default(&diag_cfg);
  diag_cfg.fp = nullptr;
  diag_cfg.output_fn = yaml_quiet;
  // Declared before the parser and so destroyed after it. The documents below come later still,
  // since their deleter calls into the parser.
  std::unique_ptr<fy_diag, YamlDiagFree> diag(fy_diag_create(&diag_cfg));
  if (!diag) utils::fault("the YAML reader could not start");
  // Without this the diag would keep no errors, and yaml_diag_error could give only its fallback
  // text.
  fy_diag_set_collect_errors(diag.get(), true);
  fy_parse_cfg cfg{};
  // Our own nesting check runs over the built document.
  cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_DISABLE_DEPTH_LIMIT);
  cfg.diag = diag.get();
  std::unique_ptr<fy_parser, YamlParserFree> parser(fy_parser_create(&cfg));
  if (!parser || fy_parser_set_string(parser.get(), data.data(), data.size()) != 0) {
    utils::fault("the YAML reader could not start");
  }
  auto document_of = [&](fy_document* doc) {
    return std::unique_ptr<fy_document, std::function<void(fy_document*)>>(
        doc, [&parser](fy_document* d) { fy_parse_document_destroy(parser.get(), d); });
  };
  auto document = document_of(fy_parse_load_document(parser.get()));
  // A failed load gives a null document too, so the stream error is asked first. Null without an
  // error means the text held no document, as with comments alone.
  if (fy_parser_get_stream_error(parser.get())) return yaml_diag_error(diag.get(), "invalid YAML");
  if (!document) return LoadError::make(ErrorPosition::unknown(), kYamlFailed, "unexpected end of stream");
  if (auto error = use(fy_document_root(document.get()))) return error;
  // What `use` built owns its data: the first document can go before the
  // reader looks for a second.
  document.reset();
  auto second = document_of(fy_parse_load_document(parser.get()));
  // The callback has already run by now, so its caller must drop what it built when an error comes
  // back, as read_yaml does.
  if (fy_parser_get_stream_error(parser.get())) return yaml_diag_error(diag.get(), "invalid YAML");
  if (second) return LoadError::make(ErrorPosition::unknown(), kYamlFailed, "more than one document");
  return std::nullopt;
}

utils::Expected<Value, LoadError> read_yaml(std::string_view data) {
  std::optional<Value> value;
  auto error = with_yaml_document(data, [&](fy_node* root) -> std::optional<LoadError> {
    YamlBuilder builder(data);
    value = builder.build(root, 0);
    if (!value) return std::move(*builder.error);
    return std::nullopt;
  });
  if (error) return utils::unexpected(std::move(*error));
  return std::move(*value);
}

}  // namespace selvo::library::loading
