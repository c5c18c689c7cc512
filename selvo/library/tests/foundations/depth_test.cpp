// How deep values nest (`Value::depth`), and values nested a million levels
// deep freed without recursion.

#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace depth_test {

Value ints(std::initializer_list<std::int64_t> items) {
  std::vector<Value> values;
  for (std::int64_t item : items) values.push_back(Value::from_int(item));
  return Value::from_array(Array(std::move(values)));
}

Value array_of(Value item) { return Value::from_array(Array{std::move(item)}); }

Value dict_of(Value item) {
  Dict dict;
  dict.insert(Str("k"), std::move(item));
  return Value::from_dict(std::move(dict));
}

Content text(std::string_view body) { return Content::pack(text::TextElem{Str(body)}); }

Content strong(Content body) {
  model::StrongElem elem;
  elem.body = std::move(body);
  return Content::pack(std::move(elem));
}

Func with(Func inner, Value bound) {
  return Func::with_args(std::move(inner), Args::from_values(Span::detached(), {&bound, 1}));
}

TEST(Depth, CountsTheNodesOnTheDeepestPath) {
  const Content leaf = text("a");
  Styles styles;
  model::StrongElem::set_delta(styles, 300);
  struct Case {
    const char* what;
    Value value;
    std::uint32_t depth;
  };
  const Case cases[] = {
      {"int", Value::from_int(1), 0},
      {"long string", Value::from_str(Str(std::string(100, 'a'))), 0},
      {"empty array", Value::from_array(Array()), 1},
      {"array of ints", ints({1, 2}), 1},
      {"array in array", array_of(ints({1})), 2},
      {"dict in array in dict", dict_of(array_of(dict_of(Value::from_int(1)))), 3},
      {"text", Value::from_content(leaf), 1},
      {"strong text", Value::from_content(strong(leaf)), 2},
      {"sequence", Value::from_content(Content::add(leaf, strong(leaf))), 3},
      {"styled strong", Value::from_content(strong(leaf).styled_with_map(styles)), 3},
      {"styles", Value::from_styles(styles), 1},
      {"arguments", Value::from_args(Args::from_values(Span::detached(), {})), 1},
      {"with", Value::from_func(with(Func(kArrayRange), ints({1}))), 3},
      {"selector", selector_value(Selector::elem(model::StrongElem::elem())), 1},
      {"before", selector_value(Selector::before(Selector::elem(model::StrongElem::elem()),
                                                 Selector::elem(text::TextElem::elem()))),
       2},
  };
  for (const Case& row : cases) EXPECT_EQ(row.value.depth(), row.depth) << row.what;
}

// Joining keeps the depth without walking the joined values.
TEST(Depth, JoinsKeepTheDeeperSide) {
  ops::Result arrays = ops::add(ints({1}), array_of(array_of(ints({2}))));
  ASSERT_TRUE(arrays);
  EXPECT_EQ(arrays->depth(), 3u);
  ops::Result dicts = ops::add(dict_of(array_of(ints({1}))), dict_of(Value::from_int(2)));
  ASSERT_TRUE(dicts);
  EXPECT_EQ(dicts->depth(), 3u);
  ops::Result content = ops::add(Value::from_content(text("a")),
                                 Value::from_content(strong(strong(text("b")))));
  ASSERT_TRUE(content);
  EXPECT_EQ(content->depth(), 4u);
}

// ---- Every field counts what it holds --------------------------------------

constexpr std::uint32_t kDeep = 24;

Content deep_content() {
  Content content = text("a");
  for (std::uint32_t i = 1; i < kDeep; ++i) content = strong(std::move(content));
  return content;
}

// Values of every shape a field may hold, each about kDeep levels deep.
std::vector<Value> deep_values() {
  Selector selector = Selector::elem(model::StrongElem::elem());
  for (std::uint32_t i = 1; i < kDeep; ++i) {
    selector = Selector::before(std::move(selector), Selector::elem(text::TextElem::elem()));
  }
  const Value content = Value::from_content(deep_content());
  return {content, array_of(content), dict_of(content), Value::from_func(with(Func(kArrayRange), content)),
          selector_value(selector)};
}

// Shallow values for the other required arguments of a constructor.
std::vector<Value> fillers() {
  return {Value::from_content(text("x")), Value::from_str(Str("a")), Value::from_int(1),
          ints({1, 2}), Value::from_func(Func(kArrayRange)),
          selector_value(Selector::elem(model::StrongElem::elem()))};
}

