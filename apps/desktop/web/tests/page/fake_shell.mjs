// Serves the page from the executable's asset table (written out by
// apps_desktop_page_dump, with each HTML file's policy) to headless Chromium,
// in place of the window shell: the shell's script interface is a fake that
// answers commands from a table and lets the test send events.

import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { mkdtempSync, readFileSync, existsSync, rmSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { chromium } from "playwright-core";

export const kOrigin = "http://pilvar-page.localhost";

const kTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".png": "image/png" };

/** Writes the asset table into a temporary folder; returns it and its remover. */
export function dumpAssets() {
  const tool = process.env.PILVAR_PAGE_DUMP;
  if (!tool) throw new Error("PILVAR_PAGE_DUMP names no asset dump tool");
  const folder = mkdtempSync(join(tmpdir(), "pilvar-page-"));
  execFileSync(tool, [folder], { stdio: "inherit" });
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

/**
 * The asset table and a browser for the tests of one file: made before
 * them, removed after them. Read its `folder` and `browser` inside a test.
 */
export function pageFixture() {
  const fixture = { folder: null, browser: null };
  let assets = null;
  before(async () => {
    assets = dumpAssets();
    fixture.folder = assets.folder;
    fixture.browser = await launch();
  });
  after(async () => {
    await fixture.browser?.close();
    assets?.remove();
  });
  return fixture;
}

export async function launch() {
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
}

/**
 * A page with the fake shell. `answers` maps a command name to its value;
 * a value {__error: x} rejects with x. Every command's name goes to
 * `__fakeShell.invoked`, and with its arguments and time to
 * `__fakeShell.calls`; every message's operation to `__fakeShell.ops`.
 * The commands named in `held` are answered only once the page calls
 * `__fakeShell.release(name)`, as replies that come late.
 * Console errors and page errors are collected in `problems`.
 */
export async function openPage(browser, folder, { window = "home", answers = {}, platform = "linux", held = [] } = {}) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 760 } });
  await context.route(`${kOrigin}/**`, async (route) => {
    let path = new URL(route.request().url()).pathname;
    if (path === "/" || !existsSync(join(folder, path))) path = "/index.html";
    const headers = { "content-type": kTypes[extname(path)] ?? "application/octet-stream" };
    const policy = join(folder, `${path}.policy`);
    if (existsSync(policy)) headers["content-security-policy"] = readFileSync(policy, "utf8");
    await route.fulfill({ status: 200, headers, body: readFileSync(join(folder, path)) });
  });
  await context.addInitScript(
    ({ window: label, answers, platform, held }) => {
      const invoked = [];
      const calls = [];
      const ops = [];
      const waiting = new Map(held.map((name) => [name, []]));
      let nextId = 1;
      window.__PILVAR__ = { window: label, platform };
      const release = (name) => {
        const replies = waiting.get(name) ?? [];
        waiting.delete(name);
        for (const reply of replies) reply();
      };
      window.__fakeShell = { invoked, calls, ops, answers, release };
      window.webkit = {
        messageHandlers: {
          pilvar: {
            async postMessage(text) {
              const message = JSON.parse(text);
              ops.push(message.op);
              if (message.op === "listen") return JSON.stringify({ ok: true, value: nextId++ });
              if (message.op !== "invoke") return JSON.stringify({ ok: true, value: null });
              invoked.push(message.command);
              calls.push({ command: message.command, args: message.args, at: performance.now() });
              if (waiting.has(message.command)) await new Promise((reply) => waiting.get(message.command).push(reply));
              const answer = answers[message.command] ?? null;
              if (answer !== null && typeof answer === "object" && "__error" in answer)
                return JSON.stringify({ ok: false, error: answer.__error });
              return JSON.stringify({ ok: true, value: answer });
            },
          },
        },
      };
    },
    { window, answers, platform, held },
  );
  const page = await context.newPage();
  const problems = [];
  page.on("console", (message) => {
    // A browser asks for /favicon.ico past any route; a window of the program never does.
    if (message.type() !== "error" || message.location().url.endsWith("/favicon.ico")) return;
    problems.push(`${message.text()} (${message.location().url})`);
  });
  page.on("pageerror", (error) => problems.push(error.message));
  return { page, problems, close: () => context.close() };
}

/** Sends an event to the page as the shell does. */
export function sendEvent(page, event, payload) {
  return page.evaluate(([name, value]) => window.__PILVAR__.deliver(name, value), [event, payload]);
}

export function screenshotPath(name) {
  const folder = process.env.PILVAR_PAGE_SHOTS;
  if (!folder) return null;
  mkdirSync(folder, { recursive: true });
  return join(folder, `${name}.png`);
}

export function languageView(lang) {
  return { setting: lang === "es" ? "Es" : "En", lang, chosen: true, system: "en", pseudo: false };
}

export const kNoIntake = { window: "home", job: null, error: null, opening: false };

/** The message catalogue of a language, as pilvar-core holds it. */
export function catalogue(lang) {
  const file = fileURLToPath(new URL(`../../../../../pilvar-core/data/i18n/${lang}.json`, import.meta.url));
  return JSON.parse(readFileSync(file, "utf8"));
}

const catalogues = new Map();

/** The catalogue's text of `key` in `lang` with its placeholders filled. */
export function catalogueText(lang, key, values = {}) {
  if (!catalogues.has(lang)) catalogues.set(lang, catalogue(lang));
  return catalogues.get(lang)[key].replace(/\{(\w+)\}/g, (_, name) => values[name] ?? `{${name}}`);
}

/** Settings as the shell stores them, the page tests' usual ones with `changes` over them. */
export function settingsFixture(changes = {}) {
  return {
    schema_version: 1,
    defaults: { page_size: "Letter" },
    use_region_paper_size: false,
    after_save: "ShowConfirmation",
    keep_original_extension: false,
    keep_running: false,
    last_paste_folder: "/home/someone/Documents",
    right_click: "NotAsked",
    ui_language: "System",
    language_chosen: true,
    ...changes,
  };
}

/** The page's violations of accessibility levels A and AA, as axe-core finds them. */
export async function axeViolations(page) {
  // Colours are read once every entrance and eased colour has finished.
  await animationsDone(page);
  // Evaluated scripts are not subject to the page's policy, so axe runs without an inline script.
  await page.evaluate(readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8"));
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa"] } });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
}

/** Waits until every animation and transition of the page that ends has ended (a dialog that fades in, say). */
export function animationsDone(page) {
  return page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity)
        .map((animation) => animation.finished.catch(() => null)),
    ),
  );
}

/** The arguments of every call of `command` so far. */
export const calls = (page, command) =>
  page.evaluate((name) => window.__fakeShell.calls.filter((call) => call.command === name).map((call) => call.args), command);

/**
 * Polls `check` in the page until it holds (the page's policy forbids the browser's own polling, which evaluates text).
 * The patience is Playwright's own for a locator: a loaded machine can take seconds over what is quick alone.
 */
export async function waitUntil(page, check, arg, timeout = 30000) {
  const end = Date.now() + timeout;
  while (!(await page.evaluate(check, arg))) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${check}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/** Waits for the `count`th call of `command`; the arguments of its calls. */
export async function waitForCall(page, command, count = 1) {
  await waitUntil(page, ([name, n]) => window.__fakeShell.calls.filter((call) => call.command === name).length >= n, [command, count]);
  return calls(page, command);
}
