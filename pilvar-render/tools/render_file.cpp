// pilvar-render-file INPUT OUTPUT.pdf: renders one file with default options
// and writes its PDF (--deterministic: no clock or automatic identifier in
// it; --debug: Selvo's own warnings on the error stream; --archival and
// --accessible: PDF/A-2b and PDF/UA-1; --row-numbers: a table's rows
// numbered; --threads N: at most N threads lay out and export, where 1 is
// the caller alone). A developer's tool, not a feature of the program; it
// prints the program's warnings for the file on the error stream, one a line as "warning KIND:
// TEXT", so its user sees why a page looks as it does; on failure it prints the error's message
// and exits with 1.

#include <oneapi/tbb/global_control.h>

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/render/convert.hpp"
#include "pilvar/render/log.hpp"
#include "selvo/layout/document.hpp"
#include "prepare_file.hpp"

namespace {

void print_debug(std::string_view target, std::string_view message) {
  std::cerr << "debug " << target << ": " << message << '\n';
}

// The warning as the page would show it in English: its kind, then its text.
void print_warning(const pilvar::core::Warning& warning) {
  namespace i18n = pilvar::core::i18n;
  const pilvar::core::WarningView view = warning.view(pilvar::core::Lang::En);
  std::vector<i18n::Var> vars;
  vars.reserve(view.vars.size());
  for (const auto& [name, value] : view.vars) vars.emplace_back(name, value);
  const std::string key = "warning." + view.code;
  const std::string text = view.count ? i18n::tn(pilvar::core::Lang::En, key, *view.count, vars)
                                      : i18n::t(pilvar::core::Lang::En, key, vars);
  std::cerr << "warning " << view.code << ": " << text << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  pilvar::render::RenderSettings settings;
  settings.single_render = true;
  pilvar::core::ConvertOptions options;
  std::optional<tbb::global_control> threads;
  while (!args.empty() && args.front().starts_with("--")) {
    if (args.front() == "--debug") {
      pilvar::render::log::set_debug_sink(print_debug);
    } else if (args.front() == "--deterministic") {
      settings.deterministic = true;
    } else if (args.front() == "--archival") {
      options.pdf_a = true;
    } else if (args.front() == "--accessible") {
      options.pdf_ua = true;
    } else if (args.front() == "--row-numbers") {
      options.row_numbers = true;
    } else if (args.front() == "--threads" && args.size() > 1) {
      const std::string_view text = args[1];
      std::size_t count = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
      if (error != std::errc() || end != text.data() + text.size() || count == 0 || count > 256) {
        std::cerr << "--threads wants a count from 1 to 256\n";
        return 2;
      }
      // The caller only waits for the pool's workers, so it counts besides them.
      threads.emplace(tbb::global_control::max_allowed_parallelism, count + 1);
      selvo::layout::pages::set_page_threads(count);
      args.erase(args.begin());
    } else {
      break;
    }
    args.erase(args.begin());
  }
  if (args.size() != 2) {
    std::cerr << "usage: pilvar-render-file [--debug] [--deterministic] [--archival] [--accessible] [--row-numbers] [--threads N] INPUT OUTPUT.pdf\n";
    return 2;
  }
  // Writing the PDF over its own input would destroy the input, whether the
  // output names the same file, a link to it or another name of it.
  {
    std::error_code error;
    if (std::filesystem::equivalent(std::filesystem::path(args[0]), std::filesystem::path(args[1]), error)) {
      std::cerr << "the output " << args[1] << " is the input file; choose another name\n";
      return 2;
    }
  }
  pilvar::render::tools::Ahead ahead(settings.system_fonts);
  auto prepared = pilvar::render::tools::prepare_file(std::string(args[0]), options);
  ahead.wait();
  if (!prepared) {
    std::cerr << prepared.error() << '\n';
    return 1;
  }
  auto rendered = pilvar::render::convert::render_prepared(*prepared, settings);
  if (!rendered) {
    const pilvar::render::ConvertError& error = rendered.error();
    std::cerr << error.code_text() << ": " << error.render.message << '\n';
    if (error.render.detail) std::cerr << *error.render.detail << '\n';
    return 1;
  }
  for (const pilvar::core::Warning& warning : rendered->warnings) print_warning(warning);
  std::ofstream out(std::string(args[1]), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(rendered->pdf->data()), static_cast<std::streamsize>(rendered->pdf->size()));
  out.close();
  if (!out) {
    std::cerr << "cannot write " << args[1] << '\n';
    return 1;
  }
  return 0;
}
