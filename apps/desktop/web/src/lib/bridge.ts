// The page's only way to the native side: the generated command and event
// tables, the conversion of failures into the page's error shape and their
// texts, and the few operations on the page's own window.

import type { AppError, EventAccessor, Result } from "../bindings/bindings";
import { closeShellWindow, shellGlobals } from "./shell";
import { currentLanguage } from "./i18n";

export { commands, events } from "../bindings/bindings";
export type { AppError, Result } from "../bindings/bindings";

/** The value of an answer, or its error thrown. */
export async function unwrap<T, E>(answer: Result<T, E> | Promise<Result<T, E>>): Promise<T> {
  const settled = await answer;
  if (settled.status === "ok") return settled.data;
  throw settled.error;
}

/** Anything thrown, as the page's error shape; a command's `AppError` passes unchanged. */
export function toAppError(failure: unknown): AppError {
  if (typeof failure === "object" && failure !== null && "code" in failure) return failure as AppError;
  return {
    kind: "internal",
    code: "core.internal",
    message: failure instanceof Error ? failure.message : String(failure),
    detail: null,
    hint: null,
    texts: [],
  };
}

function entryFor(error: AppError) {
  const lang = currentLanguage();
  return (error.texts ?? []).find((text) => text.lang === lang);
}

/** The error's message in the interface language, else its own message. */
export function errorMessage(error: AppError): string {
  const entry = entryFor(error);
  return entry?.message ? entry.message : error.message;
}

/** The hint of the interface language's entry (even a null one); the error's own only without an entry. */
export function errorHint(error: AppError): string | null {
  const entry = entryFor(error);
  return entry !== undefined ? entry.hint : (error.hint ?? null);
}

/**
 * The descriptor bound to this window. The shell registers every listener
 * for the window that asks, so the descriptor serves as it is.
 */
export function forThisWindow<T>(descriptor: EventAccessor<T>): EventAccessor<T> {
  return descriptor;
}

/** This window's label; "home" outside a window of the program. */
export function windowLabel(): string {
  return shellGlobals().window ?? "home";
}

/** The operating system's platform name; "macos" when it can't be read. */
export function platformName(): string {
  return shellGlobals().platform ?? "macos";
}

/** Asks the shell to close this window. */
export function closeWindow(): Promise<void> {
  return closeShellWindow();
}

/**
 * Calls `callback` with true while files are dragged over the window and
 * false when they are dropped or leave it. The shell takes the drop itself;
 * the page only shows that one is coming.
 */
export function onDragHover(callback: (hovering: boolean) => void): () => void {
  const over = (event: DragEvent) => {
    if (!event.dataTransfer?.types.includes("Files")) return;
    callback(true);
  };
  const leave = (event: DragEvent) => {
    // Leaving a child for another child of the window is not leaving the window.
    if (event.type === "dragleave" && event.relatedTarget !== null) return;
    callback(false);
  };
  try {
    window.addEventListener("dragenter", over);
    window.addEventListener("dragover", over);
    window.addEventListener("dragleave", leave);
    window.addEventListener("drop", leave);
  } catch {
    return () => {};
  }
  return () => {
    window.removeEventListener("dragenter", over);
    window.removeEventListener("dragover", over);
    window.removeEventListener("dragleave", leave);
    window.removeEventListener("drop", leave);
  };
}
