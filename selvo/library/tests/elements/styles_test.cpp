/*
 * Checks style lists, the chains that link them, and the hashing, folding and printing built on
 * both. Small helpers make properties, recipes and lists. Tests then wrap lists in StyleChain
 * links, outermost first, and read fields back, where the innermost and latest entry has to win.
 * Chains borrow the lists and the links behind them, so tests keep both alive in locals or in
 * vectors that no longer grow. Later tests cover the trunk shared by several chains, exact hash
 * streams, threads sharing one list, and styles held in a Value or a styled element.
 */
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/foundations/styles.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace styles_test {

using layout::PadElem;
using model::ParElem;
using text::TextElem;

Length pt(double points) { return Length::from_abs(Abs::pt(points)); }

Property leading(double points) { return Property(ParElem::elem(), ParElem::kLeading, Block::make(pt(points))); }
Property spacing(double points) { return Property(ParElem::elem(), ParElem::kSpacing, Block::make(pt(points))); }

// Keeps the given order, which carries meaning: a later entry is newer and wins a lookup. The
// vector is taken by value so that its styles can be moved into the entries.
Styles list(std::vector<Style> styles) {
  Styles out;
  for (Style& style : styles) out.push(StyleEntry(std::move(style)));
  return out;
}

// A placeholder entry that is not a property, used where a lookup, fold or filter has to step over
// it or keep it.
Recipe recipe() { return Recipe{Span::detached(), std::nullopt, Content::empty(), false}; }

// The leading of ParElem under the chain, in points (0 when none is set).
double leading_in(const StyleChain& chain) {
  const Length* found = chain.find_as<Length>(ParElem::elem(), ParElem::kLeading);
  return found != nullptr ? found->abs.to_pt() : 0;
}

// Lists the lengths in storage order, oldest first. Entries must all be properties that hold a
// Length, since property() is dereferenced without a check. The field id is not looked at, so a
// spacing entry would be listed as well.
std::vector<double> leadings(const Styles& styles) {
  std::vector<double> out;
  for (const StyleEntry& entry : styles.entries()) {
    out.push_back(entry.property()->value.read_as<Length>(ParElem::elem(), ParElem::kLeading).abs.to_pt());
  }
  return out;
}

// ---- Lookup --------------------------------------------------------------------------

TEST(StyleChainFind, NothingOnEmptyChains) {
  Styles empty;
  StyleChain root;
  StyleChain one = root.chain(empty);
  EXPECT_EQ(one, root);  // an empty list gives the same chain back
  EXPECT_EQ(root.find(ParElem::elem(), ParElem::kLeading), nullptr);
  // Here the chain does have a link, but it sets only spacing, so the search for leading runs
  // through it and still ends with null.
  Styles other = list({spacing(3)});
  StyleChain outer(other);
  EXPECT_EQ(outer.find(ParElem::elem(), ParElem::kLeading), nullptr);
}

TEST(StyleChainFind, NewestFirstAcrossLinks) {
  struct Case {
    std::string name;
    std::vector<std::vector<double>> links;  // outermost first; 0 sets spacing instead
    double expected;
  };
  // Expected values are all nonzero, because leading_in gives 0 for an unset field and a lost
  // value must not pass as a match.
  const std::vector<Case> cases = {
      {"later in one list wins", {{1, 2}}, 2},
      {"inner list wins", {{1}, {2}}, 2},
      {"outer value when the inner sets another field", {{1}, {0}}, 1},
      {"empty links are skipped", {{1}, {}, {}}, 1},
      {"empty outer, set inner", {{}, {5}}, 5},
  };
  for (const Case& c : cases) {
    // All lists are finished before the first chain is made, as a growing vector would move the
    // Styles that the links refer to.
    std::vector<Styles> lists;
    for (const auto& link : c.links) {
      std::vector<Style> styles;
      // The case {{1}, {0}} becomes an outer list with leading 1 and an inner list with spacing 9;
      // the lookup finds no leading in the inner one and goes on to 1.
      for (double v : link) styles.push_back(v == 0 ? spacing(9) : leading(v));
      lists.push_back(list(std::move(styles)));
    }
    // Chains borrow their tails: keep every link alive in a vector sized up front.
    std::vector<StyleChain> chains;
    // One slot for the root and one per list, so no push_back reallocates and moves a link that a
    // later one uses as its tail.
    chains.reserve(lists.size() + 1);
    chains.emplace_back();
    for (const Styles& styles : lists) {
      // A link that is empty adds none, as the engine's chaining does; force
      // one anyway to test that empty links are passed over.
      chains.push_back(styles.empty() ? chains.back() : chains.back().chain(styles));
    }
    EXPECT_EQ(leading_in(chains.back()), c.expected) << c.name;
  }
}

TEST(StyleChainFind, PassesOverRecipesAndRevocations) {
  // The leading is the oldest entry, so a newest-first search has to get past the spacing, the
  // revocation and the recipe before it reaches 4.
  Styles styles = list({leading(4), recipe(), Revocation{3}, spacing(7)});
  StyleChain chain(styles);
  EXPECT_EQ(leading_in(chain), 4);
}

TEST(StyleChainFind, EveryFieldFoundThroughLinksThatSetOthers) {
  // Each link sets one field of one element, under ids past the field table
  // too (internal fields); every field must be found in its own link however
  // many links that set other fields lie in front of it.
  struct Field {
    Element elem;
    std::uint8_t id;
  };
  // Three elements times 40 ids make 120 fields. The same id occurs under all three elements, so a
  // lookup that compared ids alone would return the wrong value.
  std::vector<Field> fields;
  for (std::uint8_t id = 0; id < 40; ++id) {
    fields.push_back({ParElem::elem(), id});
    fields.push_back({TextElem::elem(), id});
    fields.push_back({PadElem::elem(), id});
  }
  std::vector<Styles> lists;
  lists.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The value i + 1 is unique and tells which link answered: i = 5 is PadElem with id 1 and
    // holds 6pt.
    lists.push_back(list({Property(fields[i].elem, fields[i].id, Block::make(pt(static_cast<double>(i + 1))))}));
  }
  std::vector<StyleChain> chains;
  chains.reserve(lists.size() + 1);
  chains.emplace_back();
  // chains[0] is the root and chains[i + 1] adds lists[i], so chains[i] holds exactly the fields
  // before i. For field 0, 119 links lie in front of the one that sets it.
  for (const Styles& styles : lists) chains.push_back(chains.back().chain(styles));
  const StyleChain& all = chains.back();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Length* found = all.find_as<Length>(fields[i].elem, fields[i].id);
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->abs.to_pt(), static_cast<double>(i + 1)) << i;
    // A chain that stops short of the link holds nothing for the field.
    EXPECT_EQ(chains[i].find(fields[i].elem, fields[i].id), nullptr) << i;
  }
  // One list that sets them all: each found at its own entry.
  std::vector<Style> every;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    every.push_back(Property(fields[i].elem, fields[i].id, Block::make(pt(static_cast<double>(i + 1)))));
  }
  const Styles one = list(std::move(every));
  const StyleChain single(one);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(single.find_as<Length>(fields[i].elem, fields[i].id)->abs.to_pt(), static_cast<double>(i + 1)) << i;
  }
}

