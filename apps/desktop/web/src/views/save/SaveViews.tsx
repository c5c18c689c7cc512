// The save questions, the failure dialog and the panel of a saved PDF.

import { CircleCheck } from "lucide-react";
import { useEffect, useState } from "react";
import type { SaveDecision, SaveOutcome } from "../../bindings/bindings";
import { errorMessage, toAppError, type AppError } from "../../lib/bridge";
import { ErrorLine } from "../ErrorLine";
import { translate, translateEm } from "../../lib/i18n";
import { useJobState } from "../../stores/job/store";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../../ui/AlertDialog";
import { Button } from "../../ui/Button";
import { useAnswerBatch, useAnswerSave, useChooseFolderAndSave, useDismissSave, useOpenPdf, useRevealPdf } from "./saveController";
import "./save.css";

type Question = Extract<SaveOutcome, { status: "NeedsDecision" }>;

const kTitleKeys = { Collision: "save.collision.title", Unwritable: "save.unwritable.title", InUse: "save.in_use.title" } as const;
const kMessageKeys = { Collision: "save.collision.message", Unwritable: "save.unwritable.message", InUse: "save.in_use.message" } as const;

function QuestionTexts({ question }: { question: Question }) {
  const values = { name: question.file_name, folder: question.folder_name, keep_both: question.keep_both_name ?? "" };
  return (
    <AlertDialogHeader>
      <AlertDialogTitle>
        {translateEm(question.kind === "Unwritable" && question.missing ? "save.missing.title" : kTitleKeys[question.kind], values)}
      </AlertDialogTitle>
      <AlertDialogDescription {...(question.kind === "Unwritable" ? { title: question.folder } : {})}>
        {translateEm(question.kind === "Unwritable" && question.missing ? "save.missing.message" : kMessageKeys[question.kind], values)}
      </AlertDialogDescription>
    </AlertDialogHeader>
  );
}

/** Puts the focus on the dialog's chosen button instead of Cancel. */
const focusChosen = (event: Event) => {
  event.preventDefault();
  const content = event.currentTarget as HTMLElement | null;
  content?.querySelector<HTMLElement>("[data-focus]")?.focus();
};

/** The buttons after Cancel (and Skip) for each kind of question; the chosen one takes the focus. */
function AnswerButtons(props: {
  kind: Question["kind"];
  answer: (decision: SaveDecision) => void;
  chooseFolder: () => void;
}) {
  switch (props.kind) {
    case "Collision":
      return (
        <>
          <Button variant="outline" onClick={() => props.answer("Replace")}>
            {translate("save.replace")}
          </Button>
          <Button data-focus onClick={() => props.answer("KeepBoth")}>
            {translate("save.keep_both")}
          </Button>
        </>
      );
    case "Unwritable":
      return (
        <Button data-focus onClick={props.chooseFolder}>
          {translate("save.choose_folder")}
        </Button>
      );
    case "InUse":
      return (
        <>
          <Button variant="outline" onClick={() => props.answer("KeepBoth")}>
            {translate("save.keep_both")}
          </Button>
          <Button data-focus onClick={() => props.answer("Replace")}>
            {translate("save.try_again")}
          </Button>
        </>
      );
  }
}

function SaveQuestionDialog({ question }: { question: Question }) {
  const answer = useAnswerSave();
  const chooseFolder = useChooseFolderAndSave();
  return (
    <AlertDialogContent onOpenAutoFocus={focusChosen}>
      <QuestionTexts question={question} />
      <AlertDialogFooter>
        <AlertDialogCancel>{translate("save.cancel")}</AlertDialogCancel>
        <AnswerButtons kind={question.kind} answer={(decision) => void answer(decision)} chooseFolder={() => void chooseFolder()} />
      </AlertDialogFooter>
    </AlertDialogContent>
  );
}

