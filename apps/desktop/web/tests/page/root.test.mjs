import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { axeViolations, catalogue, kNoIntake, kOrigin, languageView, openPage, screenshotPath, sendEvent, pageFixture, waitUntil } from "./fake_shell.mjs";

const held = pageFixture();

describe("the page's root", () => {
  for (const lang of ["en", "es"]) {
    it(`draws Home in ${lang} with no console error`, async () => {
      const { page, problems, close } = await openPage(held.browser, held.folder, {
        answers: { language_get: languageView(lang), intake_current: kNoIntake, take_splash: false },
      });
      try {
        await page.goto(`${kOrigin}/`);
        await page.getByRole("heading", { level: 1, name: "Pilvar" }).waitFor();
        await page.getByText(catalogue(lang)["app.tagline"], { exact: true }).waitFor();
        assert.equal(await page.getAttribute("html", "lang"), lang);
        const shot = screenshotPath(`root-${lang}`);
        if (shot) await page.screenshot({ path: shot });
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }

  it("follows a language change sent by the native side", async () => {
    const { page, problems, close } = await openPage(held.browser, held.folder, {
      answers: { language_get: languageView("en"), intake_current: kNoIntake, take_splash: false },
    });
    try {
      await page.goto(`${kOrigin}/`);
      await page.getByText(catalogue("en")["app.tagline"], { exact: true }).waitFor();
      // The page asks for the language again once it listens; answer Spanish from now on.
      await page.evaluate(() => {
        window.__fakeShell.answers.language_get = { setting: "Es", lang: "es", chosen: true, system: "en", pseudo: false };
      });
      await sendEvent(page, "app://language-changed", languageView("es"));
      await page.getByText(catalogue("es")["app.tagline"], { exact: true }).waitFor();
      assert.equal(await page.getAttribute("html", "lang"), "es");
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  it("shows a job attached before the page listened, and ignores intake for other windows", async () => {
    const file = (id, name) => ({ id, name, folder: null, kind: "Markdown", pages: null, data: null, converts: true,
      output_name: name.replace(/\.md$/, ".pdf"), renamed: false, status: "Ready", reason: null });
    const job = { job: 3, doc: 1, rev: 1, mode: "Separate", selected: 1, file_name: "notes.md", options: {}, rendered: null,
      failed: null, skipped: null, busy: false, files: [file(1, "notes.md"), file(2, "todo.md")] };
    const { page, close } = await openPage(held.browser, held.folder, {
      window: "job-2",
      answers: {
        language_get: languageView("en"),
        intake_current: { window: "job-2", job, error: null, opening: false },
        take_splash: false,
      },
    });
    try {
      await page.goto(`${kOrigin}/`);
      await page.getByRole("button", { name: "notes.md", exact: true }).waitFor();
      await sendEvent(page, "intake://job-created", {
        window: "job-9",
        job: { ...job, job: 4, file_name: "other.md", files: [file(1, "other.md"), file(2, "more.md")] },
        error: null,
        opening: false,
      });
      await page.waitForTimeout(50);
      assert.equal(await page.getByRole("button", { name: "notes.md", exact: true }).count(), 1);
      assert.equal(await page.getByRole("button", { name: "other.md", exact: true }).count(), 0);
    } finally {
      await close();
    }
  });

  it("shows a job window's opening frame, never Home, until its job comes; a failed open goes to Home", async () => {
    const en = catalogue("en");
    const file = (id, name) => ({ id, name, folder: null, kind: "Markdown", pages: null, data: null, converts: true,
      output_name: name.replace(/\.md$/, ".pdf"), renamed: false, status: "Ready", reason: null });
    const job = { job: 3, doc: 1, rev: 1, mode: "Separate", selected: 1, file_name: "notes.md", options: {}, rendered: null,
      failed: null, skipped: null, busy: false, files: [file(1, "notes.md"), file(2, "todo.md")] };
    const error = { kind: "io", code: "engine.read", message: "can't be read", detail: null, hint: null, texts: [] };
    for (const label of ["job-2", "job-5"]) {
      const { page, problems, close } = await openPage(held.browser, held.folder, {
        window: label,
        answers: {
          language_get: languageView("en"),
          intake_current: { window: label, job: null, error: null, opening: true },
          take_splash: false,
        },
        held: ["intake_current"],
      });
      try {
        await page.goto(`${kOrigin}/`);
        // Before the intake is read, and while it says the files are on their way.
        await page.locator('[data-view="opening"]').waitFor();
        await page.evaluate(() => window.__fakeShell.release("intake_current"));
        await page.getByRole("status", { name: en["home.opening"] }).waitFor();
        assert.equal(await page.getByRole("heading", { level: 1, name: "Pilvar" }).count(), 0);
        if (label === "job-2") {
          await sendEvent(page, "intake://job-created", { window: label, job, error: null, opening: false });
          await page.getByRole("button", { name: "notes.md", exact: true }).waitFor();
        } else {
          await sendEvent(page, "intake://job-created", { window: label, job: null, error, opening: false });
          await page.getByText("can't be read", { exact: true }).waitFor();
          await page.getByRole("heading", { level: 1, name: "Pilvar" }).waitFor();
        }
        assert.equal(await page.locator('[data-view="opening"]').count(), 0);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    }
  });

  it("closes a job window on Escape while its opening frame shows, as the job view would", async () => {
    const { page, problems, close } = await openPage(held.browser, held.folder, {
      window: "job-2",
      answers: {
        language_get: languageView("en"),
        intake_current: { window: "job-2", job: null, error: null, opening: true },
        take_splash: false,
      },
      held: ["intake_current"],
    });
    try {
      await page.goto(`${kOrigin}/`);
      await page.locator('[data-view="opening"]').waitFor();
      await page.keyboard.press("Escape");
      await waitUntil(page, () => window.__fakeShell.ops.includes("close"));
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  it("draws Home at once in the home window while its intake is read", async () => {
    const { page, close } = await openPage(held.browser, held.folder, {
      answers: { language_get: languageView("en"), intake_current: kNoIntake, take_splash: false },
      held: ["intake_current"],
    });
    try {
      await page.goto(`${kOrigin}/`);
      await page.getByRole("heading", { level: 1, name: "Pilvar" }).waitFor();
      assert.equal(await page.locator('[data-view="opening"]').count(), 0);
    } finally {
      await close();
    }
  });

  it("starts in English when the language can't be read", async () => {
    const { page, problems, close } = await openPage(held.browser, held.folder, {
      answers: { language_get: { __error: "no language" }, intake_current: kNoIntake, take_splash: false },
    });
    try {
      await page.goto(`${kOrigin}/`);
      await page.getByText(catalogue("en")["app.tagline"], { exact: true }).waitFor();
      // The page reports the failure (at start, and again when it reads the
      // language once it listens), and nothing else goes wrong.
      assert.ok(problems.length > 0);
      for (const problem of problems) assert.match(problem, /^language/);
    } finally {
      await close();
    }
  });
});

describe("screens over the window's view", () => {
  it("opens Settings on the menu's event and the shortcut; About wins while both are open", async () => {
    const en = catalogue("en");
    const { page, problems, close } = await openPage(held.browser, held.folder, {
      answers: { language_get: languageView("en"), intake_current: kNoIntake, take_splash: false },
    });
    try {
      await page.goto(`${kOrigin}/`);
      await page.getByRole("heading", { level: 1, name: "Pilvar" }).waitFor();
      await page.keyboard.press("Control+Comma");
      await page.getByRole("heading", { name: en["settings.title"] }).waitFor();
      await sendEvent(page, "app://open-about", null);
      const about = en["about.title"].replace("{name}", "Pilvar");
      await page.getByRole("heading", { name: about }).waitFor();
      await page.getByRole("button", { name: en["settings.done"] }).click();
      await page.getByRole("heading", { name: en["settings.title"] }).waitFor();
      await page.getByRole("button", { name: en["settings.done"] }).click();
      await page.getByRole("heading", { level: 1, name: "Pilvar" }).waitFor();
      await sendEvent(page, "app://open-settings", null);
      await page.getByRole("heading", { name: en["settings.title"] }).waitFor();
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
});

describe("accessibility", () => {
  it("finds no level A or AA violation on Home", async () => {
    const { page, close } = await openPage(held.browser, held.folder, {
      answers: { language_get: languageView("en"), intake_current: kNoIntake, take_splash: false },
    });
    try {
      await page.goto(`${kOrigin}/`);
      await page.getByRole("heading", { level: 1, name: "Pilvar" }).waitFor();
      assert.deepEqual(await axeViolations(page), []);
    } finally {
      await close();
    }
  });
});

describe("the content-security policy", () => {
  it("blocks an inline script and lets the page's own script run", async () => {
    const { page, problems, close } = await openPage(held.browser, held.folder, {
      answers: { language_get: languageView("en"), intake_current: kNoIntake, take_splash: false },
    });
    try {
      await page.goto(`${kOrigin}/`);
      await page.getByRole("heading", { level: 1, name: "Pilvar" }).waitFor();
      const outcome = await page.evaluate(
        () =>
          new Promise((resolve) => {
            document.addEventListener("securitypolicyviolation", (event) =>
              resolve({ blocked: event.violatedDirective, ran: window.__inlineRan === true }),
            );
            const script = document.createElement("script");
            script.textContent = "window.__inlineRan = true;";
            document.body.append(script);
            setTimeout(() => resolve({ blocked: null, ran: window.__inlineRan === true }), 1000);
          }),
      );
      assert.deepEqual(outcome, { blocked: "script-src-elem", ran: false });
      assert.ok(problems.every((text) => text.includes("Content Security Policy")), problems.join("\n"));
    } finally {
      await close();
    }
  });

  it("admits a style element only with the document's nonce, which the page can read", async () => {
    const { page, close } = await openPage(held.browser, held.folder, {
      answers: { language_get: languageView("en"), intake_current: kNoIntake, take_splash: false },
    });
    try {
      await page.goto(`${kOrigin}/`);
      await page.getByRole("heading", { level: 1, name: "Pilvar" }).waitFor();
      const applied = await page.evaluate(() => {
        const nonce = document.querySelector("style[nonce]").nonce;
        const probe = (withNonce) => {
          const element = document.createElement("div");
          element.className = withNonce ? "probe-with" : "probe-without";
          document.body.append(element);
          const style = document.createElement("style");
          if (withNonce) style.nonce = nonce;
          style.textContent = `.${element.className} { width: 7px; }`;
          document.head.append(style);
          return getComputedStyle(element).width;
        };
        return { nonce: /^[0-9]+$/.test(nonce), with: probe(true) === "7px", without: probe(false) === "7px" };
      });
      assert.deepEqual(applied, { nonce: true, with: true, without: false });
    } finally {
      await close();
    }
  });

  it("paints the brand background from the entry document's nonced style", async () => {
    const { page, close } = await openPage(held.browser, held.folder, {
      answers: { language_get: languageView("en"), intake_current: kNoIntake, take_splash: false },
    });
    try {
      await page.goto(`${kOrigin}/`);
      const background = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
      assert.equal(background, "rgb(255, 253, 247)");
    } finally {
      await close();
    }
  });
});
