#pragma once
// A read notebook: only what the notebook document and its outputs use.
// Built once by `read::parse` and then shared read-only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace pilvar::emit::formats::notebook {

// JSON values of the file. Object members are ordered by key (bytewise), so
// whatever walks them sees the same order for any writer of the file.
using Json = nlohmann::json;

struct Output {
  struct Stream {
    // True only when the stream's "name" is exactly "stderr".
    bool is_stderr = false;
    std::string text;
  };
  // "display_data", or "execute_result" when `execute_result` is set.
  struct Data {
    bool execute_result = false;
    std::optional<std::uint64_t> execution_count;
    // MIME type -> representation; empty when the file has none.
    Json data = Json::object();
    std::optional<Json> metadata;  // an object when present
  };
  struct Error {
    std::string ename;
    std::string evalue;
    std::vector<std::string> traceback;
  };

  // The output's kind, with the fields of that kind.
  std::variant<Stream, Data, Error> kind;
};

// Attachment name -> MIME type -> the data text (base64 for pictures).
using Attachments = std::map<std::string, std::map<std::string, std::string>>;

struct Cell {
  struct Code {
    std::optional<std::uint64_t> execution_count;
    std::string source;
    std::vector<Output> outputs;
    std::optional<Json> metadata;  // an object when present
  };
  struct Markdown {
    std::string source;
    Attachments attachments;
    std::optional<Json> metadata;
  };
  struct Raw {
    std::string source;
    std::optional<Json> metadata;
  };

  // The cell's kind, with the fields of that kind.
  std::variant<Code, Markdown, Raw> kind;
};

struct Notebook {
  // In file order; cells that could not be read are left out.
  std::vector<Cell> cells;
  // Trimmed and never empty when present.
  std::optional<std::string> title;
  std::optional<std::string> language;

  // An estimate, in bytes, of the text the notebook yields: sources of the
  // shown cells and, when outputs are shown, their texts cut to `limit`
  // lines (0 for all lines).
  std::uint64_t text_len(std::uint32_t limit, bool show_code, bool show_outputs) const;
};

// The text of a representation: a string itself, or the concatenation of the
// strings of an array (other elements skipped); nothing for other values.
std::optional<std::string> value_text(const Json& value);

}  // namespace pilvar::emit::formats::notebook
