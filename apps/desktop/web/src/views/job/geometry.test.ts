import { describe, expect, it } from "vitest";
import {
  actualScale,
  currentPage,
  lagsBehind,
  layoutPages,
  pagesOnScreen,
  previewBase,
  previewUrl,
  previewWidthFor,
  scaledScroll,
  stepZoom,
  visiblePages,
  zoomScale,
} from "./geometry";

const letter = { w_pt: 612, h_pt: 792 };
const landscape = { w_pt: 792, h_pt: 612 };

describe("preview widths", () => {
  it.each([
    // [box width, device pixel ratio, width asked for]
    [500, 2, 1200],
    [401, 2, 1200],
    [1300, 2, 2400],
    [300, 0.5, 400], // a ratio below 1 counts as 1
    [401, undefined, 800],
    [400, 1, 400],
    [0, 1, 400],
  ])("a box %d wide at ratio %s asks for %d", (box, ratio, width) => {
    expect(previewWidthFor(box, ratio)).toBe(width);
  });

  it("forms one address per job, document, revision, page and width", () => {
    expect(previewUrl(previewBase("linux"), 3, 0, 7, 0, 800)).toBe("pilvar://localhost/3/0/7/0.png?w=800");
    expect(previewUrl(previewBase("windows"), 3, 5, 7, 12, 400)).toBe("http://pilvar.localhost/3/5/7/12.png?w=400");
  });
});

describe("zoom scales", () => {
  const viewport = { width: 848, height: 648 };
  it("fits the widest page to the width and the tallest to the height", () => {
    expect(zoomScale("fit-width", [letter, landscape], viewport)).toBeCloseTo(800 / 792);
    expect(zoomScale("fit-page", [letter, landscape], viewport)).toBeCloseTo(600 / 792);
    expect(zoomScale("actual", [letter], viewport)).toBe(actualScale);
  });

  it("is 100 percent with no pages or no measured width, and never below the smallest fit", () => {
    expect(zoomScale("fit-width", [], viewport)).toBe(actualScale);
    expect(zoomScale("fit-page", [letter], { width: 0, height: 0 })).toBe(actualScale);
    expect(zoomScale("fit-page", [letter], { width: 50, height: 50 })).toBe(0.05);
  });

  it("steps up and down by scale and stays at either end", () => {
    const small = { width: 500, height: 400 };
    // Both fit scales are below 96/72 here.
    expect(stepZoom("actual", "up", [letter], small)).toBe("actual");
    expect(stepZoom("fit-page", "down", [letter], small)).toBe("fit-page");
    expect(stepZoom("fit-page", "up", [letter], small)).toBe("fit-width");
    expect(stepZoom("actual", "down", [letter], small)).toBe("fit-width");
    const wide = { width: 2000, height: 3000 };
    // A big window: both fits are above 100 percent.
    expect(stepZoom("actual", "up", [letter], wide)).toBe("fit-page");
  });
});

describe("page layout", () => {
  it("stacks pages with their gaps and centres narrower ones", () => {
    const layout = layoutPages([letter, landscape], 1, 1000);
    expect(layout.boxes).toEqual([
      { top: 24, left: (1000 - 612) / 2, width: 612, height: 792 },
      { top: 24 + 792 + 16, left: (1000 - 792) / 2, width: 792, height: 612 },
    ]);
    expect(layout.totalHeight).toBe(24 + 792 + 16 + 612 + 24);
    expect(layoutPages([], 1, 1000).totalHeight).toBe(48);
    expect(layoutPages([landscape], 1, 500).contentWidth).toBe(792 + 48);
  });

  it("covers one viewport above and two below the visible part", () => {
    const { boxes } = layoutPages(Array.from({ length: 200 }, () => ({ w_pt: 100, h_pt: 84 })), 1, 400);
    // Page i starts at 24 + 100 i: from 0 to 2 * 300 px lie pages 0 to 5.
    expect(visiblePages(boxes, 0, 300)).toEqual([0, 5]);
    expect(visiblePages(boxes, 5000, 300)).toEqual([46, 55]);
    expect(visiblePages(boxes, 1e6, 300)).toBeNull();
    expect(visiblePages(boxes, 0, 0)).toEqual([0, 15]); // unmeasured: 800 px
    // Those inside the visible part itself, edges that only touch it left out.
    expect(pagesOnScreen(boxes, 0, 300)).toEqual([0, 2]);
    expect(pagesOnScreen(boxes, 5000, 300)).toEqual([49, 52]);
    expect(pagesOnScreen(boxes, 1e6, 300)).toBeNull();
    expect(pagesOnScreen(boxes, 0, 0)).toBeNull();
    expect(currentPage(boxes, 0, 300)).toBe(1);
    expect(currentPage(boxes, 5000, 300)).toBe(51);
  });

  it("keeps the scroll offset in proportion", () => {
    expect(scaledScroll(500, 1000, 3000)).toBe(1500);
    expect(scaledScroll(500, 0, 3000)).toBe(0);
  });
});

describe("the revision the preview shows", () => {
  // Three pages of 100 points one under the other, a view of 150.
  const boxes = [0, 110, 220].map((top) => ({ top, left: 0, width: 80, height: 100 }));
  const shown = (...images: (string | undefined)[]) =>
    new Map(images.flatMap((image, index) => (image === undefined ? [] : [[index, image] as [number, string]])));
  it.each([
    ["every page on screen shows the newest", 0, shown("1/5", "1/5", "1/4"), false],
    ["page 2 on screen still shows the old revision", 0, shown("1/5", "1/4"), true],
    ["page 1 decoded first, page 2 not yet", 0, shown("1/5", "1/4", "1/5"), true],
    ["the lagging page is scrolled away", 215, shown("1/4", "1/5", "1/5"), false],
    ["an image of another document", 0, shown("2/5", "1/5"), true],
    ["pages with no image yet", 0, shown(), false],
  ] as const)("%s", (_, scroll, images, lags) => {
    expect(lagsBehind(boxes, scroll, 150, "1/5", images)).toBe(lags);
  });
});
