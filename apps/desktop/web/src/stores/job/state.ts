// A window's job state and the one reducer that changes it.

import type {
  AppError,
  ConvertOptions,
  FileId,
  FileView,
  IntakeView,
  JobId,
  JobInfo,
  OptionField,
  OptionIssue,
  OutputView,
  RenderedEvent,
  RenderFailedEvent,
  SaveOutcome,
  SaveProgressEvent,
  Unit,
} from "../../bindings/bindings";

export type Shown = Pick<RenderedEvent, "rev" | "pages" | "warnings" | "source" | "images" | "title">;
export type Zoom = "fit-width" | "fit-page" | "actual";

export type SaveState =
  | { status: "idle" }
  | { status: "saving" }
  | { status: "saved"; fileName: string; path: string }
  | { status: "asking"; question: Extract<SaveOutcome, { status: "NeedsDecision" }> }
  | { status: "failed"; error: unknown }
  | { status: "summary"; summary: Extract<SaveOutcome, { status: "Finished" }>["summary"] };

export type PasteState = {
  text: string | null;
  textDirty: boolean;
  view: "preview" | "text";
  question: "replace" | "discard" | null;
};

export type JobState = {
  opening: boolean;
  homeError: AppError | null;
  notice: AppError | null;
  job: JobInfo | null;
  options: ConvertOptions | null;
  customUnit: Unit;
  issues: OptionIssue[];
  invalidFields: OptionField[];
  dirty: boolean;
  requestedRev: number;
  shown: Shown | null;
  failed: RenderFailedEvent | null;
  spinner: boolean;
  zoom: Zoom;
  save: SaveState;
  batch: { done: number; total: number; current: FileId | null } | null;
  /** The row clicked whose selection the native side has not answered yet: it shows selected meanwhile. */
  selecting: FileId | null;
  paste: PasteState;
  /**
   * The last render outcome that did not count for the job and document
   * held: the reply that brings its job or document may reach the page
   * after it, though the shell answered it before the render ended.
   */
  early: RenderOutcome | null;
};

type RenderOutcome = { type: "rendered"; event: RenderedEvent } | { type: "renderFailed"; event: RenderFailedEvent };

export type JobAction =
  | RenderOutcome
  | { type: "intake"; view: IntakeView }
  | { type: "opened"; info: JobInfo }
  | { type: "openFailed"; error: AppError }
  | { type: "edited"; options: ConvertOptions }
  | { type: "customUnit"; unit: Unit }
  | { type: "checked"; issues: OptionIssue[] }
  | { type: "fieldValid"; field: OptionField; valid: boolean }
  | { type: "sent"; rev: number; options: ConvertOptions }
  | { type: "sendFailed"; error: AppError }
  | { type: "spinnerDue"; rev: number }
  | { type: "zoom"; zoom: Zoom }
  | { type: "saveStarted" }
  | { type: "saveOutcome"; outcome: SaveOutcome }
  | { type: "saveFailed"; error: AppError }
  | { type: "saveDismissed" }
  | { type: "outputChanged"; job: JobId; output: OutputView }
  | { type: "jobUpdated"; info: JobInfo }
  | { type: "filesChanged"; job: JobId; files: FileView[] }
  | { type: "progress"; event: SaveProgressEvent }
  | { type: "progressMany"; events: readonly SaveProgressEvent[] }
  | { type: "selecting"; file: FileId | null }
  | { type: "dismissNotice" }
  | { type: "pasteTextLoaded"; job: JobId; text: string }
  | { type: "textEdited"; text: string }
  | { type: "textSent"; job: JobId; rev: number; text: string; output: OutputView }
  | { type: "pasteReplaced" }
  | { type: "pasteView"; view: PasteState["view"] }
  | { type: "pasteAsk"; question: "replace" | "discard" }
  | { type: "pasteAnswered" };

export const initialJobState: JobState = {
  opening: false,
  homeError: null,
  notice: null,
  job: null,
  options: null,
  customUnit: "Inch",
  issues: [],
  invalidFields: [],
  dirty: false,
  requestedRev: 0,
  shown: null,
  failed: null,
  spinner: false,
  zoom: "fit-width",
  save: { status: "idle" },
  batch: null,
  selecting: null,
  paste: { text: null, textDirty: false, view: "preview", question: null },
  early: null,
};

function shownFrom(event: RenderedEvent | null): Shown | null {
  if (event === null) return null;
  const { rev, pages, warnings, source, images, title } = event;
  return { rev, pages, warnings, source, images, title };
}

/** `state` with the early render outcome applied, if it counts for it now. */
function withEarly(state: JobState, early: RenderOutcome | null): JobState {
  return early === null ? state : jobReducer({ ...state, early: null }, early);
}

function fresh(state: JobState, info: JobInfo): JobState {
  const next: JobState = {
    ...initialJobState,
    zoom: state.zoom,
    customUnit: state.customUnit,
    job: info,
    options: info.options,
    requestedRev: info.rev,
    shown: shownFrom(info.rendered),
    failed: info.failed,
  };
  return withEarly(next, state.early);
}

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  return typeof a === "object" && typeof b === "object" && a !== null && b !== null && JSON.stringify(a) === JSON.stringify(b);
}

