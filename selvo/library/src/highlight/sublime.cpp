// Sublime syntax definitions (YAML text), read into the shared rule model.
#include <libfyaml.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "grammar.hpp"
#include "selvo/utils/utf8.hpp"
#include "json_text.hpp"

namespace selvo::library::highlight {
namespace {

using Json = nlohmann::json;

// Bounds both the nesting that to_json follows and the nesting of anonymous contexts in targets().
constexpr int kMaxDepth = 64;

struct ParserDeleter {
  void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};
struct DiagDeleter {
  void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};
// Swallows the diagnostic text the library would print; parse_yaml reads the collected errors
// instead.
void no_output(fy_diag*, void*, const char*, std::size_t) {}

// Copies a YAML node into a JSON value that no longer depends on the document. Nodes deeper than
// kMaxDepth become null, which the loader's type checks then pass over or reject.
Json to_json(fy_node* node, int depth) {
  if (!node || depth > kMaxDepth) return nullptr;
  if (fy_node_is_scalar(node)) {
    std::size_t length = 0;
    const char* text = fy_node_get_scalar(node, &length);
    std::string value(text ? text : "", text ? length : 0);
    // Unquoted scalars alone are given a type, so a quoted "true" or "1" stays a string.
    if (fy_node_get_style(node) == FYNS_PLAIN) {
      if (value == "true") return true;
      if (value == "false") return false;
      // At most nine digits reach stoi, so the largest value is 999999999, which fits a 32-bit
      // int. Longer digit runs stay strings.
      if (!value.empty() && value.size() < 10 &&
          value.find_first_not_of("0123456789") == std::string::npos) {
        return std::stoi(value);
      }
    }
    return value;
  }
  if (fy_node_is_sequence(node)) {
    Json out = Json::array();
    void* iter = nullptr;
    while (fy_node* item = fy_node_sequence_iterate(node, &iter)) out.push_back(to_json(item, depth + 1));
    return out;
  }
  if (fy_node_is_mapping(node)) {
    Json out = Json::object();
    void* iter = nullptr;
    while (fy_node_pair* pair = fy_node_mapping_iterate(node, &iter)) {
      Json key = to_json(fy_node_pair_key(pair), depth + 1);
      // An unquoted key such as 1 was turned into a number above, and dump() turns it back into
      // "1", the form captures() expects. If two keys end up with the same name, the later value
      // replaces the earlier one.
      std::string name = key.is_string() ? key.get<std::string>() : key.dump();
      out[name] = to_json(fy_node_pair_value(pair), depth + 1);
    }
    return out;
  }
  return nullptr;
}

bool valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utils::utf8::Decoded decoded = utils::utf8::decode(text, pos);
    if (utils::utf8::is_ill_formed(text, pos, decoded)) return false;
    pos += decoded.len;
  }
  return true;
}

