// A paste job's bar, its text editor and the question before a paste or a
// close loses the person's edits.

import { ClipboardPaste, Image } from "lucide-react";
import { useEffect, type ReactNode } from "react";
import { isEditableTarget, shortcutFor } from "../../app/shortcuts";
import { translate } from "../../lib/i18n";
import { isAsking, isPasteJob, type PasteState } from "../../stores/job/state";
import { jobController, jobStore, useJobState, useSourceKind } from "../../stores/job/store";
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
import { SegmentedChoice } from "../../ui/controls";
import { pasteController } from "./pasteController";
import "./paste.css";

export const pasteViews = ["preview", "text"] as const;
export const pasteFormats = ["Markdown", "Text"] as const;

export const useIsPasteJob = () => useJobState(isPasteJob);
export const usePasteView = () => [useJobState((state) => state.paste.view), pasteController.setView] as const;
export const useEditPasteText = () => pasteController.edit;
export const usePaste = () => pasteController.paste;
export const usePasteImage = () => pasteController.pasteImage;
export const usePasteImageFlags = () => ({
  image: useJobState((state) => state.job?.paste?.image ?? false),
  image_too: useJobState((state) => state.job?.paste?.image_too ?? false),
});
export const usePasteQuestion = () => useJobState((state) => state.paste.question);
export const useAnswerReplace = () => pasteController.answerReplace;
export const useAnswerDiscard = () => pasteController.answerDiscard;

/** The editor's text, loaded when it is shown and again whenever it becomes null. */
export function usePasteText(): string | null {
  const text = useJobState((state) => state.paste.text);
  const job = useJobState((state) => state.job?.job ?? null);
  useEffect(() => {
    if (text === null && job !== null) void pasteController.load();
  }, [text, job]);
  return text;
}

export function usePasteDispose(): void {
  useEffect(() => () => pasteController.dispose(), []);
}

/** Paste outside an editable field asks for a new paste; inside the editor it is an edit. */
export function usePasteEvent(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    const onPaste = (event: ClipboardEvent) => {
      if (isEditableTarget(event.target)) return;
      event.preventDefault();
      void pasteController.paste();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || shortcutFor(event) !== "paste" || isAsking(jobStore.getState())) return;
      event.preventDefault();
      void pasteController.paste();
    };
    document.addEventListener("paste", onPaste);
    window.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("paste", onPaste);
      window.removeEventListener("keydown", onKey);
    };
  }, [active]);
}

function PasteViewControls() {
  const [view, setView] = usePasteView();
  const kind = useSourceKind();
  const format = kind === "Text" ? "Text" : "Markdown";
  return (
    <>
      <SegmentedChoice<PasteState["view"]>
        label={translate("paste.view")}
        value={view}
        options={pasteViews.map((value) => ({ value, label: translate(`paste.view.${value}`) }))}
        onChange={setView}
      />
      <span className="text-sm text-muted">{translate("paste.format")}</span>
      <SegmentedChoice<(typeof pasteFormats)[number]>
        label={translate("paste.format")}
        value={format}
        options={pasteFormats.map((value) => ({ value, label: translate(`paste.format.${value.toLowerCase()}`) }))}
        onChange={(read_as) => {
          const options = jobStore.getState().options;
          if (options !== null) jobController.edit({ ...options, read_as });
        }}
      />
    </>
  );
}

/** The top of a paste job's main column; nothing for any other job. */
export function PasteBar() {
  const pasted = useIsPasteJob();
  usePasteDispose();
  usePasteEvent(pasted);
  const { image, image_too } = usePasteImageFlags();
  if (!pasted) return null;
  return (
    <div className="paste-bar">
      {!image && <PasteViewControls />}
      <span className="paste-gap" />
      {image_too && (
        <Button variant="link" size="sm" onClick={() => void pasteController.pasteImage()}>
          <Image aria-hidden="true" width={14} height={14} />
          {translate("paste.use_image")}
        </Button>
      )}
      <Button variant="outline" size="sm" title={translate("paste.paste_tip")} onClick={() => void pasteController.paste()}>
        <ClipboardPaste aria-hidden="true" width={14} height={14} />
        {translate("paste.paste")}
      </Button>
    </div>
  );
}

function PasteEditor() {
  const text = usePasteText();
  return (
    <textarea
      className="paste-editor"
      aria-label={translate("paste.editor")}
      spellCheck={false}
      autoCorrect="off"
      autoCapitalize="off"
      autoComplete="off"
      readOnly={text === null}
      value={text ?? ""}
      onChange={(event) => pasteController.edit(event.target.value)}
    />
  );
}

/** The editor in place of the preview while a text paste shows its text. */
export function PasteArea({ children }: { children: ReactNode }) {
  const editing = useJobState((state) => isPasteJob(state) && !state.job!.paste!.image && state.paste.view === "text");
  return editing ? <PasteEditor /> : <>{children}</>;
}

const kTexts = {
  replace: { title: "paste.replace.title", message: "paste.replace.message", cancel: "paste.replace.cancel", confirm: "paste.replace.confirm" },
  discard: { title: "paste.discard.title", message: "paste.discard.message", cancel: "paste.discard.cancel", confirm: "paste.discard.confirm" },
} as const;

export function PasteQuestionDialog() {
  const question = usePasteQuestion();
  const texts = kTexts[question ?? "replace"];
  const answer = (yes: boolean) =>
    question === "discard" ? void pasteController.answerDiscard(yes) : void pasteController.answerReplace(yes);
  return (
    <AlertDialog
      open={question !== null}
      onOpenChange={(open) => {
        if (!open && jobStore.getState().paste.question !== null) answer(false);
      }}
    >
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{translate(texts.title)}</AlertDialogTitle>
          <AlertDialogDescription>{translate(texts.message)}</AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel>{translate(texts.cancel)}</AlertDialogCancel>
          <Button variant="destructive" onClick={() => answer(true)}>
            {translate(texts.confirm)}
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
