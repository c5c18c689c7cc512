// Building content from content (joining, repeating, styling), the walks
// over a content tree (plain text, the first match of a selector), and the
// fields of content by name.

#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

using foundations::SequenceElem;
using foundations::StyledElem;

namespace {

std::vector<Content>& children_mut(Content& sequence) {
  return sequence.to_packed_mut<SequenceElem>()->fields_mut().children;
}

// Copy on write of a styled wrapper, with its list made its own.
StyledElem& styled_mut(Content& styled) {
  return styled.to_packed_mut<StyledElem>()->fields_mut();
}

// The four cases of joining. `Right` is Content (moved from) or const
// Content& (cloned where it becomes part of the result).
template <class Right>
Content add_impl(Content left, Right&& right) {
  const bool left_seq = left.is<SequenceElem>();
  const bool right_seq = right.template is<SequenceElem>();
  if (left_seq && right_seq) {
    const std::vector<Content>& theirs = fields_of<SequenceElem>(right).children;
    std::vector<Content>& mine = children_mut(left);
    // No exact reserve: the insertion grows geometrically, so a loop that
    // joins a few children at a time stays linear.
    mine.insert(mine.end(), theirs.begin(), theirs.end());
    left.raise_depth(right.depth() - 1);
    return left;
  }
  if (left_seq) {
    const std::uint32_t depth = right.depth();
    children_mut(left).push_back(std::forward<Right>(right));
    left.raise_depth(depth);
    return left;
  }
  if (right_seq) {
    Content joined(std::forward<Right>(right));
    std::vector<Content>& theirs = children_mut(joined);
    const std::uint32_t depth = left.depth();
    theirs.insert(theirs.begin(), std::move(left));
    joined.raise_depth(depth);
    return joined;
  }
  std::vector<Content> pair;
  pair.reserve(2);
  pair.push_back(std::move(left));
  pair.push_back(std::forward<Right>(right));
  return Content::pack(SequenceElem{std::move(pair)});
}

// Content values in a field's value, depth first: content itself, and the
// items of arrays (nested ones too); nothing else.
template <class F>
bool walk_value(const Value& value, F&& on_content) {
  if (value.is(Kind::Content)) return on_content(value.as_content());
  if (value.is(Kind::Array)) {
    for (const Value& item : value.as_array()) {
      if (walk_value(item, on_content)) return true;
    }
  }
  return false;
}

// Calls `on_content` on the content in every visible field, in table order,
// until it returns true.
template <class F>
bool walk_fields(const Content& content, F&& on_content) {
  for (const ElementField& field : content.vtable().fields) {
    if (!field.is_built()) continue;
    std::optional<Value> value = field.get(content);
    if (value && walk_value(*value, on_content)) return true;
  }
  return false;
}

}  // namespace

// ---- Displaying values ------------------------------------------------------------

Content display_content(const Value& value) {
  if (value.is_content()) return value.as_content();
  if (value.is(Kind::Module)) return display_content(Module(value.as_module()).content());
  DisplayForm form = display_form(value);
  switch (form.element) {
    case DisplayForm::Element::Empty: return Content::empty();
    case DisplayForm::Element::Text: return Content::pack(text::TextElem{Str(form.text)});
    case DisplayForm::Element::Symbol:
      return Content::pack(foundations::SymbolElem{Str(form.text)});
    case DisplayForm::Element::Raw: {
      text::RawElem raw;
      raw.text = RawContent(Str(form.text));
      raw.block = false;
      raw.lang = std::optional<Str>(Str("svoc"));
      return Content::pack(std::move(raw));
    }
  }
  return Content::empty();
}

// ---- Joining and repeating --------------------------------------------------------

Content Content::sequence(std::vector<Content> children) {
  if (children.empty()) return empty();
  if (children.size() == 1) return std::move(children.front());
  return pack(SequenceElem{std::move(children)});
}

Content Content::add(Content left, Content&& right) {
  return add_impl(std::move(left), std::move(right));
}

Content Content::add(Content left, const Content& right) { return add_impl(std::move(left), right); }

void Content::add_assign(Content&& right) {
  // The taken content is the only holder of a box that only this place
  // held, so a sequence grows in place.
  Content taken = std::exchange(*this, empty());
  *this = add(std::move(taken), std::move(right));
}

void Content::add_assign(const Content& right) {
  Content taken = std::exchange(*this, empty());
  *this = add(std::move(taken), right);
}

Content Content::repeat(std::size_t count) const {
  return sequence(std::vector<Content>(count, *this));
}

// ---- Styling ------------------------------------------------------------------------

Content Content::styled(Property property) && {
  if (is<StyledElem>()) {
    Styles& styles = styled_mut(*this).styles;
    Styles single;
    single.set(std::move(property));
    styles.apply(std::move(single));
    raise_depth(nesting_depth(styles));
    return std::move(*this);
  }
  Styles single;
  single.set(std::move(property));
  return std::move(*this).styled_with_map(std::move(single));
}

