// The page's client of the window shell's script interface. The shell puts
// `window.__PILVAR__` into every page before its scripts run:
//   window    this window's label ("home", "job-3")
//   platform  the operating system's platform name ("linux")
//   deliver   set by this module: the shell calls deliver(event, payload)
//             for each event sent to this window, the payload as a value
//             (the event's JSON written into the call); the events sent
//             before the page listened to their name are held, and
//             delivered in order as soon as it does (before the reply)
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

function shellHandler(): MessageHandler {
  const target = handler();
  if (target === null) throw new Error("the page is not in a window of the program");
  return target;
}

async function post(message: Message): Promise<unknown> {
  const raw = await shellHandler().postMessage(JSON.stringify(message));
  const reply = (typeof raw === "string" ? JSON.parse(raw) : raw) as Reply;
  if (reply.ok) return reply.value;
  // A command's own error: the bindings hand it to the caller as a value.
  throw reply.error;
}

type Listener = { event: string; handler: (payload: unknown) => void };

// The shell delivers by event name. A listener is here from before its
// listen message is posted until it is stopped: the shell hands over the
// events it held for the name as soon as it knows the listener, which may
// be before its reply arrives.
const listeners = new Set<Listener>();

function deliver(event: string, payload: unknown): void {
  for (const listener of [...listeners]) {
    // A handler may stop another listener of the same event.
    if (listener.event === event && listeners.has(listener)) listener.handler(payload);
  }
}

/**
 * Listens without waiting for the shell's reply: events come in order after
 * the listen message, and the reply's id only serves to stop the listener
 * on the native side. Stopped before the reply, the listener hears nothing
 * more and the shell is told once the id is known.
 */
function listenTo(event: string, eventHandler: (payload: unknown) => void): Unlisten {
  // Outside a window of the program the listen fails at once.
  shellHandler();
  const listener: Listener = { event, handler: eventHandler };
  listeners.add(listener);
  let id: number | null = null;
  let stopped = false;
  const unlisten = (known: number) => void post({ op: "unlisten", id: known }).catch(() => undefined);
  post({ op: "listen", event }).then(
    (value) => {
      id = value as number;
      if (stopped) unlisten(id);
    },
    (failure: unknown) => {
      listeners.delete(listener);
      console.error(`listening to ${event}`, failure);
    },
  );
  return () => {
    if (stopped) return;
    stopped = true;
    listeners.delete(listener);
    if (id !== null) unlisten(id);
  };
}

const shellTransport: Transport = {
  invoke: (command, args) => post({ op: "invoke", command, args }),
  listen: async (event, eventHandler) => listenTo(event, eventHandler),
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
