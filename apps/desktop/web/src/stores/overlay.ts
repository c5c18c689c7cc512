// Which screen covers the window's own view: About wins over Settings.

import { create } from "zustand";

type OverlayState = { settingsOpen: boolean; aboutOpen: boolean };

export const overlayStore = create<OverlayState>(() => ({ settingsOpen: false, aboutOpen: false }));

export const openSettings = () => overlayStore.setState({ settingsOpen: true });
export const closeSettings = () => overlayStore.setState({ settingsOpen: false });
export const openAbout = () => overlayStore.setState({ aboutOpen: true });
export const closeAbout = () => overlayStore.setState({ aboutOpen: false });

export const useSettingsOpen = () => overlayStore((state) => state.settingsOpen);
export const useAboutOpen = () => overlayStore((state) => state.aboutOpen);
export const useOpenSettings = () => openSettings;
export const useOpenAbout = () => openAbout;
export const useCloseAbout = () => closeAbout;

// The settings screen registers the send of its pending edit here, so that
// closing the screen never loses the last edit.
let flushSettings: () => Promise<unknown> = () => Promise.resolve();

export function setSettingsFlush(flush: () => Promise<unknown>): void {
  flushSettings = flush;
}

export function useCloseSettings(): () => Promise<void> {
  return closeSettingsAfterFlush;
}

async function closeSettingsAfterFlush(): Promise<void> {
  try {
    await flushSettings();
  } finally {
    closeSettings();
  }
}
