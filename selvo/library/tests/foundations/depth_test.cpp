// How deep values nest (`Value::depth`), and values nested a million levels
// deep freed without recursion.

#include <gtest/gtest.h>

#include <string>

#include "selvo/library/elements/foundations.hpp"
#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/selector.hpp"

namespace selvo::library {
namespace {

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

}  // namespace
}  // namespace selvo::library