// A long list (the document's own set rules) is looked up through what its
// storage learns of it; the answers are those of reading it newest first.
TEST(StyleChainFind, LongListsAnswerAsShortOnes) {
  // Builds 39 entries: 30 text properties, a recipe after ids 0, 7, 14, 21 and 28, then the four
  // pushed below. The recipes make an entry's position differ from its field id, so mixing up the
  // two would show.
  std::vector<Style> styles;
  for (std::uint8_t id = 0; id < 30; ++id) {
    styles.push_back(Property(TextElem::elem(), id, Block::make(pt(id + 1.0))));
    if (id % 7 == 0) styles.push_back(recipe());
  }
  styles.push_back(leading(1));
  styles.push_back(spacing(2));
  styles.push_back(leading(3));  // newer than the first leading
  styles.push_back(Revocation{0});
  Styles long_list = list(std::move(styles));
  // Guards the premise of the test: if the threshold were raised to this size or beyond, the list
  // would count as short and the checks below would prove nothing about long ones.
  ASSERT_GT(long_list.size(), StyleStore::kLinearEntries);
  const StyleChain chain(long_list);
  EXPECT_EQ(leading_in(chain), 3);
  for (std::uint8_t id = 0; id < 30; ++id) {
    EXPECT_EQ(chain.find_as<Length>(TextElem::elem(), id)->abs.to_pt(), id + 1.0) << int{id};
  }
  // Fields the list does not set: other ids, another element with the same ids.
  EXPECT_EQ(chain.find(TextElem::elem(), 30), nullptr);
  EXPECT_EQ(chain.find(PadElem::elem(), 3), nullptr);
  // An inner short list still comes first, the long one answers behind it.
  const Styles inner = list({leading(8)});
  EXPECT_EQ(leading_in(chain.chain(inner)), 8);
  // The inner list sets only leading, so text field 4 has to come from the long list behind it,
  // where id 4 holds 4 + 1 = 5pt.
  EXPECT_EQ(chain.chain(inner).find_as<Length>(TextElem::elem(), 4)->abs.to_pt(), 5);
}

