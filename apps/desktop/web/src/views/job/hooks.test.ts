import { describe, expect, it } from "vitest";
import type { FileView } from "../../bindings/bindings";
import { effectiveScan, kindsWith, moveItem } from "./hooks";
import { listEntries } from "./FileList";

describe("moving a file", () => {
  it.each([
    [0, 2, [2, 3, 1, 4]],
    [3, 0, [4, 1, 2, 3]],
    [1, 1, [1, 2, 3, 4]],
  ])("from %d to %d", (from, to, order) => {
    expect(moveItem([1, 2, 3, 4], from, to)).toEqual(order);
  });
});

describe("scan settings", () => {
  const offered = ["Markdown", "Text", "Code", "Pdf"] as const;
  it("fills missing options: no subfolders, skip hidden, every offered kind", () => {
    expect(effectiveScan({}, offered)).toEqual({ subfolders: false, kinds: [...offered], skip_hidden: true });
  });
  it("sends kinds in the offered order whatever order they were ticked in", () => {
    expect(kindsWith(offered, ["Pdf"], "Markdown", true)).toEqual(["Markdown", "Pdf"]);
    expect(kindsWith(offered, ["Pdf"], "Pdf", false)).toEqual([]);
    expect(kindsWith(offered, ["Pdf", "Ebook"], "Code", true)).toEqual(["Code", "Pdf"]);
  });
});

describe("folder groups", () => {
  const file = (id: number, folder: string | null) => ({ id, folder }) as FileView;
  const files = [file(1, null), file(2, "2026/june"), file(3, "2026/june"), file(4, "a"), file(5, "2026/june")];
  it("puts a header before each run with its count", () => {
    const shape = listEntries(files, new Set()).map((e) => ("folder" in e ? `${e.folder}:${e.count}` : e.file.id));
    expect(shape).toEqual([1, "2026/june:2", 2, 3, "a:1", 4, "2026/june:1", 5]);
  });
  it("hides every run of a collapsed folder and keeps its headers", () => {
    const shape = listEntries(files, new Set(["2026/june"])).map((e) => ("folder" in e ? e.folder : e.file.id));
    expect(shape).toEqual([1, "2026/june", "a", 4, "2026/june"]);
  });
});
