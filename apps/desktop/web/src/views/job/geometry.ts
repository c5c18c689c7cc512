// The preview's arithmetic: zoom scales, the page layout, which pages are
// near the view, the snapped image widths and the image addresses.

import { PREVIEW_WIDTHS, type PageInfo } from "../../bindings/bindings";
import type { Zoom } from "../../stores/job/state";

/** 100 percent: CSS pixels per PDF point. */
export const actualScale = 96 / 72;
export const kPageGap = 16;
export const kPageMargin = 24;
export const kFitRoom = 48;
export const kMinFitScale = 0.05;
export const pageIndicatorMs = 1000;

export type Viewport = { width: number; height: number };
export type PageBox = { top: number; left: number; width: number; height: number };
export type PageLayout = { boxes: PageBox[]; totalHeight: number; contentWidth: number };

const widthOf = (page: PageInfo) => page.w_pt ?? 0;
const heightOf = (page: PageInfo) => page.h_pt ?? 0;

export function zoomScale(zoom: Zoom, pages: readonly PageInfo[], viewport: Viewport): number {
  if (pages.length === 0 || viewport.width <= 0 || zoom === "actual") return actualScale;
  const widest = Math.max(...pages.map(widthOf));
  const fitWidth = Math.max(kMinFitScale, (viewport.width - kFitRoom) / widest);
  if (zoom === "fit-width") return fitWidth;
  const tallest = Math.max(...pages.map(heightOf));
  return Math.max(kMinFitScale, Math.min(fitWidth, (viewport.height - kFitRoom) / tallest));
}

export function layoutPages(pages: readonly PageInfo[], scale: number, viewportWidth: number): PageLayout {
  let top = kPageMargin;
  const sized = pages.map((page) => {
    const box = { top, width: Math.round(widthOf(page) * scale), height: Math.round(heightOf(page) * scale) };
    top += box.height + kPageGap;
    return box;
  });
  const last = sized[sized.length - 1];
  const totalHeight = last === undefined ? 2 * kPageMargin : last.top + last.height + kPageMargin;
  const widest = sized.reduce((most, box) => Math.max(most, box.width), 0);
  const contentWidth = Math.max(viewportWidth, widest + kFitRoom);
  return { boxes: sized.map((box) => ({ ...box, left: (contentWidth - box.width) / 2 })), totalHeight, contentWidth };
}

/** The first and last page within one viewport above and two below the visible part, or null. */
/**
 * Whether a page on screen still shows the image of another revision than
 * `showing` (the document and revision the preview is of): its old image
 * stays, dimmed, until its image of the newest revision has decoded. A page
 * with no image yet shows nothing to mix up.
 */
export function lagsBehind(
  boxes: readonly PageBox[],
  scroll: number,
  measuredHeight: number,
  showing: string,
  shown: ReadonlyMap<number, string>,
): boolean {
  return boxes.some((box, index) => {
    if (box.top + box.height <= scroll || box.top >= scroll + measuredHeight) return false;
    const image = shown.get(index);
    return image !== undefined && image !== showing;
  });
}

export function visiblePages(boxes: readonly PageBox[], scroll: number, measuredHeight: number): [number, number] | null {
  const h = measuredHeight > 0 ? measuredHeight : 800;
  let first = -1;
  let last = -1;
  boxes.forEach((box, index) => {
    if (box.top + box.height >= scroll - h && box.top <= scroll + 2 * h) {
      if (first < 0) first = index;
      last = index;
    }
  });
  return first < 0 ? null : [first, last];
}

/** The first and last page inside the visible part, or null when none is or it is unmeasured. */
export function pagesOnScreen(boxes: readonly PageBox[], scroll: number, measuredHeight: number): [number, number] | null {
  if (measuredHeight <= 0) return null;
  let first = -1;
  let last = -1;
  boxes.forEach((box, index) => {
    if (box.top + box.height > scroll && box.top < scroll + measuredHeight) {
      if (first < 0) first = index;
      last = index;
    }
  });
  return first < 0 ? null : [first, last];
}

/** The last page whose top is at or above the viewport's middle; 0 when none is. */
export function currentPage(boxes: readonly PageBox[], scroll: number, height: number): number {
  let current = 0;
  boxes.forEach((box, index) => {
    if (box.top <= scroll + height / 2) current = index;
  });
  return current;
}

export function snapPreviewWidth(width: number): number {
  return PREVIEW_WIDTHS.find((step) => step >= width) ?? PREVIEW_WIDTHS[PREVIEW_WIDTHS.length - 1];
}

export function previewWidthFor(boxWidth: number, devicePixelRatio: number | undefined): number {
  const ratio = devicePixelRatio !== undefined && devicePixelRatio >= 1 ? devicePixelRatio : 1;
  return snapPreviewWidth(Math.ceil(boxWidth * ratio));
}

/** Where the scheme's images are served: the custom scheme, or its host form where the web view has none. */
export function previewBase(platform: string): string {
  return platform === "windows" ? "http://pilvar.localhost" : "pilvar://localhost";
}

export function previewUrl(base: string, job: number, doc: number, rev: number, page: number, width: number): string {
  return `${base}/${job}/${doc}/${rev}/${page}.png?w=${width}`;
}

/** The scroll offset kept in proportion when the total height changes. */
export function scaledScroll(offset: number, oldTotal: number, newTotal: number): number {
  return oldTotal === 0 ? 0 : Math.round((offset / oldTotal) * newTotal);
}

const kZoomOrder: readonly Zoom[] = ["fit-page", "fit-width", "actual"];

/** The next zoom mode up or down by scale; the same mode when there is none. */
export function stepZoom(current: Zoom, direction: "up" | "down", pages: readonly PageInfo[], viewport: Viewport): Zoom {
  const modes = kZoomOrder
    .map((zoom) => ({ zoom, scale: zoomScale(zoom, pages, viewport) }))
    .sort((a, b) => a.scale - b.scale);
  const here = zoomScale(current, pages, viewport);
  if (direction === "up") return modes.find((mode) => mode.scale > here + 1e-9)?.zoom ?? current;
  let below: Zoom = current;
  for (const mode of modes) if (mode.scale < here - 1e-9) below = mode.zoom;
  return below;
}
