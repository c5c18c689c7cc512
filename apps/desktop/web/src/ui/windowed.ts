// A long list drawn only where it is seen: the rows in view of the element
// that scrolls it, with a margin above and below, and the row holding the
// focus with its neighbours wherever the view is, placed by the heights
// measured so far (estimated for rows not drawn yet), the rest of the
// list's height kept as padding and as the margins of rows after a run
// left out, so that the scroll bar stays true.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type RefObject } from "react";

// The margin drawn beyond the part in view, above and below.
const kOverscanPx = 600;

/** The element that scrolls `element` into view: itself when it scrolls, else its nearest ancestor that does. */
export function scrollerOf(element: HTMLElement): HTMLElement | null {
  for (let at: HTMLElement | null = element; at !== null; at = at.parentElement) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === "auto" || overflow === "scroll") return at;
  }
  return null;
}

/** Where each row starts, the list's end last: `gap` follows every row. */
export function rowOffsets<T>(rows: readonly T[], heightOf: (row: T) => number, gap: number): number[] {
  const offsets = new Array<number>(rows.length + 1);
  offsets[0] = 0;
  for (let i = 0; i < rows.length; ++i) offsets[i + 1] = offsets[i]! + heightOf(rows[i]!) + gap;
  return offsets;
}

/** The rows drawn for a view from `top` to `bottom` (list coordinates): [first, last). */
export function rowsInView(offsets: readonly number[], gap: number, top: number, bottom: number): [number, number] {
  const count = offsets.length - 1;
  let low = 0;
  let high = count;
  // The first row that ends below the top.
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets[middle + 1]! - gap > top) high = middle;
    else low = middle + 1;
  }
  let last = low;
  while (last < count && offsets[last]! < bottom) last += 1;
  return [Math.min(low, count), last];
}

/**
 * The rows drawn, in list order: those of the view, [from, to), and the
 * focused row with the rows just before and after it wherever it is
 * (`focused` -1 for none). The neighbours are drawn before the focus
 * reaches them, so that Tab and Shift+Tab always find the next row's
 * stops however far the view lags behind, and never skip to what follows
 * the list or to rows drawn elsewhere.
 */
export function drawnRows(count: number, from: number, to: number, focused: number): number[] {
  const near = focused < 0 || focused >= count ? [] : [focused - 1, focused, focused + 1].filter((at) => at >= 0 && at < count);
  const drawn = near.filter((at) => at < from);
  for (let at = from; at < to; ++at) drawn.push(at);
  for (const at of near) if (at >= to) drawn.push(at);
  return drawn;
}

/** A drawn row and the space above it that stands for the rows not drawn between it and the drawn row before. */
export type DrawnRow = { index: number; space: number };

/** Each drawn row with its space; the first has none (the list's padding stands for the rows before it). */
export function drawnSpaces(offsets: readonly number[], drawn: readonly number[]): DrawnRow[] {
  return drawn.map((index, at) => {
    const after = at === 0 ? index : drawn[at - 1]! + 1;
    return { index, space: offsets[index]! - offsets[after]! };
  });
}

export type Windowed = {
  /** Where row i starts in the list; `offsets[rows.length]` is its height plus one gap. */
  offsets: number[];
  /**
   * The rows to draw in list order, each with the space (its top margin)
   * that stands for the rows left out just before it.
   */
  drawn: DrawnRow[];
  /** The list's padding that stands for the rows not drawn before the first drawn row and after the last. */
  padding: { paddingTop: number; paddingBottom: number };
  /** Given to each drawn row's element (which carries `data-row-key`), to measure it. */
  measure: (element: HTMLElement | null) => void;
  /** The list's focus handlers, which keep a focused row drawn. */
  onFocus: (event: FocusEvent<HTMLElement>) => void;
  onBlur: (event: FocusEvent<HTMLElement>) => void;
};

export function useWindowedRows<T>(
  listRef: RefObject<HTMLElement>,
  rows: readonly T[],
  keyOf: (row: T) => string,
  estimate: (row: T) => number,
  gap: number,
): Windowed {
  const heights = useRef(new Map<string, number>());
  const [measured, setMeasured] = useState(0);
  const [view, setView] = useState({ top: 0, bottom: 800 });
  const [focused, setFocused] = useState<string | null>(null);

  const offsets = useMemo(
    () => rowOffsets(rows, (row) => heights.current.get(keyOf(row)) ?? estimate(row), gap),
    // `measured` counts the measurements that changed a height.
    [rows, keyOf, estimate, gap, measured],
  );

  useLayoutEffect(() => {
    const list = listRef.current;
    if (list === null) return;
    const scroller = scrollerOf(list);
    const update = () => {
      const listTop = list.getBoundingClientRect().top - (scroller === list ? list.scrollTop : 0);
      const viewTop = scroller !== null ? scroller.getBoundingClientRect().top : 0;
      const height = scroller !== null ? scroller.clientHeight : window.innerHeight;
      const top = viewTop - listTop;
      setView((old) => (old.top === top && old.bottom === top + height ? old : { top, bottom: top + height }));
    };
    update();
    const target: HTMLElement | Window = scroller ?? window;
    target.addEventListener("scroll", update, { passive: true });
    window.addEventListener("resize", update);
    return () => {
      target.removeEventListener("scroll", update);
      window.removeEventListener("resize", update);
    };
  }, [listRef]);

  // Each drawn row's height whenever it changes (a name being edited, a
  // reason opened), read where the browser lays it out.
  const observer = useMemo(
    () =>
      typeof ResizeObserver === "undefined"
        ? null
        : new ResizeObserver((changes) => {
            let changed = false;
            for (const change of changes) {
              const element = change.target as HTMLElement;
              const key = element.dataset.rowKey;
              const height = element.offsetHeight;
              if (key === undefined || height === 0 || heights.current.get(key) === height) continue;
              heights.current.set(key, height);
              changed = true;
            }
            if (changed) setMeasured((count) => count + 1);
          }),
    [],
  );
  useEffect(() => () => observer?.disconnect(), [observer]);
  const measure = useCallback(
    (element: HTMLElement | null) => {
      if (element !== null) observer?.observe(element);
    },
    [observer],
  );

  const [from, to] = rowsInView(offsets, gap, view.top - kOverscanPx, view.bottom + kOverscanPx);
  const focusedAt = focused === null ? -1 : rows.findIndex((row) => keyOf(row) === focused);
  const drawn = drawnRows(rows.length, from, to, focusedAt);
  const first = drawn.length === 0 ? from : drawn[0]!;
  const end = drawn.length === 0 ? from : drawn[drawn.length - 1]! + 1;

  // The focus moves in a discrete event, whose update React draws before
  // the browser takes the next key: the new row's neighbours are there
  // before the next Tab, while the scroll that follows waits for a frame.
  const onFocus = useCallback((event: FocusEvent<HTMLElement>) => {
    const row = (event.target as HTMLElement).closest<HTMLElement>("[data-row-key]");
    setFocused(row?.dataset.rowKey ?? null);
  }, []);
  const onBlur = useCallback((event: FocusEvent<HTMLElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(null);
  }, []);

  return {
    offsets,
    drawn: drawnSpaces(offsets, drawn),
    padding: { paddingTop: offsets[first]!, paddingBottom: offsets[rows.length]! - offsets[end]! },
    measure,
    onFocus,
    onBlur,
  };
}
