/*
 * Reads a PDF back through qpdf's JSON form and compares what its pages draw with what its
 * structure tree claims. Two routes share the base64 decoder: one gathers the ids drawn on each
 * page, walks the tree for the ids and annotations it names, then matches both against the parent
 * tree; the other only hands the catalogue, streams and annotations to a test. Findings are
 * collected as lines of text, so one run can report several problems. An empty text means that
 * none was found.
 */
#include "tags/structure_check.hpp"

#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/samples.hpp"

namespace selvo::pdf::testing {

namespace {

// Gathers six bits for each character and emits a byte once eight are waiting. Characters outside
// the alphabet are skipped, padding included. For "TWE=", T and W (19, 22) give 1238, whose upper
// eight bits are 77, 'M'; E (4) completes 97, 'a'; two bits are left over and dropped.
std::string base64_decode(const std::string& in) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : in) {
    const auto at = kAlphabet.find(c);
    if (at == std::string::npos) continue;
    // Old bits fall off the top of the unsigned buffer without harm, because at most 12 of its low
    // bits are still waiting.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

bool delimiter(char c) {
  // The cast keeps bytes above 127 from reaching isspace as negative values. strchr also finds the
  // terminating zero, so a zero byte counts as a delimiter, as PDF has it.
  return std::isspace(static_cast<unsigned char>(c)) || std::strchr("()<>[]{}/%", c) != nullptr;
}

// How many painting operators of a content stream lie outside marked
// content. Strings, names and dictionaries are skipped whole; the streams
// written here hold no inline images.
int unmarked_painting(const std::string& data) {
  // The operator n ends a path without painting it, so it is not in the set.
  static const std::set<std::string> kPainting = {"f", "F", "f*", "B", "B*", "b", "b*", "S", "s",
                                                  "sh", "Do", "Tj", "TJ", "'", "\""};
  int depth = 0, found = 0;
  std::size_t i = 0;
  while (i < data.size()) {
    const char c = data[i];
    if (std::isspace(static_cast<unsigned char>(c)) || std::strchr("[]{}>", c) != nullptr) {
      ++i;
    } else if (c == '%') {
      while (i < data.size() && data[i] != '\n') ++i;
    } else if (c == '(') {
      // Parentheses may nest inside a string, and a backslash takes the next character with it. In
      // "(a\)b(c))" the count goes 1, 2, 1, 0 and the escaped one is passed over. The continue
      // still tests the loop condition, so a backslash at the end of the data does not lead to a
      // read beyond it.
      int nest = 0;
      do {
        if (data[i] == '\\') {
          i += 2;
          continue;
        }
        if (data[i] == '(') ++nest;
        if (data[i] == ')') --nest;
        ++i;
      } while (i < data.size() && nest > 0);
    } else if (c == '<') {
      if (i + 1 < data.size() && data[i + 1] == '<') {
        // Only the opening mark is stepped over; the entries then pass through the main loop as
        // names, numbers and strings, which are not counted.
        i += 2;
      } else {
        while (i < data.size() && data[i] != '>') ++i;
        ++i;
      }
    } else if (c == '/') {
      // Steps past the slash first, as it is a delimiter itself. Reading the name here keeps one
      // such as /S from being taken for the operator S.
      ++i;
      while (i < data.size() && !delimiter(data[i])) ++i;
    } else {
      const std::size_t start = i;
      while (i < data.size() && !delimiter(data[i])) ++i;
      // A delimiter that no branch above takes, such as a stray ")", would otherwise leave the
      // index where it is and loop forever.
      if (i == start) ++i;
      const std::string word = data.substr(start, i - start);
      if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' || word[0] == '+' ||
          word[0] == '.') {
        continue;
      }
      // The depth changes before the test. In "/P <</MCID 0>> BDC (a) Tj EMC 0 0 5 5 re f", Tj
      // comes at depth 1 and f at depth 0, so the result is 1.
      if (word == "BDC" || word == "BMC") ++depth;
      if (word == "EMC") --depth;
      if (depth == 0 && kPainting.count(word) != 0) ++found;
    }
  }
  return found;
}

// Holds the state of one check of one file: the constructor fills the objects and the trailer, and
// check() fills the other maps as it goes, so an instance serves a single run.
class StructureCheck final {
 public:
  // Empty when the file's structure is sound, else what is wrong.
  static std::string run(const std::vector<std::uint8_t>& bytes) {
    // Inline stream data arrives as base64 inside the JSON, with general filters such as Flate
    // already undone, so the decoded text can be searched for operators.
    const ToolResult json = run_on_pdf(bytes, "qpdf --json=2 --json-key=qpdf --decode-level=generalized "
                                              "--json-stream-data=inline");
    if (json.status != 0) return "qpdf --json failed: " + json.output;
    StructureCheck check(nlohmann::json::parse(json.output));
    return check.check();
  }

