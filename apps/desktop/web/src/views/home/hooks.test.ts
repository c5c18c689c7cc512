import { beforeEach, describe, expect, it } from "vitest";
import { setTransport } from "../../bindings/transport";
import { initialJobState } from "../../stores/job/state";
import { dispatchJob, jobStore } from "../../stores/job/store";
import { scanProgressStore, setScanProgress } from "../../stores/scanProgress";
import { pasteFromClipboard, useOpenFiles } from "./hooks";

const failure = { kind: "paste", code: "paste.empty", message: "empty", detail: null, hint: null, texts: [] };

function start(invoke: (command: string) => Promise<unknown>) {
  const calls: string[] = [];
  setTransport({
    invoke: (command) => {
      calls.push(command);
      return invoke(command);
    },
    listen: async () => () => {},
    emit: async () => {},
  });
  return calls;
}

beforeEach(() => jobStore.setState(initialJobState));

describe("paste from the clipboard", () => {
  it("asks the clipboard once while a paste runs, and again after it failed", async () => {
    let fail: (() => void) | null = null;
    const calls = start(() => new Promise((_, reject) => (fail = () => reject(failure))));
    const first = pasteFromClipboard();
    const second = pasteFromClipboard();
    fail!();
    await Promise.all([first, second]);
    expect(calls).toEqual(["clipboard_paste"]);
    expect(jobStore.getState().homeError).toEqual(failure);
    const third = pasteFromClipboard();
    fail!();
    await third;
    expect(calls).toEqual(["clipboard_paste", "clipboard_paste"]);
  });
});

describe("open files", () => {
  it("changes nothing when the dialog is cancelled, and keeps the earlier error", async () => {
    dispatchJob({ type: "openFailed", error: failure });
    const calls = start(async () => []);
    await useOpenFiles()();
    expect(calls).toEqual(["dialog_open_files"]);
    expect(jobStore.getState().homeError).toEqual(failure);
  });
});

describe("the open's progress line", () => {
  const job = { job: 1, doc: 1, rev: 1, files: [], options: {} };
  for (const [how, answer] of [
    ["opened", async () => job],
    ["failed", async () => Promise.reject(failure)],
  ] as const) {
    it(`ends when the open ${how}, though no intake view follows`, async () => {
      start(async (command) => {
        if (command === "dialog_open_files") return ["/home/me/a.md"];
        // The shell reports the open's progress while it runs.
        setScanProgress({ phase: "Opening", done: 0, total: 1 });
        return answer();
      });
      await useOpenFiles()();
      expect(scanProgressStore.getState().progress).toBeNull();
    });
  }
});
