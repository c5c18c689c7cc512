/*
 * Turns loaded definitions into what a tokenizer can try: it resolves includes into flat candidate
 * lists and finds grammars by index or scope. SyntaxSet and Syntax answer searches from the source
 * details alone; a grammar is parsed when first requested and its candidate lists are built later
 * still, rule by rule. Both steps run under once flags, so threads can share one set.
 */
#include "grammar.hpp"

#include <algorithm>
#include <unordered_set>

namespace selvo::library::highlight {
namespace {

// Folds only A to Z, whatever the locale; other bytes must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Walks includes depth first; a rule reached twice adds nothing the second
// time, which also ends include cycles.
class Collector final {
 public:
  explicit Collector(std::vector<const Rule*>& out) : out_(out) {}

  void add_list(const Grammar& grammar, const std::vector<Include>& list) {
    for (const Include& include : list) add(grammar, include);
  }

  void add_container(const Rule* rule) {
    // The rule is marked before its patterns are walked, so a container that includes itself finds
    // the mark and stops.
    if (!rule || !seen_.insert(rule).second) return;
    const Grammar& grammar = *rule->grammar;
    // The prototype's rules go ahead of the context's own patterns. Contexts that opt out, and the
    // prototype itself, are skipped.
    if (grammar.sublime && grammar.prototype && rule->include_prototype && !rule->is_prototype &&
        rule != grammar.prototype) {
      add_container(grammar.prototype);
    }
    add_list(grammar, rule->patterns);
  }

 private:
  void add(const Grammar& grammar, const Include& include) {
    switch (include.kind) {
      case Include::Kind::Rule:
        add_rule(include.rule);
        return;
      case Include::Kind::Self:
      case Include::Kind::Base:
        // This is the root of the grammar the include was written in, since add_container switches
        // to the rule's own grammar on the way down.
        add_container(grammar.root);
        return;
      case Include::Kind::Repository:
        // An unknown name yields null, which add_rule ignores, so a dangling reference adds
        // nothing.
        add_rule(grammar.find(include.name));
        return;
      case Include::Kind::External: {
        // A grammar that belongs to no set cannot reach others. The lookup may load the other
        // grammar here.
        const Grammar* other = grammar.set ? grammar.set->grammar_by_scope(include.scope) : nullptr;
        if (!other) return;
        // Without an entry name the include means the whole other definition.
        add_rule(include.name.empty() ? other->root : other->find(include.name));
        return;
      }
    }
  }

  void add_rule(const Rule* rule) {
    if (!rule) return;
    // Containers are replaced by their contents; other rules are listed themselves, in the order
    // first met.
    if (rule->kind == Rule::Kind::Container) {
      add_container(rule);
      return;
    }
    if (seen_.insert(rule).second) out_.push_back(rule);
  }

