// The question a paste window asks before closing loses edits nobody saved.

import * as Primitive from "@radix-ui/react-alert-dialog";
import { commands, toAppError, unwrap } from "../lib/bridge";
import { translate } from "../lib/i18n";
import { dispatchJob, jobStore, useJobState } from "../stores/job/store";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../ui/AlertDialog";
import { buttonClass } from "../ui/Button";

/** Yes closes the window and loses the edits; no keeps it open with them. */
export async function answerDiscard(discard: boolean): Promise<void> {
  dispatchJob({ type: "pasteAnswered" });
  if (!discard) return;
  try {
    await unwrap(commands.windowClose(true));
  } catch (failure) {
    dispatchJob({ type: "openFailed", error: toAppError(failure) });
  }
}

export function DiscardQuestion() {
  const open = useJobState((state) => state.paste.question === "discard");
  return (
    <AlertDialog
      open={open}
      onOpenChange={(next) => {
        // Cancel, Escape and any other way out answer no, unless the question was answered already.
        if (!next && jobStore.getState().paste.question === "discard") void answerDiscard(false);
      }}
    >
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{translate("paste.discard.title")}</AlertDialogTitle>
          <AlertDialogDescription>{translate("paste.discard.message")}</AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel>{translate("paste.discard.cancel")}</AlertDialogCancel>
          <Primitive.Action className={buttonClass("destructive")} onClick={() => void answerDiscard(true)}>
            {translate("paste.discard.confirm")}
          </Primitive.Action>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
