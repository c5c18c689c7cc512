// The preview's last measured size, window-wide: the zoom shortcuts read it.

import { create } from "zustand";
import type { Viewport } from "./geometry";

export const previewViewportStore = create<Viewport>(() => ({ width: 0, height: 0 }));

export const setPreviewViewport = (viewport: Viewport) => previewViewportStore.setState(viewport);
