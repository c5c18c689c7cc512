/*
 * Looks up interface texts in two embedded JSON catalogues and fills in their variables. Each
 * catalogue is parsed once, on first use, and is never changed afterwards, so entries are handed
 * out as pointers. A call to t or tn goes through lookup, which falls back from Spanish to
 * English, then picks a plain text or a plural form, and ends in finish, which applies the pseudo
 * language and fills the placeholders. The shared mutable state is the pseudo flag, an atomic, and
 * the record of missing keys, guarded by its mutex.
 */
#include "pilvar/core/i18n.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "embedded.hpp"
#include "pilvar/core/number.hpp"
#include "pilvar/core/plural.hpp"
#include "pilvar/core/pseudo.hpp"
#include "selvo/utils/fault.hpp"

namespace pilvar::core::i18n {
namespace {

// is_transparent, together with std::equal_to<>, lets the map be searched with a string_view
// without building a std::string for each lookup.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept {
    return std::hash<std::string_view>{}(key);
  }
};

using Catalogue = std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>>;

std::optional<std::string> optional_form(const nlohmann::ordered_json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw std::invalid_argument("a plural form is neither text nor null");
  return value.get<std::string>();
}

// Accepts a plain text, an object with `other` and optional `one` and `many`, or the array [one,
// many, other]. For example ["{count} file", null, "{count} files"] has no `many` form, and tn
// then uses `other`. Anything else throws, which parse_catalogue turns into a fault.
Entry read_entry(const std::string& key, const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  Plural plural;
  if (value.is_object()) {
    bool has_other = false;
    for (const auto& [name, form] : value.items()) {
      if (name == "one") {
        plural.one = optional_form(form);
      } else if (name == "many") {
        plural.many = optional_form(form);
      } else if (name == "other" && form.is_string()) {
        plural.other = form.get<std::string>();
        has_other = true;
      } else {
        throw std::invalid_argument("plural record `" + key + "` has a bad member `" + name + "`");
      }
    }
    if (!has_other) throw std::invalid_argument("plural record `" + key + "` has no `other` form");
    return plural;
  }
  if (value.is_array() && value.size() == 3 && value[2].is_string()) {
    plural.one = optional_form(value[0]);
    plural.many = optional_form(value[1]);
    plural.other = value[2].get<std::string>();
    return plural;
  }
  throw std::invalid_argument("`" + key + "` is neither a text nor a plural record");
}

Catalogue parse_catalogue(std::string_view name, std::string_view text) {
  try {
    // The parser keeps the last of repeated keys; a repeated member inside a
    // plural record is an error, so members of nested objects are tracked.
    std::vector<std::set<std::string>> open_objects;
    bool repeated = false;
    const auto watch = [&](int, nlohmann::ordered_json::parse_event_t event,
                           nlohmann::ordered_json& parsed) {
      using Event = nlohmann::ordered_json::parse_event_t;
      if (event == Event::object_start) {
        open_objects.emplace_back();
      } else if (event == Event::object_end) {
        open_objects.pop_back();
      } else if (event == Event::key && open_objects.size() >= 2) {
        if (!open_objects.back().insert(parsed.get<std::string>()).second) repeated = true;
      }
      return true;
    };
    const auto json = nlohmann::ordered_json::parse(text.begin(), text.end(), watch);
    if (repeated) throw std::invalid_argument("a plural record repeats a member");
    if (!json.is_object()) throw std::invalid_argument("the catalogue is not an object");
    Catalogue catalogue;
    catalogue.reserve(json.size());
    for (const auto& [key, value] : json.items()) catalogue.insert_or_assign(key, read_entry(key, value));
    return catalogue;
  } catch (const std::exception& error) {
    selvo::utils::fault(std::string(name) + " is valid: " + error.what());
  }
}

// Function-local statics make the first load safe between threads and keep the entries in place
// until the program exits, which the pointers returned by lookup rely on.
const Catalogue& catalogue(Lang lang) {
  const auto load = [](std::string_view name) {
    const auto text = embedded_file(name);
    if (!text) selvo::utils::fault(std::string(name) + " is valid: the file is not embedded");
    return parse_catalogue(name, *text);
  };
  if (lang == Lang::Es) {
    static const Catalogue kEs = load("i18n/es.json");
    return kEs;
  }
  static const Catalogue kEn = load("i18n/en.json");
  return kEn;
}

const Entry* find(const Catalogue& catalogue, std::string_view key) {
  const auto it = catalogue.find(key);
  return it == catalogue.end() ? nullptr : &it->second;
}

std::atomic<bool> pseudo_on{false};

// Spanish keys that fell back to English, so that each is logged once.
struct MissingKeys {
  std::mutex mutex;
  std::set<std::string, std::less<>> keys;
  DebugSink sink;
};

MissingKeys& missing_keys() {
  static MissingKeys missing;
  return missing;
}

// A key is remembered even when no sink is set, so a sink installed later does not hear of it. The
// sink runs with the mutex held: it must not call set_debug_sink or look up an absent Spanish key,
// as either would lock the same mutex again.
void record_missing(std::string_view key) {
  auto& missing = missing_keys();
  const std::lock_guard lock(missing.mutex);
  if (missing.keys.find(key) != missing.keys.end()) return;
  missing.keys.emplace(key);
  if (missing.sink) {
    std::string text = "i18n: `";
    text.append(key).append("` isn't in ").append(lang_code(Lang::Es)).append(".json; using English");
    missing.sink("pilvar_core::i18n", text);
  }
}

