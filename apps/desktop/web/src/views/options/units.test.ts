import { describe, expect, it } from "vitest";
import type { ConvertOptions, DataFacts } from "../../bindings/bindings";
import { setLanguage, translate, translateIn } from "../../lib/i18n";
import {
  chooseMargins,
  choosePageSize,
  delimiterLabel,
  formatMeasure,
  fromPoints,
  hasCustomFooter,
  marginPoints,
  pageSizePoints,
  pageSizeRowLabel,
  parseMeasure,
  readableBlockedReason,
  toPoints,
} from "./units";

const options = (extra: Partial<ConvertOptions>) => ({ page_size: "Letter", margins: "Normal", ...extra }) as ConvertOptions;

describe("parseMeasure", () => {
  it.each([
    ["8,5", 8.5],
    [" 10 ", 10],
    ["1.", 1],
    [".5", 0.5],
    ["-3", -3],
    ["", null],
    ["abc", null],
    ["1e3", null],
    ["+2", null],
    ["1,5,3", null],
    ["1 000", null],
  ])("reads %j as %j", (text, value) => {
    expect(parseMeasure(text)).toBe(value);
  });
});

describe("formatMeasure", () => {
  it.each([
    [25.4, "25.4"],
    [8.5, "8.5"],
    [200, "200"],
    [12.7000001, "12.7"],
    [1 / 3, "0.33"],
  ])("writes %j as %j", (value, text) => {
    expect(formatMeasure(value)).toBe(text);
  });
});

describe("sizes and margins in points", () => {
  it("converts between points and units both ways", () => {
    expect(toPoints(1, "Inch")).toBe(72);
    expect(formatMeasure(fromPoints(36, "Mm"))).toBe("12.7");
  });

  it("starts a custom size from the named one, in its own unit", () => {
    const picked = choosePageSize(options({ page_size: "A4" }), "Custom");
    expect(picked.unit).toBe("Mm");
    const size = picked.options.page_size as { Custom: { w_pt: number; h_pt: number } };
    expect(formatMeasure(fromPoints(size.Custom.w_pt, "Mm"))).toBe("210");
    expect(formatMeasure(fromPoints(size.Custom.h_pt, "Mm"))).toBe("297");
    // Custom again changes nothing.
    expect(choosePageSize(picked.options, "Custom").options).toBe(picked.options);
    expect(choosePageSize(picked.options, "Legal")).toEqual({ options: { ...picked.options, page_size: "Legal" }, unit: null });
  });

  it("reads sizes and margins, missing parts as zero and unknown presets as Normal", () => {
    expect(pageSizePoints(options({}))).toEqual({ w: 612, h: 792 });
    expect(pageSizePoints(options({ page_size: { Custom: { w_pt: 100 } } as never }))).toEqual({ w: 100, h: 0 });
    expect(marginPoints(options({ margins: "Wide" }))).toEqual({ top: 108, right: 108, bottom: 108, left: 108 });
    expect(marginPoints(options({ margins: "Odd" as never }))).toEqual({ top: 72, right: 72, bottom: 72, left: 72 });
    expect(chooseMargins(options({ margins: "Narrow" }), "Custom").margins).toEqual({ Custom: { top: 36, right: 36, bottom: 36, left: 36 } });
  });

  it("labels the size rows in their own unit, a custom size in the unit given", () => {
    expect(pageSizeRowLabel("Letter", "Mm")).toBe("Letter (8.5 × 11 in)");
    expect(pageSizeRowLabel("A4", "Inch")).toBe("A4 (210 × 297 mm)");
    expect(pageSizeRowLabel({ Custom: { w_pt: toPoints(200, "Mm"), h_pt: toPoints(300, "Mm") } }, "Mm")).toBe("Custom (200 × 300 mm)");
  });

  it("writes every number in the interface language's number format", () => {
    const format = (lang: string, value: number) => new Intl.NumberFormat(translateIn(lang, "number.locale")).format(value);
    for (const lang of ["en", "es"]) {
      setLanguage(lang);
      const name = translate("options.page_size.executive");
      expect(pageSizeRowLabel("Executive", "Inch")).toBe(`${name} (${format(lang, 7.25)} × ${format(lang, 10.5)} in)`);
      const wide = toPoints(1234.5, "Mm");
      expect(pageSizeRowLabel({ Custom: { w_pt: wide, h_pt: wide } }, "Mm")).toContain(`${format(lang, 1234.5)} × `);
      expect(translate("options.image_grid.cell", { cols: 12000, rows: 3 })).toBe(`${format(lang, 12000)} × 3`);
    }
    setLanguage("en");
  });
});

describe("what the sections say about the shown file", () => {
  const data = (extra: Partial<DataFacts>): DataFacts => ({ format: "Json", readable: false, error_line: null, view: "Code", ...extra });

  it("gives the reason a data file has no Readable view", () => {
    expect(readableBlockedReason(null)).toBeNull();
    expect(readableBlockedReason(data({ readable: true }))).toBeNull();
    expect(readableBlockedReason(data({}))).toMatch(/nested too deeply/);
    expect(readableBlockedReason(data({ error_line: 1234 }))).toBe(
      "This JSON has a syntax error near line 1,234, so it can only be shown as code.",
    );
    expect(readableBlockedReason(data({ format: "Xml", error_line: 7 }))).toMatch(/^This XML has an error near line 7/);
  });

  it("names the common delimiters and quotes any other", () => {
    expect(delimiterLabel(";")).toBe("Semicolon");
    expect(delimiterLabel("\t")).toBe("Tab");
    expect(delimiterLabel("#")).toBe("“#”");
  });

  it("counts a footer as custom only when a slot holds more than white space", () => {
    expect(hasCustomFooter({ left: " ", center: "", right: "\t" })).toBe(false);
    expect(hasCustomFooter({ left: "", center: "{page}", right: "" })).toBe(true);
  });
});
