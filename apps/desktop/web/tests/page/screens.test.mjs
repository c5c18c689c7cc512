// Home, the Settings and About screens, the crash banner and the close
// question, in headless Chromium against the asset table with a fake shell.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, it } from "node:test";
import { animationsDone, catalogueText, kNoIntake, kOrigin, languageView, openPage, pageFixture, screenshotPath, sendEvent, settingsFixture, waitForCall } from "./fake_shell.mjs";

const require = createRequire(import.meta.url);
const text = catalogueText;

const kSettings = settingsFixture();
const kRightClick = { supported: true, mechanism: "Registry", ask_consent: true, enabled: false, extensions: [".md", ".txt"], placement: null };
const kAppInfo = {
  engine: { name: "pilvar", version: "1.0.0", targetOs: "linux", targetArch: "x86_64" },
  appVersion: "1.0.0",
  shellVersion: "1",
  osName: "Linux",
  osVersion: "6",
  canKeepRunning: false,
};

function answers(lang, extra = {}) {
  return {
    language_get: languageView(lang),
    intake_current: kNoIntake,
    take_splash: false,
    settings_get: { settings: kSettings, notice: null, region_page_size: "A4" },
    options_check: [],
    settings_set: kSettings,
    right_click_status: kRightClick,
    app_info: kAppInfo,
    crash_last: false,
    about_licences: "component 1.0\nMIT licence",
    ...extra,
  };
}

const fixture = pageFixture();

/** Opens the page and waits for Home; runs `body`, then closes the page even when it failed. */
async function withPage(options, body) {
  const opened = await openPage(fixture.browser, fixture.folder, options);
  try {
    await opened.page.goto(`${kOrigin}/`);
    await opened.page.locator("[data-view]").first().waitFor();
    await body(opened.page, opened.problems);
  } finally {
    await opened.close();
  }
}

async function axeViolations(page) {
  // Colours are read once the dialogs' entrances and the controls' eased
  // colours have finished: a half-faded button is no contrast fault.
  await animationsDone(page);
  // Evaluated scripts are not subject to the page's policy.
  await page.evaluate(readFileSync(require.resolve("axe-core/axe.min.js"), "utf8"));
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa"] } });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
}

const calls = (page, command) =>
  page.evaluate((name) => window.__fakeShell.calls.filter((call) => call.command === name), command);

async function shoot(page, name) {
  const shot = screenshotPath(name);
  if (shot) await page.screenshot({ path: shot });
}

describe("each view in both languages", () => {
  for (const lang of ["en", "es"]) {
    it(`draws Home, Settings and About in ${lang}`, async () => {
      await withPage({ answers: answers(lang) }, async (page, problems) => {
        await page.getByText(text(lang, "home.drop"), { exact: true }).waitFor();
        await page.getByRole("button", { name: text(lang, "home.open") }).waitFor();
        await page.getByRole("button", { name: text(lang, "home.paste") }).waitFor();
        await page.getByText(text(lang, "home.privacy"), { exact: true }).waitFor();
        await page.getByRole("region", { name: text(lang, "settings.section.right_click") }).waitFor();
        assert.equal(await page.getAttribute("html", "lang"), lang);
        await shoot(page, `home-${lang}`);

        await page.getByRole("button", { name: text(lang, "settings.open") }).click();
        await page.getByRole("heading", { level: 1, name: text(lang, "settings.title") }).waitFor();
        for (const key of ["language", "defaults", "after_save", "file_names", "right_click", "about"])
          await page.getByRole("heading", { level: 2, name: text(lang, `settings.section.${key}`) }).waitFor();
        // The App section needs a program that can keep running without windows.
        assert.equal(await page.getByRole("heading", { name: text(lang, "settings.section.app") }).count(), 0);
        await page.getByText(text(lang, "settings.region_hint", { size: text(lang, "options.page_size.a4") })).waitFor();
        await page.getByRole("radio", { name: text(lang, "settings.after_save.show_confirmation") }).waitFor();
        await shoot(page, `settings-${lang}`);

        await page.getByRole("button", { name: text(lang, "settings.about.open", { name: "Pilvar" }) }).click();
        await page.getByRole("heading", { level: 1, name: text(lang, "about.title", { name: "Pilvar" }) }).waitFor();
        await page.getByText(text(lang, "about.version", { version: "1.0.0" })).waitFor();
        await page.getByRole("button", { name: text(lang, "support.copy_diagnostics") }).waitFor();
        await shoot(page, `about-${lang}`);
        assert.deepEqual(problems, []);
      });
    });
  }

  it("shows the first-run picker with the system's language suggested, and leaves it for the banner once chosen", async () => {
    const firstRun = { setting: "System", lang: "es", chosen: false, system: "es", pseudo: false };
    await withPage(
      { answers: answers("es", { language_get: firstRun, language_set: languageView("en"), crash_last: true }) },
      async (page) => {
        const picker = page.getByRole("region", { name: "Choose your language · Elige tu idioma" });
        await picker.waitFor();
        assert.equal(await page.getByRole("region", { name: text("es", "home.crash.label") }).count(), 0);
        assert.equal(await page.getByRole("region", { name: text("es", "settings.section.right_click") }).count(), 0);
        assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Español");
        await shoot(page, "home-first-run");
        await page.getByRole("button", { name: "English" }).click();
        await page.getByRole("region", { name: text("en", "home.crash.label") }).waitFor();
        assert.equal(await picker.count(), 0);
        assert.deepEqual((await calls(page, "language_set")).map((call) => call.args), [{ setting: "En" }]);
      },
    );
  });
});

