// The arithmetic of typed lengths and of the choices whose data the sections
// build: sizes and margins in points, measures as people type them.

import {
  MARGIN_PRESETS,
  PAGE_SIZES,
  UNIT_SCALE,
  type ConvertOptions,
  type DataFacts,
  type HeaderFooter,
  type Margins,
  type PageSize,
  type Unit,
} from "../../bindings/bindings";
import { formatNumber, translate } from "../../lib/i18n";
import { unitFor } from "../../stores/job/store";

export { unitFor };

export type PageSizeChoice = Exclude<PageSize, object> | "Custom";
export type MarginsChoice = Exclude<Margins, object> | "Custom";
export type MarginSides = { top: number; right: number; bottom: number; left: number };

export const pointsPerUnit = (unit: Unit): number => (unit === "Mm" ? UNIT_SCALE.mm : UNIT_SCALE.inch);
export const fromPoints = (points: number, unit: Unit): number => points / pointsPerUnit(unit);
export const toPoints = (value: number, unit: Unit): number => value * pointsPerUnit(unit);

/** The number to the nearest hundredth, in its shortest decimal form with a full stop in every language. */
/** A length to two decimals, never -0. */
export function roundMeasure(value: number): number {
  const rounded = Math.round(value * 100) / 100;
  return Object.is(rounded, -0) ? 0 : rounded;
}

/** A length as a typed field shows it (the field reads a point or a comma back). */
export function formatMeasure(value: number): string {
  return String(roundMeasure(value));
}

const kMeasure = /^-?(\d+(\.\d*)?|\.\d+)$/;

/** A typed length as a number; the first comma may stand for the decimal point. */
export function parseMeasure(text: string): number | null {
  const trimmed = text.trim().replace(",", ".");
  if (!kMeasure.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

const rowOf = (size: PageSize) => (typeof size === "string" ? PAGE_SIZES.find((row) => row.size === size) : undefined);

// A record from an older settings file may lack a field: it reads as its default.
export const pageSizeOf = (options: ConvertOptions): PageSize => options.page_size ?? "Letter";
export const marginsOf = (options: ConvertOptions): Margins => options.margins ?? "Normal";
const kNoSlots: HeaderFooter = { left: "", center: "", right: "" };
export const slotsOf = (slots: HeaderFooter | undefined): HeaderFooter => slots ?? kNoSlots;

export function pageSizePoints(options: ConvertOptions): { w: number; h: number } {
  const size = pageSizeOf(options);
  if (typeof size !== "string") return { w: size.Custom.w_pt ?? 0, h: size.Custom.h_pt ?? 0 };
  const row = rowOf(size) ?? PAGE_SIZES[0];
  return { w: toPoints(row.w, row.unit), h: toPoints(row.h, row.unit) };
}

/** The options with a picked size, and the unit a custom size starting from a named one is typed in. */
export function choosePageSize(options: ConvertOptions, choice: PageSizeChoice): { options: ConvertOptions; unit: Unit | null } {
  if (choice !== "Custom") return { options: { ...options, page_size: choice }, unit: null };
  const size = pageSizeOf(options);
  if (typeof size !== "string") return { options, unit: null };
  const { w, h } = pageSizePoints(options);
  return {
    options: { ...options, page_size: { Custom: { w_pt: w, h_pt: h } } },
    unit: unitFor(size, "Inch"),
  };
}

export function marginPoints(options: ConvertOptions): MarginSides {
  const margins = marginsOf(options);
  if (typeof margins !== "string") {
    const { top, right, bottom, left } = margins.Custom;
    return { top: top ?? 0, right: right ?? 0, bottom: bottom ?? 0, left: left ?? 0 };
  }
  const pt = MARGIN_PRESETS.find((preset) => preset.margins === margins)?.pt ?? 72;
  return { top: pt, right: pt, bottom: pt, left: pt };
}

export function chooseMargins(options: ConvertOptions, choice: MarginsChoice): ConvertOptions {
  if (choice !== "Custom") return { ...options, margins: choice };
  if (typeof marginsOf(options) !== "string") return options;
  return { ...options, margins: { Custom: marginPoints(options) } };
}

export const hasCustomFooter = (footer: HeaderFooter | undefined): boolean =>
  [slotsOf(footer).left, slotsOf(footer).center, slotsOf(footer).right].some((slot) => (slot ?? "").trim() !== "");

/** The catalogue text of a choice: options.<field>.<variant in lower case>. */
export const optionLabel = (field: string, variant: string): string => translate(`options.${field}.${variant.toLowerCase()}`);

export const unitLabel = (unit: Unit): string => translate(unit === "Mm" ? "unit.mm" : "unit.in");

export function pageSizeName(size: PageSize): string {
  return typeof size === "string" ? translate(`options.page_size.${size.toLowerCase()}`) : translate("options.page_size.custom");
}

/** A size's row in the size list: its name with its portrait size, a custom size in the unit given. */
export function pageSizeRowLabel(size: PageSize, unit: Unit): string {
  if (typeof size === "string") {
    const row = rowOf(size);
    if (row === undefined) return pageSizeName(size);
    return translate("options.size_row", { name: pageSizeName(size), w: row.w, h: row.h, unit: unitLabel(row.unit) });
  }
  return translate("options.size_row", {
    name: pageSizeName(size),
    w: roundMeasure(fromPoints(size.Custom.w_pt ?? 0, unit)),
    h: roundMeasure(fromPoints(size.Custom.h_pt ?? 0, unit)),
    unit: unitLabel(unit),
  });
}

/** Why a data file can't be shown Readable, or null when it can. */
export function readableBlockedReason(data: DataFacts | null | undefined): string | null {
  if (data == null || data.readable) return null;
  if (data.error_line === null) return translate("options.data_view.too_deep");
  const line = formatNumber(data.error_line);
  return translate(data.format === "Xml" ? "options.data_view.invalid_xml" : "options.data_view.invalid_json", { line });
}

const kDelimiterNames: Record<string, string> = { ",": "Comma", ";": "Semicolon", "\t": "Tab", "|": "Pipe" };

export function delimiterLabel(char: string): string {
  const name = kDelimiterNames[char];
  return name !== undefined ? optionLabel("csv_delimiter", name) : translate("options.csv_delimiter.other", { char });
}
