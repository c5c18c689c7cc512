#include "tags/structure_check.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/samples.hpp"

namespace selvo::pdf::testing {

namespace {

std::string base64_decode(const std::string& in) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : in) {
    const auto at = kAlphabet.find(c);
    if (at == std::string::npos) continue;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

class StructureCheck final {
 public:
  // Empty when the file's structure is sound, else what is wrong.
  static std::string run(const std::vector<std::uint8_t>& bytes) {
    const ToolResult json = run_on_pdf(bytes, "qpdf --json=2 --json-key=qpdf --decode-level=generalized "
                                              "--json-stream-data=inline");
    if (json.status != 0) return "qpdf --json failed: " + json.output;
    StructureCheck check(nlohmann::json::parse(json.output));
    return check.check();
  }

 private:
  explicit StructureCheck(nlohmann::json document) {
    for (const auto& [key, value] : document["qpdf"][1].items()) {
      if (key.rfind("obj:", 0) == 0) objects_[key.substr(4)] = value;
      if (key == "trailer") trailer_ = value["value"];
    }
  }

  const nlohmann::json& value(const std::string& ref) {
    const auto found = objects_.find(ref);
    if (found == objects_.end()) {
      static const nlohmann::json kNull;
      return kNull;
    }
    return found->second.contains("value") ? found->second["value"] : found->second["stream"]["dict"];
  }

  std::string check() {
    const std::string catalog = trailer_["/Root"];
    const std::string pages = value(catalog)["/Pages"];
    std::vector<std::string> kids = value(pages)["/Kids"];
    // What each page draws.
    std::map<std::string, std::multiset<int>> drawn;
    for (const std::string& page : kids) {
      const std::string contents = value(page)["/Contents"];
      const std::string data = base64_decode(objects_[contents]["stream"]["data"]);
      static const std::regex kMcid("/MCID ([0-9]+)");
      for (auto it = std::sregex_iterator(data.begin(), data.end(), kMcid); it != std::sregex_iterator(); ++it) {
        drawn[page].insert(std::stoi((*it)[1]));
      }
    }
    const nlohmann::json& root = value(catalog);
    if (!root.contains("/StructTreeRoot")) return "no structure tree";
    const std::string tree = root["/StructTreeRoot"];
    // Parent tree: per page (by its StructParents key) the element of each id.
    std::map<int, std::vector<std::string>> parents;
    const auto& nums = value(tree)["/ParentTree"]["/Nums"];
    for (std::size_t i = 0; i + 1 < nums.size(); i += 2) {
      std::vector<std::string> list;
      for (const auto& entry : nums[i + 1]) list.push_back(entry.is_string() ? entry.get<std::string>() : "null");
      parents[nums[i].get<int>()] = list;
    }
    walk(value(tree)["/K"], "", "");
    std::string problems;
    std::set<std::string> all_pages(kids.begin(), kids.end());
    for (const auto& [page, ids] : named_) all_pages.insert(page);
    for (const std::string& page : all_pages) {
      std::multiset<int> tree_ids;
      for (const auto& [id, element] : named_[page]) tree_ids.insert(id);
      if (tree_ids != drawn[page]) problems += "page " + page + ": drawn and named ids differ\n";
      for (int id : drawn[page]) {
        if (drawn[page].count(id) != 1) problems += "page " + page + ": id " + std::to_string(id) + " drawn twice\n";
      }
      const nlohmann::json& page_dict = value(page);
      if (!drawn[page].empty()) {
        if (!page_dict.contains("/StructParents")) {
          problems += "page " + page + ": no StructParents\n";
          continue;
        }
        const auto& list = parents[page_dict["/StructParents"].get<int>()];
        for (const auto& [id, element] : named_[page]) {
          if (id < 0 || static_cast<std::size_t>(id) >= list.size() || list[static_cast<std::size_t>(id)] != element) {
            problems += "page " + page + ": parent tree misses id " + std::to_string(id) + "\n";
          }
        }
      }
    }
    return problems;
  }

  // `element` is the structure element holding `k`, `page` its page.
  void walk(const nlohmann::json& k, const std::string& element, const std::string& page) {
    if (k.is_array()) {
      for (const auto& item : k) walk(item, element, page);
    } else if (k.is_number_integer()) {
      named_[page].emplace(k.get<int>(), element);
    } else if (k.is_string()) {
      const std::string ref = k;
      const nlohmann::json& dict = value(ref);
      const std::string inner_page = dict.contains("/Pg") ? dict["/Pg"].get<std::string>() : page;
      if (dict.contains("/K")) walk(dict["/K"], ref, inner_page);
    } else if (k.is_object()) {
      if (k.contains("/MCID")) named_[k["/Pg"].get<std::string>()].emplace(k["/MCID"].get<int>(), element);
    }
  }

  std::map<std::string, nlohmann::json> objects_;
  nlohmann::json trailer_;
  std::map<std::string, std::multimap<int, std::string>> named_;
};

}  // namespace

std::string check_structure(const std::vector<std::uint8_t>& bytes) { return StructureCheck::run(bytes); }

}  // namespace selvo::pdf::testing
