// What Home does: open files, paste from the clipboard (one paste at a
// time), the paste shortcut and paste event, and the right-click hooks the
// Settings screen shares.

import { useMutation } from "@tanstack/react-query";
import { useEffect } from "react";
import type { JobInfo, RightClickView } from "../../bindings/bindings";
import { shortcutFor, isEditableTarget } from "../../app/shortcuts";
import { queryClient } from "../../app/queries";
import { commands, toAppError, unwrap } from "../../lib/bridge";
import { dispatchJob, jobController } from "../../stores/job/store";
import { setScanProgress } from "../../stores/scanProgress";

function takeJob(info: JobInfo): void {
  dispatchJob({ type: "opened", info });
  jobController.watch(info.rev);
}

async function openFiles(): Promise<void> {
  try {
    const paths = await unwrap(commands.dialogOpenFiles());
    if (paths.length === 0) return;
    takeJob(await unwrap(commands.jobOpen(paths)));
  } catch (failure) {
    dispatchJob({ type: "openFailed", error: toAppError(failure) });
  } finally {
    // The open reported its progress as it went; no intake view follows a
    // command's own answer, so its line ends here, however it ended.
    setScanProgress(null);
  }
}

export const useOpenFiles = () => openFiles;

let pasting = false;

/** Makes a job of the clipboard's contents; a call while one runs does nothing. */
export async function pasteFromClipboard(): Promise<void> {
  if (pasting) return;
  pasting = true;
  try {
    takeJob(await unwrap(commands.clipboardPaste()));
  } catch (failure) {
    dispatchJob({ type: "openFailed", error: toAppError(failure) });
  } finally {
    pasting = false;
  }
}

/** Command or Control with V, outside anything editable, pastes while Home shows. */
export function usePasteShortcut(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || shortcutFor(event) !== "paste") return;
      event.preventDefault();
      void pasteFromClipboard();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

/** The document's paste event (the native Edit menu's Paste) pastes the same way. */
export function usePasteEvent(): void {
  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => {
      if (event.defaultPrevented || isEditableTarget(event.target)) return;
      event.preventDefault();
      void pasteFromClipboard();
    };
    document.addEventListener("paste", onPaste);
    return () => document.removeEventListener("paste", onPaste);
  }, []);
}

export { useRightClickStatus } from "../../app/queries";

export function useSetRightClick() {
  return useMutation({
    mutationFn: (enabled: boolean) => unwrap(commands.rightClickSet(enabled)),
    onSuccess: (view: RightClickView) => queryClient.setQueryData(["shell", "rightClick"], view),
  });
}

export function useOpenServicesSettings() {
  return useMutation({ mutationFn: () => unwrap(commands.rightClickOpenSettings()) });
}
