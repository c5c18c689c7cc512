/*
 * Gathers the MathML tag and attribute handles in one immutable struct, built on the first call of
 * its accessor and shared by callers from then on. The operator code compares an element's tag
 * with these handles as well as writing elements with them, so a name is spelled in one place. It
 * also gives the shared element builder a local name and declares the number formatter behind the
 * operators' spacing attributes.
 */
#pragma once
// The MathML tags and attributes the conversion writes, interned once.

#include <string>

#include "elem_builder.hpp"
#include "selvo/library/html/html_values.hpp"

namespace selvo::html::mathml {

using library::html::HtmlAttr;
using library::html::HtmlTag;

struct MathNames {
  HtmlTag math = HtmlTag::known("math");
  HtmlTag row = HtmlTag::known("mrow");
  HtmlTag identifier = HtmlTag::known("mi");
  HtmlTag number = HtmlTag::known("mn");
  HtmlTag text = HtmlTag::known("mtext");
  HtmlTag op = HtmlTag::known("mo");
  HtmlTag space = HtmlTag::known("mspace");
  HtmlTag fraction = HtmlTag::known("mfrac");
  HtmlTag sqrt = HtmlTag::known("msqrt");
  HtmlTag root = HtmlTag::known("mroot");
  HtmlTag sub = HtmlTag::known("msub");
  HtmlTag sup = HtmlTag::known("msup");
  HtmlTag subsup = HtmlTag::known("msubsup");
  HtmlTag multiscripts = HtmlTag::known("mmultiscripts");
  HtmlTag prescripts = HtmlTag::known("mprescripts");
  HtmlTag under = HtmlTag::known("munder");
  HtmlTag over = HtmlTag::known("mover");
  HtmlTag underover = HtmlTag::known("munderover");
  HtmlTag table = HtmlTag::known("mtable");
  HtmlTag table_row = HtmlTag::known("mtr");
  HtmlTag table_cell = HtmlTag::known("mtd");
  HtmlAttr width = HtmlAttr::known("width");
  HtmlAttr linethickness = HtmlAttr::known("linethickness");
  HtmlAttr accent = HtmlAttr::known("accent");
  HtmlAttr accentunder = HtmlAttr::known("accentunder");
  HtmlAttr scriptlevel = HtmlAttr::known("scriptlevel");
  HtmlAttr displaystyle = HtmlAttr::known("displaystyle");
  HtmlAttr mathvariant = HtmlAttr::known("mathvariant");
  // Named category because class is a C++ keyword; the attribute written is "class".
  HtmlAttr category = HtmlAttr::known("class");
  HtmlAttr display = HtmlAttr::known("display");
  HtmlAttr form = HtmlAttr::known("form");
  HtmlAttr fence = HtmlAttr::known("fence");
  HtmlAttr separator = HtmlAttr::known("separator");
  HtmlAttr lspace = HtmlAttr::known("lspace");
  HtmlAttr rspace = HtmlAttr::known("rspace");
  HtmlAttr stretchy = HtmlAttr::known("stretchy");
  HtmlAttr symmetric = HtmlAttr::known("symmetric");
  HtmlAttr minsize = HtmlAttr::known("minsize");
  HtmlAttr largeop = HtmlAttr::known("largeop");
  HtmlAttr movablelimits = HtmlAttr::known("movablelimits");
};

// A function-local static, so the handles are made on first use, once even when threads race, and
// the returned reference stays valid after the call.
inline const MathNames& math_names() {
  static const MathNames kNames;
  return kNames;
}

using MathBuilder = ElemBuilder;

// A number in the shortest form that reads back exactly, followed by "em".
std::string em_text(double value);

}  // namespace selvo::html::mathml