  std::vector<const Rule*>& out_;
  std::unordered_set<const Rule*> seen_;
};

}  // namespace

ScopeList ScopeList::from(std::string text) {
  ScopeList list;
  list.text = std::move(text);
  list.dynamic = list.text.find('$') != std::string::npos;
  std::string_view rest = list.text;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    std::string_view word = rest.substr(0, space);
    if (!word.empty()) list.scopes.emplace_back(word);
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return list;
}

// The list never changes once built, so the returned reference stays good for the life of the
// rule. A rule that is not a container adds its patterns directly, without its own prototype step.
const std::vector<const Rule*>& Rule::candidates() const {
  std::call_once(once_, [this] {
    Collector collector(candidates_);
    if (kind == Kind::Container) {
      collector.add_container(this);
    } else {
      collector.add_list(*grammar, patterns);
    }
  });
  return candidates_;
}

// Rules are allocated one by one, so the raw pointers in includes, root and repository stay valid
// while the vector grows.
Rule* Grammar::add_rule() {
  rules_.push_back(std::make_unique<Rule>());
  rules_.back()->grammar = this;
  return rules_.back().get();
}

Rule* Grammar::find(std::string_view name) const {
  for (const auto& [key, rule] : repository) {
    if (key == name) return rule;
  }
  return nullptr;
}

// The slot count must come from sources_, since the parameter has been moved from by then; this
// relies on sources_ being declared before slots_. The slots are a fixed array because a once_flag
// can be neither copied nor moved.
SyntaxSetData::SyntaxSetData(std::vector<SyntaxSource> sources)
    : sources_(std::move(sources)), slots_(std::make_unique<Slot[]>(sources_.size())) {}

// Uses up the slot's once flag, so grammar() never tries to load this index. It has to run before
// the first grammar() call for the index, or the grammar passed in is dropped.
void SyntaxSetData::preset(std::size_t index, std::unique_ptr<Grammar> grammar) {
  grammar->set = this;
  std::call_once(slots_[index].once, [&] { slots_[index].grammar = std::move(grammar); });
}

const Grammar& SyntaxSetData::grammar(std::size_t index) const {
  Slot& slot = slots_[index];
  std::call_once(slot.once, [&] {
    const SyntaxSource& source = sources_[index];
    std::string text = source.text ? source.text(source.text_index) : source.inline_text;
    auto loaded = source.format == SyntaxSource::Format::Sublime ? load_sublime_grammar(text)
                                                                  : load_textmate_grammar(text);
    if (loaded) {
      slot.grammar = std::move(*loaded);
    } else {
      // Text that fails to load still gets an empty root container, so users of the grammar find a
      // root and simply match nothing.
      slot.grammar = std::make_unique<Grammar>();
      slot.grammar->root = slot.grammar->add_rule();
    }
    slot.grammar->set = this;
    // The definition's own name and scope win; those of the source only fill gaps.
    if (slot.grammar->name.empty()) slot.grammar->name = source.name;
    if (slot.grammar->scope.empty()) slot.grammar->scope = source.scope;
  });
  return *slot.grammar;
}

// Runs from the last source to the first, so a later definition overrides an earlier one with the
// same scope. Scopes are compared on the sources, so only the match is loaded.
const Grammar* SyntaxSetData::grammar_by_scope(std::string_view scope) const {
  for (std::size_t i = sources_.size(); i-- > 0;) {
    if (sources_[i].scope == scope) return &grammar(i);
  }
  return nullptr;
}

// ---- SyntaxSet and Syntax ----

SyntaxSet SyntaxSet::lazy(std::vector<SyntaxSource> sources) {
  return SyntaxSet(std::make_shared<const SyntaxSetData>(std::move(sources)));
}

Result<SyntaxSet> SyntaxSet::of_one(Result<std::unique_ptr<Grammar>> loaded, bool sublime) {
  if (!loaded) return utils::unexpected(std::move(loaded.error()));
  // The details are copied so that the find functions work. No text is set, because the preset
  // grammar keeps it from being read.
  SyntaxSource source;
  source.format = sublime ? SyntaxSource::Format::Sublime : SyntaxSource::Format::TextMate;
  source.name = (*loaded)->name;
  source.scope = (*loaded)->scope;
  source.file_extensions = (*loaded)->file_extensions;
  auto data = std::make_shared<SyntaxSetData>(std::vector<SyntaxSource>{std::move(source)});
  data->preset(0, std::move(*loaded));
  return SyntaxSet(std::move(data));
}

Result<SyntaxSet> SyntaxSet::load_sublime(std::string_view yaml) {
  return of_one(load_sublime_grammar(yaml), true);
}

Result<SyntaxSet> SyntaxSet::load_textmate(std::string_view json) {
  return of_one(load_textmate_grammar(json), false);
}

std::optional<Syntax> SyntaxSet::find_by_extension(std::string_view token) const {
  for (std::size_t i = data_->size(); i-- > 0;) {
    for (const std::string& extension : data_->source(i).file_extensions) {
      if (ascii_iequals(extension, token)) return Syntax(data_, i);
    }
  }
  return std::nullopt;
}

std::optional<Syntax> SyntaxSet::find_by_name(std::string_view token) const {
  for (std::size_t i = data_->size(); i-- > 0;) {
    if (ascii_iequals(data_->source(i).name, token)) return Syntax(data_, i);
  }
  return std::nullopt;
}

std::optional<Syntax> SyntaxSet::find_by_scope(std::string_view scope) const {
  for (std::size_t i = data_->size(); i-- > 0;) {
    if (data_->source(i).scope == scope) return Syntax(data_, i);
  }
  return std::nullopt;
}

std::size_t SyntaxSet::size() const { return data_->size(); }
// The index must be below size().
Syntax SyntaxSet::at(std::size_t index) const { return Syntax(data_, index); }

const std::string& Syntax::name() const { return set_->source(index_).name; }
const std::string& Syntax::scope() const { return set_->source(index_).scope; }
std::span<const std::string> Syntax::file_extensions() const {
  return set_->source(index_).file_extensions;
}
// Unlike the accessors above, this may parse the definition on first use.
const Grammar& Syntax::grammar() const { return set_->grammar(index_); }

}  // namespace selvo::library::highlight
