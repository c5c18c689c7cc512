// Link targets and destinations, their casts, the body shown for a URL,
// the link element's constructor and linked content.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/model/link_elem.hpp"
#include "selvo/library/elements/model/link_marker.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/location_value.hpp"
#include "selvo/library/model/link.hpp"

namespace selvo::library {
namespace link_test {

using model::LinkElem;
using model::LinkMarker;
using testing::make_args;
using testing::span;
using testing::str_value;

// Takes only text that from_str accepts, 1 to 8000 characters as LengthLimits shows, because
// value() is called without looking at the outcome first.
Url url(std::string_view text) { return Url::from_str(Str(text)).value(); }

// Takes the list by value so that the loop can move each Value into the dictionary. The keys are
// views and are copied into a Str on insertion, so they only need to live through the call.
Value dict_value(std::vector<std::pair<std::string_view, Value>> entries) {
  Dict dict;
  for (auto& [key, value] : entries) dict.insert(Str(key), std::move(value));
  return Value::from_dict(std::move(dict));
}

// Keeps just the message of a cast error. It returns a string of its own so that it can share a
// conditional expression with debug() in Casts.
std::string message_of(const HintedString& error) { return error.message; }

TEST(Url, LengthLimits) {
  struct Case {
    std::size_t length;
    const char* error;
  };
  // Each limit is tried on both sides: 0 fails and 1 passes, 8000 passes and 8001 fails. A null
  // error marks a length that must be accepted.
  const Case cases[] = {{0, "URL must not be empty"}, {1, nullptr}, {8000, nullptr},
                        {8001, "URL is too long"}};
  for (const Case& c : cases) {
    auto got = Url::from_str(Str(std::string(c.length, 'a')));
    if (c.error == nullptr) {
      EXPECT_TRUE(got.has_value()) << c.length;
    } else {
      // Stops the test on an unexpected success, since error() on the next line may only be read
      // from a failed result.
      ASSERT_FALSE(got.has_value()) << c.length;
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST(Url, BodyDropsAContactPrefix) {
  struct Case {
    const char* url;
    const char* body;
  };
  const Case cases[] = {
      {"https://x.org", "https://x.org"},
      {"mailto:a@b.org", "a@b.org"},
      {"mailto:", ""},
      {"tel:+123", "+123"},
      {"tel:", ""},
      {"MAILTO:a@b.org", "MAILTO:a@b.org"},
      {"mail:a", "mail:a"},
      {"te", "te"},
      {"x mailto:a", "x mailto:a"},
  };
  for (const Case& c : cases) {
    Content body = body_from_url(url(c.url));
    // The kind is asserted first because fields_of reads the content as a TextElem.
    ASSERT_TRUE(body.is<text::TextElem>()) << c.url;
    EXPECT_EQ(fields_of<text::TextElem>(body).text.view(), c.body) << c.url;
  }
  // The result is empty for a URL without a contact prefix, so it may be dereferenced here only
  // because both texts carry one.
  EXPECT_EQ(contact_scheme_of("mailto:a")->scheme, UrlContactScheme::Mail);
  EXPECT_EQ(contact_scheme_of("tel:1")->scheme, UrlContactScheme::Telephone);
  EXPECT_FALSE(contact_scheme_of("https://x"));
}

TEST(LinkTarget, Casts) {
  const Location loc(42);
  struct Case {
    const char* name;
    Value value;
    const char* debug_or_error;
  };
  // Strings, locations and position dictionaries end up in the Dest variant, while a label is a
  // variant of its own. A null third entry marks the location row, which is compared as a value
  // instead of by its debug text. A failure inside a matching type keeps its own message: the
  // empty string reports the URL error, not the list of expected types.
  const Case cases[] = {
      {"a string", str_value("https://x.org"), "Dest(Url(\"https://x.org\"))"},
      {"a label", Value::from_label(Label(utils::PicoStr::intern("intro"))), "Label(<intro>)"},
      {"a location", location_value(loc), nullptr},
      {"a position",
       dict_value({{"page", Value::from_int(2)}, {"x", Value::from_length(Length::from_abs(Abs::pt(1)))},
                   {"y", Value::from_length(Length::from_abs(Abs::pt(2)))}}),
       "Dest(Position(2, 1.0pt, 2.0pt))"},
      {"an empty string", str_value(""), "URL must not be empty"},
      {"a position without a page", dict_value({}), "dictionary does not contain key \"page\""},
      {"an int", Value::from_int(1),
       "expected string, dictionary, location, or label, found integer"},
  };
  for (const Case& c : cases) {
    auto got = FromValue<LinkTarget>::cast(c.value);
    if (c.debug_or_error == nullptr) {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(*got->as_destination()->as_location(), loc);
      // Skips the text comparison below, which would otherwise be given the null pointer.
      continue;
    }
    // Success and failure are both turned into text, so an unexpected success shows up as a
    // readable mismatch instead of a read of a missing error.
    EXPECT_EQ(got ? got->debug() : message_of(got.error()), c.debug_or_error) << c.name;
  }
  // A Destination takes no label, so the same integer is refused with a list that is one type
  // shorter than that of LinkTarget.
  EXPECT_EQ(message_of(FromValue<Destination>::cast(Value::from_int(1)).error()),
            "expected string, dictionary, or location, found integer");
}

TEST(LinkTarget, ReadsBackAsTheValueGiven) {
  // The "tel:" value must come back whole: the contact prefix is dropped only when a body is made
  // from the URL, not in the stored target.
  for (const Value& value : {str_value("tel:1"), Value::from_label(Label(utils::PicoStr::intern("a"))),
                             location_value(Location(7))}) {
    LinkTarget target = FromValue<LinkTarget>::cast(value).value();
    EXPECT_TRUE(ops::equal(target.into_value(), value)) << repr(value);
  }
}

TEST(LinkTarget, HashesByVariantAndContents) {
  // The parameter is a LinkTarget, so a Destination passed below is converted first and the hash
  // always covers the outer variant as well.
  auto hash_of = [](const LinkTarget& target) {
    utils::StableHasher hasher;
    hash_into(hasher, target);
    return hasher.finish128();
  };
  const LinkTarget a = Destination(url("a"));
  EXPECT_EQ(hash_of(a), hash_of(Destination(url("a"))));
  EXPECT_NE(hash_of(a), hash_of(Destination(url("b"))));
  // Both destinations are built from the number 1, so a hash of the bare contents without the
  // variant could make them collide.
  EXPECT_NE(hash_of(Destination(Location(1))), hash_of(Destination(PagedPosition{1, {}})));
}

TEST(LinkElem, Constructor) {
  testing::TestEngine t;
  struct Case {
    const char* name;
    // Each entry is a name, a value and a span number. An empty name makes the argument
    // positional.
    std::vector<testing::ArgSpec> args;
    const char* result;  // the body's plain text, or the error
  };
  // The body may be left out only when the destination is a URL, whose text can stand in for it. A
  // label has no such text, so the constructor asks for a body. With "tel:+1" alone the body is
  // "+1", but with "call" as second argument the given body is used.
  const Case cases[] = {
      {"a URL shows itself", {{"", str_value("https://x.org"), 4}}, "https://x.org"},
      {"a mail URL shows the address", {{"", str_value("mailto:a@b.org"), 4}}, "a@b.org"},
      {"a telephone URL shows the number", {{"", str_value("tel:+1"), 4}}, "+1"},
      {"a given body wins", {{"", str_value("tel:+1"), 4}, {"", str_value("call"), 6}}, "call"},
      {"a label needs a body",
       {{"", Value::from_label(Label(utils::PicoStr::intern("x"))), 4}},
       "missing argument: body"},
      {"no destination", {}, "missing argument: destination"},
      {"a bad destination", {{"", Value::from_bool(true), 4}},
       "expected string, dictionary, location, or label, found boolean"},
  };
  for (const Case& c : cases) {
    Args args = make_args(c.args);
    DiagResult<Content> got = LinkElem::construct(t.engine, args);
    if (got) {
      EXPECT_EQ(fields_of<LinkElem>(*got).body.plain_text(), c.result) << c.name;
    } else {
      // Looks at the first diagnostic only.
      EXPECT_EQ(got.error()[0].message.str(), c.result) << c.name;
    }
  }
}

TEST(LinkElem, FieldsReadBackAndCompare) {
  testing::TestEngine t;
  Args args = make_args({{"", str_value("mailto:a@b.org"), 4}});
  Content link = LinkElem::construct(t.engine, args).value();
  // The destination field keeps the full "mailto:" URL although the body next to it shows only the
  // address.
  EXPECT_EQ(repr(link.field("dest").value()), "\"mailto:a@b.org\"");
  EXPECT_EQ(link.field("body").value().as_content().plain_text(), "a@b.org");
  // The name "current" does not lead to a field id, so it cannot be reached by name.
  EXPECT_EQ(link.elem().field_id("current"), std::nullopt);
  // The constructor takes arguments out of the Args it is given, so each further link needs a
  // fresh set.
  Args same_args = make_args({{"", str_value("mailto:a@b.org"), 4}});
  // Here the body text equals that of the first link and only the destination differs, so the
  // comparison must fail on the destination.
  Args other_args = make_args({{"", str_value("mailto:c@b.org"), 4}, {"", str_value("a@b.org"), 6}});
  EXPECT_TRUE(link == LinkElem::construct(t.engine, same_args).value());
  EXPECT_FALSE(link == LinkElem::construct(t.engine, other_args).value());
}

TEST(ContentLinked, MarkerInsideAStyledWrapper) {
  // The span is set on the body before linking, so that the test can follow where it goes: the
  // marker takes it over and the outer wrapper stays detached.
  Content body = Content::pack(text::TextElem{Str("here")}).spanned(span(5));
  const Destination dest(url("https://x.org"));
  Content linked = library::linked(std::move(body), dest, Str("the site"));

  ASSERT_TRUE(linked.is<foundations::StyledElem>());
  EXPECT_TRUE(linked.span().is_detached());
  const auto& styled = fields_of<foundations::StyledElem>(linked);
  const Content& marker = styled.child;
  ASSERT_TRUE(marker.is<LinkMarker>());
  EXPECT_EQ(marker.span(), span(5));
  EXPECT_EQ(fields_of<LinkMarker>(marker).alt, std::optional<Str>(Str("the site")));
  EXPECT_EQ(fields_of<LinkMarker>(marker).body.plain_text(), "here");

  // The result must carry exactly one style entry, and this is asserted before entry 0 is read.
  ASSERT_EQ(styled.styles.entries().size(), 1u);
  const Property* property = styled.styles.entries()[0].property();
  ASSERT_NE(property, nullptr);
  // The destination travels as a property of the link element, under an internal field id, and not
  // as a field of the marker.
  EXPECT_TRUE(property->is(LinkElem::elem(), LinkElem::kInternal2));
  EXPECT_FALSE(property->liftable);
  EXPECT_FALSE(property->outside);
  // The block holds an optional Destination, so the downcast has to name that exact type and not
  // Destination itself.
  EXPECT_EQ(property->value.downcast<std::optional<Destination>>()->value(), dest);
}

TEST(ContentLinked, WithoutAlternativeText) {
  Content linked = library::linked(Content::pack(text::TextElem{Str("x")}), Destination(Location(3)), std::nullopt);
  const Content& marker = fields_of<foundations::StyledElem>(linked).child;
  // Without a given text the marker's alt stays empty; neither the body nor the destination fills
  // it in.
  EXPECT_FALSE(fields_of<LinkMarker>(marker).alt);
}

}  // namespace link_test
}  // namespace selvo::library