Content Content::styled_with_map(Styles styles) && {
  style_in_place(std::move(styles));
  return std::move(*this);
}

void Content::style_in_place(Styles styles) {
  if (styles.empty()) return;
  if (is<StyledElem>()) {
    Styles& own = styled_mut(*this).styles;
    own.apply(std::move(styles));
    raise_depth(nesting_depth(own));
    return;
  }
  Content child = std::exchange(*this, empty());
  *this = pack(StyledElem{std::move(child), std::move(styles)});
}

// ---- Walks ----------------------------------------------------------------------------

void Content::traverse_with(void (*visit)(void* state, const Content& content), void* state) const {
  visit(state, *this);
  walk_fields(*this, [&](const Content& child) {
    child.traverse_with(visit, state);
    return false;
  });
}

std::string Content::plain_text() const {
  std::string out;
  traverse([&out](const Content& content) {
    if (const PlainText* text = content.elem().capability<PlainText>()) {
      text->plain_text(content, out);
    }
  });
  return out;
}

bool Content::find_first(const Selector& selector, std::optional<Content>& found) const {
  if (selector.matches(*this)) {
    found = *this;
    return true;
  }
  return walk_fields(*this, [&](const Content& child) { return child.find_first(selector, found); });
}

std::optional<Content> Content::query_first(const Selector& selector) const {
  std::optional<Content> found;
  find_first(selector, found);
  return found;
}

// ---- Fields by name ----------------------------------------------------------------------

std::string field_access_message(FieldAccessError error, const Content& content,
                                 std::string_view field) {
  const std::string name(content.elem().name());
  if (error == FieldAccessError::Unknown) {
    return name + " does not have field " + string_literal(field);
  }
  return "field " + string_literal(field) + " in " + name + " is not known at this point";
}

std::string field_access_message_no_default(FieldAccessError error, const Content& content,
                                            std::string_view field) {
  return field_access_message(error, content, field) + " and no default was specified";
}

namespace {

// The table entry of a visible field, by name.
const ElementField* visible_field(const Content& content, std::string_view name) {
  std::optional<std::uint8_t> id = content.elem().field_id(name);
  std::span<const ElementField> fields = content.vtable().fields;
  if (!id || *id >= fields.size()) return nullptr;
  return &fields[*id];
}

}  // namespace

utils::Expected<Value, FieldAccessError> Content::field(std::string_view name) const {
  if (name == "label") {
    if (std::optional<Label> set = label()) return Value::from_label(*set);
    return utils::unexpected(FieldAccessError::Unknown);
  }
  const ElementField* entry = visible_field(*this, name);
  if (entry == nullptr) return utils::unexpected(FieldAccessError::Unknown);
  // A field whose type is not built yet holds nothing this instance could
  // give.
  std::optional<Value> value = entry->is_built() ? entry->get(*this) : std::nullopt;
  if (!value) return utils::unexpected(FieldAccessError::Unset);
  return std::move(*value);
}

bool Content::has(std::string_view name) const {
  if (name == "label") return label().has_value();
  const ElementField* entry = visible_field(*this, name);
  return entry != nullptr && entry->is_built() && entry->has(*this);
}

utils::MessageResult<Value> Content::at(std::string_view name,
                                                std::optional<Value> default_value) const {
  utils::Expected<Value, FieldAccessError> value = field(name);
  if (value) return std::move(value).value();
  if (default_value) return std::move(*default_value);
  return utils::unexpected(field_access_message_no_default(value.error(), *this, name));
}

Dict content_fields(const Content& content) {
  Dict dict;
  for (const ElementField& field : content.vtable().fields) {
    if (!field.is_built()) continue;
    if (std::optional<Value> value = field.get(content)) dict.insert(Str(field.name), std::move(*value));
  }
  if (std::optional<Label> label = content.label()) {
    dict.insert(Str("label"), Value::from_label(*label));
  }
  return dict;
}

// ---- Plain text of the elements that have their own ---------------------------------------

void foundations::SymbolElem::plain_text(const Content& content, std::string& out) {
  out += fields_of<SymbolElem>(content).text.view();
}

void text::TextElem::plain_text(const Content& content, std::string& out) {
  out += fields_of<TextElem>(content).text.view();
}

void text::SpaceElem::plain_text(const Content&, std::string& out) { out += ' '; }

void text::SmartQuoteElem::plain_text(const Content& content, std::string& out) {
  const Settable<bool>& double_quote = fields_of<SmartQuoteElem>(content).double_;
  // Unset means the field's default: a double quote.
  out += !double_quote.is_set() || double_quote.get() ? '"' : '\'';
}

void text::RawElem::plain_text(const Content& content, std::string& out) {
  out += fields_of<RawElem>(content).text.get().view();
}

void text::RawLine::plain_text(const Content& content, std::string& out) {
  out += fields_of<RawLine>(content).text.view();
}

}  // namespace selvo::library