 private:
  explicit StructureCheck(nlohmann::json document) {
    for (const auto& [key, value] : document["qpdf"][1].items()) {
      // Cutting the prefix turns "obj:7 0 R" into "7 0 R", the very text that references use, so a
      // reference is its own key.
      if (key.rfind("obj:", 0) == 0) objects_[key.substr(4)] = value;
      if (key == "trailer") trailer_ = value["value"];
    }
  }

  // Gives an object's value, or the dictionary if it is a stream. An unknown reference yields a
  // static JSON null, so the returned reference stays valid and contains() answers false on it.
  const nlohmann::json& value(const std::string& ref) {
    const auto found = objects_.find(ref);
    if (found == objects_.end()) {
      static const nlohmann::json kNull;
      return kNull;
    }
    return found->second.contains("value") ? found->second["value"] : found->second["stream"]["dict"];
  }

  // A value, or the object a reference names.
  const nlohmann::json& resolve(const nlohmann::json& item) {
    // References and names are both plain strings in this JSON, "12 0 R" and "/Link", so the text
    // tells them apart. Only one step is followed.
    return item.is_string() && item.get<std::string>().find(" R") != std::string::npos ? value(item) : item;
  }

  // The reference must name a stream: otherwise the data is JSON null, and turning that into a
  // string throws.
  std::string stream_data(const std::string& ref) { return base64_decode(objects_[ref]["stream"]["data"]); }

  // Painting outside marked content in the page's stream and in the cells
  // of the tilings it uses. A tiling inside a cell is drawn inside the
  // cell's marked content.
  std::string unmarked(const std::string& page, const std::string& contents) {
    std::string problems;
    if (const int count = unmarked_painting(stream_data(contents)); count > 0) {
      problems += "page " + page + ": " + std::to_string(count) + " painting operators outside marked content\n";
    }
    const nlohmann::json& resources = resolve(value(page)["/Resources"]);
    if (!resources.contains("/Pattern")) return problems;
    for (const auto& [key, ref] : resolve(resources["/Pattern"]).items()) {
      const nlohmann::json& pattern = value(ref);
      // Type 1 is a tiling, whose cell is a content stream; shading patterns have none to read.
      if (!pattern.contains("/PatternType") || pattern["/PatternType"].get<int>() != 1) continue;
      if (const int count = unmarked_painting(stream_data(ref)); count > 0) {
        problems += "pattern " + ref.get<std::string>() + ": " + std::to_string(count) +
                    " painting operators outside marked content\n";
      }
    }
    return problems;
  }

