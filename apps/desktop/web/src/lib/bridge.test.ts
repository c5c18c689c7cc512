import { afterEach, describe, expect, it } from "vitest";
import { commands, errorHint, errorMessage, toAppError, unwrap, type AppError } from "./bridge";
import { setLanguage } from "./i18n";
import { setTransport } from "../bindings/transport";

function answering(invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>) {
  setTransport({ invoke, listen: async () => () => {}, emit: async () => {} });
}

const denied: AppError = {
  kind: "io",
  code: "engine.read",
  message: "The file could not be read: denied",
  detail: "denied",
  hint: "top-level hint",
  texts: [
    { lang: "en", message: "The file could not be read: denied", hint: "Check the file." },
    { lang: "es", message: "No se pudo leer el archivo: denegado", hint: null },
  ],
};

afterEach(() => setLanguage("en"));

describe("command envelopes", () => {
  it("wraps a value, a null answer and a command's error", async () => {
    answering(async (command) => {
      if (command === "job_choose_folder") return null;
      if (command === "job_info") throw denied;
      return { setting: "En", lang: "en", chosen: true, system: "en", pseudo: false };
    });
    expect(await commands.languageGet()).toEqual({
      status: "ok",
      data: { setting: "En", lang: "en", chosen: true, system: "en", pseudo: false },
    });
    expect(await commands.jobChooseFolder(1, "Current")).toEqual({ status: "ok", data: null });
    expect(await commands.jobInfo(1)).toEqual({ status: "error", error: denied });
  });

  it("passes the argument keys the native side reads", async () => {
    const seen: [string, Record<string, unknown>][] = [];
    answering(async (command, args) => {
      seen.push([command, args]);
      return { outcome: { status: "Replaced", job: null } };
    });
    await commands.jobPaste(4, true);
    await commands.jobSaveChooseFolder(4, false);
    expect(seen).toEqual([
      ["job_paste", { job: 4, replaceEdits: true }],
      ["job_save_choose_folder", { job: 4, applyToAll: false }],
    ]);
  });

  it("rethrows a fault of the page unchanged", async () => {
    const fault = new TypeError("broken");
    answering(async () => {
      throw fault;
    });
    await expect(commands.appInfo()).rejects.toBe(fault);
  });

  it("turns a bare text the shell rejects with into the internal error", async () => {
    answering(async () => {
      throw "command not allowed";
    });
    const answer = await commands.jobInfo(2);
    expect(answer).toEqual({ status: "error", error: "command not allowed" });
    const error = await unwrap(answer).then(
      () => toAppError("unexpected success"),
      (failure: unknown) => toAppError(failure),
    );
    expect(error).toEqual({
      kind: "internal",
      code: "core.internal",
      message: "command not allowed",
      detail: null,
      hint: null,
      texts: [],
    });
    expect(errorMessage(error)).toBe("command not allowed");
    expect(errorHint(error)).toBeNull();
  });
});

describe("error texts", () => {
  it.each([
    ["en", "The file could not be read: denied", "Check the file."],
    // The Spanish entry's null hint wins over the top-level hint.
    ["es", "No se pudo leer el archivo: denegado", null],
  ])("in %s", (lang, message, hint) => {
    setLanguage(lang);
    expect(errorMessage(denied)).toBe(message);
    expect(errorHint(denied)).toBe(hint);
  });

  it("falls back to the error's own texts without an entry for the language", () => {
    setLanguage("es");
    const english = { ...denied, texts: [denied.texts[0]!] };
    expect(errorMessage(english)).toBe(denied.message);
    expect(errorHint(english)).toBe("top-level hint");
  });

  it("keeps a command's AppError as it is", () => {
    expect(toAppError(denied)).toBe(denied);
    expect(toAppError(new Error("lost")).message).toBe("lost");
  });
});
