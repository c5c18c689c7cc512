// The keyboard shortcuts the root, Home and the job view share.

export type Shortcut = "close" | "save" | "zoomIn" | "zoomOut" | "zoomReset" | "settings" | "paste";

export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

export function shortcutFor(event: KeyboardEvent): Shortcut | null {
  if (event.key === "Escape") {
    return event.target instanceof HTMLElement && event.target.tagName === "SELECT" ? null : "close";
  }
  if (!(event.metaKey || event.ctrlKey) || event.altKey) return null;
  switch (event.key.toLowerCase()) {
    case "s":
      return "save";
    case "=":
    case "+":
      return "zoomIn";
    case "-":
    case "_":
      return "zoomOut";
    case "0":
      return "zoomReset";
    case ",":
      return "settings";
    case "v":
      return isEditableTarget(event.target) ? null : "paste";
    default:
      return null;
  }
}