describe("the Settings screen", () => {
  it("sends the whole record once, 250 ms after the last of two quick edits", async () => {
    await withPage({ answers: answers("en") }, async (page) => {
      await page.getByRole("button", { name: "Settings" }).click();
      // The page's clock stands still between the two edits, as for a quick hand: on a loaded
      // machine the driver's two clicks can land more than the wait apart.
      await page.clock.install();
      await page.clock.pauseAt(Date.now() + 1000);
      // The time of each edit is taken in the page, as the click that makes it arrives.
      await page.evaluate(() =>
        document.addEventListener("click", () => (window.__lastEdit = performance.now()), { capture: true }),
      );
      const extension = page.getByRole("switch", { name: text("en", "settings.keep_extension") });
      await extension.click();
      await page.getByRole("radio", { name: text("en", "settings.after_save.close_window"), exact: true }).check();
      const lastEdit = await page.evaluate(() => window.__lastEdit);
      await page.clock.runFor(600);
      const sets = await calls(page, "settings_set");
      assert.equal(sets.length, 1);
      assert.equal((await calls(page, "options_check")).length, 1);
      assert.ok(sets[0].at - lastEdit >= 245, `sent ${sets[0].at - lastEdit} ms after the last edit`);
      assert.deepEqual(sets[0].args.settings, { ...kSettings, keep_original_extension: true, after_save: "CloseWindow" });
      assert.equal(await extension.getAttribute("aria-checked"), "true");
    });
  });

  it("shows every option section for new PDFs, without the document title, and sends an edit there in the record", async () => {
    await withPage({ answers: answers("en") }, async (page) => {
      await page.getByRole("button", { name: "Settings" }).click();
      const defaults = page.locator(".settings-defaults");
      for (const key of ["page", "images", "pdf", "text", "data", "code", "table", "lyrics", "notebook", "plain_text", "markdown", "more"])
        await defaults.getByText(text("en", `options.section.${key}`), { exact: true }).first().waitFor();
      assert.equal(await defaults.getByText(text("en", "options.doc_title"), { exact: true }).count(), 0);
      assert.equal(await defaults.getByText(text("en", "options.section.output"), { exact: true }).count(), 0);
      await defaults.getByRole("radio", { name: "Landscape", exact: true }).click();
      await waitForCall(page, "settings_set");
      const sets = await calls(page, "settings_set");
      assert.equal(sets.length, 1);
      assert.deepEqual(sets[0].args.settings, { ...kSettings, defaults: { ...kSettings.defaults, orientation: "Landscape" } });
    });
  });

  it("sends a pending edit when Done is pressed, and nothing when the check reports an issue", async () => {
    await withPage({ answers: answers("en") }, async (page) => {
      await page.getByRole("button", { name: "Settings" }).click();
      await page.getByRole("switch", { name: text("en", "settings.region") }).click();
      await page.getByRole("button", { name: text("en", "settings.done") }).click();
      await page.getByText(text("en", "home.drop"), { exact: true }).waitFor();
      const sets = await calls(page, "settings_set");
      assert.equal(sets.length, 1);
      assert.equal(sets[0].args.settings.use_region_paper_size, true);

      await page.evaluate(() => {
        window.__fakeShell.answers.options_check = [{ field: "margin_top", code: "range", vars: {} }];
      });
      await page.getByRole("button", { name: "Settings" }).click();
      await page.getByRole("switch", { name: text("en", "settings.keep_extension") }).click();
      await page.keyboard.press("Escape");
      await page.getByText(text("en", "home.drop"), { exact: true }).waitFor();
      assert.equal((await calls(page, "settings_set")).length, 1);
      assert.equal((await calls(page, "options_check")).length, 2);
    });
  });

  it("shows the recovered notice until dismissed, a save failure in the error line, and the right-click switch's call", async () => {
    const failure = {
      kind: "settings",
      code: "settings.write",
      message: "Your settings could not be saved: disk full",
      detail: "disk full",
      hint: null,
      texts: [],
    };
    await withPage(
      {
        answers: answers("en", {
          settings_get: { settings: kSettings, notice: "Recovered", region_page_size: "Letter" },
          settings_set: { __error: failure },
          right_click_set: { ...kRightClick, ask_consent: false, enabled: true },
        }),
      },
      async (page) => {
        await page.getByRole("button", { name: "Settings" }).click();
        const notice = page.getByRole("status").filter({ hasText: text("en", "settings.notice.recovered") });
        await notice.waitFor();
        assert.deepEqual(await axeViolations(page), []);
        await page.getByRole("button", { name: text("en", "convert.dismiss") }).click();
        assert.equal(await notice.count(), 0);
        assert.equal((await calls(page, "settings_dismiss_notice")).length, 1);

        await page.getByRole("switch", { name: text("en", "settings.keep_extension") }).click();
        await page.getByRole("alert").filter({ hasText: failure.message }).waitFor();

        const label = text("en", "settings.right_click.switch", { label: text("en", "shell.save_as_pdf") });
        const rightClick = page.getByRole("switch", { name: label });
        await rightClick.click();
        // Locators wait without evaluating strings in the page, which its
        // content-security policy forbids.
        await page.getByRole("switch", { name: label, checked: true, disabled: false }).waitFor();
        assert.deepEqual((await calls(page, "right_click_set")).map((call) => call.args), [{ enabled: true }]);
      },
    );
  });

  it("asks for the language chosen even when the screen's record arrives before the change reaches it", async () => {
    await withPage({ answers: answers("en", { language_set: languageView("es") }), held: ["settings_get"] }, async (page) => {
      await page.getByRole("button", { name: "Settings" }).click();
      const select = page.getByRole("combobox", { name: text("en", "settings.section.language") });
      // The list holds the choice, the record's reply draws the screen again, then the change arrives.
      await select.evaluate((element) => {
        element.value = "Es";
      });
      await page.evaluate(() => window.__fakeShell.release("settings_get"));
      await page.getByRole("heading", { level: 2, name: text("en", "settings.section.defaults") }).waitFor();
      await select.evaluate((element) => element.dispatchEvent(new Event("change", { bubbles: true })));
      assert.deepEqual(await waitForCall(page, "language_set"), [{ setting: "Es" }]);
      await page.getByRole("heading", { level: 1, name: text("es", "settings.title") }).waitFor();
      assert.equal(await page.getByRole("combobox", { name: text("es", "settings.section.language") }).inputValue(), "Es");
    });
  });

  it("shows the choice while it is sent, and the saved language again when it could not be", async () => {
    const failure = { kind: "settings", code: "settings.write", message: "disk full", detail: "disk full", hint: null, texts: [] };
    await withPage({ answers: answers("en", { language_set: { __error: failure } }), held: ["language_set"] }, async (page) => {
      await page.getByRole("button", { name: "Settings" }).click();
      const select = page.getByRole("combobox", { name: text("en", "settings.section.language") });
      await select.selectOption("Es");
      await waitForCall(page, "language_set");
      assert.equal(await select.inputValue(), "Es");
      await page.evaluate(() => window.__fakeShell.release("language_set"));
      await page.getByRole("alert").filter({ hasText: failure.message }).waitFor();
      assert.equal(await select.inputValue(), "En");
    });
  });

  // A late reply runs its follow-up code inside the next user event: the person picks Spanish,
  // whose reply is held, and the screen draws itself again in Spanish between their next choice
  // and the page's handler for it.
  async function withLateLanguage(body) {
    await withPage({ answers: answers("en", { language_set: languageView("es") }), held: ["language_set"] }, async (page) => {
      await page.getByRole("button", { name: "Settings" }).click();
      await page.getByRole("combobox", { name: text("en", "settings.section.language") }).selectOption("Es");
      await waitForCall(page, "language_set");
      await body(page);
    });
  }

  it("sends the page size chosen for new PDFs even when a late reply draws the screen before the change reaches it", async () => {
    await withLateLanguage(async (page) => {
      const size = await page.getByRole("combobox", { name: text("en", "options.size") }).elementHandle();
      await size.evaluate((element) => {
        element.value = "A4";
      });
      await page.evaluate(() => window.__fakeShell.release("language_set"));
      await page.getByRole("heading", { level: 1, name: text("es", "settings.title") }).waitFor();
      await size.evaluate((element) => element.dispatchEvent(new Event("change", { bubbles: true })));
      const [set] = await waitForCall(page, "settings_set");
      assert.equal(set.settings.defaults.page_size, "A4");
      assert.equal(await size.evaluate((element) => element.value), "A4");
    });
  });

  for (const { role, key, edit } of [
    { role: "radio", key: "settings.after_save.close_window", edit: { after_save: "CloseWindow" } },
    { role: "switch", key: "settings.keep_extension", edit: { keep_original_extension: true } },
  ]) {
    it(`sends the ${role} clicked even when a late reply draws the screen inside the click`, async () => {
      await withLateLanguage(async (page) => {
        const control = await page.getByRole(role, { name: text("en", key), exact: true }).elementHandle();
        // The reply lands once the click has reached the page, before the page's own handler.
        await page.evaluate(() =>
          window.addEventListener("click", () => window.__fakeShell.release("language_set"), { capture: true, once: true }),
        );
        await control.click();
        assert.deepEqual(await waitForCall(page, "settings_set"), [{ settings: { ...kSettings, ...edit } }]);
        await page.getByRole("heading", { level: 1, name: text("es", "settings.title") }).waitFor();
        assert.equal(await control.evaluate((element) => element.checked ?? element.getAttribute("aria-checked") === "true"), true);
      });
    });
  }

  for (const { field, name, open, sent, expected } of [
    { field: "author", name: text("en", "options.author"), sent: (defaults) => defaults.author, expected: "7" },
    {
      field: "header's left part",
      name: text("en", "options.slot_label", { part: text("en", "options.header"), slot: text("en", "options.slot.left") }),
      sent: (defaults) => defaults.header.left,
      expected: "7",
    },
    {
      field: "top margin",
      name: text("en", "options.margin.top"),
      // One inch, typed on to seventeen.
      open: (page) => page.locator(".settings-defaults").getByRole("radio", { name: "Custom", exact: true }).click(),
      sent: (defaults) => defaults.margins.Custom.top,
      expected: 17 * 72,
    },
  ]) {
    it(`keeps a key typed in the ${field} when a late reply draws the screen before the typing reaches the page`, async () => {
      await withLateLanguage(async (page) => {
        // What opening the field sends is counted before the key: counted
        // while still on its way, it was taken for the key's.
        const opened = open ? (await open(page), 1) : 0;
        const box = await page.getByRole("textbox", { name, exact: true }).elementHandle();
        const before = (await waitForCall(page, "settings_set", opened)).length;
        await box.focus();
        await page.keyboard.press("End");
        // The reply lands once the key's text has reached the page, before the page's own handler.
        await page.evaluate(() =>
          window.addEventListener("input", () => window.__fakeShell.release("language_set"), { capture: true, once: true }),
        );
        await page.keyboard.press("7");
        await page.getByRole("heading", { level: 1, name: text("es", "settings.title") }).waitFor();
        assert.match(await box.evaluate((element) => element.value), /7$/);
        const sets = await waitForCall(page, "settings_set", before + 1);
        assert.equal(sent(sets.at(-1).settings.defaults), expected);
      });
    });
  }

  it("scrolls only its own part, no further than its last card, and keeps its Done header in view", async () => {
    await withPage({ answers: answers("en") }, async (page) => {
      await page.getByRole("button", { name: "Settings" }).click();
      const screen = page.locator('[data-view="settings"]');
      await screen.locator("h1").waitFor();
      await page.waitForTimeout(200);
      await page.mouse.move(550, 400);
      for (let step = 0; step < 60; ++step) await page.mouse.wheel(0, 400);
      await page.waitForTimeout(200);
      const seen = await page.evaluate(() => {
        const main = document.querySelector('[data-view="settings"] .screen-main');
        const sections = main.querySelectorAll(".settings-section");
        const last = sections[sections.length - 1].getBoundingClientRect();
        const header = document.querySelector('[data-view="settings"] .screen-header').getBoundingClientRect();
        return {
          documentScroll: document.scrollingElement.scrollTop,
          documentTall: document.scrollingElement.scrollHeight - window.innerHeight,
          headerTop: header.top,
          belowLastCard: main.getBoundingClientRect().bottom - last.bottom,
        };
      });
      assert.equal(seen.documentScroll, 0, "the document itself never scrolls");
      assert.ok(seen.documentTall <= 0, `the document is ${seen.documentTall} px taller than the window`);
      assert.equal(seen.headerTop, 0, "Done stays at the top");
      // The end of the scrolling part is the last card and the column's padding.
      assert.ok(seen.belowLastCard >= 0 && seen.belowLastCard < 100, `${seen.belowLastCard} px below the last card`);
    });
  });

  it("leaves Escape to a focused select", async () => {
    await withPage({ answers: answers("en") }, async (page) => {
      await page.getByRole("button", { name: "Settings" }).click();
      await page.getByRole("combobox", { name: text("en", "settings.section.language") }).focus();
      await page.keyboard.press("Escape");
      await page.waitForTimeout(50);
      assert.equal(await page.getByRole("heading", { level: 1, name: "Settings" }).count(), 1);
    });
  });
});

