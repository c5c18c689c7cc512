import { afterEach, describe, expect, it, vi } from "vitest";
import { listen } from "../bindings/transport";
import { installShell, type ShellGlobals } from "./shell";

type Posted = { message: Record<string, unknown>; reply(value: unknown): void; refuse(error: unknown): void };

// A window of the program whose shell answers only when the test says so.
function window_(): { posted: Posted[]; deliver(event: string, payload: unknown): void } {
  const posted: Posted[] = [];
  const page: { __PILVAR__?: ShellGlobals; webkit: unknown } = {
    webkit: {
      messageHandlers: {
        pilvar: {
          postMessage: (text: string) =>
            new Promise((resolve) =>
              posted.push({
                message: JSON.parse(text) as Record<string, unknown>,
                reply: (value) => resolve(JSON.stringify({ ok: true, value })),
                refuse: (error) => resolve(JSON.stringify({ ok: false, error })),
              }),
            ),
        },
      },
    },
  };
  vi.stubGlobal("window", page);
  installShell();
  return { posted, deliver: (event, payload) => page.__PILVAR__?.deliver?.(event, payload) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the shell's event listeners", () => {
  it("hear what the shell delivers between the listen message and its reply", async () => {
    const shell = window_();
    const heard: unknown[] = [];
    const stop = await listen("job://rendered", (payload) => heard.push(payload));
    expect(shell.posted.map((post) => post.message)).toEqual([{ op: "listen", event: "job://rendered" }]);
    shell.deliver("job://rendered", { rev: 1 });
    shell.deliver("app://open-about", null);
    expect(heard).toEqual([{ rev: 1 }]);

    shell.posted[0].reply(7);
    await settle();
    shell.deliver("job://rendered", { rev: 2 });
    expect(heard).toEqual([{ rev: 1 }, { rev: 2 }]);

    stop();
    stop();
    shell.deliver("job://rendered", { rev: 3 });
    expect(heard).toEqual([{ rev: 1 }, { rev: 2 }]);
    expect(shell.posted.slice(1).map((post) => post.message)).toEqual([{ op: "unlisten", id: 7 }]);
  });

  it("stopped before the reply, hear nothing and stop the id the reply names", async () => {
    const shell = window_();
    const heard: string[] = [];
    const first = await listen("app://open-settings", () => heard.push("first"));
    const second = await listen("app://open-settings", () => heard.push("second"));
    first();
    shell.deliver("app://open-settings", null);
    expect(heard).toEqual(["second"]);
    expect(shell.posted).toHaveLength(2);

    // The replies may come in either order; each stop names its own id.
    shell.posted[1].reply(12);
    shell.posted[0].reply(11);
    await settle();
    second();
    await settle();
    expect(shell.posted.slice(2).map((post) => post.message)).toEqual([
      { op: "unlisten", id: 11 },
      { op: "unlisten", id: 12 },
    ]);
  });

  it("that the shell refuses are dropped and stop nothing", async () => {
    const shell = window_();
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const heard: unknown[] = [];
    const stop = await listen("app://open-about", (payload) => heard.push(payload));
    shell.posted[0].refuse("the window is gone");
    await settle();
    shell.deliver("app://open-about", null);
    stop();
    expect(heard).toEqual([]);
    expect(shell.posted).toHaveLength(1);
    expect(logged).toHaveBeenCalledOnce();
  });

  it("can't be had outside a window of the program", async () => {
    vi.stubGlobal("window", {});
    installShell();
    await expect(listen("app://open-about", () => undefined)).rejects.toThrow("not in a window");
  });
});
