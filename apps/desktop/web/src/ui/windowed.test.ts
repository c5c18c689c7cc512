import { describe, expect, it } from "vitest";
import { rowOffsets, rowsInView } from "./windowed";

describe("the rows a long list draws", () => {
  // Ten rows of 30 px with 2 px between: row i from 32 i to 32 i + 30.
  const offsets = rowOffsets(Array.from({ length: 10 }, () => 30), (height) => height, 2);

  it("places each row after the one before and its gap", () => {
    expect(offsets.slice(0, 3)).toEqual([0, 32, 64]);
    expect(offsets[10]).toBe(320);
  });

  it.each([
    ["the top", 0, 60, [0, 2]],
    ["a row's last pixel", 29, 31, [0, 1]],
    ["only a gap", 30.5, 31.5, [1, 1]],
    ["the middle", 100, 170, [3, 6]],
    ["past the end", 400, 500, [10, 10]],
    ["above the list", -100, 10, [0, 1]],
    ["the whole list", -50, 1000, [0, 10]],
  ])("for a view of %s", (_, top, bottom, range) => {
    expect(rowsInView(offsets, 2, top, bottom)).toEqual(range);
  });

  it("draws nothing of an empty list", () => {
    expect(rowsInView(rowOffsets([], () => 30, 2), 2, 0, 100)).toEqual([0, 0]);
  });
});