// A list changed after it was looked up answers with its new entries; a link
// made before it grew keeps seeing the entries it was made with.
TEST(StyleChainFind, ChangedListsAnswerAfresh) {
  std::vector<Style> styles;
  for (std::uint8_t id = 0; id < 20; ++id) styles.push_back(Property(TextElem::elem(), id, Block::make(pt(1))));
  styles.push_back(leading(1));
  Styles styles_list = list(std::move(styles));
  Styles shared = styles_list;  // shares the storage until one of them changes
  // Looking up before the change matters: whatever the storage has learned by now must not be used
  // to answer for the changed list.
  EXPECT_EQ(leading_in(StyleChain(styles_list)), 1);
  // The storage is still shared with the copy here, so the change has to split the two:
  // styles_list answers 2 while shared stays at 1.
  styles_list.set(leading(2));
  EXPECT_EQ(leading_in(StyleChain(styles_list)), 2);
  EXPECT_EQ(leading_in(StyleChain(shared)), 1);
  EXPECT_EQ(StyleChain(styles_list).find(ParElem::elem(), ParElem::kSpacing), nullptr);
  // The link is made between two changes. It has to go on answering 2 after the next one, while a
  // link made afterwards sees 5.
  const StyleChain before(styles_list);
  styles_list.set(leading(5));
  EXPECT_EQ(leading_in(before), 2);
  EXPECT_EQ(leading_in(StyleChain(styles_list)), 5);
}

TEST(StyleChainGet, DefaultWhenUnset) {
  // The recipe is newer than the spacing, so reading 7 also shows that get passes over entries
  // that are not properties.
  Styles styles = list({spacing(7), recipe()});
  StyleChain chain(styles);
  EXPECT_EQ(chain.get(ParElem::elem(), ParElem::kLeading, pt(11)).abs.to_pt(), 11);
  EXPECT_EQ(chain.get(ParElem::elem(), ParElem::kSpacing, pt(11)).abs.to_pt(), 7);
}

TEST(StyleChainGet, FoldsInnerOverOuterThenDefault) {
  // Lists of lengths, folded by appending outer before inner.
  using List = std::vector<std::int64_t>;
  // The older list goes in front, so a fold reads from oldest to newest. With 3 and 2 in the inner
  // list, 1 in the outer and 0 as default: {3}, {2, 3}, {1, 2, 3}, {0, 1, 2, 3}. A wrong order or
  // a skipped link shows directly in the result.
  auto append = [](List inner, const List& outer) {
    List out = outer;
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
  };
  Styles outer = list({Property(ParElem::elem(), ParElem::kJustificationLimits, Block::make(List{1}))});
  // Two values for one field within a single list: a fold has to use both, where a plain lookup
  // would stop at 3. The recipe between them must not end the walk.
  Styles inner = list({Property(ParElem::elem(), ParElem::kJustificationLimits, Block::make(List{2})), recipe(),
                       Property(ParElem::elem(), ParElem::kJustificationLimits, Block::make(List{3}))});
  StyleChain root;
  StyleChain a = root.chain(outer);
  StyleChain b = a.chain(inner);
  EXPECT_EQ(b.get_folded(ParElem::elem(), ParElem::kJustificationLimits, List{0}, append), (List{0, 1, 2, 3}));
  // With nothing set, the default comes back as it is, without being folded with anything.
  EXPECT_EQ(root.get_folded(ParElem::elem(), ParElem::kJustificationLimits, List{0}, append), List{0});

  // A long list folds its own values newest first as well, whether it sets
  // the field once, several times or not at all.
  const auto limits = [](std::int64_t value) {
    return Property(ParElem::elem(), ParElem::kJustificationLimits, Block::make(List{value}));
  };
  const std::vector<std::vector<std::int64_t>> cases = {{}, {4}, {4, 5}, {4, 5, 6}};
  for (const std::vector<std::int64_t>& values : cases) {
    std::vector<Style> styles;
    for (std::uint8_t id = 0; id < 16; ++id) {
      styles.push_back(Property(TextElem::elem(), id, Block::make(pt(1))));
      // Spreads the values between the text properties, at ids 0, 5 and 10. For {4, 5}, the 4
      // follows text id 0 and the 5 follows text id 5; for the empty case the list does not set
      // the field.
      if (id % 5 == 0 && id / 5 < values.size()) styles.push_back(limits(values[id / 5]));
    }
    const Styles long_list = list(std::move(styles));
    // The 0 is the default and the 1 comes from the outer list behind the long one; both have to
    // come before the list's own values.
    List expected{0, 1};
    expected.insert(expected.end(), values.begin(), values.end());
    EXPECT_EQ(a.chain(long_list).get_folded(ParElem::elem(), ParElem::kJustificationLimits, List{0}, append),
              expected)
        << values.size();
  }
}

