import { afterEach, describe, expect, it, vi } from "vitest";
import {
  applyLanguageView,
  catalogues,
  formatNumber,
  pseudoLocalize,
  resetLanguageForTests,
  currentLanguage,
  languageStore,
  setLanguage,
  translate,
  translateCount,
  useSetLanguage,
} from "./i18n";
import { setTransport } from "../bindings/transport";
import { pluralForm } from "./plural";

afterEach(() => {
  resetLanguageForTests();
  vi.restoreAllMocks();
});

describe("plural forms", () => {
  it.each([
    ["en", 1, "one"],
    ["en", 1.5, "other"],
    ["en", 0, "other"],
    ["en", 2, "other"],
    ["en", -1, "one"],
    ["es", 1, "one"],
    ["es", 1.0001, "other"],
    ["es", 1_000_000, "many"],
    ["es", 2_000_000, "many"],
    ["es", 1_000_001, "other"],
    ["es", 0, "other"],
    ["de", 1, "other"],
  ])("%s %d is %s", (lang, count, form) => {
    expect(pluralForm(lang, count)).toBe(form);
  });
});

describe("counted texts", () => {
  it("formats the count and picks the form in English", () => {
    expect(translateCount("footer.pages", 1)).toBe("1 page");
    expect(translateCount("footer.pages", 1234)).toBe("1,234 pages");
  });

  it("uses the other form for Spanish many, as no entry has one", () => {
    setLanguage("es");
    const pages = catalogues.es["footer.pages"] as { one: string; other: string };
    expect(translateCount("footer.pages", 1)).toBe(pages.one.replace("{count}", "1"));
    expect(translateCount("footer.pages", 1_000_000)).toBe(pages.other.replace("{count}", formatNumber(1_000_000)));
  });

  it("gives the other form without a count, its placeholder kept", () => {
    expect(translate("footer.pages")).toBe("{count} pages");
  });
});

describe("lookup", () => {
  it("falls back to English for a key Spanish lacks, reporting it once", () => {
    const key = Object.keys(catalogues.en).find((k) => typeof catalogues.en[k] === "string")!;
    const saved = catalogues.es[key];
    delete catalogues.es[key];
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    try {
      setLanguage("es");
      expect(translate(key)).toBe(catalogues.en[key]);
      expect(translate(key)).toBe(catalogues.en[key]);
      expect(debug).toHaveBeenCalledTimes(1);
      expect(debug.mock.calls[0]![0]).toBe(`i18n: "${key}" isn't in es.json; using English`);
    } finally {
      catalogues.es[key] = saved!;
    }
  });

  it("shows a key that no catalogue has, and unfilled placeholders as written", () => {
    expect(translate("no.such.key")).toBe("no.such.key");
    expect(translate("scan.opening", { done: 3 })).toBe(
      (catalogues.en["scan.opening"] as string).replace("{done}", "3"),
    );
  });

  it("sets English for a language without a catalogue", () => {
    applyLanguageView({ setting: "System", lang: "fr" as never, chosen: true, system: "en", pseudo: false });
    expect(translate("app.name")).toBe("Pilvar");
    expect(formatNumber(1234.5)).toBe("1,234.5");
  });

  it("holds the same keys in both catalogues", () => {
    expect(Object.keys(catalogues.es).sort()).toEqual(Object.keys(catalogues.en).sort());
  });
});

describe("pseudo-language", () => {
  it.each([
    ["Saved {name}", "⟦Šåvéd {name} ~~~~~⟧"],
    ["Page {page}", "⟦Pågé {page} ~~~~⟧"],
    ["", ""],
  ])("%s", (text, pseudo) => {
    expect(pseudoLocalize(text)).toBe(pseudo);
  });

  it("applies to English only", () => {
    applyLanguageView({ setting: "En", lang: "en", chosen: true, system: "en", pseudo: true });
    expect(translate("app.name")).toBe("⟦Pîlvår ~~~⟧");
    setLanguage("es");
    expect(translate("app.name")).toBe(catalogues.es["app.name"]);
  });
});

/** A native side whose language_set answers only when `settle` is called. */
function heldLanguageSet() {
  let settle: (answer: { ok: unknown } | { fail: unknown }) => void = () => {};
  setTransport({
    invoke: (command) =>
      command === "language_set"
        ? new Promise((resolve, reject) => {
            settle = (answer) => ("ok" in answer ? resolve(answer.ok) : reject(answer.fail));
          })
        : Promise.resolve(null),
    listen: async () => () => {},
    emit: async () => {},
  });
  return (answer: { ok: unknown } | { fail: unknown }) => settle(answer);
}

describe("choosing a language", () => {
  it("switches the page before the native side has answered", async () => {
    languageStore.setState({ lang: "en", setting: "System", chosen: false, system: "en" });
    const settle = heldLanguageSet();
    const done = useSetLanguage()("Es", { early: true });
    expect(currentLanguage()).toBe("es");
    // The picker stays, busy, until the choice is stored.
    expect(languageStore.getState().chosen).toBe(false);
    expect(translate("settings.done")).not.toBe("Done");
    settle({ ok: { setting: "Es", lang: "es", chosen: true, system: "en", pseudo: false } });
    await done;
    expect(currentLanguage()).toBe("es");
    expect(languageStore.getState().chosen).toBe(true);
  });

  it("goes back to the language in use when the choice could not be stored", async () => {
    languageStore.setState({ lang: "en", setting: "System", chosen: false, system: "en" });
    const settle = heldLanguageSet();
    const done = useSetLanguage()("Es", { early: true });
    settle({ fail: { kind: "io", code: "settings.write", message: "", detail: null, hint: null, texts: [] } });
    await expect(done).rejects.toBeTruthy();
    expect(currentLanguage()).toBe("en");
    expect(languageStore.getState().chosen).toBe(false);
  });
});
