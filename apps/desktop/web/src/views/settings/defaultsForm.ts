// The defaults form: what the Settings screen hands to the options sections
// so that they edit the options of new PDFs instead of a job's.

import type { ConvertOptions, OptionField, OptionIssue, Unit } from "../../bindings/bindings";
import { settingsController, useSettingsScreenState, type SettingsScreenState } from "./controller";

export type DefaultOptionsForm = {
  options: ConvertOptions;
  edit: (options: ConvertOptions) => void;
  customUnit: Unit;
  setCustomUnit: (unit: Unit) => void;
  issues: OptionIssue[];
  invalidFields: OptionField[];
  setFieldValid: (field: OptionField, valid: boolean) => void;
  /** None: the Text section offers Auto, On and Off for page numbers. */
  autoPageNumbers: null;
  /** The page-size picker is disabled while the region decides the size. */
  sizeLocked: boolean;
  /** None: no facts about a file are shown. */
  source: null;
};

type FormCalls = Pick<typeof settingsController, "edit" | "setCustomUnit" | "setFieldValid">;

/** The form over the screen's state; none until the settings are loaded. */
export function defaultOptionsForm(state: SettingsScreenState, calls: FormCalls = settingsController): DefaultOptionsForm | null {
  const settings = state.settings;
  if (settings === null) return null;
  const regional = settings.use_region_paper_size;
  return {
    options: regional ? { ...settings.defaults, page_size: state.regionPageSize } : settings.defaults,
    // The region's size is only shown: the record keeps the size the person stored.
    edit: (options) =>
      calls.edit({ ...settings, defaults: regional ? { ...options, page_size: settings.defaults.page_size } : options }),
    customUnit: state.customUnit,
    setCustomUnit: calls.setCustomUnit,
    issues: state.issues,
    invalidFields: state.invalidFields,
    setFieldValid: calls.setFieldValid,
    autoPageNumbers: null,
    sizeLocked: regional,
    source: null,
  };
}

export function useDefaultOptionsForm(): DefaultOptionsForm | null {
  const state = useSettingsScreenState((screen) => screen);
  return defaultOptionsForm(state);
}