TEST(BlockRead, WrongTypeIsAnInternalFault) {
  // The block is written as a Rel and read as a Length. The two types are distinct to the block,
  // even though this Rel is made from a length.
  Styles styles = list({Property(ParElem::elem(), ParElem::kLeading, Block::make(Rel::from_length(pt(2))))});
  StyleChain chain(styles);
  try {
    (void)chain.find_as<Length>(ParElem::elem(), ParElem::kLeading);
    FAIL() << "no fault";
  } catch (const utils::InternalError& error) {
    // The message has to name the element and field and show the stored value, so that the bad
    // write can be traced.
    EXPECT_EQ(std::string(error.what()),
              "attempted to read a value of a different type than was written par.leading: " +
                  debug(Rel::from_length(pt(2))));
  }
}

TEST(BlockRead, WrongTypeOnAWorkerReachesTheCaller) {
  Styles styles = list({Property(ParElem::elem(), 255, Block::make(true))});
  StyleChain chain(styles);
  // launch::async forces a real second thread; a deferred call would run inside get() on this
  // thread. catch_faults turns the fault into an error result there, so the future delivers a
  // report and does not throw.
  auto result = std::async(std::launch::async, [&] {
    return utils::catch_faults([&] { return chain.get(ParElem::elem(), 255, Length()); });
  });
  auto report = result.get();
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().message,
            "attempted to read a value of a different type than was written par.label: true");
  // Uncaught on the worker, the fault still crosses to whoever waits.
  auto raw = std::async(std::launch::async,
                        [&] { return chain.get(ParElem::elem(), 255, Length()); });
  EXPECT_THROW(raw.get(), utils::InternalError);
}

// ---- Lists -------------------------------------------------------------------------------

TEST(StyleChainMaps, ToMapAndSuffix) {
  Styles outer = list({leading(3)});
  // Two values of one field in one list: flattening keeps both in order and does not reduce them
  // to the winner, hence {3, 1, 2}.
  Styles inner = list({leading(1), leading(2)});
  StyleChain root(outer);
  StyleChain chain = root.chain(inner);
  EXPECT_TRUE(StyleChain().to_map().empty());
  EXPECT_EQ(leadings(chain.to_map()), (std::vector<double>{3, 1, 2}));
  EXPECT_EQ(leadings(chain.suffix(0)), (std::vector<double>{3, 1, 2}));
  // The argument counts links dropped from the outer end: 1 drops the list with 3. A count equal
  // to or above the number of links gives an empty list, not a fault.
  EXPECT_EQ(leadings(chain.suffix(1)), (std::vector<double>{1, 2}));
  EXPECT_TRUE(chain.suffix(2).empty());
  EXPECT_TRUE(chain.suffix(7).empty());
  EXPECT_EQ(chain.links(), 2u);
  // A default chain counts as one link, although it holds no entries.
  EXPECT_EQ(StyleChain().links(), 1u);
}

TEST(StylesApply, OuterFirstAndSharingKept) {
  Styles outer = list({leading(1)});
  Styles own = list({leading(2)});
  // A second holder of the same storage. apply puts the outer entries in front of own, and that
  // must not reach this holder, which stays at {2}.
  Styles other_holder = own;
  own.apply(outer);
  EXPECT_EQ(leadings(own), (std::vector<double>{1, 2}));
  EXPECT_EQ(leadings(other_holder), (std::vector<double>{2}));
  EXPECT_EQ(leadings(outer), (std::vector<double>{1}));

  Styles empty;
  empty.apply(outer);
  // An empty list has nothing to place behind the outer entries, so it takes over their storage
  // without copying.
  EXPECT_TRUE(empty.shares_with(outer));
}

