// The window's one job store (changed only through actions), the options
// half of the job controller, and the hooks the views call on the job.

import { create } from "zustand";
import type { ConvertOptions, JobId, JobInfo, PageSize, Result, SaveProgressEvent, Unit } from "../../bindings/bindings";
import { commands, toAppError, unwrap } from "../../lib/bridge";
import { initialJobState, isRendering, jobReducer, type JobAction, type JobState, type Zoom } from "./state";

export type JobStore = JobState & { dispatch: (action: JobAction) => void };

export const jobStore = create<JobStore>((set) => ({
  ...initialJobState,
  dispatch: (action) => set((state) => jobReducer(state, action)),
}));

// A batch save sends an event per file step, many to a frame on a quick
// batch: they wait here and go to the store together once a frame, so the
// page draws once per frame however fast they come.
let progressQueue: SaveProgressEvent[] = [];
let progressFrame: number | null = null;
let progressTimer: ReturnType<typeof setTimeout> | null = null;

/** Most of a frame's time at 60 Hz; the timer stands in where no frames come (a hidden window). */
export const kProgressFlushMs = 50;

function flushProgress(): void {
  if (progressFrame !== null) cancelAnimationFrame(progressFrame);
  if (progressTimer !== null) clearTimeout(progressTimer);
  progressFrame = null;
  progressTimer = null;
  if (progressQueue.length === 0) return;
  const events = progressQueue;
  progressQueue = [];
  jobStore.getState().dispatch({ type: "progressMany", events });
}

/** Queues a batch save's progress event for the next frame. */
export function queueProgress(event: SaveProgressEvent): void {
  progressQueue.push(event);
  if (progressFrame === null && typeof requestAnimationFrame === "function")
    progressFrame = requestAnimationFrame(flushProgress);
  if (progressTimer === null) progressTimer = setTimeout(flushProgress, kProgressFlushMs);
}

export function dispatchJob(action: JobAction): void {
  // Whatever comes after queued progress (the save's answer above all) sees it applied first.
  flushProgress();
  jobStore.getState().dispatch(action);
}

export function useJobState<T>(selector: (state: JobStore) => T): T {
  return jobStore(selector);
}

export const kSendDelayMs = 250;
export const kSpinnerDelayMs = 200;

// Every other named size (Letter, Legal, Tabloid, Executive, and any later
// one) is read in inches.
const kMmSizes: ReadonlySet<string> = new Set(["A4", "A3", "A5", "B5"]);

/** The length unit the native check reads typed sizes in. */
export function unitFor(size: PageSize, customUnit: Unit): Unit {
  if (typeof size !== "string") return customUnit;
  return kMmSizes.has(size) ? "Mm" : "Inch";
}

function createJobController() {
  let sendTimer: ReturnType<typeof setTimeout> | null = null;
  let busyTimer: ReturnType<typeof setTimeout> | null = null;

  const cancelSend = () => {
    if (sendTimer !== null) clearTimeout(sendTimer);
    sendTimer = null;
  };

  const controller = {
    edit(options: ConvertOptions): void {
      dispatchJob({ type: "edited", options });
      cancelSend();
      sendTimer = setTimeout(() => void controller.flush(), kSendDelayMs);
    },

    async flush(): Promise<boolean> {
      cancelSend();
      const state = jobStore.getState();
      if (state.invalidFields.length > 0) return false;
      if (state.job === null || state.options === null || !state.dirty) return state.issues.length === 0;
      const job = state.job.job;
      const options = state.options;
      try {
        const issues = await unwrap(commands.optionsCheck(options, unitFor(options.page_size, state.customUnit)));
        // Edited while the check ran: check the newer options instead.
        if (jobStore.getState().options !== options) return controller.flush();
        dispatchJob({ type: "checked", issues });
        if (issues.length > 0) return false;
        const set = await unwrap(commands.jobSetOptions(job, options));
        dispatchJob({ type: "sent", rev: set.rev, options });
        if (set.info !== null) dispatchJob({ type: "jobUpdated", info: set.info });
        controller.watch(set.rev);
        return true;
      } catch (failure) {
        dispatchJob({ type: "sendFailed", error: toAppError(failure) });
        return false;
      }
    },

    watch(rev: number): void {
      if (busyTimer !== null) clearTimeout(busyTimer);
      busyTimer = null;
      if (!isRendering(jobStore.getState())) return;
      busyTimer = setTimeout(() => {
        busyTimer = null;
        dispatchJob({ type: "spinnerDue", rev });
      }, kSpinnerDelayMs);
    },

    dispose(): void {
      cancelSend();
      if (busyTimer !== null) clearTimeout(busyTimer);
      busyTimer = null;
    },
  };
  return controller;
}

