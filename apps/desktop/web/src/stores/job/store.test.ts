import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { JobInfo } from "../../bindings/bindings";
import { setTransport } from "../../bindings/transport";
import { initialJobState } from "./state";
import { dispatchJob, jobController, jobStore } from "./store";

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