  std::string check() {
    const std::string catalog = trailer_["/Root"];
    const std::string pages = value(catalog)["/Pages"];
    // Each kid is taken for a page and its contents for a single reference, so this relies on a
    // flat page tree and one stream a page.
    std::vector<std::string> kids = value(pages)["/Kids"];
    std::string problems;
    // What each page draws.
    std::map<std::string, std::multiset<int>> drawn;
    for (const std::string& page : kids) {
      const std::string contents = value(page)["/Contents"];
      problems += unmarked(page, contents);
      const std::string data = stream_data(contents);
      static const std::regex kMcid("/MCID ([0-9]+)");
      for (auto it = std::sregex_iterator(data.begin(), data.end(), kMcid); it != std::sregex_iterator(); ++it) {
        // The multiset keeps repeats, which lets an id drawn twice show up below.
        drawn[page].insert(std::stoi((*it)[1]));
      }
    }
    const nlohmann::json& root = value(catalog);
    if (!root.contains("/StructTreeRoot")) return "no structure tree";
    const std::string tree = root["/StructTreeRoot"];
    // Parent tree: per page (by its StructParents key) the element of each id.
    std::map<int, std::vector<std::string>> parents;
    const auto& nums = value(tree)["/ParentTree"]["/Nums"];
    // The list alternates keys and values. With [0, ["5 0 R", "6 0 R"], 1, "9 0 R"], ids 0 and 1
    // of the page with key 0 belong to objects 5 and 6, and key 1 is an annotation held by object
    // 9.
    for (std::size_t i = 0; i + 1 < nums.size(); i += 2) {
      if (nums[i + 1].is_string()) {
        // An annotation's key names its element.
        annotation_keys_[nums[i].get<int>()] = nums[i + 1].get<std::string>();
        continue;
      }
      std::vector<std::string> list;
      // Empty slots stay in the list as "null", since an entry's place is its id.
      for (const auto& entry : nums[i + 1]) list.push_back(entry.is_string() ? entry.get<std::string>() : "null");
      parents[nums[i].get<int>()] = list;
    }
    // Fills the maps of named ids and held objects, so it has to run before the comparisons below
    // and before the annotation check.
    walk(value(tree)["/K"], "", "");
    std::set<std::string> all_pages(kids.begin(), kids.end());
    // Adds pages that only the tree names; they have no drawn ids, so what is named there is
    // reported.
    for (const auto& [page, ids] : named_) all_pages.insert(page);
    for (const std::string& page : all_pages) {
      std::multiset<int> tree_ids;
      for (const auto& [id, element] : named_[page]) tree_ids.insert(id);
      // Repeats count here: ids 0 and 1 drawn but 0, 0 and 1 named means that two places claim id
      // 0, and the page is reported.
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
        // An unknown key gives an empty list, so each id of the page is then reported as missed.
        const auto& list = parents[page_dict["/StructParents"].get<int>()];
        for (const auto& [id, element] : named_[page]) {
          if (id < 0 || static_cast<std::size_t>(id) >= list.size() || list[static_cast<std::size_t>(id)] != element) {
            problems += "page " + page + ": parent tree misses id " + std::to_string(id) + "\n";
          }
        }
      }
    }
    problems += check_annotations(kids);
    return problems;
  }

  // Every link annotation is held by exactly one structure element through
  // an object reference naming its page, and its StructParent key leads
  // back to that element; nothing else is held that way.
  std::string check_annotations(const std::vector<std::string>& kids) {
    std::string problems;
    std::set<std::string> links;
    for (const std::string& page : kids) {
      const nlohmann::json& dict = value(page);
      if (!dict.contains("/Annots")) continue;
      for (const auto& ref : resolve(dict["/Annots"])) {
        const std::string annotation = ref;
        const nlohmann::json& annot = value(annotation);
        if (annot["/Subtype"] != "/Link") continue;
        // Recorded before the count is checked, so a link held twice is not reported again by the
        // closing loop.
        links.insert(annotation);
        const auto held = held_.equal_range(annotation);
        // Without exactly one holder there is no single element to compare the page and the key
        // with, so the other checks are skipped.
        if (std::distance(held.first, held.second) != 1) {
          problems += "annotation " + annotation + ": held " +
                      std::to_string(std::distance(held.first, held.second)) + " times\n";
          continue;
        }
        const auto& [element, held_page] = held.first->second;
        if (held_page != page) problems += "annotation " + annotation + ": held on another page\n";
        if (!annot.contains("/StructParent")) {
          problems += "annotation " + annotation + ": no StructParent\n";
          continue;
        }
        const auto key = annotation_keys_.find(annot["/StructParent"].get<int>());
        if (key == annotation_keys_.end() || key->second != element) {
          problems += "annotation " + annotation + ": parent tree misses its element\n";
        }
      }
    }
    // Looks the other way round, for held objects that were not met as a link on some page.
    for (const auto& [held, place] : held_) {
      if (links.count(held) == 0) problems += "object " + held + ": held but no link annotation of a page\n";
    }
    return problems;
  }

