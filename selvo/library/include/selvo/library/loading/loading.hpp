#pragma once
// The data readers and encoders of the language: bytes in JSON, YAML, TOML,
// CBOR, CSV or XML become values, and values become JSON, YAML, TOML or CBOR.
// The natives (`json`, `json.encode`, ...) wrap these with the loading of
// their source and the report of a failure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/load_error.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library::loading {

// Nesting of arrays and objects that the JSON reader accepts.
inline constexpr std::uint32_t kJsonMaxDepth = 127;
// Nesting of sequences and mappings that the YAML reader accepts.
inline constexpr std::uint32_t kYamlMaxDepth = 128;
// Nesting of arrays and maps that the CBOR reader accepts.
inline constexpr std::uint32_t kCborMaxDepth = 256;
// Nodes that YAML aliases may stand for in one document, counted with every
// repetition: an alias of an alias of ... multiplies, and a file of a few
// hundred bytes would otherwise stand for billions of values.
inline constexpr std::uint64_t kYamlMaxAliasNodes = std::uint64_t{1} << 20;
// Characters that XML entity references may produce in one document, nested
// references counted in full.
inline constexpr std::uint64_t kXmlMaxEntityExpansion = std::uint64_t{1} << 24;
// Nodes (elements, texts, comments, processing instructions) of one XML
// document.
inline constexpr std::uint64_t kXmlMaxNodes = std::uint64_t{1} << 21;
// Nesting of XML elements: each makes two levels of values (a dictionary
// and its children), which must stay within the language's value depth.
inline constexpr std::uint32_t kXmlMaxDepth = 256;

// Each reader turns the loaded bytes into a value or fails with the load
// error to report.
utils::Expected<Value, LoadError> read_json(std::string_view data);
utils::Expected<Value, LoadError> read_yaml(std::string_view data);
utils::Expected<Value, LoadError> read_toml(std::string_view data);
utils::Expected<Value, LoadError> read_cbor(std::string_view data);
utils::Expected<Value, LoadError> read_xml(std::string_view data);

enum class RowType : std::uint8_t { Array, Dict };
// `delimiter` is one ASCII byte.
utils::Expected<Value, LoadError> read_csv(std::string_view data, char delimiter, RowType rows);

// Whether JSON data starts with a UTF-8 byte-order mark (refused with a hint).
bool has_json_bom(std::string_view data);

// Each encoder gives the finished output or the writer's own message.
utils::MessageResult<std::string> encode_json(const Value& value, bool pretty);
utils::MessageResult<std::string> encode_yaml(const Value& value);
utils::MessageResult<std::string> encode_toml(const Dict& value, bool pretty);
utils::Expected<std::vector<std::uint8_t>, std::string> encode_cbor(const Value& value);

}  // namespace selvo::library::loading

namespace selvo::library {

// The records bound in the global scope; each reader of the first four has
// its encoder in its scope.
extern const NativeFuncData kLoadingJson;
extern const NativeFuncData kLoadingYaml;
extern const NativeFuncData kLoadingToml;
extern const NativeFuncData kLoadingCbor;
extern const NativeFuncData kLoadingCsv;
extern const NativeFuncData kLoadingXml;
extern const NativeFuncData kLoadingRead;

}  // namespace selvo::library
