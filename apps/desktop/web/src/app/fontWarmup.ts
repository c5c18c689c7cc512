// The faces the views draw in, looked up ahead while the page has nothing
// to do.
//
// The web view resolves a font the first time text is laid out in a family,
// weight and size it has not met yet, trying each family of the stack in
// turn: with a long interface stack and a few hundred system fonts that is
// 10-15 ms a face. The job view, its options, questions and summary meet a
// dozen new faces at once, which used to freeze the page for a few frames
// whenever a job opened. Laid out here one face a task, after the page's
// first frames, their lookups cost nothing the person waits for; the web
// process keeps what it found for every window it draws.

import { useEffect } from "react";
import { kFonts } from "../views/options/fontFaces";
import "./fontWarmup.css";

// A face is a family, size and weight, with tabular figures or tracking or
// neither (the web view looks those up as faces of their own), or the one
// form controls take from the system when their font is not set ("control").
type Face =
  | { family: string; size: number; weight: number; tabular?: true; tracking?: string; text?: string }
  | "control";

const kSans = "var(--font-sans)";
const kMono = "var(--font-mono)";

// The interface font in every size and weight the views use, the job
// view's first: its first frame, its options column, its questions and the
// batch summary; then its figures, the options' section headings, code
// and the choices of body font.
const kSizes = [16, 14, 12, 11, 18, 20] as const;
const kWeights = [400, 500, 600] as const;
const kFaces: readonly Face[] = [
  ...kSizes.flatMap((size) => kWeights.map((weight) => ({ family: kSans, size, weight }))),
  ...[14, 12, 16].map((size) => ({ family: kSans, size, weight: 400, tabular: true as const })),
  // Buttons inside lines of figures (a scan's Cancel, the batch line's).
  ...[14, 12].map((size) => ({ family: kSans, size, weight: 500, tabular: true as const })),
  { family: kSans, size: 12, weight: 600, tracking: "0.05em" },
  // The triangle of the More section's summary, a marker in tabular figures
  // that the interface font lacks.
  { family: kSans, size: 12, weight: 600, tabular: true, text: "▸ ▾" },
  { family: kMono, size: 12, weight: 400 },
  { family: kMono, size: 14, weight: 400 },
  ...kFonts.map((font) => ({ family: font.face, size: 14, weight: 400 })),
  "control",
];

// Letters, figures and the punctuation the texts use beyond ASCII, so that
// a fallback for any of them is found here too.
const kSample = "Aa Zz 0123456789 → … “ ” × — € ·";

// Before the first face: the page's own first frames go first.
const kStartMs = 50;
// Between two faces, so that frames and events get their turn.
const kPauseMs = 16;

/** Lays out each face once, one a task, then lets go of what it drew. */
export function warmFonts(): () => void {
  const box = document.createElement("div");
  box.setAttribute("aria-hidden", "true");
  box.className = "font-warmup";
  let next = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const step = () => {
    const face = kFaces[next++];
    if (face === undefined) {
      box.remove();
      timer = null;
      // Where the benchmarks see when the faces were all found.
      if (typeof performance.mark === "function") performance.mark("fonts-warmed");
      return;
    }
    if (!box.isConnected) document.body.appendChild(box);
    let drawn: HTMLElement;
    if (face === "control") {
      const input = document.createElement("input");
      input.tabIndex = -1;
      input.value = kSample;
      drawn = input;
    } else {
      drawn = document.createElement("span");
      drawn.style.fontFamily = face.family;
      drawn.style.fontSize = `${face.size}px`;
      drawn.style.fontWeight = String(face.weight);
      if (face.tabular) drawn.style.fontVariantNumeric = "tabular-nums";
      if (face.tracking !== undefined) drawn.style.letterSpacing = face.tracking;
      drawn.textContent = face.text ?? kSample;
    }
    box.appendChild(drawn);
    // Laid out now, inside this task, rather than in the next frame's.
    void drawn.offsetWidth;
    timer = setTimeout(step, kPauseMs);
  };
  timer = setTimeout(step, kStartMs);
  return () => {
    if (timer !== null) clearTimeout(timer);
    box.remove();
  };
}

/** The root's warm-up, once for the page's life. */
export function useFontWarmup(): void {
  useEffect(() => warmFonts(), []);
}
