/*
 * Checks the embedded English and Spanish catalogues against each other, against fixed counts and
 * against the i18n lookup functions. Each fixture test starts from both catalogues parsed as
 * ordered JSON, so the order of keys can be compared as well as their content. The counts are
 * written out, so adding a text means raising the total and its group's size, and for a plural
 * record the plural figures too. The last test compares the embedded texts with the data files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/core/i18n.hpp"

namespace pilvar::core {
namespace catalogue_test {

using Json = nlohmann::ordered_json;

Json embedded(std::string_view name) {
  const auto text = i18n::embedded_file(name);
  EXPECT_TRUE(text.has_value()) << name;
  // The fallback lets parsing go on when the file is missing, so the failure is reported with its
  // name and not as an exception from an empty optional.
  return Json::parse(text.value_or("{}"));
}

std::vector<std::string> keys_of(const Json& catalogue) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : catalogue.items()) keys.push_back(key);
  return keys;
}

// A key without a dot is its own group, since substr then takes the whole key.
std::string group_of(const std::string& key) { return key.substr(0, key.find('.')); }

class Catalogues : public ::testing::Test {
 protected:
  const Json en_ = embedded("i18n/en.json");
  const Json es_ = embedded("i18n/es.json");
};

TEST_F(Catalogues, SameKeysInTheSameOrder) {
  EXPECT_EQ(en_.size(), 788u);
  EXPECT_EQ(keys_of(en_), keys_of(es_));
  // The file text itself has no repeated key: the parsed size is the count
  // of members written.
  const std::string text(*i18n::embedded_file("i18n/en.json"));
  std::size_t members = 0;
  // The pattern wants a line break, exactly two spaces and a quote, so the more deeply indented
  // forms of a plural record are not counted.
  for (std::size_t pos = text.find("\n  \""); pos != std::string::npos; pos = text.find("\n  \"", pos + 1)) {
    ++members;
  }
  EXPECT_EQ(members, 788u);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(Catalogues, GroupsInOrderWithTheirSizes) {
  // Listed in file order; the sizes add up to the 788 keys of the whole catalogue.
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"app", 3},       {"number", 3},    {"error", 91},  {"pdf_standard", 3}, {"kind", 7},       {"pdf", 96},
      {"window", 2},    {"warning", 47},  {"options", 205}, {"paste", 19},     {"large", 5},      {"encoding", 46},
      {"dialog", 4},    {"home", 16},     {"scan", 17},   {"splash", 3},       {"convert", 7},    {"footer", 7},
      {"preview", 13},  {"unit", 2},      {"naming", 5},  {"menu", 23},        {"files", 24},     {"output", 15},
      {"save", 20},     {"saved", 4},     {"summary", 23}, {"settings", 33},   {"language", 2},   {"about", 7},
      {"support", 4},   {"diagnostics", 18}, {"shell", 2}, {"installer", 2},    {"uti", 10},
  };
  std::vector<std::pair<std::string, std::size_t>> groups;
  for (const std::string& key : keys_of(en_)) {
    // Compares with the latest group only, so a group that resumes after another one opens a
    // second entry, which the loop below reports.
    if (groups.empty() || groups.back().first != group_of(key)) {
      // Each group's keys are contiguous, so a group never starts twice.
      for (const auto& [name, count] : groups) EXPECT_NE(name, group_of(key)) << key;
      groups.emplace_back(group_of(key), 0);
    }
    ++groups.back().second;
  }
  EXPECT_EQ(groups, expected);
}

TEST_F(Catalogues, PluralRecords) {
  // Maps each plural record, meaning a key whose value is an object, to the set of its forms.
  // Plain texts are left out.
  const auto plurals = [](const Json& catalogue) {
    std::map<std::string, std::set<std::string>> out;
    for (const auto& [key, value] : catalogue.items()) {
      if (!value.is_object()) continue;
      for (const auto& [form, text] : value.items()) out[key].insert(form);
    }
    return out;
  };
  const auto en = plurals(en_);
  const auto es = plurals(es_);
  ASSERT_EQ(en.size(), 26u);
  ASSERT_EQ(es.size(), 26u);
  std::map<std::string, std::size_t> per_group;
  for (const auto& [key, forms] : en) {
    ++per_group[group_of(key)];
    // Both maps have 26 entries, so finding every English key in the Spanish one proves the key
    // sets equal. It also has to stop the test on failure, because es.at(key) below throws for an
    // absent key.
    ASSERT_TRUE(es.count(key)) << key;
    EXPECT_TRUE(forms.count("other")) << key;
    EXPECT_FALSE(forms.count("many")) << key;
    EXPECT_FALSE(es.at(key).count("many")) << key;
  }
  // The group figures add up to the 26 records.
  EXPECT_EQ(per_group, (std::map<std::string, std::size_t>{{"convert", 1}, {"footer", 1}, {"large", 2},
                                                            {"output", 4}, {"pdf", 6}, {"preview", 1},
                                                            {"scan", 1}, {"summary", 4}, {"warning", 6}}));
  const std::set<std::string> other_only = {"other"};
  for (const char* key : {"summary.failed", "summary.not_saved"}) {
    EXPECT_EQ(en.at(key), other_only) << key;
    EXPECT_EQ(es.at(key), other_only) << key;
  }
  // The languages may differ in their forms: here Spanish has a "one" where English makes do with
  // "other".
  for (const char* key : {"summary.saved", "summary.skipped"}) {
    EXPECT_EQ(en.at(key), other_only) << key;
    EXPECT_EQ(es.at(key), (std::set<std::string>{"one", "other"})) << key;
  }
  std::size_t with_one = 0;
  // Each set contributes 0 or 1. The 26 records less the four English ones with "other" alone
  // leave 22.
  for (const auto& [key, forms] : en) with_one += forms.count("one");
  EXPECT_EQ(with_one, 22u);
}

TEST_F(Catalogues, EveryTextIsWrittenOut) {
  for (const Json* catalogue : {&en_, &es_}) {
    for (const auto& [key, value] : catalogue->items()) {
      std::vector<std::string> texts;
      if (value.is_string()) {
        texts.push_back(value.get<std::string>());
      } else {
        for (const auto& [form, text] : value.items()) {
          ASSERT_TRUE(text.is_string()) << key << " " << form;
          texts.push_back(text.get<std::string>());
        }
      }
      for (const std::string& text : texts) {
        EXPECT_FALSE(text.empty()) << key;
        // Catches an entry that was filled in with its own key.
        EXPECT_NE(text, key) << key;
        EXPECT_EQ(text.find("TODO"), std::string::npos) << key;
      }
    }
  }
}

TEST_F(Catalogues, PlaceholdersAgreeBetweenLanguages) {
  const auto names = [](const Json& value) {
    // A set drops order and repeats, so a translation may move a placeholder or use it twice. "{a}
    // of {b}" gives a and b.
    std::set<std::string> out;
    const auto scan = [&](const std::string& text) {
      for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        if (close != std::string::npos) out.insert(text.substr(open + 1, close - open - 1));
      }
    };
    if (value.is_string()) {
      scan(value.get<std::string>());
    } else {
      // A plural record is represented by its "other" form, which PluralRecords requires of every
      // English one.
      scan(value["other"].get<std::string>());
    }
    return out;
  };
  for (const auto& [key, value] : en_.items()) EXPECT_EQ(names(value), names(es_[key])) << key;
}

TEST_F(Catalogues, LoadedCataloguesMatchTheFiles) {
  for (const auto& [key, value] : en_.items()) {
    const i18n::Entry* en = i18n::lookup(Lang::En, key);
    const i18n::Entry* es = i18n::lookup(Lang::Es, key);
    ASSERT_NE(en, nullptr) << key;
    ASSERT_NE(es, nullptr) << key;
    // An equal index means both languages hold the same alternative, so a text that is plain in
    // one and plural in the other fails here.
    EXPECT_EQ(en->index(), es->index()) << key;
    EXPECT_TRUE(i18n::has_key(Lang::Es, key)) << key;
    if (value.is_string()) {
      EXPECT_EQ(i18n::plain(Lang::En, key), value.get<std::string>()) << key;
    }
  }
}

// The embedded texts are generated from the data files; a data file edited
// without running tools/embed_data.py shows up here.
TEST(EmbeddedData, MatchesTheDataFiles) {
  for (const char* name : {"i18n/en.json", "i18n/es.json", "i18n/plural-rules.json"}) {
    // The data folder sits beside tests/, which need not hold a data folder.
    const auto root = std::filesystem::path(PILVAR_TEST_DATA).parent_path().parent_path();
    // Binary mode keeps line breaks as stored, so the comparison covers the exact bytes on every
    // platform.
    std::ifstream in(root / "data" / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(i18n::embedded_file(name), file) << name;
  }
  // A name that is not embedded gives no value, which differs from an empty text.
  EXPECT_EQ(i18n::embedded_file("i18n/fr.json"), std::nullopt);
}

}  // namespace catalogue_test
}  // namespace pilvar::core
