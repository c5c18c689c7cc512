import { describe, expect, it, vi } from "vitest";
import type { Settings } from "../../bindings/bindings";
import { initialSettingsScreenState } from "./controller";
import { defaultOptionsForm } from "./defaultsForm";

const settings = (regional: boolean) =>
  ({ defaults: { page_size: "Legal", margin: 10 }, use_region_paper_size: regional }) as unknown as Settings;

describe("the defaults form", () => {
  it("is none until the settings are loaded", () => {
    expect(defaultOptionsForm(initialSettingsScreenState)).toBeNull();
  });

  it("shows the region's size, locked, and keeps the stored size in what an edit sends", () => {
    const calls = { edit: vi.fn(), setCustomUnit: vi.fn(), setFieldValid: vi.fn() };
    const form = defaultOptionsForm({ ...initialSettingsScreenState, settings: settings(true), regionPageSize: "A4" }, calls)!;
    expect(form.options.page_size).toBe("A4");
    expect(form.sizeLocked).toBe(true);
    form.edit({ ...form.options, margin: 20 } as never);
    expect(calls.edit).toHaveBeenCalledWith({ ...settings(true), defaults: { page_size: "Legal", margin: 20 } });
  });

  it("edits the stored size itself while the region does not decide it", () => {
    const calls = { edit: vi.fn(), setCustomUnit: vi.fn(), setFieldValid: vi.fn() };
    const form = defaultOptionsForm({ ...initialSettingsScreenState, settings: settings(false), regionPageSize: "A4" }, calls)!;
    expect(form.options.page_size).toBe("Legal");
    expect(form.sizeLocked).toBe(false);
    form.edit({ ...form.options, page_size: "A5" } as never);
    expect(calls.edit).toHaveBeenCalledWith({ ...settings(false), defaults: { page_size: "A5", margin: 10 } });
  });
});
