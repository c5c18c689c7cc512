import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { JobInfo } from "../../bindings/bindings";
import { setTransport } from "../../bindings/transport";
import { initialJobState } from "./state";
import { dispatchJob, jobController, jobStore, kProgressFlushMs, queueProgress } from "./store";

const options = (size: string) => ({ page_size: size }) as never;

function start(invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>) {
  setTransport({ invoke, listen: async () => () => {}, emit: async () => {} });
  jobStore.setState(initialJobState);
  dispatchJob({ type: "opened", info: { job: 1, doc: 0, rev: 1, options: options("Letter"), rendered: null, failed: null, skipped: null, large: null } as unknown as JobInfo });
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  jobController.dispose();
  vi.useRealTimers();
});

describe("options send", () => {
  it("sends a burst of edits once, 250 ms after the last", async () => {
    const calls: string[] = [];
    start(async (command) => {
      calls.push(command);
      return command === "options_check" ? [] : { rev: 2, info: null };
    });
    jobController.edit(options("A4"));
    await vi.advanceTimersByTimeAsync(100);
    jobController.edit(options("A5"));
    await vi.advanceTimersByTimeAsync(249);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual(["options_check", "job_set_options"]);
    expect(jobStore.getState().requestedRev).toBe(2);
    expect(jobStore.getState().dirty).toBe(false);
  });

  it("checks again when the options change while the check runs", async () => {
    const checked: unknown[] = [];
    const sent: unknown[] = [];
    let release: () => void = () => {};
    start(async (command, args) => {
      if (command === "options_check") {
        checked.push(args);
        if (checked.length === 1) await new Promise<void>((resolve) => (release = resolve));
        return [];
      }
      sent.push(args["options"]);
      return { rev: 2, info: null };
    });
    const first = options("A4");
    const second = options("A5");
    jobController.edit(first);
    await vi.advanceTimersByTimeAsync(250);
    dispatchJob({ type: "edited", options: second });
    release();
    await vi.runAllTimersAsync();
    expect(checked).toEqual([
      { options: first, unit: "Mm" },
      { options: second, unit: "Mm" },
    ]);
    expect(sent).toEqual([second]);
  });

  it("shows the busy indicator only for a render that takes longer than 200 ms", async () => {
    start(async (command) => (command === "options_check" ? [] : { rev: 2, info: null }));
    jobController.edit(options("A4"));
    await vi.advanceTimersByTimeAsync(250 + 199);
    expect(jobStore.getState().spinner).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(jobStore.getState().spinner).toBe(true);
  });
});

describe("a batch save's progress", () => {
  const row = (id: number, status: "Rendering" | "Saved") =>
    ({ id, name: `${id}.md`, folder: null, kind: "Markdown", pages: null, data: null, converts: true, output_name: `${id}.pdf`, renamed: false, status, reason: null }) as const;
  const event = (done: number, id: number, status: "Rendering" | "Saved") => ({ job: 1, done, total: 9, current: id, file: row(id, status) });

  function startSeparate(): number[] {
    start(async () => null);
    jobStore.setState({ job: { ...jobStore.getState().job!, mode: "Separate", files: [row(1, "Rendering"), row(2, "Rendering")] } });
    const updates: number[] = [];
    jobStore.subscribe((state) => updates.push(state.batch?.done ?? -1));
    return updates;
  }

  it("reaches the store once a frame however many events came", async () => {
    const updates = startSeparate();
    queueProgress(event(0, 1, "Rendering"));
    queueProgress(event(1, 1, "Saved"));
    queueProgress(event(1, 2, "Rendering"));
    expect(updates).toEqual([]);
    await vi.advanceTimersByTimeAsync(kProgressFlushMs);
    expect(updates).toEqual([1]);
    expect(jobStore.getState().job!.files.map((file) => file.status)).toEqual(["Saved", "Rendering"]);
  });

  it("is applied before whatever the page does next, so the save's answer has the last word", () => {
    const updates = startSeparate();
    queueProgress(event(2, 2, "Saved"));
    dispatchJob({ type: "saveOutcome", outcome: { status: "Finished", summary: { saved: 2, failed: 0, skipped: 0, not_saved: 0, cancelled: false, files: [] } } });
    expect(updates).toEqual([2, -1]);
    expect(jobStore.getState().batch).toBe(null);
    expect(jobStore.getState().job!.files[1]!.status).toBe("Saved");
  });
});
