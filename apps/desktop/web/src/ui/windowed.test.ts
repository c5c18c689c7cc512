import { describe, expect, it } from "vitest";
import { drawnRows, drawnSpaces, rowOffsets, rowsInView } from "./windowed";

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

describe("the rows drawn around the focus", () => {
  it.each([
    ["no focus", 10, 3, 6, -1, [3, 4, 5]],
    ["a focused row inside the view", 10, 3, 6, 4, [3, 4, 5]],
    ["the view's last row focused: the next is drawn before Tab reaches it", 10, 3, 6, 5, [3, 4, 5, 6]],
    ["the view's first row focused: the one before is drawn for Shift+Tab", 10, 3, 6, 3, [2, 3, 4, 5]],
    ["a focused row far below the view", 100, 3, 6, 80, [3, 4, 5, 79, 80, 81]],
    ["a focused row far above the view", 100, 50, 52, 10, [9, 10, 11, 50, 51]],
    ["the list's first row focused", 10, 5, 8, 0, [0, 1, 5, 6, 7]],
    ["the list's last row focused", 10, 0, 2, 9, [0, 1, 8, 9]],
    ["a focused row and an empty view", 10, 4, 4, 7, [6, 7, 8]],
    ["a focus past the list's end", 10, 3, 6, 12, [3, 4, 5]],
  ])("with %s", (_, count, from, to, focused, drawn) => {
    expect(drawnRows(count, from, to, focused)).toEqual(drawn);
  });

  it("leaves the height of the rows left out above the row after them", () => {
    // Rows of 30 px with 2 px between: row i starts at 32 i.
    const offsets = rowOffsets(Array.from({ length: 100 }, () => 30), (height) => height, 2);
    expect(drawnSpaces(offsets, [3, 4, 5, 79, 80, 81])).toEqual([
      { index: 3, space: 0 },
      { index: 4, space: 0 },
      { index: 5, space: 0 },
      // Row 79 starts at 32 × 79; row 6, the first left out, would have started at 32 × 6.
      { index: 79, space: 32 * 73 },
      { index: 80, space: 0 },
      { index: 81, space: 0 },
    ]);
    expect(drawnSpaces(offsets, [])).toEqual([]);
  });
});