TEST(StyleEntryHash, ClearedByChangesKeptByCopies) {
  Styles a = list({leading(1), spacing(2)});
  Styles b = list({leading(1), spacing(2)});
  // Calling hash() also fills the cache of the first entry. It has to happen before make_mut
  // below, so that there is a cached value for the copy to carry along.
  EXPECT_EQ(a.entries()[0].hash(), b.entries()[0].hash());
  EXPECT_EQ(a, b);
  Styles copy = a;
  copy.make_mut();
  EXPECT_FALSE(copy.shares_with(a));
  EXPECT_EQ(copy.entries()[0].cached_hash(), a.entries()[0].hash());
  Styles lifted = std::move(copy).liftable();
  // Zero means that no hash is cached. The liftable flag is part of the entry's hash stream, so
  // keeping the old value would make the lifted entry hash like the original.
  EXPECT_EQ(lifted.entries()[0].cached_hash(), 0u);
  EXPECT_TRUE(lifted.entries()[0].property()->liftable);
  EXPECT_NE(lifted.entries()[0].hash(), a.entries()[0].hash());
  EXPECT_FALSE(a.entries()[0].property()->liftable);
  EXPECT_FALSE(lifted == a);
}

TEST(StylesDebug, Forms) {
  // Id 255 prints as label and id 200 as internal. The blocks also cover three value forms: a
  // plain bool, an unset Smart, and an optional that holds false.
  Styles styles = list({Property(ParElem::elem(), 255, Block::make(true)),
                        Property(ParElem::elem(), 200, Block::make(Smart<bool>())),
                        Property(ParElem::elem(), ParElem::kJustify, Block::make(std::optional<bool>(false))),
                        Revocation{4}});
  EXPECT_EQ(debug(styles),
            "Styles [Set(par.label: true), Set(par.internal: Auto), Set(par.justify: "
            "Some(false)), RecipeIndex(4)]");
}

// ---- Trunks and roots ---------------------------------------------------------------------

Content tag() { return tag_content(ElementTag::end(Location(1), 1, ElementTagFlags{})); }
// Content that is not a tag, so its chain counts when the trunk is worked out.
Content text_content() { return Content::pack(TextElem{Str("a")}); }

TEST(StyleChainTrunk, SharedOuterPart) {
  Styles s1 = list({leading(1)});
  Styles s2 = list({leading(2)});
  Styles s3 = list({leading(3)});
  // Builds a small tree: ab and ac branch off a, while b puts s2 directly on the root. Thus ab and
  // b end in the same list but have different tails, and only the tails tell them apart.
  StyleChain root;
  StyleChain a = root.chain(s1);
  StyleChain ab = a.chain(s2);
  StyleChain ac = a.chain(s3);
  StyleChain b = root.chain(s2);

  EXPECT_FALSE(StyleChain::trunk_from_pairs({}).has_value());
  // Pairs that are all tags give no trunk at all, the same answer as for no pairs.
  std::vector<ContentChain> tags = {{tag(), ab}, {tag(), ac}};
  EXPECT_FALSE(StyleChain::trunk_from_pairs(tags).has_value());

  // The tag in the middle carries the root chain. If tags counted, the trunk would shrink to the
  // root instead of staying ab.
  std::vector<ContentChain> same = {{text_content(), ab}, {tag(), root}, {text_content(), ab}};
  EXPECT_EQ(StyleChain::trunk_from_pairs(same), ab);
  std::vector<ContentChain> sibling = {{text_content(), ab}, {text_content(), ac}};
  EXPECT_EQ(StyleChain::trunk_from_pairs(sibling), a);
  std::vector<ContentChain> shorter = {{text_content(), ab}, {text_content(), a}};
  EXPECT_EQ(StyleChain::trunk_from_pairs(shorter), a);
  // a and b meet only at the root, so the answer is an empty chain. That is a value, unlike the
  // missing trunk for tags alone.
  std::vector<ContentChain> apart = {{text_content(), a}, {text_content(), b}};
  EXPECT_EQ(StyleChain::trunk_from_pairs(apart), StyleChain());
}

