// The page's client of the window shell's script interface. The shell puts
// `window.__PILVAR__` into every page before its scripts run:
//   window    this window's label ("home", "job-3")
//   platform  the operating system's platform name ("linux")
//   deliver   set by this module: the shell calls deliver(event, payload)
//             for each event sent to this window, the payload as a value
//             (the event's JSON written into the call)
// and answers the messages posted to its handler "pilvar":
//   {op: "invoke", command, args} -> {ok: true, value} | {ok: false, error}
//   {op: "listen", event}         -> {ok: true, value: listener id}
//   {op: "unlisten", id}          -> {ok: true, value: null}
//   {op: "close"}                 -> {ok: true, value: null}
// Replies may come as JSON text or as the object itself. Only listen,
// unlisten and close are shell operations (pilvar/desktop/access.hpp);
// every other call is a command.

import { setTransport, type Transport, type Unlisten } from "../bindings/transport";

type Reply = { ok: true; value: unknown } | { ok: false; error: unknown };

type Message =
  | { op: "invoke"; command: string; args: Record<string, unknown> }
  | { op: "listen"; event: string }
  | { op: "unlisten"; id: number }
  | { op: "close" };

export type ShellGlobals = {
  window?: string;
  platform?: string;
  deliver?: (event: string, payload: unknown) => void;
};

type MessageHandler = { postMessage(message: string): Promise<unknown> };

declare global {
  interface Window {
    __PILVAR__?: ShellGlobals;
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  }
}

function handler(): MessageHandler | null {
  return window.webkit?.messageHandlers?.["pilvar"] ?? null;
}

/** True when the page runs in one of the program's windows. */
export function inShell(): boolean {
  return handler() !== null;
}

async function post(message: Message): Promise<unknown> {
  const target = handler();
  if (target === null) throw new Error("the page is not in a window of the program");
  const raw = await target.postMessage(JSON.stringify(message));
  const reply = (typeof raw === "string" ? JSON.parse(raw) : raw) as Reply;
  if (reply.ok) return reply.value;
  // A command's own error: the bindings hand it to the caller as a value.
  throw reply.error;
}

// Handlers by listener id; the shell delivers by event name.
const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();

function deliver(event: string, payload: unknown): void {
  for (const entry of [...listeners.values()]) {
    if (entry.event === event) entry.handler(payload);
  }
}

const shellTransport: Transport = {
  invoke: (command, args) => post({ op: "invoke", command, args }),
  async listen(event, eventHandler): Promise<Unlisten> {
    const id = (await post({ op: "listen", event })) as number;
    listeners.set(id, { event, handler: eventHandler });
    return () => {
      if (!listeners.delete(id)) return;
      void post({ op: "unlisten", id }).catch(() => undefined);
    };
  },
  emit: () => Promise.reject(new Error("the page sends no events")),
};

/** Installs the shell's transport for the generated bindings; called once at start. */
export function installShell(): void {
  const globals = (window.__PILVAR__ ??= {});
  globals.deliver = deliver;
  setTransport(shellTransport);
}

/** Asks the shell to close this window (its close guard may hold it back). */
export async function closeShellWindow(): Promise<void> {
  await post({ op: "close" });
}

export function shellGlobals(): ShellGlobals {
  return window.__PILVAR__ ?? {};
}
