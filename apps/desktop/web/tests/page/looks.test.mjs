// How the controls look at the smallest window the program opens (1024 px),
// in both languages: choices drawn by the page, labels that fit their pills,
// focus rings a keyboard user sees, formatted licence notices, file rows
// with long names, and a language chosen on the first run.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { animationsDone, catalogueText, kNoIntake, kOrigin, languageView, openPage, pageFixture, screenshotPath, sendEvent, settingsFixture } from "./fake_shell.mjs";

const text = catalogueText;

const kSettings = settingsFixture({ right_click: "Enabled" });
const kNotices = [
  "# Licence notices",
  "",
  "Pilvar is built from the components listed here.",
  "",
  "## Native components",
  "",
  "### fmtlib 9.1.0+ds1-2",
  "",
  "- Licence: MIT",
  "- Source: https://github.com/fmtlib/fmt",
  "",
  "## Licence texts",
  "",
  "### MIT",
  "",
  "```",
  "Permission is hereby granted, free of charge.",
  "```",
].join("\n");

function answers(lang, extra = {}) {
  return {
    language_get: languageView(lang),
    intake_current: kNoIntake,
    take_splash: false,
    settings_get: { settings: kSettings, notice: null, region_page_size: "A4" },
    options_check: [],
    settings_set: kSettings,
    right_click_status: { supported: true, mechanism: "Registry", ask_consent: false, enabled: true, extensions: [".md"], placement: null },
    app_info: {
      engine: { name: "pilvar", version: "1.0.0", targetOs: "linux", targetArch: "x86_64" },
      appVersion: "1.0.0", shellVersion: "1", osName: "Linux", osVersion: "12", canKeepRunning: false,
    },
    crash_last: false,
    about_licences: kNotices,
    ...extra,
  };
}

const fixture = pageFixture();

async function withPage(options, body) {
  const opened = await openPage(fixture.browser, fixture.folder, options);
  try {
    await opened.page.setViewportSize({ width: 1024, height: 700 });
    await opened.page.goto(`${kOrigin}/`);
    await opened.page.locator("[data-view]").first().waitFor();
    await body(opened.page, opened.problems);
  } finally {
    await opened.close();
  }
}

async function shoot(page, name) {
  const shot = screenshotPath(name);
  if (!shot) return;
  // After the frame that paints what the test waited for.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.screenshot({ path: shot });
}