Result<Json> parse_yaml(std::string_view text) {
  // The YAML reader can loop forever on ill-formed UTF-8 (seen in a
  // directive name), so such text never reaches it.
  if (!valid_utf8(text)) return utils::unexpected(Error{"the syntax definition is not valid UTF-8", {}, {}, {}});
  fy_diag_cfg diag_cfg;
  fy_diag_cfg_default(&diag_cfg);
  diag_cfg.fp = nullptr;
  diag_cfg.output_fn = no_output;
  // Declared before the parser so that it is destroyed after it, as the parser's configuration
  // points to it. The error branch below reads from it too.
  std::unique_ptr<fy_diag, DiagDeleter> diag(fy_diag_create(&diag_cfg));
  if (!diag) return utils::unexpected(Error{"cannot read YAML", {}, {}, {}});
  // Without collection, fy_diag_errors_iterate would have no errors to return, and the caller
  // would get the bare "invalid YAML" message with no position.
  fy_diag_set_collect_errors(diag.get(), true);
  fy_parse_cfg cfg{};
  cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
  cfg.diag = diag.get();
  std::unique_ptr<fy_parser, ParserDeleter> parser(fy_parser_create(&cfg));
  if (!parser || fy_parser_set_string(parser.get(), text.data(), text.size()) != 0) {
    return utils::unexpected(Error{"cannot read YAML", {}, {}, {}});
  }
  fy_document* document = fy_parse_load_document(parser.get());
  // The stream error is tested as well as the pointer, so a document that comes back along with an
  // error is rejected, and destroyed first.
  const bool failed = fy_parser_get_stream_error(parser.get()) || !document;
  if (failed) {
    if (document) fy_parse_document_destroy(parser.get(), document);
    Error error{"invalid YAML", {}, {}, {}};
    void* iter = nullptr;
    // The first collected error is the one reported. Its message is copied into the Error because
    // the diagnostics object goes away when this function returns.
    if (fy_diag_error* first = fy_diag_errors_iterate(diag.get(), &iter)) {
      if (first->msg) error.message = std::string("YAML error: ") + first->msg;
      // libfyaml counts lines from 1.
      error.line = static_cast<std::size_t>(first->line < 1 ? 0 : first->line - 1);
      error.column = static_cast<std::size_t>(first->column < 0 ? 0 : first->column);
      if (first->fyt) {
        if (const fy_mark* mark = fy_token_start_mark(first->fyt)) error.byte_index = mark->input_pos;
      }
    }
    return utils::unexpected(std::move(error));
  }
  // The conversion has to finish before the document is destroyed, as the nodes belong to the
  // document.
  Json out = to_json(fy_document_root(document), 0);
  fy_parse_document_destroy(parser.get(), document);
  return out;
}

// Fills a Grammar from the converted YAML. load() registers the named contexts and then fills each
// with fill_context, which calls match_rule for match entries; match_rule calls targets for push,
// set and embed, and targets may call fill_context again for contexts written inline. Rules are
// created through grammar_.add_rule(), and references by name are stored as text without being
// looked up here.
class SublimeLoader final {
 public:
  explicit SublimeLoader(Grammar& grammar) : grammar_(grammar) {}

  Result<bool> load(const Json& root) {
    if (!root.is_object()) return fail("the syntax definition is not a mapping");
    grammar_.sublime = true;
    grammar_.name = text_of(root, "name");
    grammar_.scope = text_of(root, "scope");
    if (grammar_.scope.empty()) return fail("missing mandatory key in YAML file: scope");
    if (const auto it = root.find("file_extensions"); it != root.end() && it->is_array()) {
      for (const Json& extension : *it) {
        if (extension.is_string()) grammar_.file_extensions.push_back(extension.get<std::string>());
      }
    }
    // Variables have to be read before any context is filled, because match_rule expands patterns
    // as it meets them.
    if (const auto it = root.find("variables"); it != root.end() && it->is_object()) {
      for (const auto& [key, value] : it->items()) {
        if (value.is_string()) variables_.emplace_back(key, value.get<std::string>());
      }
    }
    const auto contexts = root.find("contexts");
    if (contexts == root.end() || !contexts->is_object()) {
      return fail("missing mandatory key in YAML file: contexts");
    }
    if (!contexts->contains("main")) return fail("the syntax definition has no main context");
    // Named contexts first, so references resolve whatever their order.
    for (const auto& [key, value] : contexts->items()) {
      grammar_.repository.emplace_back(key, grammar_.add_rule());
    }
    for (const auto& [key, value] : contexts->items()) {
      // The loop above added a rule for each key, so this lookup fills that same rule and pointers
      // taken to it earlier stay correct.
      Rule* context = grammar_.find(key);
      if (!value.is_array()) return fail("context " + key + " is not a list");
      fill_context(context, value, 0);
      if (key == "prototype") {
        context->is_prototype = true;
        grammar_.prototype = context;
      }
    }
    // This has to follow the filling loop, since a meta_scope in main assigns the rule's name and
    // would overwrite the scope put there.
    grammar_.root = grammar_.find("main");
    // The definition's scope sits under everything main shows.
    ScopeList main_meta = std::move(grammar_.root->name);
    // With scope "source.x" and a main meta_scope of "meta.y" the name becomes "source.x meta.y";
    // without a meta_scope it is "source.x" alone.
    grammar_.root->name = ScopeList::from(grammar_.scope + (main_meta.text.empty() ? "" : " " + main_meta.text));
    return true;
  }

