// How the generated bindings reach the native side. The window shell gives
// the page one object with these three operations; the page installs it once
// at start, before it calls a command or listens to an event.

/** Stops a listener. */
export type Unlisten = () => void;

export interface Transport {
  /** Runs a command; resolves with its answer, rejects with its error value. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Calls `handler` with each payload of the event named `event`. */
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  /** Sends an event to the native side's listeners. */
  emit(event: string, payload: unknown): Promise<void>;
}

let current: Transport | null = null;

export function setTransport(transport: Transport): void {
  current = transport;
}

function installed(): Transport {
  if (current === null) throw new Error("the page's transport is not installed");
  return current;
}

export function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
  return installed().invoke(command, args);
}

export function listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  return installed().listen(event, handler);
}

export function emit(event: string, payload: unknown): Promise<void> {
  return installed().emit(event, payload);
}
