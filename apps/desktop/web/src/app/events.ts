// How native events reach the window's state, and the root's own hooks.

import { useEffect, useState } from "react";
import type { IntakeView } from "../bindings/bindings";
import { closeWindow, commands, events, forThisWindow, onDragHover, unwrap, windowLabel } from "../lib/bridge";
import { followLanguage } from "../lib/i18n";
import { dispatchJob, jobController, jobStore, queueProgress } from "../stores/job/store";
import { openAbout, openSettings } from "../stores/overlay";
import { setScanProgress } from "../stores/scanProgress";
import { pasteController } from "../views/paste/pasteController";
import { queryClient } from "./queries";
import { shortcutFor } from "./shortcuts";
import { markIntakeRead } from "./windowOpening";

const hasMarks = typeof performance !== "undefined" && typeof performance.mark === "function";

/**
 * The first time something happened in this page, as a mark on its
 * performance timeline ("window-intake", "window-job", "window-rendered"),
 * where the start-up benchmark reads where the wait for page 1 goes.
 */
function markFirst(name: string): void {
  if (hasMarks && performance.getEntriesByName(name, "mark").length === 0) performance.mark(name);
}

/** Applies an intake view addressed to this window. */
export function handleIntakeView(view: IntakeView): void {
  if (view.window !== windowLabel()) return;
  if (!view.opening) setScanProgress(null);
  dispatchJob({ type: "intake", view });
  markFirst("window-intake");
  if (view.job !== null) markFirst("window-job");
  markIntakeRead();
  if (view.job !== null) jobController.watch(jobStore.getState().requestedRev);
}

/** The close request of a window: the paste controller sends waiting edits first, then asks. */
export const requestClose = (): Promise<void> => pasteController.requestClose();

type Subscribe = () => Promise<() => void>;

const subscriptions: Subscribe[] = [
  () =>
    forThisWindow(events.jobRendered).listen((event) => {
      markFirst("window-rendered");
      dispatchJob({ type: "rendered", event });
    }),
  () => forThisWindow(events.jobRenderFailed).listen((event) => dispatchJob({ type: "renderFailed", event })),
  () => forThisWindow(events.jobSaveProgress).listen(queueProgress),
  () => forThisWindow(events.intakeJobCreated).listen(handleIntakeView),
  () =>
    forThisWindow(events.intakeScanProgress).listen((view) => {
      if (view.window === windowLabel()) setScanProgress(view.progress);
    }),
  () => forThisWindow(events.appOpenSettings).listen(() => openSettings()),
  () => forThisWindow(events.appOpenAbout).listen(() => openAbout()),
  () => forThisWindow(events.appCloseRequested).listen(() => void requestClose()),
];

/**
 * Subscribes to the eight events the root routes, then reads the window's
 * intake once. The shell answers Escape itself until the page first listens:
 * this runs in the root's effect, after the views' own effects have put
 * their key handlers in place, and no listen may come before it.
 */
export function useAppEvents(): void {
  useEffect(() => {
    let mounted = true;
    const stops: (() => void)[] = [];
    (async () => {
      for (const subscribe of subscriptions) {
        const stop = await subscribe();
        if (mounted) stops.push(stop);
        else stop();
      }
      if (!mounted) return;
      handleIntakeView(await unwrap(commands.intakeCurrent()));
    })().catch((failure: unknown) => console.error("intake", failure));
    return () => {
      mounted = false;
      for (const stop of stops.splice(0)) stop();
    };
  }, []);
}

async function refreshJobInfo(): Promise<void> {
  const job = jobStore.getState().job;
  if (job === null) return;
  dispatchJob({ type: "jobUpdated", info: await unwrap(commands.jobInfo(job.job)) });
}

export function useLanguageEvents(): void {
  useEffect(
    () =>
      followLanguage({
        refreshQueries: () => void queryClient.invalidateQueries(),
        refreshJob: refreshJobInfo,
      }),
    [],
  );
}

export function useSettingsShortcut(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || shortcutFor(event) !== "settings") return;
      event.preventDefault();
      openSettings();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

export function useDragHover(): boolean {
  const [hovering, setHovering] = useState(false);
  useEffect(() => onDragHover(setHovering), []);
  return hovering;
}

export function useCloseWindow(): () => Promise<void> {
  return closeWindow;
}
