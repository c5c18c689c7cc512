// A native control (a list, a radio button, a tick box, a text box) whose
// value comes from saved state and whose change is sent on.

import { useLayoutEffect, useRef, useState, type MutableRefObject } from "react";

/**
 * Lets the control hold the person's choice from the moment they make it. Were
 * its value React's, any drawing of the screen before the change reached the
 * handler (a late reply whose follow-up code runs inside the next user event)
 * would put the saved value back over the choice: a list's handler would send
 * that instead, a box's would not run at all. So the control follows the
 * saved value only when it changes and once each choice is handled (the saved
 * one again when the choice changed nothing or failed), never while a choice
 * of its own is on its way. Give the control `ref` and a default of the saved
 * value, and pass its change to `choose`.
 */
export function useHeldChoice<E extends HTMLElement, V>(
  saved: V,
  show: (element: E, value: V) => void,
): { ref: MutableRefObject<E | null>; choose: (work: () => void | Promise<void>) => Promise<void> } {
  const ref = useRef<E | null>(null);
  const pending = useRef(0);
  const [handled, setHandled] = useState(0);
  useLayoutEffect(() => {
    if (ref.current !== null && pending.current === 0) show(ref.current, saved);
    // Only a new saved value or a handled choice redraws the control.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [saved, handled]);
  const choose = async (work: () => void | Promise<void>) => {
    pending.current += 1;
    try {
      await work();
    } finally {
      pending.current -= 1;
      setHandled((count) => count + 1);
    }
  };
  return { ref, choose };
}

/** Shows a value in a drop-down list. */
export const showInList = (element: HTMLSelectElement, value: string) => {
  element.value = value;
};

/** Shows a text in a text box; the caret stays where it is when the text is already there. */
export const showText = (element: HTMLInputElement, text: string) => {
  if (element.value !== text) element.value = text;
};

/** Ticks a radio button or a tick box, or takes its tick away. */
export const showTicked = (element: HTMLInputElement, ticked: boolean) => {
  element.checked = ticked;
};
