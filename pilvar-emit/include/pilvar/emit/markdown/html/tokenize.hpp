#pragma once
// A small, forgiving tokenizer for the raw HTML that Markdown may hold: it
// turns a fragment into start tags, end tags and text, in source order. It
// is not a conforming HTML parser and never fails: whatever it cannot read
// as a tag stays text; comments, declarations and processing instructions
// are dropped.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pilvar::emit::markdown::html::tokenize {

struct Attribute {
  std::string name;   // ASCII lower case
  std::string value;  // character references decoded; empty when written without "="

  friend bool operator==(const Attribute&, const Attribute&) = default;
};

struct Start {
  std::string name;                   // ASCII lower case
  std::vector<Attribute> attributes;  // in source order, repeats kept
  bool self_closing = false;          // the tag ends with "/>"

  friend bool operator==(const Start&, const Start&) = default;
};

struct End {
  std::string name;  // ASCII lower case

  friend bool operator==(const End&, const End&) = default;
};

// Never empty. References are decoded, except in the content of "script",
// "style" and "textarea", which comes out exactly as written.
struct Text {
  std::string text;

  friend bool operator==(const Text&, const Text&) = default;
};

using Token = std::variant<Start, End, Text>;

std::vector<Token> tokenize(std::string_view source);

}  // namespace pilvar::emit::markdown::html::tokenize
