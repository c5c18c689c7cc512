// Whether this window is still waiting for the job it was opened for.
//
// A window opened for a selection gets its job a settle interval after it
// appears. Drawing Home meanwhile would cost the page's first frames and then
// be thrown away; the window shows the job view's empty frame instead, so the
// job view lays out at once when the job comes. The label is known before the
// page's script runs, so the first frame already knows what kind of window it is.

import { useSyncExternalStore } from "react";
import { windowLabel } from "../lib/bridge";

const kJobWindowPrefix = "job-";

let intakeRead = false;
const listeners = new Set<() => void>();

/** True for a window the native side opened for a selection of files. */
export function isJobWindow(): boolean {
  return windowLabel().startsWith(kJobWindowPrefix);
}

/** Called once the window's intake (its answer or an event) has been applied. */
export function markIntakeRead(): void {
  if (intakeRead) return;
  intakeRead = true;
  for (const listener of listeners) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Whether the window's intake has been applied yet. */
export function useIntakeRead(): boolean {
  return useSyncExternalStore(subscribe, () => intakeRead);
}

/**
 * Whether a job window without a job shows its opening frame: until its
 * intake is read, and while that says files are on their way. A failed open
 * (an error, nothing opening) goes to Home, which shows the error.
 */
export function showsOpening(jobWindow: boolean, intakeSeen: boolean, opening: boolean, failed: boolean): boolean {
  if (!jobWindow || failed) return false;
  return !intakeSeen || opening;
}