Arg arg(std::optional<std::string_view> name, Value value) {
  const Span span = Span::detached();
  return Arg{span, name ? std::optional<Str>(Str(*name)) : std::nullopt, Spanned<Value>{std::move(value), span}};
}

// Constructs the kind with `value` for `field` and `filler` for every other
// required one; none when the kind refuses the arguments.
std::optional<Content> construct_with(testing::TestEngine& t, const ElementVtable& kind,
                                      const ElementField& field, const Value& value, const Value& filler) {
  std::vector<Arg> items;
  for (const ElementField& other : kind.fields) {
    if (&other == &field) {
      items.push_back(arg(other.positional ? std::nullopt : std::optional(other.name), value));
    } else if (other.required) {
      items.push_back(arg(other.positional ? std::nullopt : std::optional(other.name), filler));
    }
  }
  Args args(Span::detached(), std::move(items));
  try {
    DiagResult<Content> made = kind.construct(t.engine, args);
    if (made) return std::move(made).value();
  } catch (const utils::InternalError&) {
    // A kind that needs more of the engine than the stand-in has.
  }
  return std::nullopt;
}

// What a field holds, as a value; none when unset or without a value form.
template <class Read>
std::optional<Value> held(Read read) {
  try {
    return read();
  } catch (const utils::InternalError&) {
    return std::nullopt;
  }
}

// A field type without its own count of nested values counted as a leaf,
// so values nested through it escaped the depth bound. Every field of every
// kind, given deep values through the kind's constructor and its set rule,
// must make the element or the style list at least as deep as what the
// field then holds (a value a field converts, such as an array shown as
// text, may hold less).
TEST(Depth, EveryFieldCountsWhatItHolds) {
  testing::TestEngine t;
  const std::vector<Value> deep = deep_values();
  const std::vector<Value> filler = fillers();
  std::size_t deep_fields = 0;
  for (const ElementVtable* kind : all_elements()) {
    for (const ElementField& field : kind->fields) {
      if (field.synthesized || !field.is_built()) continue;
      for (const Value& value : deep) {
        if (kind->construct != nullptr) {
          for (const Value& other : filler) {
            std::optional<Content> made = construct_with(t, *kind, field, value, other);
            if (!made) continue;
            if (std::optional<Value> got = held([&] { return field.get(*made); }); got && got->depth() > 1) {
              ++deep_fields;
              EXPECT_GE(made->depth(), got->depth())
                  << kind->name << "." << field.name << " holding " << repr(*got).substr(0, 40);
            }
            break;
          }
        }
        if (field.settable && kind->set != nullptr) {
          Args args(Span::detached(), {arg(field.name, value)});
          DiagResult<Styles> styles = kind->set(t.engine, args);
          if (!styles) continue;
          const StyleChain chain(*styles);
          if (std::optional<Value> got = held([&] { return field.get_from_styles(chain); });
              got && got->depth() > 1) {
            ++deep_fields;
            EXPECT_GE(nesting_depth(*styles) + 1, got->depth())
                << "set " << kind->name << "." << field.name << " holding " << repr(*got).substr(0, 40);
          }
        }
      }
    }
  }
  // The walk reached fields that hold deep values at all.
  EXPECT_GT(deep_fields, 100u);
}

constexpr int kLevels = 1000000;

// Freed one inside the other, a million levels take far more than the
// thread's stack.
TEST(Depth, DeepValuesAreFreed) {
  {
    Content content = text("a");
    for (int i = 0; i < kLevels; ++i) content = strong(std::move(content));
    EXPECT_EQ(content.depth(), static_cast<std::uint32_t>(kLevels) + 1);
    content = Content::empty();

    Value array = ints({});
    for (int i = 0; i < kLevels; ++i) array = dict_of(array_of(std::move(array)));
    array = Value();

    Value args = Value::from_args(Args());
    for (int i = 0; i < kLevels; ++i) {
      args = Value::from_args(Args::from_values(Span::detached(), {&args, 1}));
    }
    args = Value();

    Func func(kArrayRange);
    for (int i = 0; i < kLevels; ++i) func = with(std::move(func), Value::from_int(1));
    func = Func(kArrayRange);

    Selector selector = Selector::elem(model::StrongElem::elem());
    for (int i = 0; i < kLevels; ++i) {
      selector = Selector::before(std::move(selector), Selector::elem(text::TextElem::elem()));
    }
    selector = Selector::elem(model::StrongElem::elem());
  }
}

}  // namespace depth_test
}  // namespace selvo::library
