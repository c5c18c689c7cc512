// The job window's keyboard shortcuts.

import { useEffect } from "react";
import { closeWindow } from "../../lib/bridge";
import { shortcutFor } from "../../app/shortcuts";
import { canSave, isAsking } from "../../stores/job/state";
import { dispatchJob, jobStore } from "../../stores/job/store";
import { stepZoom } from "./geometry";
import { useSave } from "./hooks";
import { previewViewportStore } from "./previewViewport";

export function useShortcuts(): void {
  const save = useSave();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const shortcut = shortcutFor(event);
      // The root opens Settings; pasting belongs to the paste job's own handler.
      if (shortcut === null || shortcut === "settings" || shortcut === "paste") return;
      const state = jobStore.getState();
      if (isAsking(state)) return;
      event.preventDefault();
      switch (shortcut) {
        case "save":
          if (canSave(state)) void save();
          break;
        case "close":
          void closeWindow();
          break;
        case "zoomReset":
          dispatchJob({ type: "zoom", zoom: "fit-width" });
          break;
        case "zoomIn":
        case "zoomOut": {
          const pages = state.shown?.pages ?? [];
          const zoom = stepZoom(state.zoom, shortcut === "zoomIn" ? "up" : "down", pages, previewViewportStore.getState());
          dispatchJob({ type: "zoom", zoom });
          break;
        }
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [save]);
}
