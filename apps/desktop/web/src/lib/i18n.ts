// Every text the page shows, from the message catalogues that pilvar-core
// embeds, in the interface language the native side chose.

import { createElement, Fragment, type ReactNode } from "react";
import { create } from "zustand";
import en from "@catalogue/en.json";
import es from "@catalogue/es.json";
import { commands, events, type Lang, type LanguageView, type UiLanguage } from "../bindings/bindings";
import { pluralForm } from "./plural";
import { unwrap } from "./bridge";

type PluralRecord = { one?: string; many?: string; other: string };
type Entry = string | PluralRecord;
type Catalogue = Record<string, Entry>;
type Values = Record<string, string | number>;

export const catalogues: Record<Lang, Catalogue> = {
  en: en as unknown as Catalogue,
  es: es as unknown as Catalogue,
};

type LanguageState = {
  lang: Lang;
  setting: UiLanguage;
  chosen: boolean;
  system: Lang;
  pseudo: boolean;
};

export const languageStore = create<LanguageState>(() => ({
  lang: "en",
  setting: "System",
  chosen: true,
  system: "en",
  pseudo: false,
}));

let viewApplied = false;
const reportedMissing = new Set<string>();

function hasCatalogue(code: string): code is Lang {
  return Object.prototype.hasOwnProperty.call(catalogues, code);
}

/** The entry of `key` in `lang`, else the English one (reported once per language and key). */
export function lookupMessage(lang: Lang, key: string): Entry | undefined {
  const own = catalogues[lang][key];
  if (own !== undefined) return own;
  if (lang !== "en" && !reportedMissing.has(`${lang}\u0000${key}`)) {
    reportedMissing.add(`${lang}\u0000${key}`);
    console.debug(`i18n: "${key}" isn't in ${lang}.json; using English`);
  }
  return catalogues.en[key];
}

function pickForm(lang: Lang, key: string, entry: Entry | undefined, count?: number): string {
  if (entry === undefined) return key;
  if (typeof entry === "string") return entry;
  if (count === undefined) return entry.other;
  const form = pluralForm(lang, count);
  const text = form === "other" ? undefined : entry[form];
  return text ?? entry.other;
}

const pseudoLetters: Record<string, string> = {
  a: "å", A: "Å", c: "ç", C: "Ç", e: "é", E: "É", i: "î", I: "Î", n: "ñ", N: "Ñ",
  o: "ö", O: "Ö", s: "š", S: "Š", u: "ü", U: "Ü", y: "ý", Y: "Ý", z: "ž", Z: "Ž",
};

/** The pseudo-language form of an English text: accented letters, padding, brackets. */
export function pseudoLocalize(text: string): string {
  if (text === "") return "";
  let out = "⟦";
  let inside = false;
  let points = 0;
  for (const ch of text) {
    points += 1;
    if (ch === "{") inside = true;
    else if (ch === "}") inside = false;
    out += inside || ch === "{" || ch === "}" ? ch : (pseudoLetters[ch] ?? ch);
  }
  return `${out} ${"~".repeat(Math.ceil((35 * points) / 100))}⟧`;
}

/** A placeholder's value as text: numbers in the language's own number format. */
function valueText(lang: Lang, value: Values[string]): string {
  return typeof value === "number" ? formatNumberIn(lang, value) : String(value);
}

