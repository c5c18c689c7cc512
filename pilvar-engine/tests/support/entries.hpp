#pragma once
// Files as a job takes them in, loaded from bytes made in the test: the
// names say what each is, the paths only name them.

#include <string>
#include <vector>

#include "pilvar/engine/slot.hpp"
#include "pilvar/render/prepare.hpp"
#include "support/fake_render.hpp"

namespace pilvar::engine::testing {

// Made in the test, read by nothing: the paths only name the files.
inline constexpr const char* kFolder = "/nowhere/job_files_test/";

inline std::string png_bytes() {
  // A 1x1 PNG.
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
      0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
      0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

// An entry by its name: "x.md" and "x.txt" load as text, "x.png" as an
// image, "x.pdf" as an added PDF, and "x.bad" fails before its kind is known.
// Its path is in `folder`, which must end in a slash.
inline LoadedEntry entry(const std::string& name, const std::string& folder = kFolder) {
  const std::string path = folder + name;
  if (name.ends_with(".bad")) return {path, selvo::utils::unexpected(render::EngineError::of_unknown())};
  if (name.ends_with(".locked.pdf")) return {path, selvo::utils::unexpected(render::EngineError::of_pdf_protected())};
  std::string bytes = "# " + name + "\n\nSome text.\n";
  if (name.ends_with(".png")) bytes = png_bytes();
  if (name.ends_with(".pdf")) {
    const auto pdf = tiny_pdf();
    bytes.assign(pdf->begin(), pdf->end());
  }
  auto loaded = render::prepare::load_bytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(loaded) << name;
  return {path, std::move(loaded)};
}

// A new job of the named files, its first revision raised.
inline slot::Slot made(const std::vector<std::string>& names, const std::string& folder = kFolder) {
  std::vector<LoadedEntry> entries;
  for (const std::string& name : names) entries.push_back(entry(name, folder));
  slot::Slot slot = slot::Slot::create(std::move(entries), {}, false, core::Lang::En);
  slot.bump();
  return slot;
}

}  // namespace pilvar::engine::testing
