// What a paste takes from the clipboard: text over an image, white space
// that is no text, the size limit checked before the image is looked at,
// images kept as PNG, the read failures, and copying text to the clipboard.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pilvar/engine/clipboard.hpp"
#include "pilvar/engine/error_message.hpp"
#include "pilvar/render/prepare.hpp"
#include "support/fake_clipboard.hpp"

namespace pilvar::engine {
namespace clipboard_test {

using testing::FakeClipboard;

// The tests set a FakeClipboard's text, image or failure by hand, pass it to paste_source,
// paste_image_source or write_text, and check the result or its error code. The fake's read
// counters are checked too, because what a paste leaves unread is part of what is tested. In the
// table test, Expect picks the group of checks a row goes through.
enum class Expect : std::uint8_t { Text, Image, Empty };

struct Held {
  std::optional<std::string> text;
  // True puts a small image beside whatever text the row has; in a Text row it is also the value
  // image_too must have.
  bool image = false;
  Expect expect = Expect::Text;
};

TEST(PasteSource, TextWinsAndWhiteSpaceIsNoText) {
  const std::vector<Held> table = {
      {"# Notes\n\nFrom a chat.", true, Expect::Text},
      {"plain words", false, Expect::Text},
      {"  x  ", true, Expect::Text},
      {" \n\t\r\n ", true, Expect::Image},
      // No-break space, ideographic space and a line separator.
      {"\u00a0\u3000\u2028", true, Expect::Image},
      {std::nullopt, true, Expect::Image},
      {"", true, Expect::Image},
      {" \n ", false, Expect::Empty},
      {std::nullopt, false, Expect::Empty},
  };
  for (const Held& held : table) {
    FakeClipboard fake;
    fake.held_text = held.text;
    if (held.image) fake.held_image = testing::small_image();
    const auto pasted = clipboard::paste_source(fake);
    const std::string label = held.text.value_or("<none>");
    if (held.expect == Expect::Empty) {
      ASSERT_FALSE(pasted) << label;
      EXPECT_EQ(pasted.error().code(), "paste.empty") << label;
      EXPECT_EQ(fake.image_reads, 0) << label;
      // A failed result holds no source, so the row ends here, before the checks below dereference
      // pasted.
      continue;
    }
    ASSERT_TRUE(pasted) << label << ": " << pasted.error().code();
    // Every Text row sets its text, which the comparison below relies on when it dereferences
    // held.text.
    if (held.expect == Expect::Text) {
      const auto* text = std::get_if<render::prepare::PastedText>(&pasted->source);
      ASSERT_NE(text, nullptr) << label;
      // Kept whole: the loader normalises it.
      EXPECT_EQ(text->text, *held.text) << label;
      EXPECT_EQ(pasted->image_too, held.image) << label;
      // Told from the formats on offer, never by reading the image.
      EXPECT_EQ(fake.image_reads, 0) << label;
    } else {
      const auto* image = std::get_if<render::prepare::PastedImage>(&pasted->source);
      ASSERT_NE(image, nullptr) << label;
      EXPECT_FALSE(pasted->image_too) << label;
      EXPECT_EQ(fake.image_reads, 1) << label;
      // PNG bytes that the loader takes as a picture of the same size.
      const auto loaded = render::prepare::pasted_image(image->bytes, image->at);
      ASSERT_TRUE(loaded) << label << ": " << loaded.error().code();
      EXPECT_EQ(loaded->kind, core::SourceKind::Image);
      ASSERT_TRUE(loaded->image);
    }
  }
}

TEST(PasteSource, TextUpToTheLimitIsTaken) {
  FakeClipboard fake;
  fake.held_image = testing::small_image();
  // Parentheses pick the constructor that repeats a character; each 'a' is one byte, so the size
  // is exactly the limit.
  fake.held_text = std::string(clipboard::kMaxTextBytes, 'a');
  const auto at_limit = clipboard::paste_source(fake);
  ASSERT_TRUE(at_limit);
  EXPECT_TRUE(std::holds_alternative<render::prepare::PastedText>(at_limit->source));

  // One byte more, kMaxTextBytes + 1, is the smallest size that has to be refused.
  fake.held_text->push_back('a');
  // Reset so that the check below counts only the refused paste and not the accepted one before
  // it.
  fake.format_reads = 0;
  const auto over = clipboard::paste_source(fake);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().code(), "paste.too_large");
  EXPECT_EQ(fake.format_reads, 0);
  // This counter is not reset, so it covers both pastes: taking text at the limit must not read
  // the image either.
  EXPECT_EQ(fake.image_reads, 0);
}

TEST(PasteSource, AClipboardThatCantBeReadIsUnavailable) {
  FakeClipboard fake;
  fake.failure = std::string(clipboard::kOccupied);
  // Both calls run while the list is built, before the first check, and must return the same type
  // to share it.
  for (const auto& pasted : {clipboard::paste_source(fake), clipboard::paste_image_source(fake)}) {
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error().code(), "paste.unavailable");
    EXPECT_EQ(message(pasted.error(), core::Lang::En),
              "Pilvar couldn't read the clipboard: " + std::string(clipboard::kOccupied));
  }
}

TEST(PasteImageSource, TakesTheImageWhateverTextThereIs) {
  FakeClipboard fake;
  fake.held_text = "# Some text";
  fake.held_image = testing::small_image();
  const auto pasted = clipboard::paste_image_source(fake);
  ASSERT_TRUE(pasted);
  EXPECT_TRUE(std::holds_alternative<render::prepare::PastedImage>(pasted->source));
  EXPECT_EQ(fake.text_reads, 0);

  // The text is still held, so this shows that it is no fallback: without an image the result is
  // paste.empty.
  fake.held_image.reset();
  const auto none = clipboard::paste_image_source(fake);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code(), "paste.empty");

  // Pixels that don't fill the picture can't be made a PNG.
  fake.held_image = testing::small_image();
  // Seven values are one RGBA pixel and three left over, so no width and height can match them.
  fake.held_image->rgba.resize(7);
  const auto broken = clipboard::paste_image_source(fake);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code(), "paste.unavailable");
}

TEST(WriteText, PutsTheTextOnTheClipboardOrSaysWhyNot) {
  FakeClipboard fake;
  ASSERT_TRUE(clipboard::write_text(fake, "Pilvar 1.0 on linux"));
  // Comparing the whole vector also shows that the text was written exactly once.
  EXPECT_EQ(fake.written, std::vector<std::string>{"Pilvar 1.0 on linux"});

  fake.failure = std::string(clipboard::kNotSupported);
  const auto failed = clipboard::write_text(fake, "more");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "summary.copy_failed");
  // The reason given to the fake has to come through unchanged at the end of the message.
  EXPECT_EQ(message(failed.error(), core::Lang::En),
            "The summary could not be copied: " + std::string(clipboard::kNotSupported));
}

}  // namespace clipboard_test
}  // namespace pilvar::engine
