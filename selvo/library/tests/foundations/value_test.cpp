/*
 * Checks the dynamic Value type through its public calls: kind names, sharing with copy on write,
 * moves, stable hashing, display and debug text, and casts to C++ types with their error messages.
 * Several tests walk a table of rows and tie a failure to its row by a trace or a streamed label.
 * The hash tests compare a value's hash with one made by feeding a StableHasher by hand, so a
 * change in the order, width or framing of the fed bytes shows up. Helpers between the tests build
 * values and expected hashes, and no test relies on state left by another.
 */
#include "selvo/library/foundations/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <type_traits>
#include <vector>

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace value_test {

// Display text puts these bytes before a negative number in place of the ASCII hyphen, as the
// DisplayTable rows for -5, -0.5 and -3.20 expect.
const std::string kMinus = "\xE2\x88\x92";

Value str(std::string_view text) { return Value::from_str(Str(text)); }

utils::Hash128 hash(const Value& v) { return utils::hash128(v); }

// Feeds what the value's hash must feed, written out by hand.
template <class F>
utils::Hash128 expected_hash(Kind kind, F feed) {
  // The kind is fed before the payload, so payloads with the same bits under different kinds still
  // feed different bytes. The callback adds only what follows the kind.
  utils::StableHasher hasher;
  hasher.write_usize(static_cast<std::uint64_t>(kind));
  feed(hasher);
  return hasher.finish128();
}

// The three spellings of a kind can all differ: Kind::Relative is "relative" for short, "relative
// length" in cast messages and "Relative Length" as a title.
TEST(Value, TypeNamesFollowTheKindTable) {
  struct Case {
    Kind kind;
    const char* name;
    const char* long_name;
    const char* title;
  };
  const Case cases[] = {
      {Kind::None, "none", "none", "None"},
      {Kind::Bool, "bool", "boolean", "Boolean"},
      {Kind::Int, "int", "integer", "Integer"},
      {Kind::Relative, "relative", "relative length", "Relative Length"},
      {Kind::Str, "str", "string", "String"},
      {Kind::Dict, "dictionary", "dictionary", "Dictionary"},
      {Kind::Func, "function", "function", "Function"},
      {Kind::Module, "module", "module", "Module"},
  };
  for (const Case& c : cases) {
    Type t = Type::of(c.kind);
    EXPECT_EQ(t.short_name(), c.name);
    EXPECT_EQ(t.long_name(), c.long_name);
    EXPECT_EQ(t.title(), c.title);
  }
  // The generated enumeration and the data file agree on every index.
  std::ifstream in(PILVAR_TEST_DATA "/../../tools/value_kinds.tsv");
  // Stops here when the table cannot be opened; otherwise the loop would read nothing and the
  // cause would show only as a wrong count.
  ASSERT_TRUE(in);
  std::string line;
  int index = 0;
  while (std::getline(in, line)) {
    // Blank lines and # lines take no index, so the index stays the position among the data rows,
    // which has to match the enumeration.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string enumerator, short_name;
    // The first column is read only to step past it; the second one holds the short name.
    std::getline(fields, enumerator, '\t');
    std::getline(fields, short_name, '\t');
    // The row at the last index is not looked up by kind, but it still counts toward the total
    // checked after the loop.
    if (index < kKindCount - 1) {
      EXPECT_EQ(Type::of(static_cast<Kind>(index)).short_name(), short_name);
    }
    ++index;
  }
  EXPECT_EQ(index, kKindCount);
}

TEST(Value, TypeOfValues) {
  EXPECT_EQ(Value().ty(), Type::of(Kind::None));
  EXPECT_EQ(Value::from_int(1).ty().long_name(), "integer");
  EXPECT_EQ(str("a").ty().long_name(), "string");
  // A value that holds a type has the type Kind::Type, whatever type it holds.
  EXPECT_EQ(Value::from_type(Type::of(Kind::Int)).ty(), Type::of(Kind::Type));
  // Asking for the type of Kind::Dyn, or reading an integer as a string, throws an internal error
  // instead of returning a failure as the casts do.
  EXPECT_THROW((void)Type::of(Kind::Dyn), utils::InternalError);
  EXPECT_THROW((void)Value::from_int(1).as_str(), utils::InternalError);
}

TEST(Value, IsCompact) {
  // Pins the size in bytes, so a payload type too big for the room inside the value fails here
  // instead of quietly enlarging the items of every array.
  EXPECT_EQ(sizeof(Value), 32u);
  Value s = str("a long string that lives on the heap");
  Value copy = s;
  // Copies share the text.
  EXPECT_EQ(copy.as_str().data(), s.as_str().data());
}

TEST(Value, CopyAndMove) {
  Array items{Value::from_int(1), str("two")};
  Value a = Value::from_array(items);
  Value b = a;
  // Both values share one array until this call, which has to give b its own copy before the push:
  // a keeps two items and b has three.
  b.as_array_mut().push_back(Value::none());
  EXPECT_EQ(a.as_array().size(), 2u);  // copy on write
  EXPECT_EQ(b.as_array().size(), 3u);
  Value moved = std::move(b);
  EXPECT_TRUE(b.is_none());  // NOLINT: a moved-from value is none
  EXPECT_EQ(moved.as_array().size(), 3u);
  // Assigning over a value that already holds an array drops the three items and shares the two of
  // a.
  moved = a;
  EXPECT_EQ(moved, a);
  a.swap(moved);
  EXPECT_EQ(a.as_array().size(), 2u);
}

// Strings and collections move as bytes: the destination takes the holder's
// count (no count is gained or lost), so a change through it still copies
// what another holder shares, and the source is none.
struct HandleMoveCase {
  const char* name;
  // A factory rather than a stored value, so the test can build a second, independent value to
  // compare the holder with after the change.
  Value (*make)();
  // Changes the value in place; what `held` must not see.
  void (*change)(Value&);
};

const HandleMoveCase kHandleMoveCases[] = {
    {"heap string", [] { return str("a text longer than fifteen bytes"); }, nullptr},
    {"array", [] { return Value::from_array(Array{Value::from_int(1), str("two")}); },
     [](Value& value) { value.as_array_mut().push_back(Value::from_int(3)); }},
    {"dictionary", [] { return Value::from_dict(Dict{{Str("a"), Value::from_int(1)}}); },
     [](Value& value) { value.as_dict_mut().insert(Str("b"), Value::from_int(2)); }},
};

// Takes one handle through a move construction and then a move assignment while another value
// keeps holding the same data.
TEST(Value, HandlesMoveWithTheirCount) {
  for (const HandleMoveCase& row : kHandleMoveCases) {
    SCOPED_TRACE(row.name);
    const Value held = row.make();
    Value source = held;
    Value moved(std::move(source));
    // Starts with a long text of its own, so the move assignment has an old payload to let go of
    // instead of an empty target.
    Value assigned = str("another text longer than fifteen bytes");
    assigned = std::move(moved);
    EXPECT_TRUE(source.is_none());  // NOLINT: a moved-from value is none
    EXPECT_TRUE(moved.is_none());   // NOLINT: a moved-from value is none
    EXPECT_EQ(assigned, held);
    // The nesting depth has to travel with the handle, so it is compared apart from equality.
    EXPECT_EQ(assigned.depth(), held.depth());
    // The string row has no change to apply and ends after the move checks.
    if (row.change == nullptr) continue;
    // If the moves had lost a count, this value would look like the only owner and change the data
    // in place; the holder would then no longer equal a freshly made value.
    row.change(assigned);
    EXPECT_NE(assigned, held);
    EXPECT_EQ(held, row.make());
  }
}

// One value of every kind that can exist, made through its factory.
std::vector<Value> one_of_each_kind() {
  // The order below matters: EveryKindFollowsTheTable expects the boolean at index 2, the integer
  // at 3 and the arguments at 21. A new entry belongs at the end and needs a kind not yet in the
  // list, since that test counts distinct kinds.
  Dict dict{{Str("a"), Value::from_int(1)}};
  return {
      Value::none(),
      Value::auto_(),
      Value::from_bool(true),
      Value::from_int(-7),
      Value::from_float(2.5),
      Value::from_length({Abs::pt(1), Em(2)}),
      Value::from_angle(Angle::deg(90)),
      Value::from_ratio(Ratio(0.5)),
      Value::from_rel({Ratio(0.5), Length::from_em(Em(1))}),
      Value::from_fr(Fr(2)),
      Value::from_symbol(Symbol::plain("x")),
      Value::from_version(Version({1, 2})),
      Value::from_str(Str("a text longer than fifteen bytes")),
      Value::from_bytes(Bytes(Str("ab"))),
      Value::from_label(Label(utils::PicoStr::intern("intro"))),
      Value::from_datetime(*Datetime::from_ymd(2024, 3, 7)),
      Value::from_decimal(*Decimal::parse("1.5")),
      Value::from_duration(*Duration::from_parts(3, 5)),
      Value::from_content(Content::empty()),
      Value::from_array(Array{Value::from_int(1), str("two")}),
      Value::from_dict(dict),
      Value::from_args(Args(Span::detached(), {Arg{Span::detached(), std::nullopt,
                                                   {Value::from_int(1), Span::detached()}}})),
      Value::from_type(Type::of(Kind::Int)),
      Value::from_color(Color(colors::kRed)),
      Value::from_gradient(Gradient(LinearGradient{
          {{Color(colors::kRed), Ratio(0)}, {Color(colors::kBlue), Ratio(1)}}, Angle::zero(),
          ProcessColorSpace::Oklab, std::nullopt, true})),
  };
}

// The members generated from the kind table agree with it, and copying,
// moving and hashing work the same for every kind.
TEST(Value, EveryKindFollowsTheTable) {
  const std::vector<Value> values = one_of_each_kind();
  std::set<Kind> kinds;
  for (const Value& value : values) {
    SCOPED_TRACE(debug(value));
    kinds.insert(value.kind());
    // `visit` hands over the payload that `payload<T>()` reads.
    value.visit([&]<class T>(const T& payload) {
      // Comparing addresses shows that both ways reach the same object inside the value and not a
      // copy of it.
      EXPECT_EQ(&value.payload<T>(), &payload);
      if constexpr (!std::is_same_v<T, NonePayload>) {
        // A none value holds no other payload, so asking it for T throws. NonePayload is left out
        // because that request would succeed.
        EXPECT_THROW((void)Value().payload<T>(), utils::InternalError);
      }
    });
    const Value copy = value;
    EXPECT_EQ(copy.kind(), value.kind());
    // The debug text also covers the gradient, for which the equality check that follows cannot
    // show that the copy is faithful.
    EXPECT_EQ(debug(copy), debug(value));
    // A gradient equals nothing, its copy included.
    EXPECT_EQ(copy == value, !value.is(Kind::Gradient));
    // A gradient's copy must hash like the gradient although the two compare unequal, so here
    // equal hashes do not mean equal values.
    EXPECT_EQ(hash(copy), hash(value));
    Value source = value;
    const Value moved = std::move(source);
    EXPECT_TRUE(source.is_none());  // NOLINT: a moved-from value is none
    EXPECT_EQ(hash(moved), hash(value));
    EXPECT_EQ(repr(moved), repr(value));
  }
  // Holds only while no two entries share a kind: 25 values have to give 25 kinds.
  EXPECT_EQ(kinds.size(), values.size());
  EXPECT_TRUE(values[2].is_bool() && values[3].is_int() && values[21].is_args());
  EXPECT_FALSE(values[3].is_float());
}

// Spells out the bytes each payload feeds. Numbers are written straight from memory, so the
// expected bytes have a fixed width and follow the byte order of the machine.
TEST(Value, HashTable) {
  const auto bits = [](double f) { return std::bit_cast<std::uint64_t>(f); };
  // None and auto feed nothing after their kind, so the kind alone tells them apart.
  EXPECT_EQ(hash(Value()), expected_hash(Kind::None, [](auto&) {}));
  EXPECT_EQ(hash(Value::auto_()), expected_hash(Kind::Auto, [](auto&) {}));
  EXPECT_EQ(hash(Value::from_bool(true)), expected_hash(Kind::Bool, [](auto& h) {
              // A boolean feeds a single byte, not the eight of an integer.
              unsigned char one = 1;
              h.write(&one, 1);
            }));
  EXPECT_EQ(hash(Value::from_int(-2)), expected_hash(Kind::Int, [](auto& h) {
              std::int64_t v = -2;
              h.write(&v, 8);
            }));
  EXPECT_EQ(hash(Value::from_float(1.5)), expected_hash(Kind::Float, [&](auto& h) {
              std::uint64_t v = bits(1.5);
              h.write(&v, 8);
            }));
  // The 0xFF byte closes the text. UTF-8 never contains that byte, so a text cannot run into
  // whatever is fed after it.
  EXPECT_EQ(hash(str("ab")), expected_hash(Kind::Str, [](auto& h) { h.write("ab\xFF", 3); }));
  EXPECT_EQ(hash(Value::from_bytes(Bytes(Str("ab")))), expected_hash(Kind::Bytes, [](auto& h) {
              // Bytes feed their own 16-byte hash in place of their content, which has a fixed
              // size and needs no length or terminator.
              utils::Hash128 inner = Bytes(Str("ab")).hash();
              h.write(&inner, 16);
            }));
  Decimal d = *Decimal::parse("-1.5");
  EXPECT_EQ(hash(Value::from_decimal(d)), expected_hash(Kind::Decimal, [&](auto& h) {
              // The length goes in ahead of the serialized bytes; leaving it out would change the
              // hash of a decimal.
              h.write_usize(16);
              auto s = d.serialize();
              h.write(s.data(), 16);
            }));
  Duration dur = *Duration::from_parts(3, 5);
  EXPECT_EQ(hash(Value::from_duration(dur)), expected_hash(Kind::Duration, [](auto& h) {
              // Three seconds and five nanoseconds go in as two separate 8-byte integers, the
              // seconds first.
              std::int64_t s = 3, ns = 5;
              h.write(&s, 8);
              h.write(&ns, 8);
            }));
  EXPECT_EQ(hash(Value::from_array(Array{Value::from_int(1)})),
            expected_hash(Kind::Array, [](auto& h) {
              // The count marks where an array ends. Without it, ((1), 2) and ((1, 2)) would feed
              // the same bytes: two array kinds, then the integers 1 and 2.
              h.write_usize(1);
              h.write_usize(static_cast<std::uint64_t>(Kind::Int));
              std::int64_t v = 1;
              h.write(&v, 8);
            }));
  // Units: each number as its 64 bits; a length's absolute part (in raw
  // units) before its em part, a relative length's ratio first.
  auto write = [](auto& h, double f) {
    std::uint64_t v = std::bit_cast<std::uint64_t>(f);
    h.write(&v, 8);
  };
  EXPECT_EQ(hash(Value::from_length({Abs::pt(1), Em(2)})),
            expected_hash(Kind::Length, [&](auto& h) {
              // One point is 127 raw units, so Abs::pt(1) is fed as the number 127.0.
              write(h, 127.0);
              write(h, 2.0);
            }));
  // Abs::raw(3) involves no conversion from points, so the 3 is fed as it stands.
  EXPECT_EQ(hash(Value::from_rel({Ratio(0.5), {Abs::raw(3), Em(4)}})),
            expected_hash(Kind::Relative, [&](auto& h) {
              write(h, 0.5);
              write(h, 3.0);
              write(h, 4.0);
            }));
  EXPECT_EQ(hash(Value::from_angle(Angle::rad(1.5))),
            expected_hash(Kind::Angle, [&](auto& h) { write(h, 1.5); }));
  EXPECT_EQ(hash(Value::from_ratio(Ratio(0.25))),
            expected_hash(Kind::Ratio, [&](auto& h) { write(h, 0.25); }));
  EXPECT_EQ(hash(Value::from_fr(Fr(2))),
            expected_hash(Kind::Fraction, [&](auto& h) { write(h, 2.0); }));
  Dict dict{{Str("k"), Value::none()}};
  EXPECT_EQ(hash(Value::from_dict(dict)), expected_hash(Kind::Dict, [](auto& h) {
              h.write_usize(1);
              // A key feeds its text and terminator without a kind in front, unlike the value that
              // follows it.
              h.write("k\xFF", 2);
              h.write_usize(static_cast<std::uint64_t>(Kind::None));
            }));
}

// What an array's hash must feed, one field at a time: its length, then
// each item's kind and payload; a string's bytes then the terminator.
void feed_by_fields(utils::StableHasher& h, const Value& value) {
  if (value.is_str()) {
    h.write_usize(static_cast<std::uint64_t>(Kind::Str));
    const std::string_view text = value.as_str().view();
    // One write per byte means the comparison holds only if the hasher's result depends on the
    // sequence of bytes and not on how the writes divide it.
    for (const char c : text) h.write(&c, 1);
    const unsigned char terminator = 0xff;
    h.write(&terminator, 1);
  } else if (value.is_array()) {
    h.write_usize(static_cast<std::uint64_t>(Kind::Array));
    h.write_usize(value.as_array().size());
    // The recursion spells out strings and arrays at any depth, as long as only arrays lie between
    // them and the top.
    for (const Value& item : value.as_array()) feed_by_fields(h, item);
  } else {
    // Other kinds take the ordinary path, dictionaries included, so an array inside a dictionary
    // is not fed field by field here.
    hash_into(h, value);
  }
}

utils::Hash128 hash_by_fields(const Value& value) {
  utils::StableHasher hasher;
  feed_by_fields(hasher, value);
  return hasher.finish128();
}

Value array_of(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }

// Rows of texts, as a table's file gives them: `count` rows of `width`
// cells whose texts have `length` bytes.
Value rows_of(std::size_t count, std::size_t width, std::size_t length) {
  std::vector<Value> rows;
  for (std::size_t r = 0; r < count; ++r) {
    std::vector<Value> row;
    for (std::size_t c = 0; c < width; ++c) {
      // The letter runs on from cell to cell and wraps after z. With a width of 5, row 0 holds a
      // to e; row 5 starts at 5 * 5 = 25, which is z, and its next cell is a again.
      row.push_back(str(std::string(length, static_cast<char>('a' + (r * width + c) % 26))));
    }
    rows.push_back(array_of(std::move(row)));
  }
  return array_of(std::move(rows));
}

// Arrays of texts are hashed in blocks of bytes rather than field by field;
// the bytes, and so the hash, must be the same for texts stored in the
// value or apart from it, short or longer than a block, among items of
// other kinds and in arrays at any depth.
TEST(Value, ArrayHashFeedsItsItemsFieldByField) {
  struct Case {
    const char* what;
    Value value;
  };
  // Puts an array of texts inside a dictionary that later sits among texts, so an array is hashed
  // through another kind while its outer array is only partly fed.
  Dict dict{{Str("k"), array_of({str("x"), str("y")})}};
  // The text lengths sit around the inline limit and the block size that the labels speak of. If
  // either limit changes, these lengths have to move with it, or the rows no longer reach the
  // cases they name.
  const Case cases[] = {
      {"empty", array_of({})},
      {"one text", array_of({str("a")})},
      {"empty texts", array_of({str(""), str("")})},
      {"the longest text kept inline and one past it",
       array_of({str(std::string(15, 'i')), str(std::string(16, 'o'))})},
      {"texts longer than a block", array_of({str("a"), str(std::string(600, 'l')), str("b")})},
      {"texts filling a block to its last bytes",
       array_of({str(std::string(500, 'f')), str("abc"), str("z")})},
      {"many short rows", rows_of(1000, 5, 3)},
      {"rows of inline-long texts", rows_of(200, 5, 15)},
      {"rows of texts kept apart", rows_of(200, 3, 40)},
      {"other kinds among texts",
       array_of({str("a"), Value::from_int(7), Value::none(), str("b"), Value::from_float(0.5),
                 Value::from_dict(dict), str("c")})},
      {"texts after an item of another kind",
       array_of({Value::from_int(1), str("a"), rows_of(4, 2, 3), str(std::string(30, 'h'))})},
      {"nested arrays",
       array_of({array_of({}), array_of({array_of({str("deep"), str("er")})}), str("t"),
                 array_of({str("u")}), rows_of(3, 2, 20)})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hash(c.value), hash_by_fields(c.value)) << c.what;
  }
}

// Arrays share their items until one is changed: the copy's hash follows
// its own items, the original's stays its own.
TEST(Value, ArrayHashFollowsChangesToACopy) {
  // Large enough that the changed row lies well inside the outer array, with unchanged rows on
  // both sides of it.
  const Value table = rows_of(300, 5, 4);
  const utils::Hash128 before = hash(table);
  Value copy = table;
  EXPECT_EQ(hash(copy), before);

  Array rows = copy.as_array();
  // This row still shares its cells with the table, and the outer array shares its rows. Both
  // at_mut calls therefore have to copy before writing; otherwise the table would change too and
  // its hash would no longer equal the first one.
  Value row = rows[150];
  row.as_array_mut().at_mut(2) = str("changed");
  rows.at_mut(150) = row;
  const Value changed = Value::from_array(rows);
  EXPECT_NE(hash(changed), before);
  EXPECT_EQ(hash(changed), hash_by_fields(changed));
  EXPECT_EQ(hash(table), before);

  // With the original row back in place the content is the same again, so the hash must return to
  // its first value: it follows the content, not the changes made on the way.
  rows.at_mut(150) = table.as_array()[150];
  EXPECT_EQ(hash(Value::from_array(rows)), before);
  // A row of one cell after 300 rows of five changes both the count and the shape of the last row.
  rows.push_back(array_of({str("one more")}));
  const Value longer = Value::from_array(rows);
  EXPECT_EQ(hash(longer), hash_by_fields(longer));
  EXPECT_NE(hash(longer), before);
}

// Values that compare equal can have different hashes here, so a differing hash does not prove
// that two values are unequal.
TEST(Value, HashDistinguishesWhatEqualityJoins) {
  EXPECT_NE(hash(Value::from_int(1)), hash(Value::from_float(1.0)));
  // The two zeros are equal as floating-point numbers, but the sign bit is among the 64 bits fed
  // to the hasher.
  EXPECT_NE(hash(Value::from_float(0.0)), hash(Value::from_float(-0.0)));
  // Both decimals are one and a half; they differ in the number of digits kept after the point,
  // and the serialized form carries that.
  EXPECT_NE(hash(Value::from_decimal(*Decimal::parse("1.5"))),
            hash(Value::from_decimal(*Decimal::parse("1.50"))));
  // Entries feed the hasher in the order they were inserted, while equality ignores that order.
  Dict ab{{Str("a"), Value::from_int(1)}, {Str("b"), Value::from_int(2)}};
  Dict ba{{Str("b"), Value::from_int(2)}, {Str("a"), Value::from_int(1)}};
  EXPECT_NE(hash(Value::from_dict(ab)), hash(Value::from_dict(ba)));
  EXPECT_EQ(Value::from_dict(ab), Value::from_dict(ba));
  // A length equals the relative length it is, but hashes as another kind.
  const Value one_pt = Value::from_length(Length::from_abs(Abs::pt(1)));
  const Value one_pt_rel = Value::from_rel(Rel::from_length(Length::from_abs(Abs::pt(1))));
  EXPECT_EQ(one_pt, one_pt_rel);
  EXPECT_NE(hash(one_pt), hash(one_pt_rel));
  // Negating a zero length gives negative zeros, whose bits differ from those of the plain zero
  // length.
  EXPECT_NE(hash(Value::from_length(Length())), hash(Value::from_length(-Length())));
}

TEST(Value, UnitsAreHeldInline) {
  // All three parts differ from zero and from each other, so a part lost or swapped in a copy or
  // move would show in the comparisons.
  const Rel r{Ratio(0.5), {Abs::pt(1), Em(2)}};
  Value v = Value::from_rel(r);
  Value copy = v;
  Value moved = std::move(v);
  EXPECT_TRUE(v.is_none());  // NOLINT: a moved-from value is none
  EXPECT_EQ(copy.as_rel(), r);
  EXPECT_EQ(moved.as_rel(), r);
  EXPECT_EQ(Value::from_length(r.abs).as_length(), r.abs);
  EXPECT_EQ(Value::from_angle(Angle::deg(30)).as_angle(), Angle::deg(30));
  EXPECT_EQ(Value::from_ratio(r.rel).as_ratio(), r.rel);
  EXPECT_EQ(Value::from_fr(Fr(3)).as_fr(), Fr(3));
  EXPECT_EQ(copy.ty().long_name(), "relative length");
  EXPECT_EQ(Value::from_fr(Fr(3)).ty().long_name(), "fraction");
  // The accessors demand the exact kind in both directions, whereas the cast to Rel in CastTable
  // also takes a length.
  EXPECT_THROW((void)copy.as_length(), utils::InternalError);
  EXPECT_THROW((void)Value::from_length(r.abs).as_rel(), utils::InternalError);
}

TEST(Value, DisplayTable) {
  using E = DisplayForm::Element;
  struct Case {
    Value value;
    DisplayForm expected;
  };
  // Numbers and strings become plain text and a symbol its own element, while the other filled
  // rows become raw text in code notation. The decimal row also shows that a trailing zero is
  // kept: -3.20 does not shrink to -3.2.
  const Case cases[] = {
      {Value(), {E::Empty, ""}},
      {Value::from_int(-5), {E::Text, kMinus + "5"}},
      {Value::from_int(42), {E::Text, "42"}},
      {Value::from_float(-0.5), {E::Text, kMinus + "0.5"}},
      {Value::from_float(NAN), {E::Text, "NaN"}},
      {str("hi"), {E::Text, "hi"}},
      {Value::from_decimal(*Decimal::parse("-3.20")), {E::Text, kMinus + "3.20"}},
      {Value::from_symbol(Symbol::plain("\xE2\x86\x92")), {E::Symbol, "\xE2\x86\x92"}},
      {Value::auto_(), {E::Raw, "auto"}},
      {Value::from_bool(true), {E::Raw, "true"}},
      {Value::from_array(Array{Value::from_int(1), Value::from_int(2)}), {E::Raw, "(1, 2)"}},
      {Value::from_bytes(Bytes(Str("ab"))), {E::Raw, "bytes(2)"}},
      {Value::from_length(Length::from_abs(Abs::pt(12))), {E::Raw, "12pt"}},
      {Value::from_rel(Rel::from_ratio(Ratio(0.5))), {E::Raw, "50% + 0pt"}},
      {Value::from_angle(Angle::deg(45)), {E::Raw, "45deg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(display_form(c.value), c.expected) << repr(c.value);
}

TEST(Value, DebugForms) {
  EXPECT_EQ(debug(Value()), "None");
  EXPECT_EQ(debug(Value::auto_()), "Auto");
  // A whole float keeps its .0 and so cannot be mistaken for an integer; at 1e16 the exponent form
  // takes over.
  EXPECT_EQ(debug(Value::from_float(1.0)), "1.0");
  EXPECT_EQ(debug(Value::from_float(1e16)), "1e16");
  EXPECT_EQ(debug(Value::from_bytes(Bytes(Str("abc")))), "Bytes(3)");
  EXPECT_EQ(debug(Value::from_decimal(*Decimal::parse("1.5"))), "Decimal(1.5)");
  // Debug text has the long name of a type, integer, where repr gives the short one, as CastTable
  // shows with str.
  EXPECT_EQ(debug(Value::from_type(Type::of(Kind::Int))), "Type(integer)");
  EXPECT_EQ(debug(Value::from_array(Array{Value::from_int(1), str("a")})), "[1, \"a\"]");
  EXPECT_EQ(debug(Value::from_length(Length())), "0.0pt");
  EXPECT_EQ(debug(Value::from_length({Abs::pt(2), Em(1.5)})), "2.0pt + 1.5em");
  EXPECT_EQ(debug(Value::from_angle(Angle::deg(90))), "90.0deg");
  EXPECT_EQ(debug(Value::from_ratio(Ratio(0.5))), "50.0%");
  EXPECT_EQ(debug(Value::from_fr(Fr(1))), "1.0fr");
  // Debug text leaves out a zero length after the ratio, while the display form of the same value
  // is 50% + 0pt.
  EXPECT_EQ(debug(Value::from_rel(Rel::from_ratio(Ratio(0.5)))), "50.0%");
  EXPECT_EQ(debug(Value::from_rel({Ratio(0.5), Length::from_em(Em(1))})), "50.0% + 1.0em");
}

// Each cast of the value model, on what it accepts and on one value it
// refuses: "ok:<repr of the result>" or the message.
TEST(Value, CastTable) {
  // Turns the C++ result back into a Value so that repr can print it. Accepted and refused casts
  // both end as one string, which lets a single comparison check either.
  auto show = [](auto result, auto to_value) {
    return result ? "ok:" + repr(to_value(*result)) : result.error().message;
  };
  auto as_bool = [&](const Value& v) {
    return show(FromValue<bool>::cast(v), [](bool b) { return Value::from_bool(b); });
  };
  auto as_str = [&](const Value& v) {
    return show(FromValue<Str>::cast(v), [](Str s) { return Value::from_str(s); });
  };
  auto as_i64 = [&](const Value& v) {
    return show(FromValue<std::int64_t>::cast(v), [](std::int64_t i) { return Value::from_int(i); });
  };
  auto as_f64 = [&](const Value& v) {
    return show(FromValue<double>::cast(v), [](double f) { return Value::from_float(f); });
  };
  auto as_decimal = [&](const Value& v) {
    return show(FromValue<Decimal>::cast(v), [](Decimal d) { return Value::from_decimal(d); });
  };
  auto as_type = [&](const Value& v) {
    return show(FromValue<Type>::cast(v), [](Type t) { return Value::from_type(t); });
  };
  auto as_duration = [&](const Value& v) {
    return show(FromValue<Duration>::cast(v), [](Duration d) { return Value::from_duration(d); });
  };
  EXPECT_EQ(as_bool(Value::from_bool(true)), "ok:true");
  EXPECT_EQ(as_bool(Value::from_int(1)), "expected boolean, found integer");
  EXPECT_EQ(as_str(str("a")), "ok:\"a\"");
  // A symbol is accepted where a string is wanted and yields its text.
  EXPECT_EQ(as_str(Value::from_symbol(Symbol::plain("x"))), "ok:\"x\"");
  EXPECT_EQ(as_str(Value::none()), "expected string, found none");
  EXPECT_EQ(as_i64(Value::from_int(3)), "ok:3");
  // Conversion runs one way: an integer widens to a float, but a float is refused as an integer
  // even when it is whole, as 3.0 is.
  EXPECT_EQ(as_i64(Value::from_float(3.0)), "expected integer, found float");
  EXPECT_EQ(as_f64(Value::from_int(3)), "ok:3.0");
  EXPECT_EQ(as_f64(Value::from_float(0.5)), "ok:0.5");
  EXPECT_EQ(as_f64(str("1")), "expected float, found string");
  EXPECT_EQ(as_decimal(Value::from_decimal(*Decimal::parse("2.5"))), "ok:decimal(\"2.5\")");
  EXPECT_EQ(as_decimal(Value::from_int(2)), "expected decimal, found integer");
  EXPECT_EQ(as_type(Value::from_type(Type::of(Kind::Str))), "ok:str");
  EXPECT_EQ(as_type(str("str")), "expected type, found string");
  EXPECT_EQ(as_duration(Value::from_int(1)), "expected duration, found integer");
  auto as_length = [&](const Value& v) {
    return show(FromValue<Length>::cast(v), [](Length l) { return Value::from_length(l); });
  };
  auto as_angle = [&](const Value& v) {
    return show(FromValue<Angle>::cast(v), [](Angle a) { return Value::from_angle(a); });
  };
  auto as_ratio = [&](const Value& v) {
    return show(FromValue<Ratio>::cast(v), [](Ratio r) { return Value::from_ratio(r); });
  };
  auto as_fr = [&](const Value& v) {
    return show(FromValue<Fr>::cast(v), [](Fr f) { return Value::from_fr(f); });
  };
  auto as_rel = [&](const Value& v) {
    return show(FromValue<Rel>::cast(v), [](Rel r) { return Value::from_rel(r); });
  };
  const Value length = Value::from_length({Abs::pt(2), Em(1)});
  const Value ratio = Value::from_ratio(Ratio(0.1));
  const Value relative = Value::from_rel({Ratio(0.5), Length::from_abs(Abs::pt(1))});
  EXPECT_EQ(as_length(length), "ok:2pt + 1em");
  EXPECT_EQ(as_length(relative), "expected length, found relative length");
  EXPECT_EQ(as_angle(Value::from_angle(Angle::deg(30))), "ok:30deg");
  EXPECT_EQ(as_angle(Value::from_float(1.0)), "expected angle, found float");
  EXPECT_EQ(as_ratio(ratio), "ok:10%");
  EXPECT_EQ(as_ratio(relative), "expected ratio, found relative length");
  EXPECT_EQ(as_fr(Value::from_fr(Fr(2))), "ok:2fr");
  EXPECT_EQ(as_fr(Value::from_int(2)), "expected fraction, found integer");
  // A length or a ratio widens to a relative length whose other part is zero: 2pt + 1em becomes 0%
  // + 2pt + 1em, and 10% becomes 10% + 0pt.
  EXPECT_EQ(as_rel(length), "ok:0% + 2pt + 1em");
  EXPECT_EQ(as_rel(ratio), "ok:10% + 0pt");
  EXPECT_EQ(as_rel(relative), "ok:50% + 1pt");
  EXPECT_EQ(as_rel(Value::from_fr(Fr(1))), "expected relative length, found fraction");
  EXPECT_EQ(FromValue<Rel>::cast(ratio)->abs, Length::zero());
  // An integer for a length gets a hint; for a relative length it does not.
  auto int_as_length = FromValue<Length>::cast(Value::from_int(12));
  ASSERT_FALSE(int_as_length);
  EXPECT_EQ(int_as_length.error().hints,
            std::vector<std::string>{"a length needs a unit - did you mean 12pt?"});
  auto int_as_rel = FromValue<Rel>::cast(Value::from_int(12));
  ASSERT_FALSE(int_as_rel);
  EXPECT_EQ(int_as_rel.error().message, "expected relative length, found integer");
  EXPECT_TRUE(int_as_rel.error().hints.empty());
  // The decimal hint of the float cast.
  auto decimal_as_float = FromValue<double>::cast(Value::from_decimal(Decimal()));
  ASSERT_FALSE(decimal_as_float);
  EXPECT_EQ(decimal_as_float.error().hints,
            std::vector<std::string>{"if loss of precision is acceptable, explicitly cast the "
                                     "decimal to a float with `float(value)`"});
}

TEST(Value, CastErrors) {
  // Adding infos lists their alternatives in that order. The hint about units appears even when a
  // length is only one of the alternatives.
  const CastInfo length_or_auto = CastInfo::type(Type::of(Kind::Length)) + CastInfo::of(Kind::Auto);
  HintedString e = length_or_auto.error(Value::from_int(12));
  EXPECT_EQ(e.message, "expected length or auto, found integer");
  EXPECT_EQ(e.hints, std::vector<std::string>{"a length needs a unit - did you mean 12pt?"});

  const CastInfo label = CastInfo::of(Kind::Label);
  e = label.error(str("intro"));
  EXPECT_EQ(e.message, "expected label, found string");
  EXPECT_EQ(e.hints,
            std::vector<std::string>{"use `<intro>` or `label(\"intro\")` to create a label"});
  // The angle bracket form is offered for intro but not for a text with a space, which gets only
  // the label call.
  e = label.error(str("a b"));
  EXPECT_EQ(e.hints, std::vector<std::string>{"use `label(\"a b\")` to create a label"});
  e = label.error(str(""));
  EXPECT_EQ(e.hints, std::vector<std::string>{"use `label(\"\")` to create a label"});

  // Three alternatives are joined by commas and a final "or"; two are joined by "or" alone.
  const CastInfo three = CastInfo::of(Kind::Int) + CastInfo::of(Kind::Float) +
                         CastInfo::of(Kind::Ratio);
  EXPECT_EQ(three.error(Value::from_bool(true)).message,
            "expected integer, float, or ratio, found boolean");

  const CastInfo keywords = CastInfo::value(str("lining"), "") +
                            CastInfo::value(str("old-style"), "") + CastInfo::of(Kind::Auto);
  // The message has no found part when the value is a string and literal strings are among the
  // alternatives, since its type is not what was wrong.
  e = keywords.error(str("x"));
  EXPECT_EQ(e.message, "expected \"lining\", \"old-style\", or auto");
  EXPECT_TRUE(e.hints.empty());

  const CastInfo ab = CastInfo::value(str("a"), "") + CastInfo::value(str("b"), "");
  EXPECT_EQ(ab.error(str("c")).message, "expected \"a\" or \"b\"");
  EXPECT_EQ(CastInfo::any().error(Value()).message, "expected anything, found none");
}

}  // namespace value_test
}  // namespace selvo::library