describe("the About screen", () => {
  it("returns from the licences to About and then to Settings on Escape", async () => {
    await withPage({ answers: answers("en") }, async (page, problems) => {
      await page.getByRole("button", { name: "Settings" }).click();
      await page.getByRole("button", { name: text("en", "settings.about.open", { name: "Pilvar" }) }).click();
      await page.getByRole("button", { name: text("en", "about.licences") }).click();
      await page.getByLabel(text("en", "about.licences")).filter({ hasText: "MIT licence" }).waitFor();
      assert.deepEqual(await axeViolations(page), []);
      await page.keyboard.press("Escape");
      await page.getByRole("heading", { level: 1, name: "About Pilvar" }).waitFor();
      await page.keyboard.press("Escape");
      await page.getByRole("heading", { level: 1, name: "Settings" }).waitFor();
      assert.deepEqual(problems, []);
    });
  });

  it("reads Copied after a copy succeeds, and shows a failed copy in its error line", async () => {
    const failure = {
      kind: "diagnostics",
      code: "diagnostics.copy_failed",
      message: "The diagnostics couldn't be copied: no clipboard",
      detail: "no clipboard",
      hint: null,
      texts: [],
    };
    await withPage({ answers: answers("en", { diagnostics_copy: { __error: failure } }) }, async (page) => {
      await sendEvent(page, "app://open-about", null);
      const copy = page.getByRole("button", { name: text("en", "support.copy_diagnostics") });
      await copy.click();
      await page.getByRole("alert").filter({ hasText: failure.message }).waitFor();
      await page.evaluate(() => {
        window.__fakeShell.answers.diagnostics_copy = null;
      });
      await copy.click();
      await page.getByRole("button", { name: text("en", "support.copied") }).waitFor();
      assert.equal(await page.getByRole("alert").count(), 0);
    });
  });
});