function fill(lang: Lang, text: string, values?: Values): string {
  if (values === undefined) return text;
  return text.replace(/\{([^{}]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? valueText(lang, values[name]) : whole,
  );
}

function finish(lang: Lang, text: string): string {
  return lang === "en" && languageStore.getState().pseudo ? pseudoLocalize(text) : text;
}

/** The text of `key` in language `lang`. */
export function translateIn(lang: string, key: string, values?: Values): string {
  const code: Lang = hasCatalogue(lang) ? lang : "en";
  return fill(code, finish(code, pickForm(code, key, lookupMessage(code, key))), values);
}

/** The text of `key` in the interface language. */
export function translate(key: string, values?: Values): string {
  return translateIn(currentLanguage(), key, values);
}

/** The plural form of `key` for `count`, with `{count}` the formatted number. */
export function translateCount(key: string, count: number, values?: Values): string {
  const lang = currentLanguage();
  const text = finish(lang, pickForm(lang, key, lookupMessage(lang, key), count));
  return fill(lang, text, { ...values, count: formatNumber(count) });
}

function runs(key: string, values: Values, wrap: "em" | "strong"): ReactNode {
  const text = translate(key);
  const pieces = text.split(/(\{[^{}]+\})/g);
  return createElement(
    Fragment,
    null,
    ...pieces.map((piece, index) => {
      const name = /^\{([^{}]+)\}$/.exec(piece)?.[1];
      if (name === undefined || !Object.prototype.hasOwnProperty.call(values, name)) return piece;
      return createElement(wrap, { key: index }, valueText(currentLanguage(), values[name]));
    }),
  );
}

/** The text with each filled placeholder an emphasised run. */
export function translateEm(key: string, values: Values): ReactNode {
  return runs(key, values, "em");
}

/** The text with each filled placeholder a strong run. */
export function translateStrong(key: string, values: Values): ReactNode {
  return runs(key, values, "strong");
}

/** The number formatted for the interface language's "number.locale". */
export function formatNumber(value: number): string {
  return formatNumberIn(currentLanguage(), value);
}

// One formatter a locale: making one opens the locale's number rules, which
// costs far more than formatting, and a list of files formats hundreds.
const numberFormats = new Map<string, Intl.NumberFormat>();

function formatNumberIn(lang: Lang, value: number): string {
  const setting = catalogues[lang]["number.locale"];
  const locale = typeof setting === "string" ? setting : "en-US";
  let format = numberFormats.get(locale);
  if (format === undefined) {
    format = new Intl.NumberFormat(locale);
    numberFormats.set(locale, format);
  }
  return format.format(value);
}

export function currentLanguage(): Lang {
  return languageStore.getState().lang;
}

export function useLanguage(): Lang {
  return languageStore((state) => state.lang);
}

/** Sets the language in use (a code without a catalogue becomes English) and the document's `lang`. */
export function setLanguage(code: string): void {
  const lang: Lang = hasCatalogue(code) ? code : "en";
  languageStore.setState({ lang });
  if (typeof document !== "undefined") document.documentElement.lang = lang;
}

export function applyLanguageView(view: LanguageView): void {
  languageStore.setState({
    setting: view.setting,
    chosen: view.chosen,
    system: view.system,
    pseudo: view.pseudo,
  });
  setLanguage(view.lang);
  viewApplied = true;
}

/** Reads the native side's language choice and applies it; English when it can't be read. */
export async function loadLanguage(): Promise<void> {
  try {
    applyLanguageView(await unwrap(commands.languageGet()));
  } catch (failure) {
    console.error("language", failure);
    if (!viewApplied) setLanguage("en");
  }
}

/**
 * Stores a language choice. With `early` the page speaks the choice at once,
 * while the native side stores it and relabels its menus and titles (the
 * first-run picker, where nothing else is on screen to keep); its answer then
 * settles the view, and a failure brings the language in use back.
 */
export function useSetLanguage(): (setting: UiLanguage, options?: { early?: boolean }) => Promise<void> {
  return setLanguageChoice;
}

async function setLanguageChoice(setting: UiLanguage, { early = false }: { early?: boolean } = {}): Promise<void> {
  const before = languageStore.getState();
  if (early) setLanguage(setting === "En" ? "en" : setting === "Es" ? "es" : before.system);
  try {
    applyLanguageView(await unwrap(commands.languageSet(setting)));
  } catch (failure) {
    setLanguage(before.lang);
    throw failure;
  }
}

export function useLanguageSetting(): UiLanguage {
  return languageStore((state) => state.setting);
}

export function useLanguageChosen(): boolean {
  return languageStore((state) => state.chosen);
}

export function useSystemLanguage(): Lang {
  return languageStore((state) => state.system);
}

/** What a language change does besides the store: hooks the root passes in. */
export type LanguageChangeEffects = { refreshQueries(): void; refreshJob(): Promise<void> };

/**
 * Follows "app://language-changed" for this window until the returned
 * function is called; then reads the choice again, so a change made before
 * the subscription was in place is not missed.
 */
export function followLanguage(effects: LanguageChangeEffects): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  events.appLanguageChanged
    .listen((view) => {
      applyLanguageView(view);
      effects.refreshQueries();
      effects.refreshJob().catch((failure: unknown) => console.warn("language refresh", failure));
    })
    .then((stop) => {
      if (stopped) stop();
      else {
        unlisten = stop;
        void loadLanguage();
      }
    })
    .catch((failure: unknown) => console.error("language events", failure));
  return () => {
    stopped = true;
    unlisten?.();
  };
}

/** Test seam: forget which views were applied and which keys were reported. */
export function resetLanguageForTests(): void {
  viewApplied = false;
  reportedMissing.clear();
  languageStore.setState({ lang: "en", setting: "System", chosen: true, system: "en", pseudo: false });
}
