import { describe, expect, it } from "vitest";
import type { FileView, IntakeView, JobInfo, RenderedEvent, RenderFailedEvent, SaveProgressEvent } from "../../bindings/bindings";
import { canSave, initialJobState, isRendering, jobReducer, type JobAction, type JobState } from "./state";

function rendered(rev: number, doc = 7, job = 1): RenderedEvent {
  return {
    job,
    doc,
    rev,
    pages: [{ w_pt: 612, h_pt: 792 }],
    warnings: [],
    source: {
      kind: "Markdown",
      detected_encoding: null,
      text_style: null,
      pretty_json: null,
      pretty_xml: null,
      table_delimiter: null,
      table_header: null,
      data: null,
    },
    images: null,
    title: `rev ${rev}`,
  };
}

function failed(rev: number, doc = 7): RenderFailedEvent {
  return { job: 1, doc, rev, error: { kind: "render", code: "render.failed", message: "failed", hint: null, texts: [] } as never };
}

function info(fields: Partial<JobInfo> = {}): JobInfo {
  return {
    job: 1,
    mode: "Single",
    files: [],
    selected: 7,
    doc: 7,
    file_name: "notes.md",
    kind: "Markdown",
    options: { page_size: "Letter" } as never,
    rev: 1,
    output: {} as never,
    auto_page_numbers: false,
    rendered: null,
    failed: null,
    skipped: null,
    busy: false,
    paste: null,
    large: null,
    scan: null,
    ...fields,
  } as JobInfo;
}

function run(...actions: JobAction[]): JobState {
  return actions.reduce(jobReducer, initialJobState);
}

const view = (fields: Partial<IntakeView>): IntakeView => ({ window: "home", job: null, error: null, opening: false, ...fields });

describe("render events", () => {
  it("ignores a render of a revision older than the requested one, even if newer than the shown one", () => {
    const state = run(
      { type: "opened", info: info({ rev: 1 }) },
      { type: "rendered", event: rendered(1) },
      { type: "jobUpdated", info: info({ rev: 3 }) },
      { type: "rendered", event: rendered(2) },
    );
    expect(state.shown?.rev).toBe(1);
    expect(state.requestedRev).toBe(3);
    expect(isRendering(state)).toBe(true);
  });

  it("is not rendering while the large-file question waits", () => {
    const large = { files: 1, size: "48 MB", pages: 900, rows: 100000 };
    const asking = run({ type: "opened", info: info({ rev: 2, large }) });
    expect(isRendering(asking)).toBe(false);
    const answered = run({ type: "opened", info: info({ rev: 2, large }) }, { type: "jobUpdated", info: info({ rev: 3 }) });
    expect(isRendering(answered)).toBe(true);
  });

  it.each([
    ["another job", rendered(5, 7, 2)],
    ["another document", rendered(5, 8)],
  ])("ignores a render of %s", (_, event) => {
    const state = run({ type: "opened", info: info() }, { type: "rendered", event });
    expect(state.shown).toBeNull();
  });

  it("accepts the awaited revision and clears an earlier failure", () => {
    const state = run(
      { type: "opened", info: info({ rev: 2 }) },
      { type: "renderFailed", event: failed(2) },
      { type: "sent", rev: 3, options: {} as never },
      { type: "rendered", event: rendered(3) },
    );
    expect(state.shown?.rev).toBe(3);
    expect(state.failed).toBeNull();
    expect(state.spinner).toBe(false);
  });

  it("shows the other document's last rendering when the selection changes", () => {
    const state = run(
      { type: "opened", info: info() },
      { type: "rendered", event: rendered(1) },
      { type: "spinnerDue", rev: 1 },
      { type: "jobUpdated", info: info({ doc: 8, rev: 2, rendered: rendered(2, 8) }) },
    );
    expect(state.shown?.title).toBe("rev 2");
    expect(state.spinner).toBe(false);
  });
});

