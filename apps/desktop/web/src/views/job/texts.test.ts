import { describe, expect, it } from "vitest";
import type { BatchSummary, ErrorView, FileView, WarningView } from "../../bindings/bindings";
import { batchDone, footerStatusText, orientationText } from "./Footer";
import { summaryCounts } from "./BatchSummary";
import { largeMessage } from "./LargeQuestionDialog";
import { warningActions } from "./Notices";
import { statusText } from "./FileList";

const portrait = { w_pt: 612, h_pt: 792 };
const landscape = { w_pt: 792, h_pt: 612 };

describe("the footer's status line", () => {
  it.each([
    [[portrait, portrait], "Portrait"],
    [[landscape], "Landscape"],
    [[portrait, landscape], "Mixed"],
    [[], "Portrait"],
  ])("pages %j are %s", (pages, text) => {
    expect(orientationText(pages)).toBe(text);
  });

  it("names a size with its portrait measures, and a custom one in the chosen unit to two decimals", () => {
    expect(footerStatusText([portrait], "A4", "Inch")).toBe("1 page · A4 (210 × 297 mm) · Portrait");
    expect(footerStatusText([portrait, portrait], { Custom: { w_pt: 300, h_pt: 400 } }, "Mm")).toBe(
      "2 pages · Custom (105.83 × 141.11 mm) · Portrait",
    );
  });

  it.each([
    [{ done: 2, total: 5, current: 7 }, 3],
    [{ done: 5, total: 5, current: 7 }, 5],
    [{ done: 2, total: 5, current: null }, 2],
  ])("a batch at %j shows %d done", (batch, done) => {
    expect(batchDone(batch)).toBe(done);
  });
});

describe("the batch summary's counts", () => {
  const summary = (not_saved: number) => ({ saved: 2, failed: 1, skipped: 0, not_saved, cancelled: false, files: [] }) as BatchSummary;
  it("names Not saved only when some were not saved", () => {
    expect(summaryCounts(summary(0))).toBe("2 saved · 1 failed · 0 skipped");
    expect(summaryCounts(summary(1))).toBe("2 saved · 1 failed · 0 skipped · 1 not saved");
  });
});

describe("the large-file question", () => {
  it("names a lone table's rows, and never rows for two files", () => {
    expect(largeMessage({ files: 1, size: "9 MB", pages: 300, rows: 120000 })).toBe(
      "This table has 120,000 rows and would make about 300 pages, which may take a while.",
    );
    expect(largeMessage({ files: 2, size: "48 MB", pages: 1500, rows: 120000 })).toBe(
      "These 2 files (48 MB) would make about 1,500 pages and may take a while.",
    );
  });
});

describe("notes and status chips", () => {
  const warning = (code: string): WarningView => ({ code, vars: {}, count: null });
  it("offers each action once, in the order of its first warning", () => {
    expect(warningActions([warning("encoding"), warning("overflow"), warning("encoding")])).toEqual(["choose_encoding"]);
    expect(warningActions([warning("looks_like_markdown"), warning("encoding")])).toEqual([
      "read_as_markdown",
      "choose_encoding",
    ]);
  });

  const skipped = (code: string) =>
    ({ status: "Skipped", reason: { code, message: "m", hint: null, texts: [] } as unknown as ErrorView }) as FileView;
  it.each([
    ["engine.already_pdf", "Skipped — already a PDF"],
    ["engine.pdf_damaged", "Skipped — damaged PDF"],
    ["engine.large_declined", "Skipped"],
  ])("a file skipped with %s shows %s", (code, text) => {
    expect(statusText(skipped(code))).toBe(text);
  });
});