describe("the recovered-settings notice", () => {
  it("shows on Home at start and goes once dismissed", async () => {
    const recovered = { settings: kSettings, notice: "Recovered", region_page_size: "A4" };
    await withPage({ answers: answers("en", { settings_get: recovered }) }, async (page) => {
      const notice = page.getByRole("status").filter({ hasText: text("en", "settings.notice.recovered") });
      await notice.waitFor();
      await notice.getByRole("button", { name: text("en", "convert.dismiss") }).click();
      await notice.waitFor({ state: "detached" });
      await waitForCall(page, "settings_dismiss_notice");
    });
  });
});

describe("the crash banner", () => {
  it("appears for a crash of the last run and goes once dismissed", async () => {
    await withPage({ answers: answers("en", { crash_last: true, crash_dismiss: null }) }, async (page) => {
      const banner = page.getByRole("region", { name: text("en", "home.crash.label") });
      await banner.waitFor();
      await banner.getByText(text("en", "home.crash.title", { name: "Pilvar" })).waitFor();
      assert.deepEqual(await axeViolations(page), []);
      await shoot(page, "home-crash-en");
      await banner.getByRole("button", { name: text("en", "home.crash.dismiss") }).click();
      await page.locator('section[aria-label="Crash report"]').waitFor({ state: "detached" });
      assert.equal((await calls(page, "crash_dismiss")).length, 1);
    });
  });

  it("stays when the dismissal fails", async () => {
    await withPage({ answers: answers("en", { crash_last: true, crash_dismiss: { __error: "no record" } }) }, async (page) => {
      const banner = page.getByRole("region", { name: text("en", "home.crash.label") });
      await banner.waitFor();
      await banner.getByRole("button", { name: text("en", "home.crash.dismiss") }).click();
      await page.waitForTimeout(100);
      assert.equal(await banner.count(), 1);
    });
  });
});

