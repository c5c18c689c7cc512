// Arbitrary text as JSON, JSON Lines or a property list. Nothing may crash;
// the one-line form of a parsed JSON tree reads back as the same tree, and
// every quoted plist text reads back as JSON to the text itself. The whole
// Readable view runs too: it shows exactly the texts its readable test
// accepts, and a shown document starts its plain text with the file name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/data/document.hpp"
#include "pilvar/emit/formats/data/json.hpp"
#include "pilvar/emit/formats/data/plist.hpp"
#include "pilvar/emit/formats/data/tree.hpp"
#include "pilvar/emit/formats/xml/parse.hpp"

namespace {

using namespace pilvar::emit::formats;

// The report of duplicate keys is compared as well as the tree, so the one-line form must not
// change what a second parse says about them.
void check_round_trip(const data::json::ParsedJson& parsed) {
  const auto again = data::json::parse(data::node::compact(parsed.root));
  if (!again.has_value() || !(again.value().root == parsed.root) ||
      again.value().duplicate_keys != parsed.duplicate_keys) {
    std::abort();
  }
}

// Here raw is the quoted form and text the plain one: for a"b the raw form is "a\"b". The raw form
// must parse as a whole JSON document whose root is a scalar, not an object or array.
void check_quoted(std::string_view text, std::string_view raw) {
  const auto parsed = data::json::parse(raw);
  if (!parsed.has_value()) std::abort();
  const auto* scalar = std::get_if<data::DataNode::Scalar>(&parsed.value().root.value);
  if (scalar == nullptr || scalar->text != text) std::abort();
}

// Walks the tree with its own stack, so deep nesting does not deepen the calls of this walk. The
// stack holds pointers into root, which stays unchanged meanwhile; the visiting order does not
// matter.
void check_plist(const data::DataNode& root) {
  std::vector<const data::DataNode*> pending{&root};
  while (!pending.empty()) {
    const data::DataNode& node = *pending.back();
    pending.pop_back();
    if (const auto* object = std::get_if<data::DataNode::Object>(&node.value)) {
      for (const auto& entry : object->entries) {
        check_quoted(entry.key.text, entry.key.raw);
        pending.push_back(&entry.value);
      }
    } else if (const auto* array = std::get_if<data::DataNode::Array>(&node.value)) {
      for (const auto& item : array->items) pending.push_back(&item);
    } else {
      const auto& scalar = std::get<data::DataNode::Scalar>(node.value);
      // Only these three kinds are expected to have a quoted raw form; the other scalars are
      // passed over.
      if (scalar.kind == data::ScalarKind::String || scalar.kind == data::ScalarKind::Date ||
          scalar.kind == data::ScalarKind::Data) {
        check_quoted(scalar.text, scalar.raw);
      }
    }
  }
  (void)data::node::compact(root);
}

void check_document(std::string_view text, pilvar::core::DataFormat format) {
  const pilvar::core::ConvertOptions options;
  const data::DataInput input{"f", "json", options, format};
  const auto body = data::emit_body(text, input, pilvar::core::Lang::En);
  const auto problem = data::readable(format, text);
  const bool blank = pilvar::core::utf8::is_blank(text);
  // A body must come back exactly when the text is blank or the readable test reports no problem.
  // Either side disagreeing with the other aborts.
  if (body.has_value() != (blank || !problem.has_value())) std::abort();
  if (!body.has_value()) {
    // The problem can be dereferenced because the check above leaves no way to get here without
    // one. Both routes must report the same error, not just fail together.
    if (!(body.error() == *problem)) std::abort();
    return;
  }
  if (body.value().buf.markup.empty()) std::abort();
  // rfind with position 0 looks at the start only, so this is a prefix test; "f" is the file name
  // given in the input above.
  if (!blank && body.value().plain.rfind("f\n", 0) != 0) std::abort();
  if (format == pilvar::core::DataFormat::Json && !blank && !data::count_values(format, text)) std::abort();
}

}  // namespace

// The first byte modulo 3 picks the format and the rest is the text: a leading "z" is 122, leaves
// 2 and goes to XML. Empty input has no byte to pick with.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      const auto parsed = data::json::parse(text);
      if (parsed.has_value()) {
        check_round_trip(parsed.value());
      } else if (parsed.error().line == 0) {
        std::abort();
      }
      check_document(text, pilvar::core::DataFormat::Json);
      break;
    }
    case 1: {
      const auto lines = data::json::parse_lines(text);
      for (const auto& bad : lines.bad_lines) {
        // The reported text must be an exact excerpt of the input, not a cleaned or shortened
        // rendering with marks added.
        if (bad.line == 0 || text.find(bad.text) == std::string_view::npos) std::abort();
      }
      check_document(text, pilvar::core::DataFormat::JsonLines);
      break;
    }
    default: {
      const auto document = xml::parse::parse(text);
      check_document(text, pilvar::core::DataFormat::Xml);
      // The document check comes before this exit so that text the XML parser rejects still goes
      // through the view.
      if (!document.has_value()) break;
      if (const auto root = data::plist::to_data(document.value())) check_plist(*root);
      break;
    }
  }
  return 0;
}