std::string finish(Lang lang, std::string_view text, Vars vars) {
  // The transform comes before filling, so the inserted values keep their own spelling.
  if (lang == Lang::En && pseudo_language()) return fill(pseudo::transform(text), vars);
  return fill(text, vars);
}

}  // namespace

const Entry* lookup(Lang lang, std::string_view key) {
  const Catalogue& english = catalogue(Lang::En);
  if (lang != Lang::En) {
    if (const Entry* entry = find(catalogue(lang), key)) return entry;
    record_missing(key);
  }
  return find(english, key);
}

// Works in one pass and does not scan inserted values again, so a value containing "{x}" appears
// as written. With only n = "3" given, "{n} of {total}" becomes "3 of {total}": unknown names keep
// their braces, and so does an opening brace that is not closed.
std::string fill(std::string_view text, Vars vars) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, open - pos));
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(open));
      return out;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const Var* match = nullptr;
    for (const Var& var : vars) {
      if (var.first == name) {
        match = &var;
        break;
      }
    }
    if (match) {
      out.append(match->second);
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    pos = close + 1;
  }
}

std::string fill(std::string_view text, std::initializer_list<Var> vars) {
  return fill(text, Vars(vars.begin(), vars.size()));
}

std::string t(Lang lang, std::string_view key, Vars vars) {
  const Entry* entry = lookup(lang, key);
  // A key found in neither catalogue is shown as its own text; a plural record asked for without a
  // number gives its `other` form.
  std::string_view text = key;
  if (entry) {
    if (const auto* plain_text = std::get_if<std::string>(entry)) {
      text = *plain_text;
    } else {
      text = std::get<Plural>(*entry).other;
    }
  }
  return finish(lang, text, vars);
}

std::string t(Lang lang, std::string_view key, std::initializer_list<Var> vars) {
  return t(lang, key, Vars(vars.begin(), vars.size()));
}

std::string tn(Lang lang, std::string_view key, std::uint64_t n, Vars vars) {
  const Entry* entry = lookup(lang, key);
  std::string_view text = key;
  if (entry) {
    if (const auto* plain_text = std::get_if<std::string>(entry)) {
      text = *plain_text;
    } else {
      const auto& record = std::get<Plural>(*entry);
      // `other` is set first because it is the one form a record must have; a missing `one` or
      // `many` leaves it in place.
      text = record.other;
      switch (plural::form(lang, static_cast<double>(n))) {
        case plural::Form::One:
          if (record.one) text = *record.one;
          break;
        case plural::Form::Many:
          if (record.many) text = *record.many;
          break;
        case plural::Form::Other:
          break;
      }
    }
  }
  const std::string written = number::count(lang, n);
  // Callers pass a handful of values; only long lists go to the heap.
  constexpr std::size_t kInline = 8;
  std::array<Var, kInline> inline_vars;
  std::vector<Var> heap_vars;
  std::span<Var> all;
  // One slot is kept for the count: seven variables fill the eight inline places, and eight
  // variables need nine and go to the heap.
  if (vars.size() < kInline) {
    all = std::span<Var>(inline_vars.data(), vars.size() + 1);
  } else {
    heap_vars.resize(vars.size() + 1);
    all = heap_vars;
  }
  // fill takes the first match, so this formatted count wins over a variable named "count" passed
  // by the caller.
  all[0] = Var("count", written);
  std::copy(vars.begin(), vars.end(), all.begin() + 1);
  return finish(lang, text, all);
}

std::string tn(Lang lang, std::string_view key, std::uint64_t n, std::initializer_list<Var> vars) {
  return tn(lang, key, n, Vars(vars.begin(), vars.size()));
}

void load(Lang lang) {
  catalogue(lang);
  catalogue(Lang::En);
}

// Searches the catalogues directly instead of through lookup, so asking does not record a Spanish
// key as missing.
bool has_key(Lang lang, std::string_view key) {
  return find(catalogue(lang), key) || find(catalogue(Lang::En), key);
}

// Unlike t, it does not fall back to English; a plural record also gives no value.
std::optional<std::string_view> plain(Lang lang, std::string_view key) {
  if (const Entry* entry = find(catalogue(lang), key)) {
    if (const auto* text = std::get_if<std::string>(entry)) return std::string_view(*text);
  }
  return std::nullopt;
}

std::optional<std::string_view> embedded_file(std::string_view name) {
  for (std::size_t i = 0; i < embedded::kFileCount; ++i) {
    if (embedded::kFiles[i].name == name) return embedded::kFiles[i].text;
  }
  return std::nullopt;
}

// Relaxed order is enough because no other data is published through the flag.
void set_pseudo_language(bool on) { pseudo_on.store(on, std::memory_order_relaxed); }
bool pseudo_language() { return pseudo_on.load(std::memory_order_relaxed); }

void set_debug_sink(DebugSink sink) {
  auto& missing = missing_keys();
  const std::lock_guard lock(missing.mutex);
  missing.sink = std::move(sink);
}

}  // namespace pilvar::core::i18n
