import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { create } from "zustand";
import type { Settings } from "../../bindings/bindings";
import { commands } from "../../lib/bridge";
import { setTransport } from "../../bindings/transport";
import { createSettingsController, initialSettingsScreenState, type SettingsScreenState } from "./controller";

const record = (size: string, extra: Partial<Settings> = {}) =>
  ({ defaults: { page_size: size }, keep_original_extension: false, ...extra }) as unknown as Settings;

type Call = { command: string; args: Record<string, unknown> };

function start(answer: (call: Call) => Promise<unknown> | unknown = () => []) {
  const calls: Call[] = [];
  setTransport({
    invoke: async (command, args) => {
      const call = { command, args: args as Record<string, unknown> };
      calls.push(call);
      return answer(call);
    },
    listen: async () => () => {},
    emit: async () => {},
  });
  const store = create<SettingsScreenState>(() => initialSettingsScreenState);
  const controller = createSettingsController(store, commands);
  return { calls, store, controller };
}

let dispose: (() => void) | null = null;
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  dispose?.();
  vi.useRealTimers();
});

describe("settings send", () => {
  it("sends two quick edits once, as the last whole record, 250 ms after the last edit", async () => {
    const { calls, controller } = start(({ command }) => (command === "options_check" ? [] : record("A4")));
    dispose = controller.dispose;
    controller.edit(record("Letter", { keep_original_extension: true }));
    await vi.advanceTimersByTimeAsync(100);
    controller.edit(record("A4", { keep_original_extension: true }));
    await vi.advanceTimersByTimeAsync(249);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.map((call) => call.command)).toEqual(["options_check", "settings_set"]);
    // A4 is read in millimetres.
    expect(calls[0]!.args.unit).toBe("Mm");
    expect(calls[1]!.args.settings).toEqual(record("A4", { keep_original_extension: true }));
  });

  it("checks again with the newer record when an edit lands while the check runs", async () => {
    let release: (() => void) | null = null;
    const { calls, controller } = start(({ command }) =>
      command === "options_check" && release === null ? new Promise((done) => (release = () => done([]))) : [],
    );
    dispose = controller.dispose;
    controller.edit(record("Letter"));
    await vi.advanceTimersByTimeAsync(250);
    const newer = record("Legal");
    controller.edit(newer);
    release!();
    await vi.advanceTimersByTimeAsync(0);
    const sets = calls.filter((call) => call.command === "settings_set");
    expect(sets.map((call) => call.args.settings)).toEqual([newer]);
  });

  it("sends nothing while a typed field is invalid or the check reports an issue, and Flush says so", async () => {
    const { calls, store, controller } = start(({ command }) =>
      command === "options_check" ? [{ field: "margin_top", code: "range", vars: {} }] : null,
    );
    dispose = controller.dispose;
    controller.setFieldValid("margin_top", false);
    controller.edit(record("Letter"));
    expect(await controller.flush()).toBe(false);
    expect(calls).toEqual([]);
    controller.setFieldValid("margin_top", true);
    expect(await controller.flush()).toBe(false);
    expect(calls.map((call) => call.command)).toEqual(["options_check"]);
    expect(store.getState().issues).toHaveLength(1);
  });

  it("shows a failed save and answers false; the unchanged record is not sent again", async () => {
    const failure = { kind: "settings", code: "settings.write", message: "disk full", detail: null, hint: null, texts: [] };
    const { calls, store, controller } = start(({ command }) => {
      if (command === "settings_set") throw failure;
      return [];
    });
    dispose = controller.dispose;
    controller.edit(record("Letter"));
    expect(await controller.flush()).toBe(false);
    expect(store.getState().error).toEqual(failure);
    expect(await controller.flush()).toBe(true);
    expect(calls.filter((call) => call.command === "settings_set")).toHaveLength(1);
  });

  it("loads the view, keeping only the unit of custom sizes", async () => {
    const view = { settings: record("A4"), notice: "Recovered", region_page_size: "A4" };
    const { store, controller } = start(() => view);
    dispose = controller.dispose;
    store.setState({ customUnit: "Mm", issues: [{ field: "margin_top", code: "range", vars: {} }] as never });
    await controller.load();
    expect(store.getState()).toMatchObject({ settings: view.settings, notice: "Recovered", regionPageSize: "A4", customUnit: "Mm", issues: [] });
  });

  it("hides the notice at once, even when the native call fails", async () => {
    const { store, controller } = start(() => {
      throw new Error("gone");
    });
    dispose = controller.dispose;
    store.setState({ notice: "Recovered" });
    controller.dismissNotice();
    expect(store.getState().notice).toBeNull();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().error).toBeNull();
  });
});