  // `element` is the structure element holding `k`, `page` its page.
  void walk(const nlohmann::json& k, const std::string& element, const std::string& page) {
    // Follows the shapes a /K entry can take: an array of entries, a bare id, a reference to a
    // child element, or a dictionary for marked content or an object. The page is handed down
    // until an element names its own.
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
      // Such an entry names its page itself, which may differ from the element's when the content
      // runs over a page break.
      if (k.contains("/MCID")) named_[k["/Pg"].get<std::string>()].emplace(k["/MCID"].get<int>(), element);
      if (k.contains("/Type") && k["/Type"] == "/OBJR") {
        const std::string on = k.contains("/Pg") ? k["/Pg"].get<std::string>() : page;
        held_.emplace(k["/Obj"].get<std::string>(), std::pair{element, on});
      }
    }
  }

  std::map<std::string, nlohmann::json> objects_;
  nlohmann::json trailer_;
  // By page, then id, the elements naming it; a multimap, so that a second claim on an id is kept.
  std::map<std::string, std::multimap<int, std::string>> named_;
  // Objects held through object references: the element and its page.
  std::multimap<std::string, std::pair<std::string, std::string>> held_;
  // From an annotation's /StructParent key to the element that the parent tree gives for it.
  std::map<int, std::string> annotation_keys_;
};

}  // namespace

std::string check_structure(const std::vector<std::uint8_t>& bytes) { return StructureCheck::run(bytes); }

// Follows the catalogue to the pages and copies out what it meets, in page order. If qpdf fails,
// the result is left empty with a null catalogue, so callers see missing data and no message.
WrittenFile read_written(const std::vector<std::uint8_t>& bytes) {
  const ToolResult json = run_on_pdf(bytes, "qpdf --json=2 --json-key=qpdf --decode-level=generalized "
                                            "--json-stream-data=inline");
  WrittenFile file;
  if (json.status != 0) return file;
  std::map<std::string, nlohmann::json> objects;
  std::string root;
  const nlohmann::json parsed = nlohmann::json::parse(json.output);
  for (const auto& [key, value] : parsed["qpdf"][1].items()) {
    if (key.rfind("obj:", 0) == 0) objects[key.substr(4)] = value;
    if (key == "trailer") root = value["value"]["/Root"];
  }
  // Returns a copy, and passes through whatever is not a known reference, so direct and indirect
  // values can be read alike.
  const auto value = [&](const nlohmann::json& ref) -> nlohmann::json {
    if (!ref.is_string() || objects.count(ref.get<std::string>()) == 0) return ref;
    const nlohmann::json& object = objects[ref.get<std::string>()];
    return object.contains("value") ? object["value"] : object["stream"]["dict"];
  };
  const auto data = [&](const nlohmann::json& ref) {
    return base64_decode(objects[ref.get<std::string>()]["stream"]["data"]);
  };
  file.catalog = value(root);
  if (file.catalog.contains("/Metadata")) file.metadata = data(file.catalog["/Metadata"]);
  for (const auto& page : value(value(file.catalog["/Pages"])["/Kids"])) {
    const nlohmann::json dict = value(page);
    file.contents.push_back(data(dict["/Contents"]));
    if (!dict.contains("/Annots")) continue;
    // Entries are added whatever their /Subtype, one after another over all pages, without a note
    // of the page they came from.
    for (const auto& annot : value(dict["/Annots"])) file.links.push_back(value(annot));
  }
  return file;
}

}  // namespace selvo::pdf::testing
