#pragma once
// Small inputs of the kinds that need more than one line of text: a book
// (its archive entries), a notebook, a property list.

#include <string>
#include <vector>

#include "support/epub_book.hpp"
#include "support/zip_archive.hpp"

namespace pilvar::render::inputs {

// A book of two chapters in HTML, the first with a picture and a table.
inline std::vector<test::ZipEntry> small_book() {
  const std::string items =
      R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)"
      R"(<item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="c2" href="c2.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="img" href="grey.png" media-type="image/png"/>)";
  const std::vector<std::uint8_t> png = test::grey_png(8, 4);
  return {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", test::book_container()},
      {"OEBPS/content.opf", test::book_package(items, R"(<itemref idref="c1"/><itemref idref="c2"/>)")},
      {"OEBPS/nav.xhtml", test::nav_document(R"(<li><a href="c1.xhtml">Opening</a></li>)")},
      {"OEBPS/c1.xhtml", test::chapter("<h1>Opening chapter</h1><p>Book words here.</p><img src=\"grey.png\" "
                                       "alt=\"grey\"/><table><tr><td>cell one</td><td>cell two</td></tr></table>")},
      {"OEBPS/c2.xhtml", test::chapter("<h1>Closing chapter</h1><p>Last words.</p>")},
      {"OEBPS/grey.png", std::string(png.begin(), png.end())},
  };
}

// A notebook with a Markdown cell, a code cell and its output.
inline std::string small_notebook() {
  return R"nb({"nbformat": 4, "nbformat_minor": 5, "metadata": {"kernelspec": {"language": "python"}},
  "cells": [
    {"cell_type": "markdown", "metadata": {}, "source": ["# Notebook title\n", "Some notes."]},
    {"cell_type": "code", "metadata": {}, "execution_count": 1, "source": "print('notebook output')",
     "outputs": [{"output_type": "stream", "name": "stdout", "text": "notebook output\n"}]}
  ]})nb";
}

inline std::string small_plist() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<plist version=\"1.0\"><dict><key>Name</key><string>Pilvar</string>"
         "<key>Count</key><integer>3</integer></dict></plist>\n";
}

}  // namespace pilvar::render::inputs
