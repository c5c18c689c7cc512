#pragma once
// Generated source files for the whole conversions of code listings: C
// with comments, loops, strings and preprocessor lines; a JSON array of
// small objects; and minified JavaScript, all on one line. The same text
// for the same size on every machine.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pilvar::bench {

// A small deterministic generator, the same numbers on every machine.
struct Lcg {
  std::uint32_t state;
  std::uint32_t next(std::uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  }
};

// About `bytes` of C: functions with comments, declarations, loops,
// strings, numbers and preprocessor lines.
inline std::string c_source(std::size_t bytes) {
  Lcg lcg{11};
  std::string out = "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n\n#define BUFFER_SIZE 4096\n\n";
  for (std::size_t n = 0; out.size() < bytes; ++n) {
    const std::string id = std::to_string(n);
    out += "/* Sums the weights of the records of table " + id + " whose key is above the limit,\n"
           " * and reports how many it skipped. */\n"
           "static long sum_table_" + id + "(const struct record *records, size_t count, int limit) {\n"
           "  long total = 0;\n"
           "  size_t skipped = 0;\n"
           "  for (size_t i = 0; i < count; ++i) {\n"
           "    if (records[i].key > limit + " + std::to_string(lcg.next(1000)) + ") {\n"
           "      total += records[i].weight * " + std::to_string(1 + lcg.next(9)) + "L;\n"
           "    } else {\n"
           "      ++skipped;  // below the limit\n"
           "    }\n"
           "  }\n"
           "  if (skipped > 0x" + std::to_string(10 + lcg.next(89)) + ") {\n"
           "    fprintf(stderr, \"table " + id + ": skipped %zu of %zu records\\n\", skipped, count);\n"
           "  }\n"
           "  return total;\n"
           "}\n\n";
  }
  return out;
}

// About `bytes` of small objects, one a line as people write them, or all
// on one line as a program writes them (the listing then lays them out
// again, one member a line).
inline std::string json_array(std::size_t bytes, bool minified = false) {
  const char* gap = minified ? "" : " ";
  std::string out = "[";
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    if (i > 0) out += minified ? "," : ",\n";
    const std::string n = std::to_string(i);
    out += std::string(R"({"id":)") + gap + n + R"(,)" + gap + R"("name":)" + gap + R"("item )" + n + R"(",)" + gap +
           R"("ok":)" + gap + (i % 2 == 0 ? "true" : "false") + "}";
  }
  return out + (minified ? "]" : "]\n");
}

// About `bytes` of JavaScript as a minifier writes it: one line of short
// functions with one-letter names, spaces only where the language needs
// them.
inline std::string minified_js(std::size_t bytes) {
  static const char kNames[] = {'a', 'b', 'c', 'e', 't', 'n', 'r', 'i', 'o', 's'};
  Lcg lcg{5};
  std::string out;
  char piece[256];
  for (std::size_t k = 0; out.size() < bytes; ++k) {
    const char x = kNames[lcg.next(10)];
    const char y = kNames[lcg.next(10)];
    const std::uint32_t factor = lcg.next(97);
    const std::uint32_t limit = lcg.next(1000);
    std::snprintf(piece, sizeof piece,
                  "function f%zu(%c,%c){var u=%c.length,v=0;for(var w=0;w<u;w++){v+=%c[w]*%u}return v>%u?\"k%zu\":null}",
                  k, x, y, x, x, factor, limit, k);
    out += piece;
    if (k % 3 == 0) {
      std::snprintf(piece, sizeof piece, "window.q%zu=function(){return f%zu([1,2,3],{z:!0})};", k, k);
      out += piece;
    }
  }
  return out + "\n";
}

}  // namespace pilvar::bench