describe("a row's state", () => {
  const row = (id: number, status: "Ready" | "Rendering" | "Failed") =>
    ({ id, name: `${id}.csv`, status, reason: null }) as unknown as JobInfo["files"][number];
  const statuses = (state: JobState) => state.job!.files.map((file) => file.status);
  it.each([
    [
      "the newest revision's render arrives after the answers that said Rendering",
      [
        { type: "opened", info: info({ rev: 5, files: [row(7, "Rendering"), row(8, "Ready")] }) },
        { type: "rendered", event: rendered(5) },
      ],
      ["Ready", "Ready"],
    ],
    [
      "a late answer of an older change comes after the newest render",
      [
        { type: "opened", info: info({ rev: 9, files: [row(7, "Rendering"), row(8, "Ready")] }) },
        { type: "rendered", event: rendered(9) },
        { type: "jobUpdated", info: info({ rev: 6, files: [row(7, "Rendering"), row(8, "Ready")] }) },
      ],
      ["Ready", "Ready"],
    ],
    [
      "an older revision's render while the newest still renders",
      [
        { type: "opened", info: info({ rev: 3, files: [row(7, "Rendering")] }) },
        { type: "rendered", event: rendered(3) },
        { type: "jobUpdated", info: info({ rev: 4, files: [row(7, "Rendering")] }) },
        { type: "rendered", event: rendered(3) },
      ],
      ["Rendering"],
    ],
    [
      "another file's row, and a failed one, are theirs",
      [
        { type: "opened", info: info({ rev: 2, files: [row(7, "Ready"), row(8, "Rendering"), row(9, "Failed")] }) },
        { type: "rendered", event: rendered(2) },
      ],
      ["Ready", "Rendering", "Failed"],
    ],
  ] as [string, JobAction[], string[]][])("%s", (_, actions, expected) => {
    expect(statuses(run(...actions))).toEqual(expected);
  });
});

describe("render outcomes that come before the reply bringing their job or document", () => {
  const intake = (fields: Partial<JobInfo>): JobAction => ({ type: "intake", view: view({ job: info(fields) }) });
  it.each([
    // [what, actions, shown revision, failed revision]
    ["a render before the window's first intake", [{ type: "rendered", event: rendered(1) }, intake({ rev: 1 })], 1, null],
    ["a failure before the window's first intake", [{ type: "renderFailed", event: failed(1) }, intake({ rev: 1 })], null, 1],
    [
      "a render before the window's first intake, past a job-less one",
      [{ type: "rendered", event: rendered(1) }, { type: "intake", view: view({}) }, intake({ rev: 1 })],
      1,
      null,
    ],
    [
      "a render of the newly selected document before the update that selects it",
      [{ type: "opened", info: info() }, { type: "rendered", event: rendered(2, 8) }, { type: "jobUpdated", info: info({ doc: 8, rev: 2 }) }],
      2,
      null,
    ],
    ["a render older than the revision the intake asks for", [{ type: "rendered", event: rendered(1) }, intake({ rev: 2 })], null, null],
    ["a render of another job", [{ type: "rendered", event: rendered(1, 7, 2) }, intake({ rev: 1 })], null, null],
  ] as [string, JobAction[], number | null, number | null][])("counts %s", (_, actions, shownRev, failedRev) => {
    const state = run(...actions);
    expect(state.shown?.rev ?? null).toBe(shownRev);
    expect(state.failed?.rev ?? null).toBe(failedRev);
  });

  it("keeps the state as it was for a stale render of the job and document held", () => {
    const before = run({ type: "opened", info: info({ rev: 3 }) });
    expect(jobReducer(before, { type: "rendered", event: rendered(2) })).toBe(before);
  });
});

describe("intake", () => {
  const error = { kind: "io", code: "engine.read", message: "no", detail: null, hint: null, texts: [] };

  it("puts the error of a view without a job on Home, or as the job's notice", () => {
    expect(run({ type: "intake", view: view({ error }) }).homeError).toBe(error);
    const withJob = run({ type: "opened", info: info() }, { type: "intake", view: view({ error }) });
    expect(withJob.notice).toBe(error);
    expect(withJob.homeError).toBeNull();
  });

  it("starts a new job fresh, keeping zoom and the custom unit", () => {
    const state = run(
      { type: "opened", info: info() },
      { type: "zoom", zoom: "actual" },
      { type: "customUnit", unit: "Mm" },
      { type: "edited", options: { page_size: "A4" } as never },
      { type: "intake", view: view({ job: info({ job: 2, rev: 5 }), opening: true }) },
    );
    expect(state.job?.job).toBe(2);
    expect(state.dirty).toBe(false);
    expect(state.requestedRev).toBe(5);
    expect(state.zoom).toBe("actual");
    expect(state.customUnit).toBe("Mm");
    expect(state.opening).toBe(true);
  });

  it("merges an update of the same job without touching the edited options", () => {
    const edited = { page_size: "A4" } as never;
    const state = run(
      { type: "opened", info: info({ rev: 4 }) },
      { type: "edited", options: edited },
      { type: "intake", view: view({ job: info({ rev: 2, file_name: "other.md" }) }) },
    );
    expect(state.options).toBe(edited);
    expect(state.requestedRev).toBe(4);
    expect(state.job?.file_name).toBe("other.md");
  });
});

