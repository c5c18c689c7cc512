// The question asked before large files render: make their PDFs, or skip them.

import type { LargeQuestion } from "../../bindings/bindings";
import { formatNumber, translate, translateCount } from "../../lib/i18n";
import { useAnswerLarge, useLargeQuestion } from "../../stores/job/store";
import { Button } from "../../ui/Button";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../../ui/AlertDialog";

export function largeMessage(question: LargeQuestion): string {
  const pages = formatNumber(question.pages ?? 0);
  if (question.rows !== null && question.files === 1) {
    return translate("large.message_rows", { rows: formatNumber(question.rows), pages });
  }
  return translateCount("large.message", question.files, { size: question.size ?? "", pages });
}

export function LargeQuestionDialog() {
  const question = useLargeQuestion();
  const answer = useAnswerLarge();
  if (question === null) return null;
  return (
    <AlertDialog
      open
      onOpenChange={(open) => {
        // Escape and every other way of closing it answers Skip.
        if (!open) void answer(false);
      }}
    >
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{translateCount("large.title", question.files)}</AlertDialogTitle>
          <AlertDialogDescription>{largeMessage(question)}</AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel>{translate("large.skip")}</AlertDialogCancel>
          {/* Not the dialog's own action: closing it would answer Skip as well. It closes once the job no longer asks. */}
          <Button onClick={() => void answer(true)}>{translate("large.confirm")}</Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
