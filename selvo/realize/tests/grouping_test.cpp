// Grouping of paragraphs, lists and citations, and text show rules, over
// small content trees realized with stub built-in rules.

#include <gtest/gtest.h>

#include "realize_fixture.hpp"

namespace selvo::realize {
namespace realize_test {

// ---- Grouping ----

TEST(Grouping, Paragraphs) {
  // A row holds a case name, the kind of realization, a function building the content and the
  // expected line. In that line `_` is a space element while `" "` is a text holding a blank,
  // `<x>` and `</>` are the start and end tags of an element, and `styled(...)` marks content
  // whose styles differ from those of its surroundings.
  check({
      {"text, a space and text make one paragraph; the trailing space goes", Kind::Document,
       [] { return seq({text("a"), space(), text("b"), space()}); },
       "<par> par({\"a\" _ \"b\"}) </>"},
      {"a paragraph break separates paragraphs", Kind::Document,
       [] { return seq({text("a"), parbreak(), text("b")}); },
       "<par> par(\"a\") </> <par> par(\"b\") </>"},
      {"a paragraph set rule ends the paragraph before it", Kind::Document,
       [] { return seq({text("a"), styled(text("b"), with_style(&ParElem::set_justify, true))}); },
       "<par> par(\"a\") </> <par> par(\"b\") </>"},
      {"a text set rule keeps one paragraph, its run styled", Kind::Document,
       [] { return seq({text("a"), styled(text("b"), with_style(&TextElem::set_ligatures, false))}); },
       "<par> par({\"a\" styled(\"b\")}) </>"},
      {"an HTML element that stays out of paragraphs splits one", Kind::Document,
       [] { return seq({text("a"), space(), html_element(), text("b")}); },
       "<par> par(\"a\") </> elem <par> par(\"b\") </>"},
      {"an HTML element whose tag groups stays in the paragraph", Kind::Document,
       [] { return seq({text("a"), space(), html_element("span"), text("b")}); },
       "<par> par({\"a\" _ elem \"b\"}) </>"},
      {"the tags of an element opened before the text are pulled in", Kind::Document,
       [] {
         // The show rule covers the first child alone, so the tags and the "b" it yields carry
         // other styles than "c" and come out under `styled` inside the paragraph. The start tag
         // is met before any text could open a paragraph, yet must end up inside it.
         return seq({styled(Content::pack(EmphElem{text("e")}),
                            show(Selector::elem(EmphElem::elem()), text("b"))),
                     text("c")});
       },
       "<par> par({styled({<emph> \"b\" </>}) \"c\"}) </>"},
      {"tags opened before the first text and closed inside end up inside", Kind::Document,
       [] {
         // Here the rule covers both children, so what the paragraph collects shares those styles
         // and no inner `styled` is expected, unlike in the case above.
         return styled(seq({Content::pack(EmphElem{text("e")}), text("c")}),
                       show(Selector::elem(EmphElem::elem()), text("b")));
       },
       "<par> par({<emph> \"b\" </> \"c\"}) </>"},
      {"three nested groupings: paragraph, citations and text", Kind::Document,
       [] { return seq({text("a"), cite("x"), text("b")}); },
       "<par> par({\"a\" <cite> <cite-group> box(cites(cite)) </> </> \"b\"}) </>"},
  });
}

// An item's tags are not kept inside the list. The first item's start tag is out before the list
// opens; its end tag and both tags of the second item are met while the list is open and come
// after it. Hence `<item> <list> list(...) </> </> <item> </>`, where the last two tags enclose
// nothing. `list~` is a loose list.
TEST(Grouping, Lists) {
  check({
      {"items without a paragraph break make a tight list", Kind::Document,
       [] { return seq({item(text("a")), space(), item(text("b"))}); },
       "<item> <list> list(item(\"a\"), item(\"b\")) </> </> <item> </>"},
      {"a paragraph break makes the list loose", Kind::Document,
       [] { return seq({item(text("a")), parbreak(), item(text("b"))}); },
       "<item> <list> list~(item(\"a\"), item(\"b\")) </> </> <item> </>"},
      {"an item set rule keeps the list, the item keeping its styles", Kind::Document,
       [] {
         // A style for text does not interrupt a list, so both items share one list and the style
         // moves into the second item's body. The next case sets a style for the list itself,
         // which does interrupt, and two lists come out.
         return seq({item(text("a")),
                     styled(item(text("b")), with_style(&TextElem::set_ligatures, false))});
       },
       "<item> <list> list(item(\"a\"), item(styled(\"b\"))) </> </> <item> </>"},
      {"a list set rule ends the list", Kind::Document,
       [] { return seq({item(text("a")), styled(item(text("b")), with_style(&ListElem::set_tight, true))}); },
       "<item> <list> list(item(\"a\")) </> </> <item> <list> list(item(\"b\")) </> </>"},
      {"enumeration items make an enumeration", Kind::Par,
       [] { return seq({Content::pack(EnumItem{{}, text("a")}), Content::pack(EnumItem{{}, text("b")})}); },
       "<item> <enum> enum(item(\"a\"), item(\"b\")) </> </> <item> </>"},
  });
}

// Unlike paragraph breaks between list items, the space between two citations stays among the
// group's children, as `cite _ cite` shows. The second case has no paragraph grouping open, yet a
// paragraph style must still end the citation group.
TEST(Grouping, Citations) {
  check({
      {"neighbouring citations make one group", Kind::Par,
       [] { return seq({cite("x"), space(), cite("y")}); },
       "<cite> <cite-group> box(cites(cite _ cite)) </> </> <cite> </>"},
      {"a paragraph set rule between them ends the group", Kind::Par,
       [] { return seq({cite("x"), styled(cite("y"), with_style(&ParElem::set_justify, true))}); },
       "<cite> <cite-group> box(cites(cite)) </> </> <cite> <cite-group> box(cites(cite)) </> </>"},
  });
}

// ---- Text show rules ----

Content recipe_fixed(std::string_view pattern, std::string_view output, Content body) {
  // The rule is wrapped around the body, so in nested calls the innermost one is the newest rule
  // in the chain. The output is the same text whatever was matched.
  return styled(std::move(body), show(regex(pattern), text(output)));
}

// The leftmost match wins, and the newer rule wins a tie. In "xay" the older rule for "a" matches
// at offset 1 and the newer one for "y" at 2, so OLD is placed first and the rest, "y", is
// searched again for NEW. In "aabb" the match at offset 1 leaves "a" and "b", which join to "ab"
// and match once more, leaving nothing.
TEST(TextRules, Matches) {
  check({
      {"the newer of two rules at the same position wins", Kind::Par,
       [] { return recipe_fixed("ab", "OLD", recipe_fixed("ab", "NEW", text("xaby"))); },
       "\"x\" \"NEW\" \"y\""},
      {"a match further left wins over a newer one", Kind::Par,
       [] { return recipe_fixed("a", "OLD", recipe_fixed("y", "NEW", text("xay"))); },
       "\"x\" \"OLD\" \"NEW\""},
      {"a rule whose output holds its match does not loop", Kind::Par,
       [] { return recipe_fixed("a", "aa", text("xay")); }, "\"x\" \"aa\" \"y\""},
      {"a match spanning two text elements", Kind::Par,
       [] { return styled(seq({text("ab"), text("cd")}), show(regex("bc"), Func(kWrapA))); },
       "\"a\" \"A(\" \"bc\" \")\" \"d\""},
      {"a style boundary splits the search", Kind::Par,
       [] {
         // The set rule gives "cd" a style chain of its own, so "ab" and "cd" are searched as two
         // stretches and "bc" is never seen as one text. In the case before, both texts share
         // their styles and the same pattern matches across them.
         return styled(seq({text("ab"), styled(text("cd"), with_style(&TextElem::set_ligatures, false))}),
                       show(regex("bc"), text("X")));
       },
       "\"ab\" \"cd\""},
      {"a space before a line break is not searched", Kind::Par,
       [] { return recipe_fixed("a\\n", "X", seq({text("a"), space(), linebreak()})); }, "\"X\""},
      {"leading spaces are ignored", Kind::Par,
       [] { return recipe_fixed("^a", "X", seq({space(), text("a")})); }, "\"X\""},
      {"a smart quote counts as a double quote", Kind::Par,
       [] { return recipe_fixed("\"a", "X", seq({smart_quote(), text("a")})); }, "\"X\""},
      {"a literal text rule", Kind::Par,
       [] { return styled(text("a.b"), show(*Selector::text("."), text("dot"))); },
       "\"a\" \"dot\" \"b\""},
      {"math searches each symbol on its own", Kind::Math,
       [] { return recipe_fixed("x", "X", Content::pack(SymbolElem{Str("x")})); }, "\"X\""},
      {"documents put the result in a paragraph", Kind::Document,
       [] { return recipe_fixed("b", "B", text("abc")); },
       "<par> par({\"a\" styled(\"B\") \"c\"}) </>"},
      // Each match regroups the run and searches it again: the text before
      // and after a match are stretches of their own.
      {"an anchored rule matches the text before an earlier match", Kind::Par,
       [] { return recipe_fixed("a$", "Y", recipe_fixed("b", "X", text("ab"))); }, "\"Y\" \"X\""},
      {"a word boundary rule matches the text after an earlier match", Kind::Par,
       [] { return recipe_fixed("\\bc", "Z", recipe_fixed("b", "X", text("abc"))); },
       "\"a\" \"X\" \"Z\""},
      {"text joined around an empty output matches again", Kind::Par,
       [] { return styled(text("aabb"), show(regex("ab"), seq({}))); }, ""},
      {"a rule searched past an earlier match finds its next match", Kind::Par,
       [] { return recipe_fixed("ab", "P", recipe_fixed("c", "Q", text("abcab"))); },
       "\"P\" \"Q\" \"P\""},
  });
}

Content labelled(std::string_view value) {
  Content content = text(value);
  // A labelled text gets a start and an end tag, shown as `<text>` and `</>`, which an unlabelled
  // text does not. The cases use this to put tags in the middle of a run.
  content.set_label(Label(utils::PicoStr::intern("keep")));
  return content;
}

TEST(TextRules, SeveralMatchesInOneRun) {
  // Each match leaves the run's pairs in front of it and behind it as they
  // were; what lies around the match's edges is what changes.
  const Styles no_ligatures = with_style(&TextElem::set_ligatures, false);
  // In the first case the three texts join to "a xa a a", with matches at offsets 0, 3, 5 and 7.
  // The tags stand around the second text, so its two matches must come out between them and the
  // outer two outside.
  check({
      {"tags inside the run stay around the text they enclose", Kind::Par,
       [] { return recipe_fixed("a", "B", seq({text("a "), labelled("xa a"), text(" a")})); },
       "\"B\" \" \" <text> \"x\" \"B\" \" \" \"B\" </> \" \" \"B\""},
      {"in documents too", Kind::Document,
       [] { return recipe_fixed("a", "B", seq({text("a "), labelled("xa a"), text(" a")})); },
       "<par> par({styled(\"B\") \" \" <text> \"x\" styled(\"B\") \" \" styled(\"B\") </> \" \" styled(\"B\")}) </>"},
      {"weak spacing between matches takes the space before it", Kind::Par,
       [] {
         // The `true` makes the spacing weak, so the space element in front of it is dropped. The
         // later space stands between two replaced texts and is kept as `_`.
         return recipe_fixed("a", "B", seq({text("a"), space(), h_spacing(Spacing(Rel()), true),
                                            text("a"), space(), text("a")}));
       },
       "\"B\" h \"B\" _ \"B\""},
      {"an output with a set rule ends the run at each match", Kind::Par,
       [no_ligatures] {
         // At the top level the expected line shows no styles, so this output reads as a plain
         // "B"; the same rule in the document case below comes out as `styled("B")`.
         return styled(text("a a xa"), show(regex("a"), styled(text("B"), no_ligatures)));
       },
       "\"B\" \" \" \"B\" \" x\" \"B\""},
      {"in documents too", Kind::Document,
       [no_ligatures] {
         return styled(text("a a xa"), show(regex("a"), styled(text("B"), no_ligatures)));
       },
       "<par> par({styled(\"B\") \" \" styled(\"B\") \" x\" styled(\"B\")}) </>"},
      {"an output that leaves paragraphs splits the run at each match", Kind::Document,
       [] { return styled(text("a a xa"), show(regex("a"), html_element())); },
       "elem <par> par(\" \") </> elem <par> par(\" x\") </> elem"},
      {"matches on both sides of a style boundary", Kind::Par,
       [no_ligatures] {
         // One rule covers both texts, but the set rule splits them into the stretches "a a" and "
         // a a". The last match of the first stretch leaves nothing behind it, so the search has
         // to go on into the second. The blank that begins the second text is part of its text and
         // survives.
         return recipe_fixed("a", "B", seq({text("a a"), styled(text(" a a"), no_ligatures)}));
       },
       "\"B\" \" \" \"B\" \" \" \"B\" \" \" \"B\""},
      {"a line break between matches", Kind::Par,
       [] { return recipe_fixed("a", "B", seq({text("a"), space(), linebreak(), text("a a")})); },
       "\"B\" \\ \"B\" \" \" \"B\""},
      {"empty outputs leave spaces to collapse across the matches", Kind::Par,
       [] { return styled(text("a a xa a"), show(regex("a"), seq({}))); }, "\" \" \" x\" \" \""},
      {"in documents too", Kind::Document,
       [] { return styled(text("a a xa a"), show(regex("a"), seq({}))); },
       "<par> par({\" \" \" x\" \" \"}) </>"},
      {"a word boundary rule over several matches", Kind::Par,
       [] { return recipe_fixed("\\ba", "B", text("aa a ba a")); },
       "\"B\" \"B\" \" \" \"B\" \" ba \" \"B\""},
      {"an output holding its match, twice", Kind::Par,
       [] { return recipe_fixed("a", "aa", text("a a")); }, "\"aa\" \" \" \"aa\""},
      // Each match cuts the rest that the one before it left: what is left
      // of the text must stay whole however often that happens.
      {"rests cut again and again, with an output another rule matches", Kind::Par,
       [] { return recipe_fixed("b", "Q", recipe_fixed("a", "b", text("a xa xxa xxxa xxxx"))); },
       "\"Q\" \" x\" \"Q\" \" xx\" \"Q\" \" xxx\" \"Q\" \" xxxx\""},
      {"two rules taking turns", Kind::Document,
       [] { return recipe_fixed("b", "Q", recipe_fixed("a", "P", text("ab ba ab"))); },
       "<par> par({styled(\"P\") styled(\"Q\") \" \" styled(\"Q\") styled(\"P\") \" \" styled(\"P\") styled(\"Q\")}) </>"},
  });
}

TEST(TextRules, TextJoinedAroundAnEmptyOutput) {
  // A match whose output is empty joins the text in front of it with the
  // text behind it, and the next search goes on from the joint rather than
  // from the text's start: what it finds must be what a search of the
  // joined text finds, matches across the joint included.
  const Content none = seq({});
  // In the first case removing "x" from "abxcab" joins "ab" and "cab"; "abc" then starts at offset
  // 0, two bytes before the joint, so a search from the joint alone would miss it. In the third
  // case ten single "x" remain, two matches take eight, and the last two stay separate texts:
  // pieces are joined for searching, not merged into one element. In the bounded repetition
  // "bbbbc" matches from offset 1, which leaves one "b" in front.
  check({
      {"a match across the joint, from two bytes in front of it", Kind::Par,
       [none] { return recipe_fixed("abc", "Z", styled(text("abxcab"), show(regex("x"), none))); },
       "\"Z\" \"ab\""},
      {"matches across the joint, again and again", Kind::Par,
       [none] { return styled(text("aaaabbbb xaaabbby"), show(regex("ab"), none)); }, "\" x\" \"y\""},
      {"a rule matching the joined text every four bytes", Kind::Par,
       [none] { return recipe_fixed("xxxx", "Q", styled(text("xaxaxaxaxaxaxaxaxaxa"), show(regex("a"), none))); },
       "\"Q\" \"Q\" \"x\" \"x\""},
      {"a bounded repetition across the joint", Kind::Par,
       [none] { return recipe_fixed("b{2,3}c", "Q", styled(text("bbabbacbbbac"), show(regex("a"), none))); },
       "\"b\" \"Q\" \"Q\""},
      {"an unbounded repetition across the joint", Kind::Par,
       [none] { return recipe_fixed("x+y", "Q", styled(text("xxaxxaxyxa"), show(regex("a"), none))); },
       "\"Q\" \"x\""},
      {"an alternation and an optional group across the joint", Kind::Par,
       [none] { return recipe_fixed("c(?:de)?f|gh", "Q", styled(text("cadeafgahcaf"), show(regex("a"), none))); },
       "\"Q\" \"Q\" \"Q\""},
      {"an anchored rule over the joined text", Kind::Par,
       [none] { return recipe_fixed("^xx", "Q", styled(text("xaxa xa"), show(regex("a"), none))); }, "\"Q\" \" x\""},
      {"a word boundary rule over the joined text", Kind::Par,
       [none] { return recipe_fixed("\\bxy", "Q", styled(text("xay zxay"), show(regex("a"), none))); }, "\"Q\" \" zx\" \"y\""},
      {"spaces around empty outputs", Kind::Par,
       [none] { return recipe_fixed("x x", "Q", styled(text("xa a xa xa  a x"), show(regex("a"), none))); }, "\"x\" \" \" \" \" \"Q\" \"  \" \" x\""},
      {"pieces of several elements", Kind::Par,
       [none] {
         // The second match starts in the unlabelled "x" and ends in the labelled "y". Its output
         // stands where the match began, in front of the start tag, and the tags of the consumed
         // text remain as a pair that encloses nothing.
         return recipe_fixed("xy", "Q", styled(seq({text("xa"), text("ay"), space(), text("xa"), labelled("y")}), show(regex("a"), none)));
       },
       "\"Q\" _ \"Q\" <text> </>"},
      {"in documents too", Kind::Document,
       [none] { return recipe_fixed("abc", "Z", styled(text("abxcabxxc"), show(regex("x"), none))); }, "<par> par({styled(\"Z\") styled(\"Z\")}) </>"},
  });
}

TEST(TextRules, OutputsAroundSpaces) {
  // An output in place of the text behind a space may drop that space (a
  // line break does), which changes the text in front of the match: that
  // text must be searched again as it is now.
  const auto words = [](std::vector<std::string_view> pieces) {
    // Words are separated by space elements rather than blanks inside one text, because it is the
    // elements that collapsing can drop. A search still reads such an element as a blank, as the
    // case that replaces " " shows.
    std::vector<Content> children;
    for (std::string_view piece : pieces) {
      if (!children.empty()) children.push_back(space());
      children.push_back(text(piece));
    }
    return seq(std::move(children));
  };
  // In the first case the text in front of the first "b" is "a " and `a$` finds nothing there.
  // Once the line break stands in for "b", the space before it is dropped, the stretch becomes "a"
  // and the rule matches. A result remembered from the earlier search would lose the first "Q".
  check({
      {"a line break in place of the word behind a space", Kind::Par,
       [words] { return recipe_fixed("a$", "Q", styled(words({"a", "b", "a", "b"}), show(regex("b"), linebreak()))); },
       "\"Q\" \\ \"Q\" \\"},
      {"in documents too", Kind::Document,
       [words] { return recipe_fixed("a$", "Q", styled(words({"a", "b", "a", "b"}), show(regex("b"), linebreak()))); },
       "<par> par({styled(\"Q\") styled(\\) styled(\"Q\") styled(\\)}) </>"},
      {"line breaks and texts in place of words", Kind::Par,
       [words] {
         // In "ac" the newer rule replaces "c" first. The output has its own styles, so the "a"
         // before it becomes the end of a stretch and `a$` matches, giving "Q" directly before
         // "C". The space behind the earlier "C" is followed by text and stays.
         return recipe_fixed("a$", "Q", recipe_fixed("c", "C", styled(words({"a", "b", "c", "a", "b", "ac", "b"}), show(regex("b"), linebreak()))));
       },
       "\"Q\" \\ \"C\" _ \"Q\" \\ \"Q\" \"C\" \\"},
      {"line breaks in place of words, under rules the text in front cannot match", Kind::Par,
       [words] { return recipe_fixed("xy", "Q", styled(words({"a", "b", "a", "b", "xa", "b"}), show(regex("b"), linebreak()))); },
       "\"a\" \\ \"a\" \\ \"xa\" \\"},
      {"in documents too", Kind::Document,
       [words] { return recipe_fixed("xy", "Q", styled(words({"a", "b", "a", "b", "xa", "b"}), show(regex("b"), linebreak()))); },
       "<par> par({\"a\" styled(\\) \"a\" styled(\\) \"xa\" styled(\\)}) </>"},
      {"texts in place of words between spaces", Kind::Par,
       [words] { return recipe_fixed(" ", "_", recipe_fixed("b", "B", words({"a", "b", "b", "xb", "bx"}))); }, "\"a\" \"_\" \"B\" \"_\" \"B\" \"_\" \"x\" \"B\" \"_\" \"B\" \"x\""},
      {"nothing in place of words between spaces", Kind::Par,
       [words] { return recipe_fixed("x x", "Q", styled(words({"xb", "b", "x", "bxb", "x"}), show(regex("b"), seq({})))); },
       "\"Q\" _ \"Q\""},
  });
}

// Several of these cases repeat shorter ones from above, such as two rules taking turns, with runs
// of twenty letters between the matches. The two sets together cover rests stored inline and rests
// stored elsewhere, so a change to how rests are recognized needs both.
TEST(TextRules, LongRests) {
  // Rests too long to be stored inline are known again by where their bytes
  // lie; what is found in them must be what a search of their text finds.
  check({
      {"long rests cut again and again, with an output another rule matches", Kind::Par,
       [] { return recipe_fixed("b", "Q", recipe_fixed("a", "b", text("a xxxxxxxxxxxxxxxxxxxxa xxxxxxxxxxxxxxxxxxxxa xxxxxxxxxxxxxxxxxxxx"))); },
       "\"Q\" \" xxxxxxxxxxxxxxxxxxxx\" \"Q\" \" xxxxxxxxxxxxxxxxxxxx\" \"Q\" \" xxxxxxxxxxxxxxxxxxxx\""},
      {"two rules taking turns over long rests", Kind::Par,
       [] { return recipe_fixed("b", "Q", recipe_fixed("a", "P", text("ab yyyyyyyyyyyyyyyyyyyy ba yyyyyyyyyyyyyyyyyyyy ab"))); },
       "\"P\" \"Q\" \" yyyyyyyyyyyyyyyyyyyy \" \"Q\" \"P\" \" yyyyyyyyyyyyyyyyyyyy \" \"P\" \"Q\""},
      {"a long rest joined with the text behind it", Kind::Par,
       [] { return recipe_fixed("a", "B", seq({text("a xxxxxxxxxxxxxxxxxxxxa xxxxxxxxxxxxxxxxxxxx"), text("xxxxxxxxxxxxxxxxxxxxa")})); },
       "\"B\" \" xxxxxxxxxxxxxxxxxxxx\" \"B\" \" xxxxxxxxxxxxxxxxxxxx\" \"xxxxxxxxxxxxxxxxxxxx\" \"B\""},
      {"a word boundary rule over long rests", Kind::Par,
       [] { return recipe_fixed("\\ba", "B", text("aa yyyyyyyyyyyyyyyyyyyya a yyyyyyyyyyyyyyyyyyyy")); },
       "\"B\" \"B\" \" yyyyyyyyyyyyyyyyyyyya \" \"B\" \" yyyyyyyyyyyyyyyyyyyy\""},
  });
}

std::size_t occurrences(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  // The search goes on one byte after each hit, so overlapping occurrences count too: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(TextRules, ManyRulesOverALongParagraph) {
  // Every hundredth word is one that a rule matches; most rules match
  // nothing. Every match regroups the paragraph's text and searches it
  // again, which must not cost every rule a search of the whole text per
  // match (hours at this size).
  constexpr std::size_t kRules = 2000;
  // With one marker in every 100 words there are 200 markers, "k0." to "k199.", so the first 200
  // of the 2000 rules match once each and the other 1800 find nothing.
  constexpr std::size_t kWords = 20000;
  constexpr std::size_t kEvery = 100;
  Styles rules;
  for (std::size_t i = 0; i < kRules; ++i) {
    // The closing dot keeps one marker from matching inside another: without it the rule for "k1"
    // would also match the start of "k10". The selector is a literal text, so the dot stands for
    // itself.
    const std::string word = "k" + std::to_string(i) + ".";
    // All the rules go into one style list, so the text has a single link with 2000 recipes
    // instead of 2000 nested links.
    rules.push(StyleEntry(Style(Recipe{at(90), *Selector::text(word), text("K"), false})));
  }
  std::string words;
  for (std::size_t i = 0; i < kWords; ++i) {
    // Word 0 becomes "k0.", word 100 "k1." and word 19900 "k199.". Each word ends in a blank, and
    // the other words hold no "k", which the check for leftovers below relies on.
    words += i % kEvery == 0 ? "k" + std::to_string(i / kEvery) + ". " : "w" + std::to_string(i) + " ";
  }
  std::unique_ptr<Realized> r = run(Kind::Par, styled(text(words), rules));
  const std::string line = r->line();
  // The message is cut to 200 bytes because the whole line holds about twenty thousand words.
  ASSERT_TRUE(r->pairs.has_value()) << line.substr(0, 200);
  EXPECT_EQ(occurrences(line, "\"K\""), kWords / kEvery);
  // The outputs are an upper-case "K", so a lower-case one could only come from a marker that was
  // not replaced.
  EXPECT_EQ(line.find('k'), std::string::npos);
  // Word 19999 is the last one and no marker; finding it shows that the text behind the last match
  // was kept.
  EXPECT_NE(line.find("w19999"), std::string::npos);
}

TEST(TextRules, EveryMatchOfALongParagraphIsReplaced) {
  // Each match finishes the paragraph's text grouping once more; far more
  // matches than the finishing budget are progress, not a loop.
  constexpr std::size_t kWords = 2000;
  // 2000 matches are about four times `kMaxFinishes`, which is 512. If finishes that replaced a
  // match counted against the budget, the run would end in the grouping depth error.
  std::string words;
  for (std::size_t i = 0; i < kWords; ++i) words += "w ";
  // In a document the text grouping sits inside a paragraph, while for `Par` it is the outermost
  // one, so both nestings are tried.
  for (Kind kind : {Kind::Document, Kind::Par}) {
    std::unique_ptr<Realized> r = run(kind, recipe_fixed("w", "W", text(words)));
    const std::string line = r->line();
    ASSERT_TRUE(r->pairs.has_value()) << line.substr(0, 200);
    // The quoted piece is also found inside `styled("W")`, so one count fits both kinds.
    EXPECT_EQ(occurrences(line, "\"W\""), kWords);
  }
}

// In "abcab bc" the rule for "bc" first matches at offset 1, but "ab" at offset 0 is replaced and
// takes the "b". The remembered match overlaps the replaced text and must not be used again: "c"
// is left over, "ab" matches next, and the following "bc" is found in the last rest.
TEST(TextRules, MatchesOfOneTextInMath) {
  // In math a text is searched on its own, and the rest behind each match
  // again; the rules whose earlier search reached past the match are not
  // searched again, which must find what a search of the rest finds.
  check({
      {"two rules taking turns", Kind::Math,
       [] { return recipe_fixed("b", "Q", recipe_fixed("a", "P", text("ab ba ab"))); },
       "\"P\" \"Q\" \" \" \"Q\" \"P\" \" \" \"P\" \"Q\""},
      {"a rule whose next match overlaps the other's match", Kind::Math,
       [] { return recipe_fixed("bc", "Q", recipe_fixed("ab", "P", text("abcab bc"))); },
       "\"P\" \"c\" \"P\" \" \" \"Q\""},
      {"a word boundary rule over the rests", Kind::Math,
       [] { return recipe_fixed("\\ba", "B", recipe_fixed("x", "X", text("axa a ba"))); },
       "\"B\" \"X\" \"B\" \" \" \"B\" \" ba\""},
      {"long rests of a symbol", Kind::Math,
       [] {
         // The rests of a symbol are symbols again, and the expected line prints them as `symbol`
         // without their text. This case therefore checks the order and kind of the pieces, not
         // their letters.
         return recipe_fixed("b", "Q", recipe_fixed("a", "P", Content::pack(SymbolElem{Str("a yyyyyyyyyyyyyyyyyyyyb yyyyyyyyyyyyyyyyyyyya")})));
       },
       "\"P\" symbol \"Q\" symbol \"P\""},
  });
}

TEST(TextRules, ManyMatchesOfOneTextInMath) {
  // Each match leaves the rest to the next: as many matches as a long line
  // holds must not nest as deep as there are matches.
  constexpr std::size_t kMatches = 20000;
  std::string words;
  // Each match cuts one "x" off in front of it, and these stay separate elements with an output
  // between them. That is why the pieces `"x"` and `"A"` are both counted 20000 times.
  for (std::size_t i = 0; i < kMatches; ++i) words += "xa";
  std::unique_ptr<Realized> r = run(Kind::Math, recipe_fixed("a", "A", text(words)));
  const std::string line = r->line();
  ASSERT_TRUE(r->pairs.has_value()) << line.substr(0, 200);
  EXPECT_EQ(occurrences(line, "\"A\""), kMatches);
  EXPECT_EQ(occurrences(line, "\"x\""), kMatches);
}

TEST(TextRules, APieceFromTwoElementsIsFreshTextWithTheFirstSpan) {
  std::unique_ptr<Realized> r = run(Kind::Par, styled(seq({text("ab", 11), text("cd", 12)}), show(regex("bc"), Func(kWrapA))));
  // This has to hold before the pairs are indexed. The function wraps its match in "A(" and ")",
  // so 0 is "a", 2 is the match "bc" and 4 is "d".
  ASSERT_EQ(r->line(), "\"a\" \"A(\" \"bc\" \")\" \"d\"");
  EXPECT_EQ((*r->pairs)[0].content->span(), at(11));
  // "bc" takes its "b" from the text with span 11 and its "c" from the one with span 12. The new
  // text made for it carries the first of the two.
  EXPECT_EQ((*r->pairs)[2].content->span(), at(11));
  EXPECT_EQ((*r->pairs)[4].content->span(), at(12));
}

TEST(TextRules, APieceInsideOneElementIsThatElementCut) {
  Content inner = text("xaby", 13);
  inner.set_label(Label(utils::PicoStr::intern("keep")));
  std::unique_ptr<Realized> r = run(Kind::Par, styled(inner, show(regex("ab"), Func(kWrapA))));
  // The labelled text was prepared as a whole before the text rule cut it,
  // so one pair of tags encloses the pieces, which keep their fields.
  ASSERT_EQ(r->line(), "<text> \"x\" \"A(\" \"ab\" \")\" \"y\" </>");
  // Pair 0 is the start tag, and 2 and 4 are the texts the function adds around its match. The
  // pieces cut from the original text are 1, 3 and 5, and they must keep its span and its label.
  for (std::size_t i : {1, 3, 5}) {
    EXPECT_EQ((*r->pairs)[i].content->span(), at(13)) << i;
    EXPECT_EQ((*r->pairs)[i].content->label(), Label(utils::PicoStr::intern("keep"))) << i;
  }
}

TEST(TextRules, ErrorsEndRealization) {
  // The failure arises while a match is being replaced, deep inside the finishing of the text
  // grouping. It has to pass up through each of those steps, and the result is the error alone,
  // without the pairs realized so far.
  std::unique_ptr<Realized> r = run(Kind::Par, styled(text("ab"), show(regex("a"), Func(kFail))));
  EXPECT_EQ(r->line(), "error: rule failed @ 77");
}

// ---- Space collapsing ----

TEST(Spaces, Collapse) {
  // The pairs below hold pointers to these contents, so they are named locals that outlive each
  // sink.
  const Content a = text("a");
  const Content b = text("b");
  const Content sp = space();
  const Content lb = linebreak();
  const Content fr = h_spacing(Spacing(Fr(1.0)));
  const Content weak = h_spacing(Spacing(Rel()), true);
  const Content fixed = h_spacing(Spacing(Rel()));
  const Content html = html_element();
  // The tag name decides how an element acts on spaces: the one without a name supports a space
  // behind it, while "div" ends a pending space in front of it.
  const Content block_html = html_element("div");
  const Content tag = tag_content(ElementTag::start(text("t").located(Location(7)), {}));
  struct SpaceCase {
    const char* name;
    std::vector<const Content*> input;
    std::string expected;
  };
  // A space after text is pending until something decides it. In text, space, fixed spacing, the
  // spacing decides nothing: a following "b" keeps the space and a following line break drops it.
  // Tags decide nothing either, so the space in the last case goes although a tag stands between
  // it and the break. The end of the list drops a pending space.
  const std::vector<SpaceCase> cases = {
      {"two spaces between text keep one", {&a, &sp, &sp, &b}, "\"a\" _ \"b\""},
      {"spaces at the start and end go", {&sp, &a, &sp}, "\"a\""},
      {"a space before a line break goes", {&a, &sp, &lb, &b}, "\"a\" \\ \"b\""},
      {"a space before fractional spacing goes", {&a, &sp, &fr, &b}, "\"a\" h \"b\""},
      {"a space before weak spacing goes", {&a, &sp, &weak, &b}, "\"a\" h \"b\""},
      {"a space before fixed spacing stays when text follows", {&a, &sp, &fixed, &b}, "\"a\" _ h \"b\""},
      {"a space before fixed spacing goes when a break follows", {&a, &sp, &fixed, &lb}, "\"a\" h \\"},
      {"an HTML element supports a following space", {&html, &sp, &b}, "elem _ \"b\""},
      {"a block HTML element ends a pending space", {&a, &sp, &block_html, &b}, "\"a\" elem \"b\""},
      {"tags leave the state as it is", {&a, &sp, &tag, &lb}, "\"a\" <text> \\"},
  };
  for (const SpaceCase& c : cases) {
    std::vector<Pair> sink;
    // The pairs carry empty style chains, as the outcome is to depend on the contents and their
    // order.
    for (const Content* content : c.input) sink.push_back({content, StyleChain()});
    collapse_spaces(sink, 0);
    std::string out;
    for (const Pair& pair : sink) out += (out.empty() ? "" : " ") + render(*pair.content);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(Spaces, CollapseStartsAtTheGivenIndex) {
  const Content a = text("a");
  const Content sp = space();
  // The space at index 0 would be dropped as a leading one if collapsing began there. With a start
  // of 1 it must stay, while both spaces behind the text go.
  std::vector<Pair> sink = {{&sp, {}}, {&a, {}}, {&sp, {}}, {&sp, {}}};
  collapse_spaces(sink, 1);
  ASSERT_EQ(sink.size(), 2u);
  // Comparing addresses shows that the remaining pairs still refer to the same contents;
  // collapsing moves pairs within the sink and makes no new contents.
  EXPECT_EQ(sink[0].content, &sp);
  EXPECT_EQ(sink[1].content, &a);
}

}  // namespace realize_test
}  // namespace selvo::realize
