// The job view's own hooks on the window's job: the ones the Files, Folder,
// notices and footer parts call beyond the job store's.

import { create } from "zustand";
import type { ScanOptions, SourceKind, StandardSwitches } from "../../bindings/bindings";
import { commands, toAppError, unwrap, type AppError } from "../../lib/bridge";
import { jobController, jobStore, mutateJob } from "../../stores/job/store";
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

export { useCancelBatch, useDismissSave, useSave } from "../save/saveController";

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