/** Whether two views of a row show the same, field by field. */
export function sameFile(a: FileView, b: FileView): boolean {
  const keys = Object.keys(b) as (keyof FileView)[];
  return Object.keys(a).length === keys.length && keys.every((key) => sameValue(a[key], b[key]));
}

/**
 * The new list with each row that shows the same as before kept as it was,
 * so that the rows drawn from it redraw only where something changed; the
 * old list itself when nothing did.
 */
export function keepSameFiles(old: readonly FileView[], next: readonly FileView[]): FileView[] {
  const before = new Map(old.map((file) => [file.id, file]));
  let changed = old.length !== next.length;
  const files = next.map((file, index) => {
    const kept = before.get(file.id);
    if (kept !== undefined && sameFile(kept, file)) {
      if (old[index] !== kept) changed = true;
      return kept;
    }
    changed = true;
    return file;
  });
  return changed ? files : (old as FileView[]);
}

/** `info` with the rows that did not change taken from the job the state holds. */
function withKeptFiles(state: JobState, info: JobInfo): JobInfo {
  if (state.job === null || state.job.job !== info.job) return info;
  const files = keepSameFiles(state.job.files, info.files);
  return files === info.files ? info : { ...info, files };
}

function merge(state: JobState, received: JobInfo): JobState {
  const info = withKeptFiles(state, received);
  const requestedRev = Math.max(state.requestedRev, info.rev);
  if (state.job !== null && info.doc !== state.job.doc) {
    const next = { ...state, requestedRev, job: info, shown: shownFrom(info.rendered), failed: info.failed, spinner: false };
    return withEarly(next, state.early);
  }
  const newer = info.rendered !== null && info.rendered.rev > (state.shown?.rev ?? 0);
  return { ...state, requestedRev, job: info, shown: newer ? shownFrom(info.rendered) : state.shown };
}

/**
 * The shown document's row says Rendering only while its newest revision
 * renders: once the preview shows the newest revision asked for, a Rendering
 * the row still carries (from an answer that left before the render ended)
 * is of an older one, and the row is Ready.
 */
export function withSettledRow(state: JobState): JobState {
  const job = state.job;
  const shown = state.shown;
  if (job === null || shown === null || shown.rev < state.requestedRev) return state;
  if (!job.files.some((file) => file.id === job.doc && file.status === "Rendering")) return state;
  const files = job.files.map((file) =>
    file.id === job.doc && file.status === "Rendering" ? { ...file, status: "Ready" as const } : file,
  );
  return { ...state, job: { ...job, files } };
}

function sameJob(state: JobState, job: JobId): boolean {
  return state.job !== null && state.job.job === job;
}

/** A render event counts only for the store's job and document, at the latest requested revision or later. */
export function accepts(state: JobState, event: { job: JobId; doc: number; rev: number }): boolean {
  return sameJob(state, event.job) && state.job!.doc === event.doc && event.rev >= state.requestedRev;
}

function saveFrom(outcome: SaveOutcome): SaveState {
  switch (outcome.status) {
    case "Saved":
      return { status: "saved", fileName: outcome.file_name, path: outcome.path };
    case "NeedsDecision":
      return { status: "asking", question: outcome };
    case "Failed":
      return { status: "failed", error: outcome.error };
    case "Finished":
      return { status: "summary", summary: outcome.summary };
  }
}

/** Keeps an outcome for another job or document until a reply brings it; a stale revision is dropped. */
function heldBack(state: JobState, outcome: RenderOutcome): JobState {
  const { event } = outcome;
  if (sameJob(state, event.job) && state.job!.doc === event.doc) return state;
  return { ...state, early: outcome };
}

