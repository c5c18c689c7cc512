// Output plans, natural order and paths for people, with the text helpers
// the naming code shares.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include "naming_text.hpp"
#include "pilvar/core/naming.hpp"
#include "pilvar/core/utf8.hpp"

namespace pilvar::core::naming {

namespace detail {

std::u32string decode(std::string_view text) {
  std::u32string chars;
  chars.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) chars.push_back(utf8::next(text, pos));
  return chars;
}

std::string encode(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) utf8::append(out, c);
  return out;
}

std::string to_lower(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                            nullptr, status);
  // Only an allocation failure can fail here; the text itself is valid.
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

std::string path_text(const std::filesystem::path& path) {
  const std::string& native = path.native();
  return utf8::to_valid(native);
}

std::filesystem::path normal_name(const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  if (name.empty() && path.has_relative_path()) name = path.parent_path().filename();
  if (name == "." || name == "..") return {};
  return name;
}

}  // namespace detail

namespace plan {
namespace {

// A folder as a key: its components, each ended by NUL (which no component
// holds), so "a/./b" and "a/b/" name the same folder as "a/b". A bare root
// keeps the run of slashes it was written with, so "///" is keyed as "/".
std::string folder_key(const std::filesystem::path& folder) {
  std::string key;
  bool first = true;
  for (const std::filesystem::path& part : folder) {
    const std::string& text = part.native();
    if (text.empty() || (text == "." && !first)) continue;
    first = false;
    key += text.find_first_not_of('/') == std::string::npos ? std::string_view("/") : std::string_view(text);
    key.push_back('\0');
  }
  return key;
}

// A folder key followed by a name in small letters; names hold no NUL, so
// the key splits back into its two parts unambiguously.
std::string name_key(const std::string& folder, std::string_view stem) {
  return folder + detail::to_lower(stem);
}

std::string file_name(const std::filesystem::path& source) {
  return detail::path_text(detail::normal_name(source));
}

}  // namespace

std::vector<OutputPlan> plan_outputs(const std::vector<PlanInput>& inputs, bool keep_original_extension,
                                     const std::optional<std::filesystem::path>& output_folder) {
  std::vector<OutputPlan> plans;
  std::vector<std::string> folders;
  plans.reserve(inputs.size());
  folders.reserve(inputs.size());
  for (const PlanInput& input : inputs) {
    OutputPlan plan;
    plan.source = input.source;
    if (output_folder) {
      plan.folder = *output_folder;
    } else if (input.mirror_folder) {
      plan.folder = *input.mirror_folder;
    } else {
      plan.folder = input.source.parent_path();
    }
    plan.stem = input.typed_name ? sanitize::typed_stem(*input.typed_name)
                                 : default_output_stem(input.source, keep_original_extension);
    folders.push_back(folder_key(plan.folder));
    plans.push_back(std::move(plan));
  }

  std::unordered_map<std::string, std::size_t> sharing;
  for (std::size_t i = 0; i < plans.size(); ++i) ++sharing[name_key(folders[i], plans[i].stem)];
  // Untyped names that clash keep their extension: "report.md" and
  // "report.txt" stay apart.
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (!inputs[i].typed_name && sharing[name_key(folders[i], plans[i].stem)] > 1) {
      plans[i].stem = sanitize::sanitize(file_name(inputs[i].source));
    }
  }

  std::vector<std::size_t> order;
  order.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].typed_name) order.push_back(i);
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i].typed_name) order.push_back(i);
  }

  std::unordered_set<std::string> taken;
  // The next number to try for a name: a numbered candidate found taken
  // stays taken, so the search resumes where it stopped instead of at 1.
  std::unordered_map<std::string, std::uint64_t> next_number;
  for (std::size_t i : order) {
    OutputPlan& plan = plans[i];
    std::string key = name_key(folders[i], plan.stem);
    if (taken.insert(key).second) continue;
    // Stems are sanitized, so already within the length limit.
    const std::string stem = plan.stem;
    std::uint64_t& number = next_number.try_emplace(key, 1).first->second;
    for (;; ++number) {
      std::string candidate = stem + " (" + std::to_string(number) + ")";
      if (taken.insert(name_key(folders[i], candidate)).second) {
        plan.stem = std::move(candidate);
        ++number;
        break;
      }
    }
  }
  return plans;
}

}  // namespace plan

namespace natural {
namespace {

std::u32string lowered(std::string_view text) {
  std::string valid;
  if (!utf8::is_valid(text)) {
    valid = utf8::to_valid(text);
    text = valid;
  }
  return detail::decode(detail::to_lower(text));
}

constexpr bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

std::strong_ordering natural_cmp(std::string_view a, std::string_view b) {
  const std::u32string x = lowered(a);
  const std::u32string y = lowered(b);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < x.size() && j < y.size()) {
    if (is_digit(x[i]) && is_digit(y[j])) {
      std::size_t x_end = i;
      std::size_t y_end = j;
      while (x_end < x.size() && is_digit(x[x_end])) ++x_end;
      while (y_end < y.size() && is_digit(y[y_end])) ++y_end;
      while (i < x_end && x[i] == U'0') ++i;
      while (j < y_end && y[j] == U'0') ++j;
      if (const auto by_length = (x_end - i) <=> (y_end - j); by_length != 0) return by_length;
      const std::u32string_view x_run = std::u32string_view(x).substr(i, x_end - i);
      const std::u32string_view y_run = std::u32string_view(y).substr(j, y_end - j);
      if (const int by_digits = x_run.compare(y_run); by_digits != 0) {
        return by_digits < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
      }
      i = x_end;
      j = y_end;
      continue;
    }
    if (x[i] != y[j]) return x[i] <=> y[j];
    ++i;
    ++j;
  }
  if (i < x.size()) return std::strong_ordering::greater;
  if (j < y.size()) return std::strong_ordering::less;
  const int bytes = a.compare(b);
  return bytes < 0 ? std::strong_ordering::less : bytes > 0 ? std::strong_ordering::greater
                                                            : std::strong_ordering::equal;
}

}  // namespace natural

namespace paths {

std::string display_path(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home) {
  std::string text = detail::path_text(path);
  if (!home) return text;
  std::string home_text = detail::path_text(*home);
  while (!home_text.empty() && home_text.back() == '/') home_text.pop_back();
  // A home of "" or "/" would write every absolute path as "~/...".
  if (home_text.empty()) return text;
  if (text == home_text) return "~";
  if (text.size() > home_text.size() && text.starts_with(home_text) && text[home_text.size()] == '/') {
    std::string out = "~";
    out.append(text, home_text.size());
    return out;
  }
  return text;
}

std::string folder_name(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& home) {
  std::string display = display_path(folder, home);
  if (display == "~") return display;
  const std::filesystem::path name = detail::normal_name(folder);
  if (!name.empty()) return detail::path_text(name);
  return display;
}

std::string extended_path(const std::filesystem::path& path) { return detail::path_text(path); }

std::string folded_path(const std::filesystem::path& path) { return detail::to_lower(detail::path_text(path)); }

}  // namespace paths

}  // namespace pilvar::core::naming
