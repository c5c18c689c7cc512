// The Settings screen's copy of the native settings record and the
// controller that sends it back whole, 250 ms after the last edit.

import { create, type StoreApi, type UseBoundStore } from "zustand";
import type { AppError, OptionField, OptionIssue, PageSize, Settings, SettingsNotice, Unit } from "../../bindings/bindings";
import { commands, toAppError, unwrap } from "../../lib/bridge";
import { kSendDelayMs, unitFor } from "../../stores/job/store";

export type SettingsScreenState = {
  settings: Settings | null;
  regionPageSize: PageSize;
  notice: SettingsNotice | null;
  customUnit: Unit;
  issues: OptionIssue[];
  invalidFields: OptionField[];
  error: AppError | null;
};

export const initialSettingsScreenState: SettingsScreenState = {
  settings: null,
  regionPageSize: "Letter",
  notice: null,
  customUnit: "Inch",
  issues: [],
  invalidFields: [],
  error: null,
};

export type SettingsStore = UseBoundStore<StoreApi<SettingsScreenState>>;

/** The native calls the controller makes; the page passes the generated commands. */
export type SettingsCommands = Pick<typeof commands, "settingsGet" | "optionsCheck" | "settingsSet" | "settingsDismissNotice">;

export function createSettingsController(store: SettingsStore, calls: SettingsCommands = commands) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let changed = false;

  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const controller = {
    async load(): Promise<void> {
      try {
        const view = await unwrap(calls.settingsGet());
        changed = false;
        store.setState({
          ...initialSettingsScreenState,
          customUnit: store.getState().customUnit,
          settings: view.settings,
          regionPageSize: view.region_page_size,
          notice: view.notice,
        });
      } catch (failure) {
        store.setState({ error: toAppError(failure) });
      }
    },

    edit(settings: Settings): void {
      store.setState({ settings });
      changed = true;
      stopTimer();
      timer = setTimeout(() => void controller.flush(), kSendDelayMs);
    },

    /** Sends the pending edit; answers whether everything is saved. */
    async flush(): Promise<boolean> {
      stopTimer();
      const state = store.getState();
      if (state.invalidFields.length > 0) return false;
      const record = state.settings;
      if (record === null || !changed) return state.issues.length === 0;
      changed = false;
      const unit = unitFor(record.defaults.page_size, state.customUnit);
      let issues: OptionIssue[];
      try {
        issues = await unwrap(calls.optionsCheck(record.defaults, unit));
      } catch (failure) {
        // A check that could not run saves nothing; the next edit tries again.
        store.setState({ error: toAppError(failure) });
        return false;
      }
      if (store.getState().settings !== record) {
        changed = true;
        return controller.flush();
      }
      store.setState({ issues });
      if (issues.length > 0) return false;
      try {
        await unwrap(calls.settingsSet(record));
        store.setState({ error: null });
        return true;
      } catch (failure) {
        store.setState({ error: toAppError(failure) });
        return false;
      }
    },

    dismissNotice(): void {
      store.setState({ notice: null });
      calls.settingsDismissNotice().catch(() => undefined);
    },

    setCustomUnit(unit: Unit): void {
      store.setState({ customUnit: unit });
    },

    setFieldValid(field: OptionField, valid: boolean): void {
      const rest = store.getState().invalidFields.filter((name) => name !== field);
      store.setState({ invalidFields: valid ? rest : [...rest, field] });
    },

    dispose(): void {
      stopTimer();
    },
  };
  return controller;
}

export const settingsScreenStore: SettingsStore = create<SettingsScreenState>(() => initialSettingsScreenState);
export const settingsController = createSettingsController(settingsScreenStore);

export function useSettingsScreenState<T>(selector: (state: SettingsScreenState) => T): T {
  return settingsScreenStore(selector);
}

export const useEditSettings = () => settingsController.edit;
export const useDismissSettingsNotice = () => settingsController.dismissNotice;