/** WCAG contrast ratio of two CSS colours as getComputedStyle gives them. */
function contrast(a, b) {
  const luminance = (color) => {
    const [r, g, bl] = color.match(/[\d.]+/g).slice(0, 3).map(Number);
    const channel = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(bl);
  };
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

/** Every segmented choice on screen that breaks its label, overflows or leaves its row. */
const crampedChoices = (page) =>
  page.evaluate(() => {
    const bad = [];
    for (const group of document.querySelectorAll(".segmented")) {
      // A choice inside a closed section is not on screen.
      if (!group.checkVisibility()) continue;
      const options = [...group.querySelectorAll(".segmented-option")];
      // Every box read in one pass: reading text ranges may lay the page out
      // again (as a late section settles) between two reads.
      const boxes = options.map((option) => option.getBoundingClientRect());
      const top = boxes[0]?.top;
      for (const [index, option] of options.entries()) {
        const box = boxes[index];
        const range = document.createRange();
        range.selectNodeContents(option);
        const lines = range.getClientRects().length;
        const textBox = range.getBoundingClientRect();
        const offCentre = Math.abs(textBox.top + textBox.height / 2 - (box.top + box.height / 2));
        if (lines > 1 || option.scrollWidth > option.clientWidth + 1 || Math.abs(box.top - top) > 1 || offCentre > 1.5)
          bad.push(`${option.textContent} (lines ${lines}, off centre ${offCentre.toFixed(1)})`);
      }
    }
    return bad;
  });

describe("choices drawn by the page", () => {
  for (const lang of ["en", "es"]) {
    it(`shows the chosen radio filled and the others empty, and fits every choice, in ${lang}`, async () => {
      await withPage({ answers: answers(lang) }, async (page, problems) => {
        await page.getByRole("button", { name: text(lang, "settings.open") }).click();
        const chosen = page.getByRole("radio", { name: text(lang, "settings.after_save.show_confirmation") });
        await chosen.waitFor();
        await chosen.scrollIntoViewIfNeeded();
        const looks = await page.evaluate(() =>
          [...document.querySelectorAll('input[type="radio"]')].map((input) => ({
            checked: input.checked,
            appearance: getComputedStyle(input).appearance,
            fill: getComputedStyle(input).backgroundColor,
            dot: getComputedStyle(input, "::before").backgroundColor,
            dotShown: getComputedStyle(input, "::before").content !== "none",
            page: getComputedStyle(document.body).backgroundColor,
          })),
        );
        assert.ok(looks.length >= 3);
        for (const look of looks) {
          assert.equal(look.appearance, "none");
          // An unchosen radio is as light as the page; only the chosen one has its dot.
          assert.ok(contrast(look.fill, look.page) < 1.1, JSON.stringify(look));
          assert.equal(look.dotShown, look.checked, JSON.stringify(look));
          if (look.checked) assert.ok(contrast(look.dot, look.page) >= 3, JSON.stringify(look));
        }
        assert.deepEqual(await crampedChoices(page), []);
        await shoot(page, `looks-settings-radios-${lang}`);
        assert.deepEqual(problems, []);
      });
    });

    it(`fits the options panel's choices and the mode switch at 1024 px in ${lang}`, async () => {
      const file = (id, name) => ({
        id, name, folder: null, kind: "Markdown", pages: null, data: null, converts: true,
        output_name: name.replace(/\.md$/, ".pdf"), renamed: false, status: "Ready", reason: null,
      });
      const longName = `${"a-very-long-file-name-that-goes-on-".repeat(4)}end.md`;
      const job = {
        job: 3, mode: "Separate", files: [file(1, "notes.md"), file(2, longName)], selected: 1, doc: 1,
        file_name: "notes.md", kind: "Markdown", options: { page_size: "Executive", margins: "Normal" }, rev: 1,
        output: null, auto_page_numbers: true, rendered: null, failed: null, skipped: null, busy: false,
        paste: null, large: null, scan: null,
      };
      await withPage(
        { window: "job-1", answers: answers(lang, { intake_current: { window: "job-1", job, error: null, opening: false } }) },
        async (page) => {
          await page.locator("main[data-view=job]").waitFor();
          await page.getByRole("radio", { name: text(lang, "files.mode.merge") }).waitFor();
          assert.deepEqual(await crampedChoices(page), []);
          const row = await page.evaluate((name) => {
            const select = [...document.querySelectorAll(".file-select")].find((b) => b.textContent.includes(name));
            const icon = select.querySelector("svg").getBoundingClientRect();
            const label = select.querySelector(".truncate");
            const output = select.parentElement.querySelector(".output-name");
            return {
              icon: [icon.width, icon.height],
              cut: label.scrollWidth > label.clientWidth && getComputedStyle(label).textOverflow === "ellipsis",
              title: label.title,
              outputLines: output ? Math.round(output.getBoundingClientRect().height / parseFloat(getComputedStyle(output).lineHeight)) : 0,
              outputCut: output ? getComputedStyle(output).textOverflow : "",
            };
          }, longName);
          assert.deepEqual(row, { icon: [16, 16], cut: true, title: longName, outputLines: 1, outputCut: "ellipsis" });
          await shoot(page, `looks-job-${lang}`);
        },
      );
    });
  }
});

describe("focus rings", () => {
  for (const scheme of ["light", "dark"]) {
    it(`rings a filled button in a colour that stands out from the button, the page and cards, ${scheme}`, async () => {
      await withPage({ answers: answers("en") }, async (page) => {
        await page.emulateMedia({ colorScheme: scheme });
        const open = page.getByRole("button", { name: text("en", "home.open") });
        await open.waitFor();
        await page.keyboard.press("Tab");
        for (let step = 0; step < 20 && !(await open.evaluate((e) => e === document.activeElement)); step += 1)
          await page.keyboard.press("Tab");
        // The button's colours ease in; the ring is read once they have.
        await animationsDone(page);
        const ring = await open.evaluate((button) => {
          const style = getComputedStyle(button);
          // A card's colour as the page paints it (dialogs and Settings' boxes are cards).
          const card = document.createElement("div");
          card.style.background = "var(--card)";
          document.body.append(card);
          const cardColor = getComputedStyle(card).backgroundColor;
          card.remove();
          return {
            style: style.outlineStyle,
            width: parseFloat(style.outlineWidth),
            color: style.outlineColor,
            fill: style.backgroundColor,
            page: getComputedStyle(document.body).backgroundColor,
            card: cardColor,
          };
        });
        assert.equal(ring.style, "solid");
        assert.ok(ring.width >= 2);
        assert.ok(contrast(ring.color, ring.page) >= 3, JSON.stringify(ring));
        assert.ok(contrast(ring.color, ring.fill) >= 3, JSON.stringify(ring));
        assert.ok(contrast(ring.color, ring.card) >= 3, JSON.stringify(ring));
        await shoot(page, `looks-focus-open-${scheme}`);
      });
    });
  }

  it("starts the discard question on its cancelling button, with the ring on it", async () => {
    const job = { job: 3, doc: 0, rev: 1, file_name: "Pasted text", options: {}, rendered: null, failed: null, skipped: null, files: [] };
    await withPage(
      { window: "job-2", answers: answers("en", { intake_current: { window: "job-2", job, error: null, opening: false }, window_close: "AskDiscard" }) },
      async (page) => {
        await page.locator('[data-view="job"]').waitFor();
        // The close button was clicked: a pointer, not a key, opened the question.
        await page.mouse.click(5, 5);
        await sendEvent(page, "app://close-requested", null);
        const dialog = page.getByRole("alertdialog", { name: text("en", "paste.discard.title") });
        await dialog.waitFor();
        const focused = await page.evaluate(() => ({
          name: document.activeElement?.textContent,
          ring: getComputedStyle(document.activeElement).outlineStyle,
        }));
        assert.deepEqual(focused, { name: text("en", "paste.discard.cancel"), ring: "solid" });
        await shoot(page, "looks-discard-question");
      },
    );
  });
});

describe("the licence notices", () => {
  it("show as headings, lists and licence texts, not as their source", async () => {
    await withPage({ answers: answers("en") }, async (page) => {
      await page.getByRole("button", { name: text("en", "settings.open") }).click();
      await page.getByRole("button", { name: text("en", "settings.about.open", { name: "Pilvar" }) }).click();
      await page.getByRole("button", { name: text("en", "about.licences") }).click();
      const notices = page.getByRole("article", { name: text("en", "about.licences") });
      await notices.getByRole("heading", { name: "fmtlib 9.1.0+ds1-2" }).waitFor();
      assert.equal(await notices.getByRole("listitem").count(), 2);
      assert.equal(await notices.getByText("###").count(), 0);
      assert.equal(await notices.locator("pre").filter({ hasText: "Permission is hereby granted" }).count(), 1);
      await shoot(page, "looks-licences");
    });
  });
});

describe("choosing a language on the first run", () => {
  it("turns the page to the language chosen before the choice is stored", async () => {
    const firstRun = { setting: "System", lang: "en", chosen: false, system: "en", pseudo: false };
    await withPage(
      { answers: answers("en", { language_get: firstRun, language_set: languageView("es") }), held: ["language_set"] },
      async (page) => {
        await page.getByRole("region", { name: "Choose your language · Elige tu idioma" }).waitFor();
        await page.getByRole("button", { name: "Español" }).click();
        await page.getByRole("button", { name: text("es", "home.open") }).waitFor();
        assert.equal(await page.getAttribute("html", "lang"), "es");
        await page.evaluate(() => window.__fakeShell.release("language_set"));
        await page.getByRole("region", { name: "Choose your language · Elige tu idioma" }).waitFor({ state: "detached" });
      },
    );
  });
});
