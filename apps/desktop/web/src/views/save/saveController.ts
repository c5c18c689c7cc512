// The page's side of saving a job: each step's command, its answer applied to
// the window's job store, the person's answers to the questions, and the
// close the after-save setting asks for. Every decision about files is native.

import type { BatchChoice, JobId, SaveDecision, SaveResult } from "../../bindings/bindings";
import { closeWindow, commands, toAppError, unwrap } from "../../lib/bridge";
import { canSave } from "../../stores/job/state";
import { dispatchJob, jobController, jobStore } from "../../stores/job/store";
import { pasteController } from "../paste/pasteController";

export type SaveControllerPorts = {
  save(job: JobId): Promise<SaveResult>;
  saveWith(job: JobId, decision: SaveDecision): Promise<SaveResult>;
  saveAnswer(job: JobId, choice: BatchChoice, applyToAll: boolean): Promise<SaveResult>;
  saveCancel(job: JobId): Promise<SaveResult | null>;
  saveChooseFolder(job: JobId, applyToAll: boolean): Promise<SaveResult | null>;
  chooseFolder(job: JobId, start: "Current" | "Documents"): ReturnType<typeof chooseFolderPort>;
  closeWindow(): Promise<void>;
  flushText(): Promise<void>;
};

const chooseFolderPort = (job: JobId, start: "Current" | "Documents") => unwrap(commands.jobChooseFolder(job, start));

export const saveControllerPorts: SaveControllerPorts = {
  save: (job) => unwrap(commands.jobSave(job)),
  saveWith: (job, decision) => unwrap(commands.jobSaveWith(job, decision)),
  saveAnswer: (job, choice, applyToAll) => unwrap(commands.jobSaveAnswer(job, { choice, apply_to_all: applyToAll })),
  saveCancel: (job) => unwrap(commands.jobSaveCancel(job)),
  saveChooseFolder: (job, applyToAll) => unwrap(commands.jobSaveChooseFolder(job, applyToAll)),
  chooseFolder: chooseFolderPort,
  closeWindow,
  flushText: () => pasteController.flush(),
};

const currentJob = (): JobId | null => jobStore.getState().job?.job ?? null;

const batchQuestion = () => {
  const save = jobStore.getState().save;
  return save.status === "asking" && save.question.batch !== null ? save.question : null;
};

export function createSaveController(ports: SaveControllerPorts) {
  let busy = false;

  async function apply(job: JobId, result: SaveResult): Promise<void> {
    dispatchJob({ type: "outputChanged", job, output: result.output });
    dispatchJob({ type: "filesChanged", job, files: result.files });
    dispatchJob({ type: "saveOutcome", outcome: result.outcome });
    if (result.close_window) await ports.closeWindow();
  }

  /** One step: saving shows at once, the answer (or the failure) ends it. */
  async function step(run: (job: JobId) => Promise<SaveResult>): Promise<void> {
    const job = currentJob();
    if (job === null) return;
    dispatchJob({ type: "saveStarted" });
    try {
      await apply(job, await run(job));
    } catch (failure) {
      dispatchJob({ type: "saveFailed", error: toAppError(failure) });
    }
  }

  async function guarded(run: () => Promise<void>): Promise<void> {
    busy = true;
    try {
      await run();
    } finally {
      busy = false;
    }
  }

  const controller = {
    async save(): Promise<void> {
      if (busy || !canSave(jobStore.getState())) return;
      await guarded(async () => {
        await ports.flushText();
        if (!(await jobController.flush())) return;
        await step((job) => ports.save(job));
      });
    },

    async answer(decision: SaveDecision): Promise<void> {
      if (busy || jobStore.getState().save.status !== "asking") return;
      await guarded(() => step((job) => ports.saveWith(job, decision)));
    },

    async answerBatch(choice: BatchChoice, applyToAll: boolean): Promise<void> {
      if (busy || batchQuestion() === null) return;
      await guarded(() => step((job) => ports.saveAnswer(job, choice, applyToAll)));
    },

    async cancelBatch(): Promise<void> {
      const job = currentJob();
      if (job === null) return;
      try {
        const result = await ports.saveCancel(job);
        if (result !== null) await apply(job, result);
      } catch (failure) {
        dispatchJob({ type: "saveFailed", error: toAppError(failure) });
      }
    },

    async chooseFolderAndSave(applyToAll = false): Promise<void> {
      const job = currentJob();
      if (busy || job === null) return;
      const question = batchQuestion();
      if (question !== null) {
        await guarded(async () => {
          dispatchJob({ type: "saveStarted" });
          try {
            const result = await ports.saveChooseFolder(job, applyToAll);
            // The folder dialog was cancelled: the batch still waits for this answer.
            if (result === null) dispatchJob({ type: "saveOutcome", outcome: question });
            else await apply(job, result);
          } catch (failure) {
            dispatchJob({ type: "saveFailed", error: toAppError(failure) });
          }
        });
        return;
      }
      dispatchJob({ type: "saveDismissed" });
      let output;
      try {
        // The chosen folder turned out unwritable: start from Documents instead.
        output = await ports.chooseFolder(job, "Documents");
      } catch (failure) {
        dispatchJob({ type: "saveFailed", error: toAppError(failure) });
        return;
      }
      if (output === null) return;
      dispatchJob({ type: "outputChanged", job, output });
      await controller.save();
    },

    dismiss(): void {
      if (batchQuestion() !== null) {
        void controller.cancelBatch();
        return;
      }
      if (jobStore.getState().save.status !== "saving") dispatchJob({ type: "saveDismissed" });
    },
  };
  return controller;
}

export const saveController = createSaveController(saveControllerPorts);

export const useSave = () => saveController.save;
export const useAnswerSave = () => saveController.answer;
export const useAnswerBatch = () => saveController.answerBatch;
export const useCancelBatch = () => saveController.cancelBatch;
export const useChooseFolderAndSave = () => saveController.chooseFolderAndSave;
export const useDismissSave = () => saveController.dismiss;

async function jobCall(run: (job: JobId) => Promise<unknown>): Promise<void> {
  const job = currentJob();
  if (job !== null) await run(job);
}

export const useOpenPdf = () => openPdf;
const openPdf = () => jobCall((job) => unwrap(commands.jobOpenPdf(job)));
export const useRevealPdf = () => revealPdf;
const revealPdf = () => jobCall((job) => unwrap(commands.jobRevealPdf(job)));
export const useCopySummary = () => copySummary;
const copySummary = () => jobCall((job) => unwrap(commands.jobCopySummary(job)));