describe("options sends", () => {
  it("stays dirty when the options changed after the ones sent", () => {
    const sent = { page_size: "A4" } as never;
    const newer = { page_size: "A5" } as never;
    const state = run(
      { type: "opened", info: info() },
      { type: "edited", options: sent },
      { type: "edited", options: newer },
      { type: "sent", rev: 2, options: sent },
    );
    expect(state.dirty).toBe(true);
    expect(run({ type: "opened", info: info() }, { type: "edited", options: sent }, { type: "sent", rev: 2, options: sent }).dirty).toBe(false);
  });
});

describe("saving", () => {
  it("can't save a single job whose document failed until a newer revision renders", () => {
    const broken = run({ type: "opened", info: info({ rev: 2 }) }, { type: "renderFailed", event: failed(2) });
    expect(canSave(broken)).toBe(false);
    const mended = run(
      { type: "opened", info: info({ rev: 2 }) },
      { type: "renderFailed", event: failed(2) },
      { type: "sent", rev: 3, options: {} as never },
      { type: "rendered", event: rendered(3) },
    );
    expect(canSave(mended)).toBe(true);
  });

  it("can't save a separate job without a file that converts", () => {
    const file = { id: 1, converts: false } as never;
    expect(canSave(run({ type: "opened", info: info({ mode: "Separate", files: [file] }) }))).toBe(false);
    const converting = { id: 1, converts: true } as never;
    expect(canSave(run({ type: "opened", info: info({ mode: "Separate", files: [converting] }) }))).toBe(true);
  });
});

describe("rows of a long job", () => {
  const row = (id: number, fields: Partial<FileView> = {}): FileView => ({
    id,
    name: `note-${id}.md`,
    folder: null,
    kind: "Markdown",
    pages: null,
    data: null,
    converts: true,
    output_name: `note-${id}.pdf`,
    renamed: false,
    status: "Ready",
    reason: null,
    ...fields,
  });
  const progress = (done: number, file: FileView | null, job = 1): SaveProgressEvent => ({
    job,
    done,
    total: 3,
    current: file?.id ?? null,
    file,
  });
  const separate = () => run({ type: "opened", info: info({ mode: "Separate", files: [row(1), row(2), row(3)], selected: 1, doc: 1 }) });

  it("applies a frame's progress events in one pass: every row they carry, the last counts", () => {
    const before = separate();
    const after = jobReducer(before, {
      type: "progressMany",
      events: [
        progress(0, row(1, { status: "Rendering" })),
        progress(1, row(1, { status: "Saved" })),
        progress(1, row(2, { status: "Rendering" })),
        progress(9, row(3, { status: "Saved" }), 2),
      ],
    });
    expect(after.job!.files.map((file) => file.status)).toEqual(["Saved", "Rendering", "Ready"]);
    expect(after.job!.files[2]).toBe(before.job!.files[2]);
    expect(after.batch).toEqual({ done: 1, total: 3, current: 2 });
    expect(jobReducer(before, { type: "progressMany", events: [progress(1, row(1), 2)] })).toBe(before);
  });

  it.each([
    ["nothing changed", [row(1), row(2), row(3)], [true, true, true]],
    ["one status changed", [row(1), row(2, { status: "Saved" }), row(3)], [true, false, true]],
    ["a reason came", [row(1), row(2), row(3, { reason: { code: "x" } as never })], [true, true, false]],
    ["rows reordered", [row(3), row(1), row(2)], [true, true, true]],
  ])("keeps the rows an update leaves as they were: %s", (_, files, kept) => {
    const before = separate();
    const after = jobReducer(before, { type: "jobUpdated", info: info({ mode: "Separate", files, selected: 1, doc: 1 }) });
    const old = new Map(before.job!.files.map((file) => [file.id, file]));
    expect(after.job!.files.map((file) => file === old.get(file.id))).toEqual(kept);
    expect(after.job!.files).toEqual(files);
    if (kept.every(Boolean) && files[0]!.id === 1) expect(after.job!.files).toBe(before.job!.files);
  });

  it("shows a clicked row selected until the answer that selects it", () => {
    const clicked = jobReducer(separate(), { type: "selecting", file: 3 });
    expect(clicked.selecting).toBe(3);
    // An earlier click's answer leaves the wait as it is.
    const earlier = jobReducer(clicked, { type: "jobUpdated", info: info({ mode: "Separate", files: clicked.job!.files, selected: 2, doc: 2 }) });
    expect(earlier.selecting).toBe(3);
    const answered = jobReducer(earlier, { type: "jobUpdated", info: info({ mode: "Separate", files: clicked.job!.files, selected: 3, doc: 3 }) });
    expect(answered.selecting).toBe(null);
    expect(jobReducer(clicked, { type: "openFailed", error: { code: "x" } as never }).selecting).toBe(null);
  });
});