describe("the close question of a paste window", () => {
  const job = { job: 3, doc: 0, rev: 1, file_name: "Pasted text", options: {}, rendered: null, failed: null, skipped: null, files: [] };
  const pasteWindow = (lang) =>
    answers(lang, { intake_current: { window: "job-2", job, error: null, opening: false }, window_close: "AskDiscard" });
  const closeArgs = async (page) => (await calls(page, "window_close")).map((call) => call.args.discard);

  it("keeps the window on Cancel, asks again on the next close, and closes on Discard", async () => {
    await withPage({ window: "job-2", answers: pasteWindow("en") }, async (page) => {
      await page.locator('[data-view="job"]').waitFor();
      await sendEvent(page, "app://close-requested", null);
      const dialog = page.getByRole("alertdialog", { name: text("en", "paste.discard.title") });
      await dialog.waitFor();
      // A second request while the question is open changes nothing.
      await sendEvent(page, "app://close-requested", null);
      assert.deepEqual(await axeViolations(page), []);
      await dialog.getByRole("button", { name: text("en", "paste.discard.cancel") }).click();
      await dialog.waitFor({ state: "detached" });
      assert.deepEqual(await closeArgs(page), [false]);

      await sendEvent(page, "app://close-requested", null);
      await dialog.waitFor();
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
      assert.deepEqual(await closeArgs(page), [false, false]);

      await sendEvent(page, "app://close-requested", null);
      await dialog.getByRole("button", { name: text("en", "paste.discard.confirm") }).click();
      await dialog.waitFor({ state: "detached" });
      assert.deepEqual(await closeArgs(page), [false, false, false, true]);
    });
  });

  it("asks in Spanish", async () => {
    await withPage({ window: "job-2", answers: pasteWindow("es") }, async (page) => {
      await page.locator('[data-view="job"]').waitFor();
      await sendEvent(page, "app://close-requested", null);
      await page.getByRole("alertdialog", { name: text("es", "paste.discard.title") }).waitFor();
      await page.getByRole("button", { name: text("es", "paste.discard.confirm") }).waitFor();
    });
  });
});

