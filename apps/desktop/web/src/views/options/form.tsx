// The options form: what every option section reads, whichever owner (a job
// window or the defaults on the settings screen) holds the options.

import { createContext, useContext, useMemo, type ReactNode } from "react";
import type { ConvertOptions, OptionField, OptionIssue, SourceFacts, SourceKind, Unit } from "../../bindings/bindings";
import { dispatchJob, jobController, useJobState, useSourceKind } from "../../stores/job/store";
import type { JobState } from "../../stores/job/state";

export type OptionsForm = {
  options: ConvertOptions;
  edit: (next: ConvertOptions) => void;
  customUnit: Unit;
  setCustomUnit: (unit: Unit) => void;
  issues: readonly OptionIssue[];
  invalidFields: readonly OptionField[];
  setFieldValid: (field: OptionField, valid: boolean) => void;
  /** What page numbers' Auto means for the shown file; null marks a defaults form. */
  autoPageNumbers: boolean | null;
  sizeLocked: boolean;
  source: SourceFacts | null;
};

const FormContext = createContext<OptionsForm | null>(null);

export function OptionsProvider({ value, children }: { value: OptionsForm; children: ReactNode }) {
  return <FormContext.Provider value={value}>{children}</FormContext.Provider>;
}

export function useOptionsForm(): OptionsForm {
  const form = useContext(FormContext);
  if (form === null) throw new Error("option sections need an OptionsProvider");
  return form;
}

const edit = (next: ConvertOptions) => jobController.edit(next);
const setCustomUnit = (unit: Unit) => dispatchJob({ type: "customUnit", unit });
const setFieldValid = (field: OptionField, valid: boolean) => dispatchJob({ type: "fieldValid", field, valid });

/** The job window's form; null while the window has no job. */
export function useJobOptionsForm(): OptionsForm | null {
  const options = useJobState((state) => state.options);
  const customUnit = useJobState((state) => state.customUnit);
  const issues = useJobState((state) => state.issues);
  const invalidFields = useJobState((state) => state.invalidFields);
  const autoPageNumbers = useJobState((state) => state.job?.auto_page_numbers ?? true);
  const source = useJobState((state) => state.shown?.source ?? null);
  return useMemo(
    () =>
      options === null
        ? null
        : { options, edit, customUnit, setCustomUnit, issues, invalidFields, setFieldValid, autoPageNumbers, sizeLocked: false, source },
    [options, customUnit, issues, invalidFields, autoPageNumbers, source],
  );
}

function hasKind(state: JobState, kind: SourceKind, shownKind: SourceKind | null): boolean {
  if (shownKind === kind) return true;
  return state.job?.mode === "Merge" && state.job.files.some((file) => file.kind === kind);
}

const useHasKind = (kind: SourceKind) => {
  const shownKind = useSourceKind();
  return useJobState((state) => hasKind(state, kind, shownKind));
};

export const useHasImages = () => useHasKind("Image");
export const useHasCode = () => useHasKind("Code");
export const useHasTables = () => useHasKind("Table");
export const useHasLyrics = () => useHasKind("Lyrics");
export const useHasNotebooks = () => useHasKind("Notebook");

export const useHasData = () =>
  useJobState((state) =>
    state.shown !== null ? state.shown.source.data !== null : (state.job?.files.some((file) => file.data !== null) ?? false),
  );

export const useHasAddedPdfs = () =>
  useJobState(
    (state) => state.job?.mode === "Merge" && state.job.files.some((file) => file.kind === "Pdf" && file.status !== "Skipped"),
  );