export const jobController = createJobController();

/** Runs a job command for the window's job; its answer replaces the job, its failure becomes the notice. */
export async function mutateJob(run: (job: JobId) => Promise<Result<JobInfo, unknown>>): Promise<void> {
  const job = jobStore.getState().job?.job;
  if (job === undefined) return;
  try {
    const info = await unwrap(run(job));
    dispatchJob({ type: "jobUpdated", info });
    jobController.watch(jobStore.getState().requestedRev);
  } catch (failure) {
    dispatchJob({ type: "openFailed", error: toAppError(failure) });
  }
}

export const useSelectFile = () => selectFile;
/** The row shows selected at once; the answer brings its document. */
async function selectFile(file: number): Promise<void> {
  if (jobStore.getState().job === null) return;
  dispatchJob({ type: "selecting", file });
  await mutateJob((job) => commands.jobSelectFile(job, file));
  // However it was answered, this click waits no more.
  if (jobStore.getState().selecting === file) dispatchJob({ type: "selecting", file: null });
}

export const useRemoveFile = () => removeFile;
const removeFile = (file: number) => mutateJob((job) => commands.jobRemoveFile(job, file));

export const useSetMode = () => setMode;
async function setMode(mode: JobInfo["mode"]): Promise<void> {
  await jobController.flush();
  await mutateJob((job) => commands.jobSetMode(job, mode));
}

export const useReorder = () => reorder;
const reorder = (order: number[]) => mutateJob((job) => commands.jobReorder(job, order));

export const useSortByName = () => sortByName;
const sortByName = () => mutateJob((job) => commands.jobSortByName(job));

export const useSetFileOutputName = () => setFileOutputName;
const setFileOutputName = (file: number, name: string) =>
  mutateJob((job) => commands.jobSetFileOutputName(job, file, name));

export const useAddFiles = () => addFiles;
async function addFiles(): Promise<void> {
  let paths: string[];
  try {
    paths = await unwrap(commands.dialogOpenFiles());
  } catch (failure) {
    dispatchJob({ type: "openFailed", error: toAppError(failure) });
    return;
  }
  if (paths.length === 0) return;
  await mutateJob((job) => commands.jobAddFiles(job, paths));
}

export const useUseSourceFolders = () => switchToSourceFolders;
const switchToSourceFolders = () => mutateJob((job) => commands.jobUseSourceFolders(job));

export const useAnswerLarge = () => answerLarge;
const answerLarge = (render: boolean) => mutateJob((job) => commands.jobAnswerLarge(job, render));

export const useLargeQuestion = () => useJobState((state) => state.job?.large ?? null);

export const useSourceKind = () => useJobState((state) => state.shown?.source.kind ?? state.job?.kind ?? null);

export const useReadAs = () => readAs;
function readAs(value: ConvertOptions["read_as"]): void {
  const options = jobStore.getState().options;
  if (options !== null) jobController.edit({ ...options, read_as: value });
}

export const useZoom = () => setZoom;
const setZoom = (zoom: Zoom) => dispatchJob({ type: "zoom", zoom });

export const useDismissNotice = () => dismissNotice;
const dismissNotice = () => dispatchJob({ type: "dismissNotice" });