/**
 * Presses Tab until the focus comes back to where it started and answers
 * the controls it reached, each by its role and accessible text.
 */
async function tabStops(page) {
  await page.evaluate(() => {
    document.activeElement?.blur?.();
    window.getSelection()?.removeAllRanges();
  });
  const reached = [];
  for (let step = 0; step < 400; step += 1) {
    await page.keyboard.press("Tab");
    const name = await page.evaluate(() => {
      const element = document.activeElement;
      if (!element || element === document.body) return null;
      if (!element.dataset.tabProbe) element.dataset.tabProbe = String(Math.random());
      return element.dataset.tabProbe;
    });
    if (name === null) continue;
    if (reached.includes(name)) break;
    reached.push(name);
  }
  return reached;
}

/** The probes of every control a person should reach: enabled, shown, and for a radio group the chosen radio. */
function controlsToReach(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("button, select, input, a[href], [tabindex='0']")]
      .filter((element) => !element.disabled && element.getClientRects().length > 0)
      .filter((element) => !(element.type === "radio" && !element.checked))
      // A segmented choice is one tab stop; arrow keys move inside it.
      .filter((element) => !(element.getAttribute("role") === "radio" && element.tabIndex === -1))
      .map((element) => element.dataset.tabProbe ?? `missed: ${element.outerHTML.slice(0, 80)}`),
  );
}

