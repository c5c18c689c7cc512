// The window's folder-scan or open progress, while one runs for it.

import { create } from "zustand";
import type { IntakeProgress } from "../bindings/bindings";

type ScanProgressState = { progress: IntakeProgress | null };

export const scanProgressStore = create<ScanProgressState>(() => ({ progress: null }));

export const setScanProgress = (progress: IntakeProgress | null) => scanProgressStore.setState({ progress });
export const useScanProgress = () => scanProgressStore((state) => state.progress);