 private:
  static utils::Unexpected<Error> fail(std::string message) {
    return utils::unexpected(Error{std::move(message), {}, {}, {}});
  }

  // Replaces each {{name}} by the variable's value, itself expanded. With ident set to [a-z]+, the
  // pattern {{ident}}: becomes [a-z]+: in the result. At depth 16 the value is inserted as it
  // stands, which ends a cycle. An opening {{ with no closing braces is copied literally.
  std::string expand(std::string_view pattern, int depth = 0) const {
    std::string out;
    out.reserve(pattern.size());
    std::size_t i = 0;
    while (i < pattern.size()) {
      if (pattern.compare(i, 2, "{{") == 0) {
        const std::size_t close = pattern.find("}}", i + 2);
        if (close != std::string_view::npos) {
          const std::string_view key = pattern.substr(i + 2, close - i - 2);
          for (const auto& [name, value] : variables_) {
            if (name != key) continue;
            // Variables may refer to variables; a cycle stops expanding.
            out += depth < 16 ? expand(value, depth + 1) : value;
            break;
          }
          // Reached for unknown names too, so a reference to an undefined variable disappears from
          // the pattern.
          i = close + 2;
          continue;
        }
      }
      out += pattern[i++];
    }
    return out;
  }

  // Each entry is handled by the first key that fits, in the order tested here, so an entry with
  // meta_scope has its match ignored. Patterns keep the order of the list, while a repeated meta
  // key replaces the earlier value.
  void fill_context(Rule* context, const Json& entries, int depth) {
    context->kind = Rule::Kind::Container;
    for (const Json& entry : entries) {
      if (!entry.is_object()) continue;
      if (const auto it = entry.find("meta_scope"); it != entry.end() && it->is_string()) {
        context->name = ScopeList::from(it->get<std::string>());
        continue;
      }
      if (const auto it = entry.find("meta_content_scope"); it != entry.end() && it->is_string()) {
        context->content_name = ScopeList::from(it->get<std::string>());
        continue;
      }
      if (const auto it = entry.find("meta_include_prototype"); it != entry.end() && it->is_boolean()) {
        context->include_prototype = it->get<bool>();
        continue;
      }
      if (const auto it = entry.find("include"); it != entry.end() && it->is_string()) {
        context->patterns.push_back(reference(it->get<std::string>()));
        continue;
      }
      if (entry.contains("match")) {
        Include include;
        // `depth` is passed on unchanged; it grows in targets(), where an inline context opens a
        // new level.
        include.rule = match_rule(entry, depth);
        context->patterns.push_back(std::move(include));
      }
    }
  }

  // "scope:source.c#strings" gives an external include with scope "source.c" and name "strings".
  // Without a # the name stays empty, and without the "scope:" prefix the whole text names a
  // context of this grammar.
  Include reference(const std::string& text) {
    Include out;
    if (text.rfind("scope:", 0) == 0) {
      out.kind = Include::Kind::External;
      const std::string rest = text.substr(6);
      const std::size_t hash = rest.find('#');
      out.scope = rest.substr(0, hash);
      if (hash != std::string::npos) out.name = rest.substr(hash + 1);
    } else {
      out.kind = Include::Kind::Repository;
      out.name = text;
    }
    return out;
  }

  // The result is indexed by group number. A lone key "3" gives four elements, of which 0 to 2 are
  // default captures.
  std::vector<Capture> captures(const Json& entry, const char* key) {
    std::vector<Capture> out;
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_object()) return out;
    for (const auto& [index_text, value] : it->items()) {
      // Three digits cap the index at 999, so a definition cannot force a huge resize, and stoul
      // sees digits alone.
      if (!value.is_string() || index_text.empty() || index_text.size() > 3 ||
          index_text.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      const std::size_t index = std::stoul(index_text);
      if (out.size() <= index) out.resize(index + 1);
      out[index].name = ScopeList::from(value.get<std::string>());
    }
    return out;
  }

