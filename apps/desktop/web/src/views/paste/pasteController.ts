// A paste job's text: loaded from the native side, edited in place and sent
// 250 ms after the last change, one send after the other; a new paste and a
// close ask first when edits would be lost.

import { commands, toAppError, unwrap } from "../../lib/bridge";
import { isPasteJob, type PasteState } from "../../stores/job/state";
import { dispatchJob, jobController, jobStore, kSendDelayMs } from "../../stores/job/store";

function report(failure: unknown): void {
  dispatchJob({ type: "openFailed", error: toAppError(failure) });
}

export function createPasteController() {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let chain: Promise<void> = Promise.resolve();
  let asked: "text" | "image" = "text";

  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  async function sendOnce(): Promise<void> {
    const state = jobStore.getState();
    if (!isPasteJob(state) || !state.paste.textDirty || state.paste.text === null) return;
    const job = state.job!.job;
    const text = state.paste.text;
    try {
      const update = await unwrap(commands.jobUpdateText(job, text));
      dispatchJob({ type: "textSent", job, rev: update.rev, text, output: update.output });
      jobController.watch(update.rev);
    } catch (failure) {
      report(failure);
    }
  }

  async function ask(replaceEdits: boolean): Promise<void> {
    const job = jobStore.getState().job?.job;
    if (job === undefined) return;
    try {
      const result = await unwrap(asked === "image" ? commands.jobPasteImage(job, replaceEdits) : commands.jobPaste(job, replaceEdits));
      if (result.status === "ConfirmReplace") {
        dispatchJob({ type: "pasteAsk", question: "replace" });
        return;
      }
      dispatchJob({ type: "jobUpdated", info: result.job });
      dispatchJob({ type: "pasteReplaced" });
      jobController.watch(jobStore.getState().requestedRev);
      await controller.load();
    } catch (failure) {
      report(failure);
    }
  }

  async function close(discard: boolean): Promise<void> {
    try {
      const outcome = await unwrap(commands.windowClose(discard));
      // Once the person chose to discard, the question is never asked again.
      if (!discard && outcome === "AskDiscard") dispatchJob({ type: "pasteAsk", question: "discard" });
    } catch (failure) {
      report(failure);
    }
  }

  const controller = {
    async load(): Promise<void> {
      const state = jobStore.getState();
      if (!isPasteJob(state)) return;
      const job = state.job!.job;
      try {
        const text = await unwrap(commands.jobPasteText(job));
        dispatchJob({ type: "pasteTextLoaded", job, text });
      } catch (failure) {
        report(failure);
      }
    },

    edit(text: string): void {
      dispatchJob({ type: "textEdited", text });
      cancelTimer();
      timer = setTimeout(() => void controller.flush(), kSendDelayMs);
    },

    flush(): Promise<void> {
      cancelTimer();
      chain = chain.then(sendOnce);
      return chain;
    },

    setView(view: PasteState["view"]): void {
      if (view === "preview") void controller.flush();
      dispatchJob({ type: "pasteView", view });
    },

    async paste(): Promise<void> {
      await controller.pasteKind("text");
    },

    async pasteImage(): Promise<void> {
      await controller.pasteKind("image");
    },

    async pasteKind(kind: "text" | "image"): Promise<void> {
      const state = jobStore.getState();
      if (!isPasteJob(state) || state.paste.question !== null) return;
      asked = kind;
      await controller.flush();
      await ask(false);
    },

    async answerReplace(yes: boolean): Promise<void> {
      dispatchJob({ type: "pasteAnswered" });
      if (yes) await ask(true);
    },

    async requestClose(): Promise<void> {
      if (jobStore.getState().paste.question === "discard") return;
      await controller.flush();
      await close(false);
    },

    async answerDiscard(yes: boolean): Promise<void> {
      dispatchJob({ type: "pasteAnswered" });
      if (yes) await close(true);
    },

    dispose(): void {
      cancelTimer();
    },
  };
  return controller;
}

export const pasteController = createPasteController();
