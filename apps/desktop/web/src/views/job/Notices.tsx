// What the preview column says about the shown document besides its pages:
// the notes bar over it, and the panels that take its place.

import { AlertCircle, AlertTriangle, ChevronDown, ChevronRight, FileCheck } from "lucide-react";
import { useState, type ReactNode } from "react";
import type { ErrorView, StandardSwitches, WarningView } from "../../bindings/bindings";
import { errorHint, errorMessage, type AppError } from "../../lib/bridge";
import { translate, translateCount } from "../../lib/i18n";
import { useAddFiles, useJobState, useReadAs, useSetMode } from "../../stores/job/store";
import { Button } from "../../ui/Button";
import { useRequestEncodingPicker, useTurnOffStandards } from "./hooks";

type WarningAction = "choose_encoding" | "read_as_markdown";

export function warningActionFor(code: string): WarningAction | null {
  if (code === "encoding") return "choose_encoding";
  if (code === "looks_like_markdown") return "read_as_markdown";
  return null;
}

/** The distinct actions among the warnings, in the order of their first warning. */
export function warningActions(warnings: readonly WarningView[]): WarningAction[] {
  const actions: WarningAction[] = [];
  for (const warning of warnings) {
    const action = warningActionFor(warning.code);
    if (action !== null && !actions.includes(action)) actions.push(action);
  }
  return actions;
}

export function warningText(warning: WarningView): string {
  const key = `warning.${warning.code}`;
  return warning.count !== null ? translateCount(key, warning.count, warning.vars) : translate(key, warning.vars);
}

/** The error's message and hint in the interface language, joined by a space. */
export function messageAndHint(error: AppError): string {
  const hint = errorHint(error);
  return hint ? `${errorMessage(error)} ${hint}` : errorMessage(error);
}

export function NotesBar() {
  const warnings = useJobState((state) => state.shown?.warnings ?? null);
  const [open, setOpen] = useState(false);
  const requestEncoding = useRequestEncodingPicker();
  const readAs = useReadAs();
  if (warnings === null || warnings.length === 0) return null;
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <div className="notes-bar">
      <div className="notes-bar-row">
        <button type="button" className="notes-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
          <Chevron aria-hidden="true" width={16} height={16} />
          <AlertTriangle aria-hidden="true" width={16} height={16} />
          <span>{translateCount("preview.notes", warnings.length)}</span>
        </button>
        <div className="notes-actions">
          {warningActions(warnings).map((action) => (
            <Button
              key={action}
              variant="outline"
              size="sm"
              onClick={() => (action === "choose_encoding" ? requestEncoding() : readAs("Markdown"))}
            >
              {translate(`warning.action.${action}`)}
            </Button>
          ))}
        </div>
      </div>
      {open && (
        <ul className="notes-list">
          {warnings.map((warning, index) => (
            <li key={index}>{warningText(warning)}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function PreviewError({ error, title, actions }: { error: ErrorView; title?: string; actions?: ReactNode }) {
  return (
    <div className="preview-panel" role="alert">
      <div className="panel-card">
        <div className="panel-text">
          <AlertCircle aria-hidden="true" width={24} height={24} className="panel-icon" />
          <div>
            <p className="panel-title">{title ?? translate("preview.error_title")}</p>
            <p className="text-sm text-muted">{messageAndHint(error)}</p>
          </div>
        </div>
        {actions && <div className="panel-actions">{actions}</div>}
        {error.detail && (
          <details className="panel-details">
            <summary>{translate("preview.error_details")}</summary>
            <pre>{error.detail}</pre>
          </details>
        )}
      </div>
    </div>
  );
}

export function TurnOffButtons({ turnOff }: { turnOff: StandardSwitches }) {
  const turnOffStandards = useTurnOffStandards();
  if (!turnOff.pdf_a && !turnOff.pdf_ua) return null;
  return (
    <>
      {turnOff.pdf_a && (
        <Button variant="outline" size="sm" onClick={() => turnOffStandards("pdf_a")}>
          {translate("preview.turn_off_pdf_a")}
        </Button>
      )}
      {turnOff.pdf_ua && (
        <Button variant="outline" size="sm" onClick={() => turnOffStandards("pdf_ua")}>
          {translate("preview.turn_off_pdf_ua")}
        </Button>
      )}
    </>
  );
}

/** Whether the already-PDF notice offers to combine (more than one file, not yet combined) rather than add. */
export function useCombineOrAdd(): "combine" | "add" {
  return useJobState((state) =>
    state.job !== null && state.job.mode !== "Merge" && state.job.files.length > 1 ? "combine" : "add",
  );
}

export function AlreadyPdfNotice({ reason }: { reason: ErrorView }) {
  const choice = useCombineOrAdd();
  const setMode = useSetMode();
  const addFiles = useAddFiles();
  return (
    <div className="preview-panel" role="status">
      <div className="panel-card">
        <div className="panel-text">
          <FileCheck aria-hidden="true" width={24} height={24} className="panel-icon" />
          <p className="text-sm">{errorMessage(reason)}</p>
        </div>
        <div className="panel-actions">
          <Button size="sm" onClick={() => void (choice === "combine" ? setMode("Merge") : addFiles())}>
            {translate(choice === "combine" ? "files.mode.merge" : "files.add")}
          </Button>
        </div>
      </div>
    </div>
  );
}
