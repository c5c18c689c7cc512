// TextMate grammars in their JSON form.
#include <nlohmann/json.hpp>

#include "grammar.hpp"
#include "json_text.hpp"

namespace selvo::library::highlight {
namespace {

using Json = nlohmann::json;

// Turns the JSON tree into rules by mutual recursion: build() makes one rule and calls patterns(),
// captures() and add_repository() for its children, and these come back to build() for each nested
// item. Every cycle passes through build(), so the depth check there bounds them all. Includes are
// recorded by kind and name and not resolved here.
class TextMateLoader final {
 public:
  explicit TextMateLoader(Grammar& grammar) : grammar_(grammar) {}

  void load(const Json& root) {
    grammar_.name = text_of(root, "name");
    grammar_.scope = text_of(root, "scopeName");
    if (const auto it = root.find("fileTypes"); it != root.end() && it->is_array()) {
      for (const Json& type : *it) {
        if (type.is_string()) grammar_.file_extensions.push_back(type.get<std::string>());
      }
    }
    // The top-level repository is read before the top-level patterns, so its names are entered
    // ahead of those in repositories nested inside patterns.
    add_repository(root);
    Rule* rule = grammar_.add_rule();
    rule->kind = Rule::Kind::Container;
    rule->name = ScopeList::from(grammar_.scope);
    rule->patterns = patterns(root);
    grammar_.root = rule;
  }

 private:
  // Nested repositories are merged into the grammar's; the first entry of
  // a name wins, as the outermost definitions are read first.
  void add_repository(const Json& object) {
    const auto it = object.find("repository");
    if (it == object.end() || !it->is_object()) return;
    for (const auto& [key, value] : it->items()) {
      if (!value.is_object() || grammar_.find(key)) continue;
      // The slot is appended before build() runs, which places the name ahead of entries that
      // build() adds from nested repositories. Those additions can also move the container's
      // elements, hence an index and not a reference.
      grammar_.repository.emplace_back(key, nullptr);
      const std::size_t slot = grammar_.repository.size() - 1;
      Rule* rule = build(value);
      grammar_.repository[slot].second = rule;
    }
  }

  std::vector<Include> patterns(const Json& object) {
    std::vector<Include> out;
    const auto it = object.find("patterns");
    if (it == object.end() || !it->is_array()) return out;
    for (const Json& item : *it) {
      if (!item.is_object()) continue;
      out.push_back(reference(item));
    }
    return out;
  }

  // An item counts as a plain include when it has neither match nor begin; otherwise it is built
  // as a rule and its include is not followed.
  Include reference(const Json& item) {
    const auto include = item.find("include");
    if (include != item.end() && include->is_string() && !item.contains("match") &&
        !item.contains("begin")) {
      return parse_include(include->get<std::string>());
    }
    Include out;
    out.kind = Include::Kind::Rule;
    out.rule = build(item);
    return out;
  }

  // "#expr" names an entry in this grammar's repository, "source.js" a whole other grammar, and
  // "source.js#expr" one entry of that grammar.
  static Include parse_include(const std::string& text) {
    Include out;
    if (text == "$self") {
      out.kind = Include::Kind::Self;
    } else if (text == "$base") {
      out.kind = Include::Kind::Base;
    } else if (!text.empty() && text[0] == '#') {
      out.kind = Include::Kind::Repository;
      out.name = text.substr(1);
    } else {
      out.kind = Include::Kind::External;
      const std::size_t hash = text.find('#');
      out.scope = text.substr(0, hash);
      if (hash != std::string::npos) out.name = text.substr(hash + 1);
    }
    return out;
  }