Property flagged(double points, bool outside, bool liftable) {
  Property property = leading(points);
  property.outside = outside;
  property.liftable = liftable;
  return property;
}

TEST(StylesRoot, KeepsOutsideEntriesOfTheTrunk) {
  Recipe outside_recipe = recipe();
  outside_recipe.outside = true;
  // Of these five entries only the leading of 1 and the outside recipe are kept. The leading of 2
  // is liftable but not outside, which is not enough, and the revocation and the plain recipe are
  // dropped.
  Styles initial = list({flagged(1, true, false), flagged(2, false, true), outside_recipe,
                         Revocation{0}, recipe()});
  StyleChain init(initial);
  // No children that are not tags: the initial chain's outside entries.
  std::vector<ContentChain> only_tags = {{tag(), init}};
  Styles root = styles_root(only_tags, init);
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(leadings(Styles(list({}))).size(), 0u);
  EXPECT_NE(root.entries()[0].property(), nullptr);
  EXPECT_NE(root.entries()[1].recipe(), nullptr);

  // Past the shared prefix only liftable outside properties stay.
  Styles extra = list({flagged(3, true, true), flagged(4, true, false), flagged(5, false, true)});
  StyleChain inner = init.chain(extra);
  std::vector<ContentChain> children = {{text_content(), inner}};
  Styles lifted = styles_root(children, init);
  ASSERT_EQ(lifted.size(), 3u);
  EXPECT_EQ(lifted.entries()[2].property()->value.read_as<Length>(ParElem::elem(), ParElem::kLeading).abs.to_pt(),
            3);
}

// ---- Hashes --------------------------------------------------------------------------------

utils::Hash128 entry_hash(Style style) { return StyleEntry(std::move(style)).hash(); }

TEST(StyleHash, DistinctStreamsPerType) {
  Element pad = PadElem::elem();
  struct Case {
    std::string name;
    Block a;
    Block b;
  };
  const std::vector<Case> cases = {
      {"bool vs Smart<bool>", Block::make(true), Block::make(Smart<bool>(true))},
      {"Length vs Rel", Block::make(Length()), Block::make(Rel())},
      {"auto vs none", Block::make(Smart<std::optional<bool>>()),
       Block::make(Smart<std::optional<bool>>(std::optional<bool>()))},
      {"int vs uint", Block::make(std::int64_t{1}), Block::make(std::uint64_t{1})},
  };
  for (const Case& c : cases) {
    // Element and field id are the same on both sides, so a difference can only come from the
    // block.
    EXPECT_NE(entry_hash(Property(pad, 0, c.a)), entry_hash(Property(pad, 0, c.b))) << c.name;
    // In the auto and none case both blocks have the same type, so their identities match and only
    // the written value can separate them.
    if (c.name != "auto vs none") EXPECT_NE(c.a.type_id() >> 64, c.b.type_id() >> 64) << c.name;
  }
  EXPECT_EQ(entry_hash(Property(pad, 0, Block::make(Rel()))),
            entry_hash(Property(pad, 0, Block::make(Rel()))));
}

TEST(StyleHash, BlockStreamsAsWritten) {
  // The upper half of the identity, then the value by its hashing order.
  auto stream = [](const Block& block) {
    utils::StableHasher hasher;
    hash_into(hasher, block);
    return hasher.finish128();
  };
  auto expect = [](TypeIdentity id, auto&& write) {
    utils::StableHasher hasher;
    // The identity is 128 bits wide and only its upper 64 bits enter the stream.
    hasher.write_usize(static_cast<std::uint64_t>(id >> 64));
    write(hasher);
    return hasher.finish128();
  };
  using SmartNone = Smart<std::optional<bool>>;
  EXPECT_EQ(stream(Block::make(SmartNone())),
            expect(kTypeIdentity<SmartNone>, [](auto& h) { h.write_usize(0); }));
  // A set Smart writes 1, then its content: the empty optional adds 0. The stream 1, 0 therefore
  // differs from the single 0 of an unset one.
  EXPECT_EQ(stream(Block::make(SmartNone(std::optional<bool>()))),
            expect(kTypeIdentity<SmartNone>, [](auto& h) {
              h.write_usize(1);
              h.write_usize(0);
            }));
  EXPECT_EQ(stream(Block::make(Smart<bool>(true))), expect(kTypeIdentity<Smart<bool>>, [](auto& h) {
              h.write_usize(1);
              // The bool goes in as a single byte, not at the width write_usize uses for the
              // markers.
              unsigned char one = 1;
              h.write(&one, 1);
            }));
}