describe("keyboard-only use", () => {
  it("reaches every control of Home, Settings and About with Tab, and opens the screens with the keyboard", async () => {
    await withPage({ answers: answers("en", { crash_last: true }) }, async (page) => {
      await page.getByRole("region", { name: text("en", "home.crash.label") }).waitFor();
      const home = await tabStops(page);
      assert.deepEqual((await controlsToReach(page)).sort(), [...home].sort());

      await page.getByRole("button", { name: "Settings" }).focus();
      await page.keyboard.press("Enter");
      await page.getByRole("radio", { name: text("en", "settings.after_save.show_confirmation") }).waitFor();
      const settings = await tabStops(page);
      assert.deepEqual((await controlsToReach(page)).sort(), [...settings].sort());
      // Arrow keys move the choice inside the group.
      await page.getByRole("radio", { name: text("en", "settings.after_save.show_confirmation") }).focus();
      await page.keyboard.press("ArrowDown");
      assert.equal(await page.getByRole("radio", { name: text("en", "settings.after_save.open_pdf_and_close") }).isChecked(), true);

      await page.getByRole("button", { name: text("en", "settings.about.open", { name: "Pilvar" }) }).focus();
      await page.keyboard.press("Enter");
      await page.getByRole("heading", { level: 1, name: "About Pilvar" }).waitFor();
      const about = await tabStops(page);
      assert.deepEqual((await controlsToReach(page)).sort(), [...about].sort());
    });
  });
});

describe("accessibility of Home and Settings", () => {
  it("finds no level A or AA violation on Home with its question and on the first run, nor on Settings", async () => {
    await withPage({ answers: answers("en") }, async (page) => {
      await page.getByRole("region", { name: text("en", "settings.section.right_click") }).waitFor();
      assert.deepEqual(await axeViolations(page), []);
      await page.getByRole("button", { name: "Settings" }).click();
      await page.getByRole("heading", { level: 2, name: text("en", "settings.section.after_save") }).waitFor();
      assert.deepEqual(await axeViolations(page), []);
    });
    const firstRun = { setting: "System", lang: "en", chosen: false, system: "en", pseudo: false };
    await withPage({ answers: answers("en", { language_get: firstRun }) }, async (page) => {
      await page.getByRole("region", { name: "Choose your language · Elige tu idioma" }).waitFor();
      assert.deepEqual(await axeViolations(page), []);
    });
  });
});

describe("the splash", () => {
  for (const [how, end] of [
    ["Escape", (page) => page.keyboard.press("Escape")],
    ["a click", (page) => page.getByRole("status", { name: text("en", "splash.label") }).click()],
  ]) {
    it(`ends at once on ${how}, fading out`, async () => {
      await withPage({ answers: answers("en", { take_splash: true }) }, async (page) => {
        const splash = page.getByRole("status", { name: text("en", "splash.label") });
        await splash.waitFor();
        await splash.getByText(text("en", "splash.credit", { publisher: text("en", "app.publisher") })).waitFor();
        const started = Date.now();
        await end(page);
        assert.equal(await splash.getAttribute("data-phase"), "leaving");
        await splash.waitFor({ state: "detached" });
        assert.ok(Date.now() - started < 1500, "the splash did not wait for its two seconds");
      });
    });
  }
});

describe("the right-click question", () => {
  it("stays with its error when the answer fails, and goes once an answer is taken", async () => {
    const failure = {
      kind: "io",
      code: "shell.register",
      message: "The right-click menu item couldn't be added: read-only folder",
      detail: "read-only folder",
      hint: null,
      texts: [],
    };
    await withPage({ answers: answers("en", { right_click_set: { __error: failure } }) }, async (page) => {
      const question = page.getByRole("region", { name: text("en", "settings.section.right_click") });
      await question.getByRole("button", { name: text("en", "home.right_click.add"), exact: true }).click();
      await question.getByRole("alert").filter({ hasText: failure.message }).waitFor();
      assert.equal(await question.getByRole("button", { name: text("en", "home.right_click.not_now") }).isEnabled(), true);
      await page.evaluate((view) => {
        window.__fakeShell.answers.right_click_set = view;
      }, { ...kRightClick, ask_consent: false });
      await question.getByRole("button", { name: text("en", "home.right_click.not_now") }).click();
      await question.waitFor({ state: "detached" });
      assert.deepEqual((await calls(page, "right_click_set")).map((call) => call.args), [{ enabled: true }, { enabled: false }]);
    });
  });
});