function BatchQuestionDialog({ question }: { question: Question }) {
  const answer = useAnswerBatch();
  const chooseFolder = useChooseFolderAndSave();
  const [all, setAll] = useState(false);
  // Each question starts unticked.
  useEffect(() => setAll(false), [question]);
  const offerAll = (question.batch?.remaining ?? 0) > 0 && question.kind !== "InUse";
  const applyAll = offerAll && all;
  return (
    <AlertDialogContent onOpenAutoFocus={focusChosen}>
      <QuestionTexts question={question} />
      {offerAll && (
        <label className="apply-all text-sm">
          <input type="checkbox" checked={all} onChange={(event) => setAll(event.target.checked)} />
          {translate("save.apply_all")}
        </label>
      )}
      <AlertDialogFooter>
        <AlertDialogCancel>{translate("save.cancel")}</AlertDialogCancel>
        <Button variant="outline" onClick={() => void answer("Skip", applyAll)}>
          {translate("save.skip")}
        </Button>
        <AnswerButtons
          kind={question.kind}
          answer={(decision) => void answer(decision, applyAll)}
          chooseFolder={() => void chooseFolder(applyAll)}
        />
      </AlertDialogFooter>
    </AlertDialogContent>
  );
}

function SaveFailedDialog({ error }: { error: AppError }) {
  return (
    <AlertDialogContent>
      <AlertDialogHeader>
        <AlertDialogTitle>{translate("save.failed.title")}</AlertDialogTitle>
        <AlertDialogDescription>{errorMessage(error)}</AlertDialogDescription>
      </AlertDialogHeader>
      {error.detail !== null && error.detail !== undefined && error.detail !== "" && (
        <details className="save-details text-sm">
          <summary>{translate("save.details")}</summary>
          <pre>{error.detail}</pre>
        </details>
      )}
      <AlertDialogFooter>
        <AlertDialogCancel>{translate("save.close")}</AlertDialogCancel>
      </AlertDialogFooter>
    </AlertDialogContent>
  );
}

export function SaveDialogs() {
  const save = useJobState((state) => state.save);
  const dismiss = useDismissSave();
  const open = save.status === "asking" || save.status === "failed";
  return (
    <AlertDialog
      open={open}
      onOpenChange={(next) => {
        if (!next) dismiss();
      }}
    >
      {save.status === "asking" &&
        (save.question.batch === null ? <SaveQuestionDialog question={save.question} /> : <BatchQuestionDialog question={save.question} />)}
      {save.status === "failed" && <SaveFailedDialog error={toAppError(save.error)} />}
    </AlertDialog>
  );
}

export function SavedPanel() {
  const save = useJobState((state) => state.save);
  const hasJob = useJobState((state) => state.job !== null);
  const dismiss = useDismissSave();
  const openPdf = useOpenPdf();
  const revealPdf = useRevealPdf();
  const [error, setError] = useState<AppError | null>(null);
  useEffect(() => setError(null), [save]);
  const open = save.status === "saved" && hasJob;
  // Escape belongs to the notice while it shows: it goes, the window stays.
  // Taken as the key goes down to the page, before the job window's own
  // shortcuts see it, and marked handled for them.
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      dismiss();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [open, dismiss]);
  const run = async (action: () => Promise<void>) => {
    setError(null);
    try {
      await action();
    } catch (failure) {
      setError(toAppError(failure));
    }
  };
  return (
    // The live region is always there, so that the screen reader hears the
    // notice put into it.
    <div role="status" className="saved-live">
      {open && (
        <div className="floating-panel saved-panel" role="group" aria-label={translate("saved.title", { name: save.fileName })}>
          <div className="summary-heading">
            <CircleCheck aria-hidden="true" width={20} height={20} className="icon-success" />
            <div className="saved-texts">
              <p className="panel-title">{translateEm("saved.title", { name: save.fileName })}</p>
              <p className="text-sm text-muted truncate" title={save.path}>
                {save.path}
              </p>
            </div>
          </div>
          {error !== null && <ErrorLine text={errorMessage(error)} />}
          <div className="panel-actions">
            <Button variant="ghost" onClick={dismiss}>
              {translate("saved.close")}
            </Button>
            <Button variant="outline" onClick={() => void run(revealPdf)}>
              {translate("saved.reveal")}
            </Button>
            <Button onClick={() => void run(openPdf)}>{translate("saved.open")}</Button>
          </div>
        </div>
      )}
    </div>
  );
}
