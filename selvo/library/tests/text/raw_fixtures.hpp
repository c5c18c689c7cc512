#pragma once
// Syntax and theme files for the raw tests, and a project that holds them
// beside the calling document /doc/main.svo.

#include <string_view>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/bytes.hpp"

namespace selvo::library::testing {

constexpr std::string_view kMineSyntax =
    "name: Mine\nscope: source.mine\nfile_extensions: [mine]\ncontexts:\n  main:\n"
    "    - match: word\n      scope: string.mine\n";
constexpr std::string_view kBrokenSyntax = "name: x\nscope: source.x\ncontexts: {main: [}\n";
constexpr std::string_view kRedTheme =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict><key>name</key><string>Red</string><key>settings</key><array>"
    "<dict><key>scope</key><string>string</string><key>settings</key><dict>"
    "<key>foreground</key><string>#FF0000</string></dict></dict></array></dict></plist>\n";

// A project with the calling document at /doc/main.svo and the files of the
// loading tests beside it.
struct Files {
  testing::TestEngine t;
  FileId main = file_id("/doc/main.svo");

  Files() {
    put("/doc/mine.sublime-syntax", kMineSyntax);
    put("/doc/broken.sublime-syntax", kBrokenSyntax);
    put("/doc/latin1.sublime-syntax", "name: \xe9\n");
    put("/doc/red.tmTheme", kRedTheme);
    put("/doc/plain.tmTheme", "not a theme");
  }
  static FileId file_id(std::string_view at) {
    return FileId::create(syntax::RootedPath(syntax::VirtualRoot::project(), *syntax::VirtualPath::create(at)));
  }
  void put(std::string_view at, std::string_view bytes) { t.world.set_file(file_id(at), Bytes(Str(bytes))); }
  Span at(std::uint64_t number) const { return Span::from_number(main, number).value(); }
  // As make_args, with every span in the calling document.
  Args args(std::vector<ArgSpec> specs) const { return testing::make_args_in(main, std::move(specs)); }
};

inline Value bytes_value(std::string_view bytes) { return Value::from_bytes(Bytes(Str(bytes))); }
inline Value path_text(std::string_view text) { return Value::from_str(Str(text)); }

}  // namespace selvo::library::testing
