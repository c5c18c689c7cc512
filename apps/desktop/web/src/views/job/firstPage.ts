// When the job view's options column is drawn.
//
// The options column (the scan, the file list and the options) costs the
// page's main thread several times what the preview column does when the job
// view first appears. Drawn together, page 1's image is asked for and shown
// only once all of it is done; so the column is drawn just after page 1 is
// painted, or after a short wait when page 1 is not on its way (a render
// still running, a file that shows an error instead).

import { useEffect, useState } from "react";

/** How long the column waits for page 1 before it is drawn anyway. */
export const kColumnWaitMs = 250;

const listeners = new Set<() => void>();

/** Told by the preview each time page 1's image has loaded or failed. */
export function firstPageSettled(): void {
  for (const listener of [...listeners]) listener();
}

/** False until the options column may be drawn, then true for good. */
export function useColumnReady(): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    if (ready) return;
    let frame: number | null = null;
    let after: ReturnType<typeof setTimeout> | null = null;
    // After page 1's frame is painted: a frame, then a task past it.
    const settle = () => {
      if (frame !== null) return;
      frame = requestAnimationFrame(() => {
        after = setTimeout(() => setReady(true), 0);
      });
    };
    listeners.add(settle);
    const wait = setTimeout(() => setReady(true), kColumnWaitMs);
    return () => {
      listeners.delete(settle);
      clearTimeout(wait);
      if (frame !== null) cancelAnimationFrame(frame);
      if (after !== null) clearTimeout(after);
    };
  }, [ready]);
  return ready;
}
