// Our XML parser against pugixml and libxml2 on the same generated files:
// records with attributes, character data with references and CDATA
// sections, comments, namespaces, and carriage-return line ends.
#include <libxml/parser.h>

#include <pugixml.hpp>
#include <random>
#include <string>

#include "pilvar/emit/formats/xml/parse.hpp"
#include "versus.hpp"

namespace {

namespace xml = pilvar::emit::formats::xml;

std::string generated_xml(std::size_t target) {
  std::mt19937 rng(1138);
  static const char* const kWords[] = {"alpha", "beta", "gamma", "résumé", "total", "数据", "row", "value"};
  auto word = [&rng] { return std::string(kWords[rng() % std::size(kWords)]); };
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<catalog xmlns=\"urn:x-catalog\" xmlns:m=\"urn:x-meta\">\r\n";
  for (std::size_t record = 0; out.size() < target; ++record) {
    out += "  <record id=\"r" + std::to_string(record) + "\" m:kind=\"" + word() + "\" state='open'>\r\n";
    out += "    <title>" + word() + " &amp; " + word() + " &#x263A; " + word() + "</title>\r\n";
    out += "    <body>";
    for (int i = 0; i < 12; ++i) out += word() + (i % 5 == 4 ? " &lt;b&gt; " : " ");
    out += "</body>\r\n";
    if (record % 4 == 0) out += "    <!-- " + word() + " -->\r\n    <code><![CDATA[if (a < b && c) { x = \"]\"; }]]></code>\r\n";
    out += "    <m:amount currency=\"EUR\">" + std::to_string(rng() % 100000) + ".50</m:amount>\r\n";
    out += "  </record>\r\n";
  }
  out += "</catalog>\r\n";
  return out;
}

void race_against(benchmark::State& state, bool with_pugixml) {
  const std::string text = generated_xml(static_cast<std::size_t>(state.range(0)));
  if (!xml::parse::parse(text).has_value()) state.SkipWithError("the generated XML does not parse");
  auto ours = [&] {
    auto document = xml::parse::parse(text);
    benchmark::DoNotOptimize(document);
  };
  if (with_pugixml) {
    versus::race(state, text.size(), ours, [&] {
      pugi::xml_document document;
      const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_comments | pugi::parse_declaration);
      benchmark::DoNotOptimize(result);
    });
  } else {
    versus::race(state, text.size(), ours, [&] {
      xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                         XML_PARSE_NONET | XML_PARSE_HUGE);
      benchmark::DoNotOptimize(document);
      xmlFreeDoc(document);
    });
  }
}

void BM_XmlVersusPugixml(benchmark::State& state) { race_against(state, true); }
VERSUS_SIZES(BM_XmlVersusPugixml);

void BM_XmlVersusLibxml2(benchmark::State& state) { race_against(state, false); }
VERSUS_SIZES(BM_XmlVersusLibxml2);

}  // namespace