TEST(StyleHash, ListsHashCountThenEntryHashes) {
  utils::StableHasher empty;
  empty.write_usize(0);
  EXPECT_EQ(utils::hash128(Styles()), empty.finish128());

  Styles ab = list({leading(1), spacing(2)});
  Styles ba = list({spacing(2), leading(1)});
  Styles ab2 = list({leading(1), spacing(2)});
  EXPECT_NE(utils::hash128(ab), utils::hash128(ba));
  EXPECT_EQ(utils::hash128(ab), utils::hash128(ab2));

  utils::StableHasher manual;
  // The count comes first, then the finished hash of each entry in list order and not its
  // contents. Cached entry hashes can thus be used again, and swapping two entries changes the
  // result.
  manual.write_usize(2);
  hash_into(manual, ab.entries()[0].hash());
  hash_into(manual, ab.entries()[1].hash());
  EXPECT_EQ(utils::hash128(ab), manual.finish128());
}

struct Counted {
  // The counter is not reset anywhere, so the exact count checked below holds for one run per
  // process with no other test hashing a Counted.
  static inline std::atomic<int> hashed{0};
  int value = 0;
  friend void hash_into(utils::StableHasher& hasher, const Counted& counted) {
    ++hashed;
    hash_into(hasher, counted.value);
  }
  std::string debug() const { return "Counted"; }
};

TEST(StyleHash, EntriesHashOnce) {
  Styles styles = list({Property(ParElem::elem(), ParElem::kLeading, Block::make(Counted{1})),
                        Property(ParElem::elem(), ParElem::kSpacing, Block::make(Counted{2}))});
  (void)utils::hash128(styles);
  (void)utils::hash128(styles);
  // Two entries and two passes over the list: 2 shows that the second pass used the cached hashes,
  // where hashing afresh would give 4.
  EXPECT_EQ(Counted::hashed.load(), 2);
}

TEST(StyleHash, EntryStreamOfAProperty) {
  Property property = leading(2);
  utils::StableHasher manual;
  manual.write_usize(0);  // the variant
  hash_into(manual, ParElem::elem());
  // The field id, written as one byte. The span and the two flags follow the value, and the order
  // has to match exactly, since the hasher depends on it.
  hash_into(manual, std::uint8_t{0});
  hash_into(manual, property.value);
  hash_into(manual, Span::detached());
  hash_into(manual, false);
  hash_into(manual, false);
  EXPECT_EQ(entry_hash(property), manual.finish128());

  utils::StableHasher revocation;
  // A revocation writes its own variant number and then its index, so it cannot share a stream
  // with a property, which starts with 0.
  revocation.write_usize(2);
  revocation.write_usize(9);
  EXPECT_EQ(entry_hash(Revocation{9}), revocation.finish128());
}

}  // namespace styles_test
}  // namespace selvo::library

namespace selvo::library {
namespace styles_test {

// Getters and lazy hashes on shared lists from many threads at once; run
// under ThreadSanitizer (-DPILVAR_SANITIZE=thread) this must stay silent.
TEST(StylesConcurrency, GettersAndHashCachesFromManyThreads) {
  Styles outer = list({leading(1), spacing(2)});
  Styles inner = list({leading(3), recipe(), Revocation{1}});
  StyleChain root(outer);
  StyleChain chain = root.chain(inner);
  // Neither the lists nor the content are hashed before the threads start, so the first hash is
  // computed while all of them compete for it.
  Content content = Content::pack(TextElem{Str("shared")});
  constexpr int kThreads = 8;
  // Declared after everything the workers capture by reference. Futures from std::async wait in
  // their destructors, so the captured locals outlive the threads even on an early exit.
  std::vector<std::future<std::pair<utils::Hash128, double>>> results;
  for (int i = 0; i < kThreads; ++i) {
    results.push_back(std::async(std::launch::async, [&] {
      double sum = 0;
      for (int round = 0; round < 200; ++round) {
        sum += chain.get(ParElem::elem(), ParElem::kLeading, pt(0)).abs.to_pt();
        sum += chain.get(ParElem::elem(), ParElem::kSpacing, pt(0)).abs.to_pt();
      }
      utils::StableHasher hasher;
      hash_into(hasher, inner);
      hash_into(hasher, outer);
      hash_into(hasher, content);
      return std::make_pair(hasher.finish128(), sum);
    }));
  }
  std::vector<std::pair<utils::Hash128, double>> answers;
  for (auto& result : results) answers.push_back(result.get());
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.first, answers.front().first);
    // A round adds leading 3 from the inner list and spacing 2 from the outer one: 200 * (3 + 2) =
    // 1000.
    EXPECT_EQ(answer.second, 1000);
  }
}