  // Accepts three shapes: a context name, one inline context (a list whose first item is a
  // mapping), or a list of several targets. [a, b] gives two references, while a list of lists
  // gives one anonymous context for each inner list. An empty list gives no targets.
  std::vector<Include> targets(const Json& value, int depth) {
    std::vector<Include> out;
    auto anonymous = [&](const Json& entries) {
      Rule* context = grammar_.add_rule();
      // Past the limit the context is still added and referenced but stays unfilled, so the
      // include has a rule to point to and the recursion ends.
      if (depth < kMaxDepth) fill_context(context, entries, depth + 1);
      Include include;
      include.rule = context;
      out.push_back(std::move(include));
    };
    if (value.is_string()) {
      out.push_back(reference(value.get<std::string>()));
    } else if (value.is_array() && !value.empty() && value.front().is_object()) {
      anonymous(value);
    } else if (value.is_array()) {
      for (const Json& item : value) {
        if (item.is_string()) {
          out.push_back(reference(item.get<std::string>()));
        } else if (item.is_array()) {
          anonymous(item);
        }
      }
    }
    return out;
  }

  Rule* match_rule(const Json& entry, int depth) {
    Rule* rule = grammar_.add_rule();
    rule->kind = Rule::Kind::Match;
    // The Regex is not compiled here, so a malformed pattern does not make loading fail; it shows
    // up at first use.
    rule->match = std::make_unique<Regex>(expand(text_of(entry, "match")));
    rule->name = ScopeList::from(text_of(entry, "scope"));
    rule->captures = captures(entry, "captures");
    if (const auto it = entry.find("pop"); it != entry.end()) {
      // `pop: true` means one level and `pop: 2` means two. False, zero, negative numbers and
      // other types give 0, which leaves the action as it was.
      const std::uint32_t count = it->is_boolean() ? (it->get<bool>() ? 1u : 0u)
                                  : it->is_number_integer() ? static_cast<std::uint32_t>(std::max(0, it->get<int>()))
                                                            : 0u;
      if (count > 0) {
        rule->action = Rule::Action::Pop;
        rule->pop_count = count;
      }
    }
    // Tested after pop, so push, set or embed replaces the Pop action while pop_count keeps its
    // value: an entry with `pop: 1` and `push` ends up as Push with a count of 1. Among the three,
    // push is taken before set and set before embed.
    if (const auto it = entry.find("push"); it != entry.end()) {
      rule->action = Rule::Action::Push;
      rule->targets = targets(*it, depth);
    } else if (const auto set = entry.find("set"); set != entry.end()) {
      rule->action = Rule::Action::Set;
      rule->targets = targets(*set, depth);
    } else if (const auto embed = entry.find("embed"); embed != entry.end()) {
      // An embedded definition runs until the escape pattern matches: the
      // same frame as a begin/end rule whose begin is this match.
      rule->action = Rule::Action::Embed;
      rule->kind = Rule::Kind::BeginEnd;
      rule->patterns = targets(*embed, depth);
      rule->content_name = ScopeList::from(text_of(entry, "embed_scope"));
      rule->end_source = expand(text_of(entry, "escape"));
      // An escape with backreferences depends on the text the begin match captured, so `end` stays
      // unset and just the source is kept for substitution.
      if (!has_backreferences(rule->end_source)) rule->end = std::make_unique<Regex>(rule->end_source);
      rule->end_captures = captures(entry, "escape_captures");
    }
    return rule;
  }

  Grammar& grammar_;
  std::vector<std::pair<std::string, std::string>> variables_;
};

}  // namespace

Result<std::unique_ptr<Grammar>> load_sublime_grammar(std::string_view yaml) {
  // The parsed tree can be dropped on return because the loader copies the strings it keeps. If
  // loading fails, the half-filled grammar is freed with its unique_ptr.
  SELVO_TRY(auto root, parse_yaml(yaml));
  auto grammar = std::make_unique<Grammar>();
  SELVO_CHECK(SublimeLoader(*grammar).load(root));
  return grammar;
}

}  // namespace selvo::library::highlight
