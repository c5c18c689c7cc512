// The job view's own hooks on the window's job: the ones the Files, Folder,
// notices and footer parts call beyond the job store's.

import { create } from "zustand";
import type { ScanOptions, SourceKind, StandardSwitches } from "../../bindings/bindings";
import { closeWindow, commands, toAppError, unwrap, type AppError } from "../../lib/bridge";
import { dispatchJob, jobController, jobStore, mutateJob } from "../../stores/job/store";
import { setScanProgress } from "../../stores/scanProgress";

/** How many times the notes bar asked the options panel's encoding picker to come forward. */
export const encodingRequestStore = create<{ requests: number }>(() => ({ requests: 0 }));
export const useRequestEncodingPicker = () => requestEncodingPicker;
const requestEncodingPicker = () => encodingRequestStore.setState((state) => ({ requests: state.requests + 1 }));

export const useTurnOffStandards = () => turnOffStandards;
function turnOffStandards(which: keyof StandardSwitches): void {
  const options = jobStore.getState().options;
  if (options !== null) jobController.edit({ ...options, [which]: false });
}

/** Rescans the job's folders with new settings; the window's progress goes when it ends, however it ends. */
export const useSetScan = () => setScan;
async function setScan(scan: ScanOptions): Promise<void> {
  try {
    await mutateJob((job) => commands.jobSetScan(job, scan));
  } finally {
    setScanProgress(null);
  }
}

export const useCancelBatch = () => cancelBatch;
async function cancelBatch(): Promise<void> {
  const job = jobStore.getState().job?.job;
  if (job === undefined) return;
  try {
    const result = await unwrap(commands.jobSaveCancel(job));
    if (result !== null) dispatchJob({ type: "saveOutcome", outcome: result.outcome });
  } catch (failure) {
    dispatchJob({ type: "openFailed", error: toAppError(failure) });
  }
}

/**
 * The footer's Save: sends pending option edits, then asks the native side
 * to save; its answer is the outcome the save panels and questions show.
 */
export const useSave = () => save;
async function save(): Promise<void> {
  if (!(await jobController.flush())) return;
  const job = jobStore.getState().job?.job;
  if (job === undefined) return;
  dispatchJob({ type: "saveStarted" });
  try {
    const result = await unwrap(commands.jobSave(job));
    dispatchJob({ type: "filesChanged", job, files: result.files });
    dispatchJob({ type: "outputChanged", job, output: result.output });
    dispatchJob({ type: "saveOutcome", outcome: result.outcome });
    if (result.close_window) await closeWindow();
  } catch (failure) {
    dispatchJob({ type: "saveFailed", error: toAppError(failure) });
  }
}

export const useDismissSave = () => dismissSave;
const dismissSave = () => dispatchJob({ type: "saveDismissed" });

/** A call of the summary panel; its failure is the panel's own error line. */
async function summaryCall(run: (job: number) => ReturnType<typeof commands.jobCopySummary>): Promise<AppError | null> {
  const job = jobStore.getState().job?.job;
  if (job === undefined) return null;
  try {
    await unwrap(run(job));
    return null;
  } catch (failure) {
    return toAppError(failure);
  }
}

export const useCopySummary = () => copySummary;
const copySummary = () => summaryCall((job) => commands.jobCopySummary(job));

export const useRevealPdf = () => revealPdf;
const revealPdf = () => summaryCall((job) => commands.jobRevealPdf(job));

/** The settings a folder job's scan is shown and sent with, missing options filled in. */
export function effectiveScan(options: Partial<ScanOptions>, offered: readonly SourceKind[]): ScanOptions {
  return {
    subfolders: options.subfolders ?? false,
    kinds: options.kinds ?? [...offered],
    skip_hidden: options.skip_hidden ?? true,
  };
}

/** The kinds to send when one kind's box changes: always in the offered order, never one not offered. */
export function kindsWith(offered: readonly SourceKind[], current: readonly SourceKind[], kind: SourceKind, ticked: boolean): SourceKind[] {
  return offered.filter((each) => (each === kind ? ticked : current.includes(each)));
}

/** The list with the item at `from` taken out and put back at `to`. */
export function moveItem<T>(items: readonly T[], from: number, to: number): T[] {
  const copy = [...items];
  const [item] = copy.splice(from, 1);
  copy.splice(to, 0, item as T);
  return copy;
}