export function jobReducer(state: JobState, action: JobAction): JobState {
  switch (action.type) {
    case "intake": {
      const { view } = action;
      if (view.job !== null) {
        const next = sameJob(state, view.job.job) ? merge(state, view.job) : fresh(state, view.job);
        return { ...next, opening: view.opening, notice: sameJob(state, view.job.job) ? view.error : next.notice };
      }
      if (state.job !== null) return { ...state, opening: view.opening, notice: view.error };
      return { ...initialJobState, zoom: state.zoom, opening: view.opening, homeError: view.error, early: state.early };
    }
    case "opened":
      return sameJob(state, action.info.job) ? state : fresh(state, action.info);
    case "openFailed":
      return state.job !== null
        ? { ...state, notice: action.error, selecting: null }
        : { ...state, homeError: action.error, selecting: null };
    case "edited":
      return { ...state, options: action.options, dirty: true, save: { status: "idle" } };
    case "customUnit":
      return { ...state, customUnit: action.unit };
    case "checked":
      return { ...state, issues: action.issues };
    case "fieldValid": {
      const rest = state.invalidFields.filter((field) => field !== action.field);
      return { ...state, invalidFields: action.valid ? rest : [...rest, action.field] };
    }
    case "sent":
      return {
        ...state,
        requestedRev: Math.max(state.requestedRev, action.rev),
        dirty: state.dirty && state.options !== action.options,
        spinner: false,
      };
    case "sendFailed":
      return { ...state, notice: action.error, dirty: false };
    case "rendered":
      if (accepts(state, action.event))
        return withSettledRow({ ...state, shown: shownFrom(action.event), failed: null, spinner: false });
      return heldBack(state, action);
    case "renderFailed":
      if (accepts(state, action.event)) return { ...state, failed: action.event, spinner: false };
      return heldBack(state, action);
    case "spinnerDue":
      return { ...state, spinner: action.rev === state.requestedRev && isRendering(state) };
    case "zoom":
      return { ...state, zoom: action.zoom };
    case "saveStarted":
      return { ...state, save: { status: "saving" } };
    case "saveOutcome":
      return { ...state, save: saveFrom(action.outcome), batch: null };
    case "saveFailed":
      return { ...state, save: { status: "failed", error: action.error }, batch: null };
    case "saveDismissed":
      return { ...state, save: { status: "idle" } };
    case "outputChanged":
      return sameJob(state, action.job) ? { ...state, job: { ...state.job!, output: action.output } } : state;
    case "jobUpdated":
      if (!sameJob(state, action.info.job)) return state;
      // An answer that selects the clicked row ends the wait; an earlier click's answer doesn't.
      return withSettledRow(
        merge({ ...state, selecting: state.selecting === action.info.selected ? null : state.selecting }, action.info),
      );
    case "filesChanged":
      return sameJob(state, action.job)
        ? { ...state, job: { ...state.job!, files: keepSameFiles(state.job!.files, action.files) } }
        : state;
    case "progress":
      return jobReducer(state, { type: "progressMany", events: [action.event] });
    case "progressMany": {
      // Events of a quick batch come many to a frame: their rows are
      // replaced in one pass over the list, and the counts are the last ones.
      const events = action.events.filter((event) => sameJob(state, event.job));
      const last = events[events.length - 1];
      if (last === undefined) return state;
      const rows = new Map<FileId, FileView>();
      for (const event of events) if (event.file !== null) rows.set(event.file.id, event.file);
      const files = rows.size === 0 ? state.job!.files : state.job!.files.map((f) => rows.get(f.id) ?? f);
      return {
        ...state,
        job: { ...state.job!, files },
        batch: { done: last.done, total: last.total, current: last.current },
      };
    }
    case "selecting":
      return { ...state, selecting: action.file };
    case "dismissNotice":
      return { ...state, notice: null };
    case "pasteTextLoaded":
      return sameJob(state, action.job) && !state.paste.textDirty
        ? { ...state, paste: { ...state.paste, text: action.text } }
        : state;
    case "textEdited":
      return { ...state, paste: { ...state.paste, text: action.text, textDirty: true }, save: { status: "idle" } };
    case "textSent":
      if (!sameJob(state, action.job)) return state;
      return {
        ...state,
        job: { ...state.job!, output: action.output },
        requestedRev: Math.max(state.requestedRev, action.rev),
        spinner: false,
        paste: { ...state.paste, textDirty: state.paste.textDirty && state.paste.text !== action.text },
      };
    case "pasteReplaced":
      return { ...state, paste: { ...state.paste, text: null, textDirty: false } };
    case "pasteView":
      return { ...state, paste: { ...state.paste, view: action.view } };
    case "pasteAsk":
      return { ...state, paste: { ...state.paste, question: action.question } };
    case "pasteAnswered":
      return { ...state, paste: { ...state.paste, question: null } };
  }
}

export const isPasteJob = (state: JobState) => state.job?.paste != null;

export function isRendering(state: JobState): boolean {
  // Nothing renders while the large-file question waits for its answer.
  if (state.job === null || state.job.skipped !== null || state.job.large !== null) return false;
  return Math.max(state.shown?.rev ?? 0, state.failed?.rev ?? 0) < state.requestedRev;
}

export const isStale = (state: JobState) => state.shown !== null && state.shown.pages.length > 0 && isRendering(state);

export const hasFailure = (state: JobState) => state.failed !== null && state.failed.rev >= (state.shown?.rev ?? 0);

export const isSeparate = (state: JobState) => state.job?.mode === "Separate";

export function isAsking(state: JobState): boolean {
  return (
    state.save.status === "asking" ||
    state.save.status === "failed" ||
    state.paste.question !== null ||
    (state.job?.large ?? null) !== null
  );
}

export function canSave(state: JobState): boolean {
  const job = state.job;
  if (job === null || job.busy) return false;
  const ready = isSeparate(state)
    ? job.files.some((file) => file.converts)
    : job.skipped === null && !hasFailure(state) && (state.shown !== null || isRendering(state));
  return (
    ready &&
    state.issues.length === 0 &&
    state.invalidFields.length === 0 &&
    state.save.status !== "saving" &&
    !isAsking(state)
  );
}