  std::vector<Capture> captures(const Json& object, const char* key) {
    std::vector<Capture> out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return out;
    for (const auto& [index_text, value] : it->items()) {
      if (!value.is_object() || index_text.empty() || index_text.size() > 3) continue;
      std::size_t index = 0;
      bool numeric = true;
      for (char c : index_text) {
        if (c < '0' || c > '9') numeric = false;
        // A character that is not a digit can wrap this unsigned arithmetic, which is harmless
        // because the index is discarded when `numeric` is false. Three digits keep valid indexes
        // at 999 or below.
        index = index * 10 + static_cast<std::size_t>(c - '0');
      }
      if (!numeric) continue;
      if (out.size() <= index) out.resize(index + 1);
      out[index].name = ScopeList::from(text_of(value, "name"));
      // A capture with patterns of its own gets a container rule to hold them, alongside its
      // optional name.
      if (value.contains("patterns")) {
        Rule* rule = grammar_.add_rule();
        rule->kind = Rule::Kind::Container;
        rule->patterns = patterns(value);
        out[index].rule = rule;
      }
    }
    return out;
  }

  // Returns a rule in every case, so callers need no null check. Calls that find depth_ at 0 to 64
  // are processed; one nested deeper gets the bare rule.
  Rule* build(const Json& item) {
    Rule* rule = grammar_.add_rule();
    // Nesting beyond any real grammar is cut off rather than recursed into.
    if (depth_ > kMaxDepth) return rule;
    ++depth_;
    // Restores the depth on each of the return paths below, and on an exception.
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    add_repository(item);
    rule->name = ScopeList::from(text_of(item, "name"));
    if (const auto match = item.find("match"); match != item.end() && match->is_string()) {
      rule->kind = Rule::Kind::Match;
      rule->match = std::make_unique<Regex>(match->get<std::string>());
      rule->captures = captures(item, "captures");
      return rule;
    }
    const auto begin = item.find("begin");
    if (begin == item.end() || !begin->is_string()) {
      rule->kind = Rule::Kind::Container;
      // An item with neither match nor begin is a mere group, so the name read above is dropped.
      rule->name = ScopeList();
      // Repository entries come straight to build() without passing through reference(), so an
      // entry that consists of an include is handled here.
      if (const auto include = item.find("include"); include != item.end() && include->is_string()) {
        rule->patterns.push_back(parse_include(include->get<std::string>()));
      } else {
        rule->patterns = patterns(item);
      }
      return rule;
    }
    const bool is_while = item.contains("while");
    rule->kind = is_while ? Rule::Kind::BeginWhile : Rule::Kind::BeginEnd;
    rule->match = std::make_unique<Regex>(begin->get<std::string>());
    rule->content_name = ScopeList::from(text_of(item, "contentName"));
    rule->end_source = text_of(item, is_while ? "while" : "end");
    // With backreferences `end` stays unset, since the final pattern depends on what begin
    // captured.
    if (!has_backreferences(rule->end_source)) rule->end = std::make_unique<Regex>(rule->end_source);
    rule->captures = captures(item, "beginCaptures");
    // "captures" is shorthand for both ends: a rule with just that key gets the same names for its
    // begin and its end or while match. An empty beginCaptures falls back to it as well.
    if (rule->captures.empty()) rule->captures = captures(item, "captures");
    rule->end_captures = captures(item, is_while ? "whileCaptures" : "endCaptures");
    if (rule->end_captures.empty()) rule->end_captures = captures(item, "captures");
    // Accepts a number as well as a boolean, so 1 counts as true; a string leaves the rule's
    // default.
    if (const auto last = item.find("applyEndPatternLast"); last != item.end()) {
      rule->apply_end_pattern_last = (last->is_boolean() && last->get<bool>()) ||
                                     (last->is_number() && last->get<double>() != 0);
    }
    rule->patterns = patterns(item);
    return rule;
  }

  static constexpr int kMaxDepth = 64;
  Grammar& grammar_;
  int depth_ = 0;
};

}  // namespace

Result<std::unique_ptr<Grammar>> load_textmate_grammar(std::string_view json) {
  // The false argument turns off exceptions, so malformed text comes back as a discarded value,
  // tested next.
  Json root = Json::parse(json, nullptr, false);
  if (root.is_discarded()) return utils::unexpected(Error{"the grammar is not valid JSON", {}, {}, {}});
  if (!root.is_object()) return utils::unexpected(Error{"the grammar is not a JSON object", {}, {}, {}});
  auto grammar = std::make_unique<Grammar>();
  TextMateLoader(*grammar).load(root);
  return grammar;
}

}  // namespace selvo::library::highlight