// The first lookups of a long list, made from many threads at once, race to
// learn its fields; every thread gets the same answers.
TEST(StylesConcurrency, FirstLookupsOfALongListFromManyThreads) {
  std::vector<Style> styles;
  for (std::uint8_t id = 0; id < 40; ++id) styles.push_back(Property(TextElem::elem(), id, Block::make(pt(id))));
  styles.push_back(leading(7));
  const Styles long_list = list(std::move(styles));
  // No lookup is made on this thread before the workers start; one here would let the storage
  // learn its fields early and take away the race under test.
  const StyleChain chain(long_list);
  constexpr int kThreads = 8;
  std::vector<std::future<double>> results;
  for (int i = 0; i < kThreads; ++i) {
    results.push_back(std::async(std::launch::async, [&] {
      double sum = leading_in(chain);
      for (std::uint8_t id = 0; id < 40; ++id) sum += chain.find_as<Length>(TextElem::elem(), id)->abs.to_pt();
      // The list does not set this field. A false hit adds 1000, which pushes the sum away from
      // the expected 787.
      return sum + (chain.find(PadElem::elem(), 1) == nullptr ? 0 : 1000);
    }));
  }
  // 7 for the leading, plus 0 + 1 + ... + 39 = 780 for the text fields.
  for (auto& result : results) EXPECT_EQ(result.get(), 7 + 39 * 40 / 2);
}

}  // namespace styles_test
}  // namespace selvo::library

namespace selvo::library {
namespace styles_test {

TEST(StylesValue, RowsOfTheKind) {
  Styles styles = list({leading(1)});
  Value value = Value::from_styles(styles);
  EXPECT_TRUE(value.is_styles());
  EXPECT_EQ(value.ty(), Type::of(Kind::Styles));
  EXPECT_EQ(repr(value), "styles(..)");
  EXPECT_EQ(debug(value), "Styles [Set(par.leading: " + debug(pt(1)) + ")]");
  // Values of this kind compare unequal even to themselves, and two empty lists do as well, so
  // equality cannot be used to tell whether two such values hold the same styles.
  EXPECT_FALSE(value == value);
  EXPECT_FALSE(Value::from_styles(Styles()) == Value::from_styles(Styles()));
  EXPECT_EQ(display_form(value).text, "styles(..)");
  utils::StableHasher expected;
  // The kind number goes in front of the list's own stream.
  expected.write_usize(static_cast<std::uint64_t>(Kind::Styles));
  hash_into(expected, styles);
  EXPECT_EQ(utils::hash128(value), expected.finish128());
  // Copies share the entries.
  Value copy = value;
  EXPECT_TRUE(copy.as_styles().shares_with(styles));
}

TEST(StylesValue, StyledElementFields) {
  using foundations::StyledElem;
  Styles styles = list({leading(1)});
  Content styled = Content::pack(StyledElem{Content::empty(), styles});
  // Index 1 is the field that holds the styles, as the sharing check below confirms; reordering
  // the element's fields would break this test.
  const ElementField& field = StyledElem::kVtable.fields[1];
  ASSERT_TRUE(field.is_built());
  EXPECT_TRUE(field.has(styled));
  EXPECT_TRUE(field.get(styled)->as_styles().shares_with(styles));
  // Even a chain with entries gives no value for this field: it is read from the element alone.
  EXPECT_FALSE(field.get_from_styles(StyleChain(styles)).has_value());
  // The list is built separately, so equality here comes from comparing entries and not from
  // shared storage. Inside an element equal styles do compare equal, unlike two Values of the
  // styles kind.
  Content same = Content::pack(StyledElem{Content::empty(), list({leading(1)})});
  Content other = Content::pack(StyledElem{Content::empty(), list({leading(2)})});
  EXPECT_EQ(styled, same);
  EXPECT_FALSE(styled == other);
}

}  // namespace styles_test
}  // namespace selvo::library
