// The reference corpus rendered in the built-in styles, compared with
// expected outputs written by hand from each style file and the en-US
// locale. Every entry is cited alone once, in corpus order (which fixes the
// citation numbers), and then the style's few multi-item citations follow
// in the same call, so that all of them share one bibliography.
// Bibliography items read as the tagged first field, " | ", then the tagged
// content; items without a first field are the content alone.
//
// Beyond the styles, the output follows these rules where pieces meet: a
// period, comma, semicolon or colon takes no space before it; a comma,
// semicolon or colon before a period gives way to it; a doubled period,
// comma, semicolon or colon is written once; two spaces are one; a
// citation or bibliography item has no space at either end. Page ranges use
// the locale's en dash. A DOI written after the prefix "https://doi.org/"
// is linked with the prefix as part of the link's text. A locator is the
// writer's supplement with its own label ("p. 7"), so the style's label of
// the locator writes nothing.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus.hpp"
#include "selvo/library/csl/processor.hpp"
#include "selvo/library/model/csl.hpp"

namespace selvo::library {
namespace styles_test {

struct Row {
  std::string_view key;
  std::string_view citation;
  std::string_view bibliography;
};

struct Cited {
  std::string_view key;
  bool locator = false;
};

// A citation of several items (or a later citation of one), rendered after
// the single citations of every entry.
struct Cluster {
  std::string_view name;
  std::vector<Cited> items;
  std::string_view expected;
};

struct StyleCase {
  std::string_view style;
  std::span<const Row> rows;
  std::span<const std::string_view> order;
  std::span<const Cluster> clusters;
};

// ieee: numbers in first-cited order, no bibliography sort. Authors with
// initials ("E. Marsh"), all of up to six names, seven or more become the
// first and an italic "et al."; an editor stands in for a missing author
// with the label ", Eds." (the substitute keeps the label of the names it
// replaces). Book titles are italic, other titles quoted with the comma
// inside the quotes (en-US). Page ranges are not shortened: the style sets
// no page-range-format. Conference papers show the month ("Oct. 2016");
// web pages use the style's own text date ("Mar. 15, 2021") and the
// "(accessed ...)" group after the URL. "presented at the" is the style's
// own term. Three or more consecutive numbers collapse to "[5]–[7]".
constexpr Row kIeee[] = {
    {"marsh2015", "[1]", "[1] | E. Marsh, <i>The Structure of Coastal Ecosystems</i>, 3rd ed. Boston: Harbor Press, 2015."},
    {"ortega2009", "[2]", "[2] | P. Ortega and N. Berg, Eds., <i>Readings in Urban Planning</i>. Chicago: Civic Books, 2009."},
    {"lefort2012", "[3]", "[3] | H. Lefort, <i>The Quiet Revolution</i>. New York: Meridian, 2012."},
    {"who2018", "[4]", "[4] | World Health Organization, <i>Global Report on Nutrition</i>. Geneva: WHO Press, 2018."},
    {"reed2018", "[5]",
     R"([5] | S. Reed and L. Chen, “Sediment Transport in Tidal Channels,” <i>Journal of Coastal Research</i>, vol. 34, no. 2, pp. 415–428, 2018, doi: <a href="https://doi.org/10.2112/jcr-2018-0042">10.2112/jcr-2018-0042</a>.)"},
    {"gonzalez2009", "[6]",
     "[6] | M. Gonzalez, “Predator Diversity and Prey Abundance,” <i>Ecology Letters</i>, vol. 12, no. 7, pp. 1321–1329, 2009."},
    {"baker2013", "[7]",
     "[7] | T. Baker, A. Silva, and K. Watanabe, “Spin Waves in Thin Films,” <i>Physical Review B</i>, vol. 88, pp. 101–112, 2013."},
    {"green2020", "[8]",
     "[8] | R. Green, “Urban Heat Islands,” in <i>Handbook of Urban Climate</i>, J. Park, Ed. Cham: Springer, 2020, pp. 55–78."},
    {"karim2014", "[9]",
     "[9] | Y. Karim, “Flood Risk Mapping,” in <i>Advances in Hydrology</i>, E. Stone and W. Li, Eds. Hoboken: Wiley, 2014, pp. 201–230."},
    {"kim2016", "[10]",
     "[10] | D. Kim and S. Rossi, “Fast Mesh Refinement,” in <i>Proceedings of the Meshing Roundtable</i>, Oct. 2016, pp. 12–20."},
    {"liu2022", "[11]",
     "[11] | G. Liu, “Aftershock Forecasting,” presented at the Annual Meeting of the Seismological Society, Portland, Apr. 2022."},
    {"whitfield2019", "[12]",
     "[12] | L. Whitfield, “Models of Glacier Retreat,” PhD dissertation, University of Oslo, Oslo, 2019."},
    {"novak2017", "[13]",
     "[13] | P. Novak, “Soil Carbon in Managed Forests,” MSc thesis, McGill University, Montreal, 2017."},
    {"foster2011", "[14]",
     "[14] | A. Foster, “Logistics of Disaster Relief,” RAND Corporation, Santa Monica, 1204, 2011."},
    {"hart2021", "[15]",
     R"([15] | J. Hart, “How Tides Work,” <i>Ocean Explorer</i>, Mar. 15, 2021. <a href="https://ocean.example.org/tides">https://ocean.example.org/tides</a> (accessed Jun. 02, 2023).)"},
    {"odi-guide", "[16]",
     R"([16] | Open Data Institute, “Data Licensing Guide,” <i>Open Data Institute</i>. <a href="https://odi.example.org/guide">https://odi.example.org/guide</a> (accessed Jan. 10, 2024).)"},
    {"webb-nodate", "[17]", "[17] | M. Webb, <i>Letters from the Archive</i>. London: Folio."},
    {"cho2013", "[18]", "[18] | H. Cho, <i>Nature</i>, vol. 501, no. 7465, p. 7, 2013."},
    {"lind2010", "[19]", "[19] | O. Lind, <i>Field Notes on Moss</i>. 2010."},
    {"adams2015", "[20]",
     "[20] | B. Adams, C. Diaz, E. Fox, G. Hall, I. Jones, and K. Lee, “Collective Motion in Starling Flocks,” <i>Science</i>, vol. 350, no. 6265, pp. 1200–1204, 2015."},
    {"lopez2017", "[21]",
     "[21] | M. Lopez <i>et al.</i>, “Protein Folding in Living Cells,” <i>Cell</i>, vol. 170, no. 4, pp. 600–612, 2017."},
    {"tate2020", "[22]",
     "[22] | U. Tate <i>et al.</i>, “Outcomes of a Global Vaccine Trial,” <i>The Lancet</i>, vol. 395, no. 10223, pp. 497–506, 2020."},
    {"hale-rivers", "[23]", "[23] | R. Hale, <i>Rivers of Stone</i>. Denver: Granite, 2010."},
    {"hale-bridges", "[24]", "[24] | R. Hale, <i>Bridges of Sand</i>. Denver: Granite, 2010."},
    {"smith2019j", "[25]", "[25] | J. Smith, “Wind Loads on Towers,” <i>Structural Safety</i>, vol. 80, pp. 1–9, 2019."},
    {"smith2019o", "[26]", "[26] | O. Smith, “Fatigue in Welded Joints,” <i>Structural Safety</i>, vol. 81, pp. 10–19, 2019."},
    {"vandijk2014", "[27]",
     "[27] | A. van Dijk and P. de Laval, <i>Water Management in the Delta</i>. Delft: Delta Press, 2014."},
    {"allen1998", "[28]", "[28] | G. Allen Jr., <i>Memoirs of a Surveyor</i>. Omaha: Prairie, 1998."},
    {"ostergard2016", "[29]",
     "[29] | S. Østergård and Z. Ünal, <i>Café Culture in Zürich</i>. Montréal: Éditions Lumière, 2016."},
    {"marsh2011", "[30]",
     R"([30] | E. Marsh, “Salt Marsh Dynamics,” <i>Estuaries and Coasts</i>, vol. 34, no. 5, pp. 879–893, 2011, doi: <a href="https://doi.org/10.1000/ec.2011.34">10.1000/ec.2011.34</a>.)"},
};

// The entries in corpus order: the order of citation numbers, which the
// numeric styles keep in their bibliographies.
constexpr std::string_view kCorpusOrder[] = {
    "marsh2015",   "ortega2009",  "lefort2012",   "who2018",       "reed2018",     "gonzalez2009",
    "baker2013",   "green2020",   "karim2014",    "kim2016",       "liu2022",      "whitfield2019",
    "novak2017",   "foster2011",  "hart2021",     "odi-guide",     "webb-nodate",  "cho2013",
    "lind2010",    "adams2015",   "lopez2017",    "tate2020",      "hale-rivers",  "hale-bridges",
    "smith2019j",  "smith2019o",  "vandijk2014",  "allen1998",     "ostergard2016", "marsh2011",
};

const Cluster kIeeeClusters[] = {
    {"range", {{"reed2018"}, {"gonzalez2009"}, {"baker2013"}}, "[5]–[7]"},
    {"sorted range", {{"baker2013"}, {"marsh2015"}, {"gonzalez2009"}, {"who2018"}, {"reed2018"}}, "[1], [4]–[7]"},
    {"pair", {{"hale-rivers"}, {"hale-bridges"}}, "[23], [24]"},
    {"locator", {{"reed2018", true}}, "[5, {supplement 0}]"},
};

// nlm-citation-sequence: numbers in parentheses, joined by "," without a
// space, three or more consecutive ones collapsed with an en dash. The
// bibliography inverts every name with bare initials ("Marsh E"), joins
// them with ", " and shows six before "et al." from seven names on. The
// page range is minimal ("415–28"). The style's own text date is
// "2023 Jun 2" (short month without its period). The ";" after the
// publisher of a book without a date gives way to the final period. An
// editor standing in for the author is not repeated.
constexpr Row kVancouver[] = {
    {"marsh2015", "(1)", "1. | Marsh E. The Structure of Coastal Ecosystems. 3rd ed. Boston: Harbor Press; 2015."},
    {"ortega2009", "(2)", "2. | Ortega P, Berg N, editors. Readings in Urban Planning. Chicago: Civic Books; 2009."},
    {"lefort2012", "(3)", "3. | Lefort H. The Quiet Revolution. New York: Meridian; 2012."},
    {"who2018", "(4)", "4. | World Health Organization. Global Report on Nutrition. Geneva: WHO Press; 2018."},
    {"reed2018", "(5)",
     "5. | Reed S, Chen L. Sediment Transport in Tidal Channels. Journal of Coastal Research. 2018;34(2):415–28."},
    {"gonzalez2009", "(6)",
     "6. | Gonzalez M. Predator Diversity and Prey Abundance. Ecology Letters. 2009;12(7):1321–9."},
    {"baker2013", "(7)", "7. | Baker T, Silva A, Watanabe K. Spin Waves in Thin Films. Physical Review B. 2013;88:101–12."},
    {"green2020", "(8)",
     "8. | Green R. Urban Heat Islands. In: Park J, editor. Handbook of Urban Climate. Cham: Springer; 2020. p. 55–78."},
    {"karim2014", "(9)",
     "9. | Karim Y. Flood Risk Mapping. In: Stone E, Li W, editors. Advances in Hydrology. Hoboken: Wiley; 2014. p. 201–30."},
    {"kim2016", "(10)",
     "10. | Kim D, Rossi S. Fast Mesh Refinement. In: Proceedings of the Meshing Roundtable. Seattle: ACM; 2016. p. 12–20."},
    {"liu2022", "(11)", "11. | Liu G. Aftershock Forecasting. 2022."},
    {"whitfield2019", "(12)",
     "12. | Whitfield L. Models of Glacier Retreat [PhD dissertation]. [Oslo]: University of Oslo; 2019."},
    {"novak2017", "(13)",
     "13. | Novak P. Soil Carbon in Managed Forests [MSc thesis]. [Montreal]: McGill University; 2017."},
    {"foster2011", "(14)",
     "14. | Foster A. Logistics of Disaster Relief. Santa Monica: RAND Corporation; 2011. Report No.: 1204."},
    {"hart2021", "(15)",
     R"(15. | Hart J. How Tides Work [Internet]. Ocean Explorer. 2021 [cited 2023 Jun 2]. Available from: <a href="https://ocean.example.org/tides">https://ocean.example.org/tides</a>)"},
    {"odi-guide", "(16)",
     R"(16. | Open Data Institute. Data Licensing Guide [Internet]. Open Data Institute. [cited 2024 Jan 10]. Available from: <a href="https://odi.example.org/guide">https://odi.example.org/guide</a>)"},
    {"webb-nodate", "(17)", "17. | Webb M. Letters from the Archive. London: Folio."},
    {"cho2013", "(18)", "18. | Cho H. Nature. 2013;501(7465):7."},
    {"lind2010", "(19)", "19. | Lind O. Field Notes on Moss. 2010."},
    {"adams2015", "(20)",
     "20. | Adams B, Diaz C, Fox E, Hall G, Jones I, Lee K. Collective Motion in Starling Flocks. Science. 2015;350(6265):1200–4."},
    {"lopez2017", "(21)",
     "21. | Lopez M, Moss N, Nash O, Ortiz P, Price Q, Quist R, et al. Protein Folding in Living Cells. Cell. 2017;170(4):600–12."},
    {"tate2020", "(22)",
     "22. | Tate U, Underwood V, Vance W, Walsh X, Young Y, Zeller Z, et al. Outcomes of a Global Vaccine Trial. The Lancet. 2020;395(10223):497–506."},
    {"hale-rivers", "(23)", "23. | Hale R. Rivers of Stone. Denver: Granite; 2010."},
    {"hale-bridges", "(24)", "24. | Hale R. Bridges of Sand. Denver: Granite; 2010."},
    {"smith2019j", "(25)", "25. | Smith J. Wind Loads on Towers. Structural Safety. 2019;80:1–9."},
    {"smith2019o", "(26)", "26. | Smith O. Fatigue in Welded Joints. Structural Safety. 2019;81:10–9."},
    {"vandijk2014", "(27)", "27. | van Dijk A, Laval P de. Water Management in the Delta. Delft: Delta Press; 2014."},
    {"allen1998", "(28)", "28. | Allen G Jr. Memoirs of a Surveyor. Omaha: Prairie; 1998."},
    {"ostergard2016", "(29)", "29. | Østergård S, Ünal Z. Café Culture in Zürich. Montréal: Éditions Lumière; 2016."},
    {"marsh2011", "(30)", "30. | Marsh E. Salt Marsh Dynamics. Estuaries and Coasts. 2011;34(5):879–93."},
};

const Cluster kVancouverClusters[] = {
    {"range", {{"reed2018"}, {"gonzalez2009"}, {"baker2013"}}, "(5–7)"},
    {"sorted range", {{"baker2013"}, {"marsh2015"}, {"gonzalez2009"}, {"who2018"}, {"reed2018"}}, "(1,4–7)"},
    {"pair", {{"hale-rivers"}, {"hale-bridges"}}, "(23,24)"},
};

// harvard-cite-them-right: its own locale is en-GB only, so with en-US the
// en-US terms and quotes apply ("ed.", "eds.", punctuation inside quotes).
// Citations: short names, three names in full, four or more become the
// first and an italic "et al."; "no date" for a missing date; the same
// name and year gets year suffixes in bibliography order (author, year,
// title: "Bridges" is a, "Rivers" b); two Smiths of one year get their
// initials; collapse="year" joins one author's years without collapsing
// suffixes. The bibliography inverts every name with "E." initials, joins
// the last with " and ", and sorts particles of "van Dijk" after the family
// name (demoted for sorting only). Book, report, thesis and web page titles
// are italic; the access date is the en-US text date ("June 2, 2023")
// since the style's date parts carry no attributes. Page ranges are not
// shortened (no page-range-format).
constexpr Row kHarvard[] = {
    {"marsh2015", "(Marsh, 2015)", "Marsh, E. (2015) <i>The Structure of Coastal Ecosystems</i>. 3rd ed. Boston: Harbor Press."},
    {"ortega2009", "(Ortega and Berg, 2009)",
     "Ortega, P. and Berg, N. (eds.) (2009) <i>Readings in Urban Planning</i>. Chicago: Civic Books."},
    {"lefort2012", "(Lefort, 2012)",
     "Lefort, H. (2012) <i>The Quiet Revolution</i>. Translated by C. Mills. New York: Meridian."},
    {"who2018", "(World Health Organization, 2018)",
     "World Health Organization (2018) <i>Global Report on Nutrition</i>. Geneva: WHO Press."},
    {"reed2018", "(Reed and Chen, 2018)",
     R"(Reed, S. and Chen, L. (2018) “Sediment Transport in Tidal Channels,” <i>Journal of Coastal Research</i>, 34(2), pp. 415–428. Available at: <a href="https://doi.org/10.2112/jcr-2018-0042">https://doi.org/10.2112/jcr-2018-0042</a>.)"},
    {"gonzalez2009", "(Gonzalez, 2009)",
     "Gonzalez, M. (2009) “Predator Diversity and Prey Abundance,” <i>Ecology Letters</i>, 12(7), pp. 1321–1329."},
    {"baker2013", "(Baker, Silva and Watanabe, 2013)",
     "Baker, T., Silva, A. and Watanabe, K. (2013) “Spin Waves in Thin Films,” <i>Physical Review B</i>, 88, pp. 101–112."},
    {"green2020", "(Green, 2020)",
     "Green, R. (2020) “Urban Heat Islands,” in J. Park (ed.) <i>Handbook of Urban Climate</i>. Cham: Springer, pp. 55–78."},
    {"karim2014", "(Karim, 2014)",
     "Karim, Y. (2014) “Flood Risk Mapping,” in E. Stone and W. Li (eds.) <i>Advances in Hydrology</i>. Hoboken: Wiley, pp. 201–230."},
    {"kim2016", "(Kim and Rossi, 2016)",
     "Kim, D. and Rossi, S. (2016) “Fast Mesh Refinement,” in <i>Proceedings of the Meshing Roundtable</i>. Seattle: ACM, pp. 12–20."},
    {"liu2022", "(Liu, 2022)",
     "Liu, G. (2022) “Aftershock Forecasting.” <i>Annual Meeting of the Seismological Society</i>."},
    {"whitfield2019", "(Whitfield, 2019)",
     "Whitfield, L. (2019) <i>Models of Glacier Retreat</i>. PhD dissertation. University of Oslo."},
    {"novak2017", "(Novak, 2017)", "Novak, P. (2017) <i>Soil Carbon in Managed Forests</i>. MSc thesis. McGill University."},
    {"foster2011", "(Foster, 2011)",
     "Foster, A. (2011) <i>Logistics of Disaster Relief</i>. 1204. Santa Monica: RAND Corporation."},
    {"hart2021", "(Hart, 2021)",
     R"(Hart, J. (2021) <i>How Tides Work</i>, <i>Ocean Explorer</i>. Available at: <a href="https://ocean.example.org/tides">https://ocean.example.org/tides</a> (Accessed: June 2, 2023).)"},
    {"odi-guide", "(Open Data Institute, no date)",
     R"(Open Data Institute (no date) <i>Data Licensing Guide</i>, <i>Open Data Institute</i>. Available at: <a href="https://odi.example.org/guide">https://odi.example.org/guide</a> (Accessed: January 10, 2024).)"},
    {"webb-nodate", "(Webb, no date)", "Webb, M. (no date) <i>Letters from the Archive</i>. London: Folio."},
    {"cho2013", "(Cho, 2013)", "Cho, H. (2013) <i>Nature</i>, 501(7465), p. 7."},
    {"lind2010", "(Lind, 2010)", "Lind, O. (2010) <i>Field Notes on Moss</i>."},
    {"adams2015", "(Adams <i>et al.</i>, 2015)",
     "Adams, B. <i>et al.</i> (2015) “Collective Motion in Starling Flocks,” <i>Science</i>, 350(6265), pp. 1200–1204."},
    {"lopez2017", "(Lopez <i>et al.</i>, 2017)",
     "Lopez, M. <i>et al.</i> (2017) “Protein Folding in Living Cells,” <i>Cell</i>, 170(4), pp. 600–612."},
    {"tate2020", "(Tate <i>et al.</i>, 2020)",
     "Tate, U. <i>et al.</i> (2020) “Outcomes of a Global Vaccine Trial,” <i>The Lancet</i>, 395(10223), pp. 497–506."},
    {"hale-rivers", "(Hale, 2010b)", "Hale, R. (2010b) <i>Rivers of Stone</i>. Denver: Granite."},
    {"hale-bridges", "(Hale, 2010a)", "Hale, R. (2010a) <i>Bridges of Sand</i>. Denver: Granite."},
    {"smith2019j", "(J. Smith, 2019)", "Smith, J. (2019) “Wind Loads on Towers,” <i>Structural Safety</i>, 80, pp. 1–9."},
    {"smith2019o", "(O. Smith, 2019)", "Smith, O. (2019) “Fatigue in Welded Joints,” <i>Structural Safety</i>, 81, pp. 10–19."},
    {"vandijk2014", "(van Dijk and Laval, 2014)",
     "van Dijk, A. and Laval, P. de (2014) <i>Water Management in the Delta</i>. Delft: Delta Press."},
    {"allen1998", "(Allen, 1998)", "Allen, G., Jr. (1998) <i>Memoirs of a Surveyor</i>. Omaha: Prairie."},
    {"ostergard2016", "(Østergård and Ünal, 2016)",
     "Østergård, S. and Ünal, Z. (2016) <i>Café Culture in Zürich</i>. Montréal: Éditions Lumière."},
    {"marsh2011", "(Marsh, 2011)",
     R"(Marsh, E. (2011) “Salt Marsh Dynamics,” <i>Estuaries and Coasts</i>, 34(5), pp. 879–893. Available at: <a href="https://doi.org/10.1000/ec.2011.34">https://doi.org/10.1000/ec.2011.34</a>.)"},
};

// Sorted by family name, then year or title, with "van Dijk" under D: the
// order of the styles that demote particles for sorting.
constexpr std::string_view kSortedParticlesDemoted[] = {
    "adams2015",   "allen1998",   "baker2013",  "cho2013",       "vandijk2014", "foster2011",
    "gonzalez2009", "green2020",  "hale-bridges", "hale-rivers", "hart2021",    "karim2014",
    "kim2016",     "lefort2012",  "lind2010",   "liu2022",       "lopez2017",   "marsh2011",
    "marsh2015",   "novak2017",   "odi-guide",  "ortega2009",    "ostergard2016", "reed2018",
    "smith2019j",  "smith2019o",  "tate2020",   "webb-nodate",   "whitfield2019", "who2018",
};

const Cluster kHarvardClusters[] = {
    {"one author's years", {{"marsh2015"}, {"marsh2011"}}, "(Marsh, 2011, 2015)"},
    {"year suffixes", {{"hale-bridges"}, {"hale-rivers"}}, "(Hale, 2010a, 2010b)"},
    {"given names", {{"smith2019j"}, {"smith2019o"}}, "(J. Smith, 2019; O. Smith, 2019)"},
    {"locator", {{"reed2018", true}}, "(Reed and Chen, 2018, {supplement 0})"},
};

// modern-language-association: citations show only the short names (three
// or more become "Baker et al."); two works of one author are told apart
// by the short title (the `disambiguate` condition, after names and given
// names fail), two Smiths by their initials. A page locator follows the
// name after a space. The bibliography sorts by author, then title,
// inverts only the first name, keeps full given names, writes "et al."
// from three names on, and replaces a repeated author with "---". Titles
// of parts of a container are quoted (the period inside the quotes),
// others italic. Pages are minimal-two ("415–28", "1200–04"); the style's
// own text date is "15 Mar. 2021"; "Accessed" is written only when the
// entry has no date.
constexpr Row kMla[] = {
    {"marsh2015", "(Marsh, <i>The Structure of Coastal Ecosystems</i>)",
     "---. <i>The Structure of Coastal Ecosystems</i>. 3rd ed., Harbor Press, 2015."},
    {"ortega2009", "(Ortega and Berg)",
     "Ortega, Paul, and Nina Berg, editors. <i>Readings in Urban Planning</i>. Civic Books, 2009."},
    {"lefort2012", "(Lefort)", "Lefort, Henri. <i>The Quiet Revolution</i>. Translated by Clara Mills, Meridian, 2012."},
    {"who2018", "(World Health Organization)", "World Health Organization. <i>Global Report on Nutrition</i>. WHO Press, 2018."},
    {"reed2018", "(Reed and Chen)",
     R"(Reed, Samuel, and Laura Chen. “Sediment Transport in Tidal Channels.” <i>Journal of Coastal Research</i>, vol. 34, no. 2, 2018, pp. 415–28, <a href="https://doi.org/10.2112/jcr-2018-0042">https://doi.org/10.2112/jcr-2018-0042</a>.)"},
    {"gonzalez2009", "(Gonzalez)",
     "Gonzalez, Maria. “Predator Diversity and Prey Abundance.” <i>Ecology Letters</i>, vol. 12, no. 7, 2009, pp. 1321–29."},
    {"baker2013", "(Baker et al.)",
     "Baker, Tom, et al. “Spin Waves in Thin Films.” <i>Physical Review B</i>, vol. 88, 2013, pp. 101–12."},
    {"green2020", "(Green)",
     "Green, Rachel. “Urban Heat Islands.” <i>Handbook of Urban Climate</i>, edited by John Park, Springer, 2020, pp. 55–78."},
    {"karim2014", "(Karim)",
     "Karim, Yusuf. “Flood Risk Mapping.” <i>Advances in Hydrology</i>, edited by Emma Stone and Wei Li, Wiley, 2014, pp. 201–30."},
    {"kim2016", "(Kim and Rossi)",
     "Kim, David, and Sofia Rossi. “Fast Mesh Refinement.” <i>Proceedings of the Meshing Roundtable</i>, ACM, 2016, pp. 12–20."},
    {"liu2022", "(Liu)", "Liu, Grace. <i>Aftershock Forecasting</i>. 2022."},
    {"whitfield2019", "(Whitfield)", "Whitfield, Laura. <i>Models of Glacier Retreat</i>. University of Oslo, 2019."},
    {"novak2017", "(Novak)", "Novak, Peter. <i>Soil Carbon in Managed Forests</i>. McGill University, 2017."},
    {"foster2011", "(Foster)", "Foster, Alan. <i>Logistics of Disaster Relief</i>. 1204, RAND Corporation, 2011."},
    {"hart2021", "(Hart)",
     R"(Hart, Julia. “How Tides Work.” <i>Ocean Explorer</i>, 15 Mar. 2021, <a href="https://ocean.example.org/tides">https://ocean.example.org/tides</a>.)"},
    {"odi-guide", "(Open Data Institute)",
     R"(Open Data Institute. “Data Licensing Guide.” <i>Open Data Institute</i>, <a href="https://odi.example.org/guide">https://odi.example.org/guide</a>. Accessed 10 Jan. 2024.)"},
    {"webb-nodate", "(Webb)", "Webb, Marcus. <i>Letters from the Archive</i>. Folio."},
    {"cho2013", "(Cho)", "Cho, Helen. <i>Nature</i>, vol. 501, no. 7465, 2013, p. 7."},
    {"lind2010", "(Lind)", "Lind, Oscar. <i>Field Notes on Moss</i>. 2010."},
    {"adams2015", "(Adams et al.)",
     "Adams, Ben, et al. “Collective Motion in Starling Flocks.” <i>Science</i>, vol. 350, no. 6265, 2015, pp. 1200–04."},
    {"lopez2017", "(Lopez et al.)",
     "Lopez, Mark, et al. “Protein Folding in Living Cells.” <i>Cell</i>, vol. 170, no. 4, 2017, pp. 600–12."},
    {"tate2020", "(Tate et al.)",
     "Tate, Uma, et al. “Outcomes of a Global Vaccine Trial.” <i>The Lancet</i>, vol. 395, no. 10223, 2020, pp. 497–506."},
    {"hale-rivers", "(Hale, <i>Rivers of Stone</i>)", "---. <i>Rivers of Stone</i>. Granite, 2010."},
    {"hale-bridges", "(Hale, <i>Bridges of Sand</i>)", "Hale, Robert. <i>Bridges of Sand</i>. Granite, 2010."},
    {"smith2019j", "(J. Smith)", "Smith, James. “Wind Loads on Towers.” <i>Structural Safety</i>, vol. 80, 2019, pp. 1–9."},
    {"smith2019o", "(O. Smith)", "Smith, Olivia. “Fatigue in Welded Joints.” <i>Structural Safety</i>, vol. 81, 2019, pp. 10–19."},
    {"vandijk2014", "(van Dijk and Laval)",
     "van Dijk, Anna, and Pierre de Laval. <i>Water Management in the Delta</i>. Delta Press, 2014."},
    {"allen1998", "(Allen)", "Allen, George, Jr. <i>Memoirs of a Surveyor</i>. Prairie, 1998."},
    {"ostergard2016", "(Østergård and Ünal)",
     "Østergård, Søren, and Zoë Ünal. <i>Café Culture in Zürich</i>. Éditions Lumière, 2016."},
    {"marsh2011", "(Marsh, “Salt Marsh Dynamics”)",
     R"(Marsh, Ellen. “Salt Marsh Dynamics.” <i>Estuaries and Coasts</i>, vol. 34, no. 5, 2011, pp. 879–93, <a href="https://doi.org/10.1000/ec.2011.34">https://doi.org/10.1000/ec.2011.34</a>.)"},
};

// Sorted by family name, then title or year, with "van Dijk" under V: the
// order of the styles that never demote particles. "Østergård" sorts after
// "Ortega" as an O with a stroke, not after every ASCII letter.
constexpr std::string_view kSortedWithParticles[] = {
    "adams2015",    "allen1998",   "baker2013",    "cho2013",     "foster2011",  "gonzalez2009",
    "green2020",    "hale-bridges", "hale-rivers", "hart2021",    "karim2014",   "kim2016",
    "lefort2012",   "lind2010",    "liu2022",      "lopez2017",   "marsh2011",   "marsh2015",
    "novak2017",    "odi-guide",   "ortega2009",   "ostergard2016", "reed2018",  "smith2019j",
    "smith2019o",   "tate2020",    "vandijk2014",  "webb-nodate", "whitfield2019", "who2018",
};

const Cluster kMlaClusters[] = {
    {"two works of one author", {{"marsh2011"}, {"marsh2015"}},
     "(Marsh, “Salt Marsh Dynamics”; Marsh, <i>The Structure of Coastal Ecosystems</i>)"},
    {"page locator", {{"reed2018", true}}, "(Reed and Chen {supplement 0})"},
};

// apa: citations use short names joined with "&", "et al." from three
// names on, "n.d." without a date, year suffixes in bibliography order
// (author, date, title), initials for two Smiths of one year
// (primary-name-with-initials), and are sorted by author and date before
// one author's years collapse. The bibliography inverts every name with
// initials, writes all names up to twenty, and for 21 names the first 19,
// ", … " and the last. Titles are italic unless the work sits in a
// container (then plain, with the container italic); journal volumes are
// italic, page ranges expanded. Web
// pages show the full date and their site as publisher; "Retrieved ...,
// from" only when the page has no date. An unpublished conference paper
// shows the month and its event.
constexpr Row kApa[] = {
    {"marsh2015", "(Marsh, 2015)", "Marsh, E. (2015). <i>The Structure of Coastal Ecosystems</i> (3rd ed.). Harbor Press."},
    {"ortega2009", "(Ortega & Berg, 2009)",
     "Ortega, P., & Berg, N. (Eds.). (2009). <i>Readings in Urban Planning</i>. Civic Books."},
    {"lefort2012", "(Lefort, 2012)", "Lefort, H. (2012). <i>The Quiet Revolution</i> (C. Mills, Trans.). Meridian."},
    {"who2018", "(World Health Organization, 2018)",
     "World Health Organization. (2018). <i>Global Report on Nutrition</i>. WHO Press."},
    {"reed2018", "(Reed & Chen, 2018)",
     R"(Reed, S., & Chen, L. (2018). Sediment Transport in Tidal Channels. <i>Journal of Coastal Research</i>, <i>34</i>(2), 415–428. <a href="https://doi.org/10.2112/jcr-2018-0042">https://doi.org/10.2112/jcr-2018-0042</a>)"},
    {"gonzalez2009", "(Gonzalez, 2009)",
     "Gonzalez, M. (2009). Predator Diversity and Prey Abundance. <i>Ecology Letters</i>, <i>12</i>(7), 1321–1329."},
    {"baker2013", "(Baker et al., 2013)",
     "Baker, T., Silva, A., & Watanabe, K. (2013). Spin Waves in Thin Films. <i>Physical Review B</i>, <i>88</i>, 101–112."},
    {"green2020", "(Green, 2020)",
     "Green, R. (2020). Urban Heat Islands. In J. Park (Ed.), <i>Handbook of Urban Climate</i> (pp. 55–78). Springer."},
    {"karim2014", "(Karim, 2014)",
     "Karim, Y. (2014). Flood Risk Mapping. In E. Stone & W. Li (Eds.), <i>Advances in Hydrology</i> (pp. 201–230). Wiley."},
    {"kim2016", "(Kim & Rossi, 2016)",
     "Kim, D., & Rossi, S. (2016). Fast Mesh Refinement. <i>Proceedings of the Meshing Roundtable</i>, 12–20."},
    {"liu2022", "(Liu, 2022)",
     "Liu, G. (2022, April). <i>Aftershock Forecasting</i>. Annual Meeting of the Seismological Society, Portland."},
    {"whitfield2019", "(Whitfield, 2019)",
     "Whitfield, L. (2019). <i>Models of Glacier Retreat</i> [PhD dissertation]. University of Oslo."},
    {"novak2017", "(Novak, 2017)", "Novak, P. (2017). <i>Soil Carbon in Managed Forests</i> [MSc thesis]. McGill University."},
    {"foster2011", "(Foster, 2011)", "Foster, A. (2011). <i>Logistics of Disaster Relief</i> (No. 1204). RAND Corporation."},
    {"hart2021", "(Hart, 2021)",
     R"(Hart, J. (2021, March 15). <i>How Tides Work</i>. Ocean Explorer. <a href="https://ocean.example.org/tides">https://ocean.example.org/tides</a>)"},
    {"odi-guide", "(Open Data Institute, n.d.)",
     R"(Open Data Institute. (n.d.). <i>Data Licensing Guide</i>. Open Data Institute. Retrieved January 10, 2024, from <a href="https://odi.example.org/guide">https://odi.example.org/guide</a>)"},
    {"webb-nodate", "(Webb, n.d.)", "Webb, M. (n.d.). <i>Letters from the Archive</i>. Folio."},
    {"cho2013", "(Cho, 2013)", "Cho, H. (2013). <i>Nature</i>, <i>501</i>(7465), 7."},
    {"lind2010", "(Lind, 2010)", "Lind, O. (2010). <i>Field Notes on Moss</i>."},
    {"adams2015", "(Adams et al., 2015)",
     "Adams, B., Diaz, C., Fox, E., Hall, G., Jones, I., & Lee, K. (2015). Collective Motion in Starling Flocks. <i>Science</i>, <i>350</i>(6265), 1200–1204."},
    {"lopez2017", "(Lopez et al., 2017)",
     "Lopez, M., Moss, N., Nash, O., Ortiz, P., Price, Q., Quist, R., Ross, S., & Shaw, T. (2017). Protein Folding in Living Cells. <i>Cell</i>, <i>170</i>(4), 600–612."},
    {"tate2020", "(Tate et al., 2020)",
     "Tate, U., Underwood, V., Vance, W., Walsh, X., Young, Y., Zeller, Z., Abbott, A., Adams, B., Diaz, C., Fox, E., Hall, G., "
     "Jones, I., Lee, K., Lopez, M., Moss, N., Nash, O., Ortiz, P., Price, Q., Quist, R., … Shaw, T. (2020). Outcomes of a Global "
     "Vaccine Trial. <i>The Lancet</i>, <i>395</i>(10223), 497–506."},
    {"hale-rivers", "(Hale, 2010b)", "Hale, R. (2010b). <i>Rivers of Stone</i>. Granite."},
    {"hale-bridges", "(Hale, 2010a)", "Hale, R. (2010a). <i>Bridges of Sand</i>. Granite."},
    {"smith2019j", "(J. Smith, 2019)", "Smith, J. (2019). Wind Loads on Towers. <i>Structural Safety</i>, <i>80</i>, 1–9."},
    {"smith2019o", "(O. Smith, 2019)", "Smith, O. (2019). Fatigue in Welded Joints. <i>Structural Safety</i>, <i>81</i>, 10–19."},
    {"vandijk2014", "(van Dijk & Laval, 2014)",
     "van Dijk, A., & Laval, P. de. (2014). <i>Water Management in the Delta</i>. Delta Press."},
    {"allen1998", "(Allen, 1998)", "Allen, G., Jr. (1998). <i>Memoirs of a Surveyor</i>. Prairie."},
    {"ostergard2016", "(Østergård & Ünal, 2016)",
     "Østergård, S., & Ünal, Z. (2016). <i>Café Culture in Zürich</i>. Éditions Lumière."},
    {"marsh2011", "(Marsh, 2011)",
     R"(Marsh, E. (2011). Salt Marsh Dynamics. <i>Estuaries and Coasts</i>, <i>34</i>(5), 879–893. <a href="https://doi.org/10.1000/ec.2011.34">https://doi.org/10.1000/ec.2011.34</a>)"},
};

const Cluster kApaClusters[] = {
    {"two works of one author", {{"marsh2015"}, {"marsh2011"}}, "(Marsh, 2011, 2015)"},
    {"year suffixes", {{"hale-bridges"}, {"hale-rivers"}}, "(Hale, 2010a, 2010b)"},
    {"given names", {{"smith2019o"}, {"smith2019j"}}, "(J. Smith, 2019; O. Smith, 2019)"},
    {"locator", {{"reed2018", true}}, "(Reed & Chen, 2018, {supplement 0})"},
};

// chicago-author-date: citations put the year after the name with a space
// (a comma only before "n.d." when the entry has neither date nor access
// date), "et al." from four names on, initials for two Smiths of one year,
// year suffixes in bibliography order, and collapse one author's years
// with "; " after the collapsed group. The bibliography inverts the first
// name only, with the particle of "van Dijk" after the given name (demoted
// for display and sorting), full given names, "et al." after seven of
// eleven or more names, and "———" for a repeated author. Book titles are
// italic, others quoted; a web page's site is plain and its date follows
// the site. Pages follow the chicago range rule ("415–28", "1200–1204").
// The container macro of a conference paper writes its "In" even when the
// paper has no container.
constexpr Row kChicagoAuthorDate[] = {
    {"marsh2015", "(Marsh 2015)", "———. 2015. <i>The Structure of Coastal Ecosystems</i>. 3rd ed. Boston: Harbor Press."},
    {"ortega2009", "(Ortega and Berg 2009)",
     "Ortega, Paul, and Nina Berg, eds. 2009. <i>Readings in Urban Planning</i>. Chicago: Civic Books."},
    {"lefort2012", "(Lefort 2012)",
     "Lefort, Henri. 2012. <i>The Quiet Revolution</i>. Translated by Clara Mills. New York: Meridian."},
    {"who2018", "(World Health Organization 2018)",
     "World Health Organization. 2018. <i>Global Report on Nutrition</i>. Geneva: WHO Press."},
    {"reed2018", "(Reed and Chen 2018)",
     R"(Reed, Samuel, and Laura Chen. 2018. “Sediment Transport in Tidal Channels.” <i>Journal of Coastal Research</i> 34 (2): 415–28. <a href="https://doi.org/10.2112/jcr-2018-0042">https://doi.org/10.2112/jcr-2018-0042</a>.)"},
    {"gonzalez2009", "(Gonzalez 2009)",
     "Gonzalez, Maria. 2009. “Predator Diversity and Prey Abundance.” <i>Ecology Letters</i> 12 (7): 1321–29."},
    {"baker2013", "(Baker, Silva, and Watanabe 2013)",
     "Baker, Tom, Ana Silva, and Kenji Watanabe. 2013. “Spin Waves in Thin Films.” <i>Physical Review B</i> 88: 101–12."},
    {"green2020", "(Green 2020)",
     "Green, Rachel. 2020. “Urban Heat Islands.” In <i>Handbook of Urban Climate</i>, edited by John Park, 55–78. Cham: Springer."},
    {"karim2014", "(Karim 2014)",
     "Karim, Yusuf. 2014. “Flood Risk Mapping.” In <i>Advances in Hydrology</i>, edited by Emma Stone and Wei Li, 201–30. Hoboken: Wiley."},
    {"kim2016", "(Kim and Rossi 2016)",
     "Kim, David, and Sofia Rossi. 2016. “Fast Mesh Refinement.” In <i>Proceedings of the Meshing Roundtable</i>, 12–20. Seattle: ACM."},
    {"liu2022", "(Liu 2022)", "Liu, Grace. 2022. “Aftershock Forecasting.” In."},
    {"whitfield2019", "(Whitfield 2019)",
     "Whitfield, Laura. 2019. “Models of Glacier Retreat.” PhD dissertation, Oslo: University of Oslo."},
    {"novak2017", "(Novak 2017)", "Novak, Peter. 2017. “Soil Carbon in Managed Forests.” MSc thesis, Montreal: McGill University."},
    {"foster2011", "(Foster 2011)", "Foster, Alan. 2011. “Logistics of Disaster Relief.” 1204. Santa Monica: RAND Corporation."},
    {"hart2021", "(Hart 2021)",
     R"(Hart, Julia. 2021. “How Tides Work.” Ocean Explorer. March 15, 2021. <a href="https://ocean.example.org/tides">https://ocean.example.org/tides</a>.)"},
    {"odi-guide", "(Open Data Institute n.d.)",
     R"(Open Data Institute. n.d. “Data Licensing Guide.” Open Data Institute. Accessed January 10, 2024. <a href="https://odi.example.org/guide">https://odi.example.org/guide</a>.)"},
    {"webb-nodate", "(Webb, n.d.)", "Webb, Marcus. n.d. <i>Letters from the Archive</i>. London: Folio."},
    {"cho2013", "(Cho 2013)", "Cho, Helen. 2013. <i>Nature</i> 501 (7465): 7."},
    {"lind2010", "(Lind 2010)", "Lind, Oscar. 2010. <i>Field Notes on Moss</i>."},
    {"adams2015", "(Adams et al. 2015)",
     "Adams, Ben, Carla Diaz, Erik Fox, Gina Hall, Ivan Jones, and Kara Lee. 2015. “Collective Motion in Starling Flocks.” <i>Science</i> 350 (6265): 1200–1204."},
    {"lopez2017", "(Lopez et al. 2017)",
     "Lopez, Mark, Nora Moss, Owen Nash, Paula Ortiz, Quinn Price, Rosa Quist, Simon Ross, and Tara Shaw. 2017. “Protein Folding in Living Cells.” <i>Cell</i> 170 (4): 600–612."},
    {"tate2020", "(Tate et al. 2020)",
     "Tate, Uma, Victor Underwood, Wendy Vance, Xavier Walsh, Yara Young, Zack Zeller, Amy Abbott, et al. 2020. “Outcomes of a Global Vaccine Trial.” <i>The Lancet</i> 395 (10223): 497–506."},
    {"hale-rivers", "(Hale 2010b)", "———. 2010b. <i>Rivers of Stone</i>. Denver: Granite."},
    {"hale-bridges", "(Hale 2010a)", "Hale, Robert. 2010a. <i>Bridges of Sand</i>. Denver: Granite."},
    {"smith2019j", "(J. Smith 2019)", "Smith, James. 2019. “Wind Loads on Towers.” <i>Structural Safety</i> 80: 1–9."},
    {"smith2019o", "(O. Smith 2019)", "Smith, Olivia. 2019. “Fatigue in Welded Joints.” <i>Structural Safety</i> 81: 10–19."},
    {"vandijk2014", "(van Dijk and Laval 2014)",
     "Dijk, Anna van, and Pierre de Laval. 2014. <i>Water Management in the Delta</i>. Delft: Delta Press."},
    {"allen1998", "(Allen 1998)", "Allen, George, Jr. 1998. <i>Memoirs of a Surveyor</i>. Omaha: Prairie."},
    {"ostergard2016", "(Østergård and Ünal 2016)",
     "Østergård, Søren, and Zoë Ünal. 2016. <i>Café Culture in Zürich</i>. Montréal: Éditions Lumière."},
    {"marsh2011", "(Marsh 2011)",
     R"(Marsh, Ellen. 2011. “Salt Marsh Dynamics.” <i>Estuaries and Coasts</i> 34 (5): 879–93. <a href="https://doi.org/10.1000/ec.2011.34">https://doi.org/10.1000/ec.2011.34</a>.)"},
};

const Cluster kChicagoAuthorDateClusters[] = {
    {"one author's years", {{"marsh2011"}, {"marsh2015"}, {"reed2018"}}, "(Marsh 2011, 2015; Reed and Chen 2018)"},
    {"year suffixes", {{"hale-bridges"}, {"hale-rivers"}}, "(Hale 2010a, 2010b)"},
    {"given names", {{"smith2019j"}, {"smith2019o"}}, "(J. Smith 2019; O. Smith 2019)"},
    {"locator", {{"reed2018", true}}, "(Reed and Chen 2018, {supplement 0})"},
};

// chicago-notes: every single citation is a first note, written in full:
// names in reading order ("et al." after the first of four or more), book
// titles italic, other titles quoted (comma inside the quotes), publication
// facts in parentheses ("(Boston: Harbor Press, 2015)"), the editor of a
// chapter as "ed." (the style's own short verb), "n.d." for a book without
// a date, nothing for a dated-less web page that has an access date.
// A conference paper without a container but with an event place passes
// both of the style's tests for its publication facts, so its
// parenthesis is written twice. Later notes of the same entry are short
// (short names and title); a note citing the entry of the note just before
// is "ibid", which this style writes as the short names alone. The
// bibliography inverts the first name only (particle after the given name),
// writes "et al." after seven of eleven or more names, replaces a repeated
// author with "———" and sorts by author, then title. Pages follow the
// chicago range rule.
constexpr Row kChicagoNotes[] = {
    {"marsh2015", "Ellen Marsh, <i>The Structure of Coastal Ecosystems</i>, 3rd ed. (Boston: Harbor Press, 2015).",
     "———. <i>The Structure of Coastal Ecosystems</i>. 3rd ed. Boston: Harbor Press, 2015."},
    {"ortega2009", "Paul Ortega and Nina Berg, eds., <i>Readings in Urban Planning</i> (Chicago: Civic Books, 2009).",
     "Ortega, Paul, and Nina Berg, eds. <i>Readings in Urban Planning</i>. Chicago: Civic Books, 2009."},
    {"lefort2012", "Henri Lefort, <i>The Quiet Revolution</i>, trans. Clara Mills (New York: Meridian, 2012).",
     "Lefort, Henri. <i>The Quiet Revolution</i>. Translated by Clara Mills. New York: Meridian, 2012."},
    {"who2018", "World Health Organization, <i>Global Report on Nutrition</i> (Geneva: WHO Press, 2018).",
     "World Health Organization. <i>Global Report on Nutrition</i>. Geneva: WHO Press, 2018."},
    {"reed2018",
     R"(Samuel Reed and Laura Chen, “Sediment Transport in Tidal Channels,” <i>Journal of Coastal Research</i> 34, no. 2 (2018): 415–28, <a href="https://doi.org/10.2112/jcr-2018-0042">https://doi.org/10.2112/jcr-2018-0042</a>.)",
     R"(Reed, Samuel, and Laura Chen. “Sediment Transport in Tidal Channels.” <i>Journal of Coastal Research</i> 34, no. 2 (2018): 415–28. <a href="https://doi.org/10.2112/jcr-2018-0042">https://doi.org/10.2112/jcr-2018-0042</a>.)"},
    {"gonzalez2009",
     "Maria Gonzalez, “Predator Diversity and Prey Abundance,” <i>Ecology Letters</i> 12, no. 7 (2009): 1321–29.",
     "Gonzalez, Maria. “Predator Diversity and Prey Abundance.” <i>Ecology Letters</i> 12, no. 7 (2009): 1321–29."},
    {"baker2013",
     "Tom Baker, Ana Silva, and Kenji Watanabe, “Spin Waves in Thin Films,” <i>Physical Review B</i> 88 (2013): 101–12.",
     "Baker, Tom, Ana Silva, and Kenji Watanabe. “Spin Waves in Thin Films.” <i>Physical Review B</i> 88 (2013): 101–12."},
    {"green2020",
     "Rachel Green, “Urban Heat Islands,” in <i>Handbook of Urban Climate</i>, ed. John Park (Cham: Springer, 2020), 55–78.",
     "Green, Rachel. “Urban Heat Islands.” In <i>Handbook of Urban Climate</i>, edited by John Park, 55–78. Cham: Springer, 2020."},
    {"karim2014",
     "Yusuf Karim, “Flood Risk Mapping,” in <i>Advances in Hydrology</i>, ed. Emma Stone and Wei Li (Hoboken: Wiley, 2014), 201–30.",
     "Karim, Yusuf. “Flood Risk Mapping.” In <i>Advances in Hydrology</i>, edited by Emma Stone and Wei Li, 201–30. Hoboken: Wiley, 2014."},
    {"kim2016",
     "David Kim and Sofia Rossi, “Fast Mesh Refinement,” in <i>Proceedings of the Meshing Roundtable</i> (Seattle: ACM, 2016), 12–20.",
     "Kim, David, and Sofia Rossi. “Fast Mesh Refinement.” In <i>Proceedings of the Meshing Roundtable</i>, 12–20. Seattle: ACM, 2016."},
    {"liu2022",
     "Grace Liu, “Aftershock Forecasting,” (Annual Meeting of the Seismological Society, 2022) (Annual Meeting of the Seismological Society, 2022).",
     "Liu, Grace. “Aftershock Forecasting,” 2022."},
    {"whitfield2019", "Laura Whitfield, “Models of Glacier Retreat” (PhD dissertation, University of Oslo, 2019).",
     "Whitfield, Laura. “Models of Glacier Retreat.” PhD dissertation, University of Oslo, 2019."},
    {"novak2017", "Peter Novak, “Soil Carbon in Managed Forests” (MSc thesis, McGill University, 2017).",
     "Novak, Peter. “Soil Carbon in Managed Forests.” MSc thesis, McGill University, 2017."},
    {"foster2011", "Alan Foster, “Logistics of Disaster Relief” (Santa Monica: RAND Corporation, 2011).",
     "Foster, Alan. “Logistics of Disaster Relief.” Santa Monica: RAND Corporation, 2011."},
    {"hart2021",
     R"(Julia Hart, “How Tides Work,” Ocean Explorer, March 15, 2021, <a href="https://ocean.example.org/tides">https://ocean.example.org/tides</a>.)",
     R"(Hart, Julia. “How Tides Work.” Ocean Explorer, March 15, 2021. <a href="https://ocean.example.org/tides">https://ocean.example.org/tides</a>.)"},
    {"odi-guide",
     R"(Open Data Institute, “Data Licensing Guide,” Open Data Institute, accessed January 10, 2024, <a href="https://odi.example.org/guide">https://odi.example.org/guide</a>.)",
     R"(Open Data Institute. “Data Licensing Guide.” Open Data Institute. Accessed January 10, 2024. <a href="https://odi.example.org/guide">https://odi.example.org/guide</a>.)"},
    {"webb-nodate", "Marcus Webb, <i>Letters from the Archive</i> (London: Folio, n.d.).",
     "Webb, Marcus. <i>Letters from the Archive</i>. London: Folio, n.d."},
    {"cho2013", "Helen Cho, <i>Nature</i> 501, no. 7465 (2013): 7.", "Cho, Helen. <i>Nature</i> 501, no. 7465 (2013): 7."},
    {"lind2010", "Oscar Lind, <i>Field Notes on Moss</i>, 2010.", "Lind, Oscar. <i>Field Notes on Moss</i>, 2010."},
    {"adams2015",
     "Ben Adams et al., “Collective Motion in Starling Flocks,” <i>Science</i> 350, no. 6265 (2015): 1200–1204.",
     "Adams, Ben, Carla Diaz, Erik Fox, Gina Hall, Ivan Jones, and Kara Lee. “Collective Motion in Starling Flocks.” <i>Science</i> 350, no. 6265 (2015): 1200–1204."},
    {"lopez2017", "Mark Lopez et al., “Protein Folding in Living Cells,” <i>Cell</i> 170, no. 4 (2017): 600–612.",
     "Lopez, Mark, Nora Moss, Owen Nash, Paula Ortiz, Quinn Price, Rosa Quist, Simon Ross, and Tara Shaw. “Protein Folding in Living Cells.” <i>Cell</i> 170, no. 4 (2017): 600–612."},
    {"tate2020",
     "Uma Tate et al., “Outcomes of a Global Vaccine Trial,” <i>The Lancet</i> 395, no. 10223 (2020): 497–506.",
     "Tate, Uma, Victor Underwood, Wendy Vance, Xavier Walsh, Yara Young, Zack Zeller, Amy Abbott, et al. “Outcomes of a Global Vaccine Trial.” <i>The Lancet</i> 395, no. 10223 (2020): 497–506."},
    {"hale-rivers", "Robert Hale, <i>Rivers of Stone</i> (Denver: Granite, 2010).",
     "———. <i>Rivers of Stone</i>. Denver: Granite, 2010."},
    {"hale-bridges", "Robert Hale, <i>Bridges of Sand</i> (Denver: Granite, 2010).",
     "Hale, Robert. <i>Bridges of Sand</i>. Denver: Granite, 2010."},
    {"smith2019j", "James Smith, “Wind Loads on Towers,” <i>Structural Safety</i> 80 (2019): 1–9.",
     "Smith, James. “Wind Loads on Towers.” <i>Structural Safety</i> 80 (2019): 1–9."},
    {"smith2019o", "Olivia Smith, “Fatigue in Welded Joints,” <i>Structural Safety</i> 81 (2019): 10–19.",
     "Smith, Olivia. “Fatigue in Welded Joints.” <i>Structural Safety</i> 81 (2019): 10–19."},
    {"vandijk2014", "Anna van Dijk and Pierre de Laval, <i>Water Management in the Delta</i> (Delft: Delta Press, 2014).",
     "Dijk, Anna van, and Pierre de Laval. <i>Water Management in the Delta</i>. Delft: Delta Press, 2014."},
    {"allen1998", "George Allen Jr., <i>Memoirs of a Surveyor</i> (Omaha: Prairie, 1998).",
     "Allen, George, Jr. <i>Memoirs of a Surveyor</i>. Omaha: Prairie, 1998."},
    {"ostergard2016", "Søren Østergård and Zoë Ünal, <i>Café Culture in Zürich</i> (Montréal: Éditions Lumière, 2016).",
     "Østergård, Søren, and Zoë Ünal. <i>Café Culture in Zürich</i>. Montréal: Éditions Lumière, 2016."},
    {"marsh2011",
     R"(Ellen Marsh, “Salt Marsh Dynamics,” <i>Estuaries and Coasts</i> 34, no. 5 (2011): 879–93, <a href="https://doi.org/10.1000/ec.2011.34">https://doi.org/10.1000/ec.2011.34</a>.)",
     R"(Marsh, Ellen. “Salt Marsh Dynamics.” <i>Estuaries and Coasts</i> 34, no. 5 (2011): 879–93. <a href="https://doi.org/10.1000/ec.2011.34">https://doi.org/10.1000/ec.2011.34</a>.)"},
};

// In this order after the single citations: a later note of an article,
// the same again right after it, a later note of a book, two later notes
// in one citation, and a later note with a page locator.
const Cluster kChicagoNotesClusters[] = {
    {"subsequent", {{"reed2018"}}, "Reed and Chen, “Sediment Transport in Tidal Channels.”"},
    {"ibid", {{"reed2018"}}, "Reed and Chen."},
    {"subsequent book", {{"marsh2015"}}, "Marsh, <i>The Structure of Coastal Ecosystems</i>."},
    {"two subsequent", {{"hale-rivers"}, {"hale-bridges"}}, "Hale, <i>Rivers of Stone</i>; Hale, <i>Bridges of Sand</i>."},
    {"subsequent with locator", {{"lefort2012", true}}, "Lefort, <i>The Quiet Revolution</i>, {supplement 0}."},
};

// Cases that still fail because of the processor, as (style, key or
// cluster name); each is skipped with a note until the processor is fixed.
const std::set<std::pair<std::string_view, std::string_view>> kKnownProcessorFaults = {};

// PILVAR_CSL_RUN_KNOWN_FAULTS=1 runs the known faults too, to see which
// are mended.
bool known_fault(std::string_view style, std::string_view what) {
  if (!kKnownProcessorFaults.contains({style, what})) return false;
  if (const char* run = std::getenv("PILVAR_CSL_RUN_KNOWN_FAULTS"); run != nullptr && *run == '1') return false;
  std::printf("note: %.*s / %.*s skipped: a known processor fault\n", static_cast<int>(style.size()),
              style.data(), static_cast<int>(what.size()), what.data());
  return true;
}

// Reports a difference with both texts written out as they are, so that
// typographic quotes and dashes stay readable in the failure message.
void expect_text(std::string_view style, std::string_view what, const std::string& actual,
                 std::string_view expected) {
  if (actual == expected) return;
  ADD_FAILURE() << "mismatch " << style << " / " << what << "\n  expected: " << expected
                << "\n  actual:   " << actual;
}

std::string bibliography_text(const csl::BibliographyItem& item) {
  std::string out;
  if (item.first_field) {
    out += csl::to_tagged_text(std::span(&*item.first_field, 1));
    out += " | ";
  }
  out += csl::to_tagged_text(item.content);
  return out;
}

void check_style(const StyleCase& test) {
  const std::optional<BuiltinStyle> builtin = BuiltinStyle::by_name(test.style);
  ASSERT_TRUE(builtin.has_value());
  const CslStyle loaded = CslStyle::from_archived(*builtin);
  const csl::Style* style = &loaded.style();
  ASSERT_EQ(test.rows.size(), corpus::entries().size());

  std::vector<csl::CitationRequest> requests;
  for (const csl::Entry& entry : corpus::entries()) {
    requests.push_back({{{.entry = &entry}}, style, "en-US"});
  }
  for (const Cluster& cluster : test.clusters) {
    csl::CitationRequest request{{}, style, "en-US"};
    for (const Cited& cited : cluster.items) {
      request.items.push_back({.entry = &corpus::entry(cited.key), .locator = cited.locator});
    }
    requests.push_back(std::move(request));
  }
  const auto output = csl::process(requests, {.style = style, .locale = "en-US"});
  ASSERT_TRUE(output.has_value()) << output.error();
  ASSERT_EQ(output->citations.size(), requests.size());
  ASSERT_TRUE(output->bibliography.has_value());
  const std::vector<csl::BibliographyItem>& items = output->bibliography->items;

  for (std::size_t i = 0; i < test.rows.size(); ++i) {
    const Row& row = test.rows[i];
    ASSERT_EQ(row.key, corpus::entries()[i].key());
    if (known_fault(test.style, row.key)) continue;
    expect_text(test.style, std::string(row.key) + " citation", csl::to_tagged_text(output->citations[i]),
                row.citation);
    const csl::BibliographyItem* item = nullptr;
    for (const csl::BibliographyItem& candidate : items) {
      if (candidate.key == row.key) item = &candidate;
    }
    ASSERT_NE(item, nullptr);
    expect_text(test.style, std::string(row.key) + " bibliography", bibliography_text(*item),
                row.bibliography);
  }
  for (std::size_t i = 0; i < test.clusters.size(); ++i) {
    const Cluster& cluster = test.clusters[i];
    if (known_fault(test.style, cluster.name)) continue;
    expect_text(test.style, cluster.name, csl::to_tagged_text(output->citations[test.rows.size() + i]),
                cluster.expected);
  }
  if (!known_fault(test.style, "order")) {
    std::string actual;
    std::string expected;
    for (const csl::BibliographyItem& item : items) actual += item.key + " ";
    for (std::string_view key : test.order) expected += std::string(key) + " ";
    expect_text(test.style, "order", actual, expected);
  }
}

TEST(Styles, Ieee) { check_style({"ieee", kIeee, kCorpusOrder, kIeeeClusters}); }
TEST(Styles, NlmCitationSequence) {
  check_style({"nlm-citation-sequence", kVancouver, kCorpusOrder, kVancouverClusters});
}
TEST(Styles, HarvardCiteThemRight) {
  check_style({"harvard-cite-them-right", kHarvard, kSortedParticlesDemoted, kHarvardClusters});
}
TEST(Styles, Mla) { check_style({"mla", kMla, kSortedWithParticles, kMlaClusters}); }
TEST(Styles, Apa) { check_style({"apa", kApa, kSortedWithParticles, kApaClusters}); }
TEST(Styles, ChicagoAuthorDate) {
  check_style({"chicago-author-date", kChicagoAuthorDate, kSortedParticlesDemoted, kChicagoAuthorDateClusters});
}
TEST(Styles, ChicagoNotes) {
  check_style({"chicago-notes", kChicagoNotes, kSortedParticlesDemoted, kChicagoNotesClusters});
}

}  // namespace styles_test
}  // namespace selvo::library
