// The job view in headless Chromium: the fake shell answers the commands and
// sends the events, and a fake preview scheme answers the page images
// (served under the scheme's host form, which the browser can route).

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import {
  axeViolations,
  calls,
  catalogue,
  kOrigin,
  languageView,
  openPage,
  pageFixture,
  screenshotPath,
  sendEvent,
  waitForCall,
  waitUntil,
} from "./fake_shell.mjs";

const en = catalogue("en");
const es = catalogue("es");

const kPng = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==",
  "base64",
);

const kOptions = {
  page_size: "Letter",
  orientation: "Portrait",
  pdf_a: false,
  pdf_ua: false,
  read_as: "Auto",
};

function fileView(id, name, extra = {}) {
  return {
    id,
    name,
    folder: null,
    kind: "Markdown",
    pages: null,
    data: null,
    converts: true,
    output_name: name.replace(/\.[a-z]+$/, ".pdf"),
    renamed: false,
    status: "Ready",
    reason: null,
    ...extra,
  };
}

function rendered(rev, count, extra = {}) {
  return {
    job: 3,
    doc: 1,
    rev,
    pages: Array.from({ length: count }, () => ({ w_pt: 612, h_pt: 792 })),
    warnings: [],
    source: { kind: "Markdown", detected_encoding: null, text_style: null, pretty_json: null, pretty_xml: null,
      table_delimiter: null, table_header: null, data: null },
    images: null,
    title: "notes",
    ...extra,
  };
}

function jobInfo(extra = {}) {
  return {
    job: 3,
    mode: "Single",
    files: [fileView(1, "notes.md")],
    selected: 1,
    doc: 1,
    file_name: "notes.md",
    kind: "Markdown",
    options: kOptions,
    rev: 1,
    output: null,
    auto_page_numbers: true,
    rendered: null,
    failed: null,
    skipped: null,
    busy: false,
    paste: null,
    large: null,
    scan: null,
    ...extra,
  };
}

function errorView(code, { en: enText, es: esText, detail = null, turnOff = { pdf_a: false, pdf_ua: false } }) {
  return {
    kind: "render",
    code,
    message: enText[0],
    detail,
    hint: enText[1],
    turn_off: turnOff,
    texts: [
      { lang: "en", message: enText[0], hint: enText[1] },
      { lang: "es", message: esText[0], hint: esText[1] },
    ],
  };
}

const held = pageFixture();

/**
 * Opens a job window whose intake holds `info`; the fake scheme records every
 * image asked for and answers after `delay(url)` milliseconds, or once the
 * promise it gives settles (404 when the delay is null).
 */
async function openJob(info, { lang = "en", answers = {}, delay = () => 0, late = [] } = {}) {
  const opened = await openPage(held.browser, held.folder, {
    window: "job-1",
    platform: "windows",
    held: late,
    answers: {
      language_get: languageView(lang),
      intake_current: { window: "job-1", job: info, error: null, opening: false },
      take_splash: false,
      ...answers,
    },
  });
  const requests = [];
  await opened.page.route("http://pilvar.localhost/**", async (route) => {
    const url = route.request().url();
    requests.push(url);
    const wait = delay(url);
    if (wait === null) return route.fulfill({ status: 404, headers: { "cache-control": "no-store" }, body: "" });
    if (wait instanceof Promise) await wait;
    else if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    await route.fulfill({ status: 200, headers: { "content-type": "image/png", "cache-control": "no-store" }, body: kPng });
  });
  await opened.page.goto(`${kOrigin}/`);
  await opened.page.locator("main[data-view=job]").waitFor();
  return { ...opened, requests };
}

/** Page, revision and width of a preview address. */
function parsed(url) {
  const match = /^http:\/\/pilvar\.localhost\/3\/(\d+)\/(\d+)\/(\d+)\.png\?w=(\d+)$/.exec(url);
  assert.ok(match, `a preview address: ${url}`);
  return { doc: Number(match[1]), rev: Number(match[2]), page: Number(match[3]), width: Number(match[4]) };
}

describe("the preview", () => {
  it("asks for the pages near the view of a 200-page document, page 1 first, and more on scrolling", async () => {
    const { page, problems, requests, close } = await openJob(jobInfo({ rendered: rendered(1, 200) }));
    try {
      await page.getByRole("img", { name: "Page 1", exact: true }).waitFor();
      await page.getByRole("img", { name: "Page 2", exact: true }).waitFor();
      await page.waitForTimeout(200);
      const first = requests.map(parsed);
      assert.equal(first[0].page, 0, "the first page goes first");
      assert.ok(first.every((r) => r.rev === 1 && r.doc === 1));
      const pages = new Set(first.map((r) => r.page));
      assert.ok(pages.size <= 4, `only the pages near the view: ${[...pages]}`);
      // Fit width in a 740 px column asks for the step just above the box width.
      assert.ok(first.every((r) => r.width === 800), `widths: ${first.map((r) => r.width)}`);

      // The page indicator shows for a second after each scroll: what it
      // showed is recorded as it shows, so a slow machine cannot miss it.
      await page.evaluate(() => {
        window.__indicated = [];
        new MutationObserver(() => {
          const indicator = document.querySelector(".preview-indicator");
          if (indicator !== null) window.__indicated.push(indicator.textContent);
        }).observe(document.body, { childList: true, subtree: true, characterData: true });
      });
      const scroller = page.getByTestId("preview-scroller");
      await scroller.evaluate((element) => {
        element.scrollTop = element.scrollHeight / 2;
      });
      await page.getByRole("img", { name: "Page 101", exact: true }).waitFor();
      await page.waitForTimeout(200);
      const later = new Set(requests.slice(first.length).map((url) => parsed(url).page));
      assert.ok(later.has(100), `pages asked for after scrolling: ${[...later]}`);
      assert.ok([...later].every((p) => p >= 95 && p <= 105), `only pages near the middle: ${[...later]}`);
      // The page indicator showed while scrolling.
      await waitUntil(page, () => window.__indicated.some((text) => /^Page 10\d of 200$/.test(text)));
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  it("asks for the pages in range at once when scrolled to the end before page 1 has loaded", async () => {
    // Page 1's image takes long; the others come at once.
    const slow = (url) => (parsed(url).page === 0 ? 3000 : 0);
    const { page, requests, close } = await openJob(jobInfo({ rendered: rendered(1, 50) }), { delay: slow });
    try {
      await page.locator("[data-page='49']").waitFor({ state: "attached" });
      await page.getByTestId("preview-scroller").evaluate((element) => {
        element.scrollTop = element.scrollHeight;
      });
      await page.getByRole("img", { name: "Page 50", exact: true }).waitFor({ timeout: 2000 });
      assert.ok(requests.map(parsed).some((r) => r.page === 49));
    } finally {
      await close();
    }
  });

  it("swaps to a newer revision's images once they have decoded, and ignores an older revision", async () => {
    // The second revision's images come once the test lets them: the first
    // stay on screen meanwhile.
    let release = () => {};
    const held = new Promise((resolve) => (release = resolve));
    const delay = (url) => (parsed(url).rev === 2 ? held : 0);
    // Revision 2 was asked for while revision 1 is on screen: its pages are dimmed meanwhile.
    const info = jobInfo({ rev: 2, rendered: rendered(1, 3) });
    const { page, problems, requests, close } = await openJob(info, { delay });
    try {
      const first = page.getByRole("img", { name: "Page 1", exact: true });
      await first.waitFor();
      assert.match(await first.getAttribute("src"), /\/3\/1\/1\/0\.png/);
      assert.equal(await page.locator(".preview-pages").getAttribute("data-dimmed"), "true");
      assert.equal(await page.locator(".preview-pages").getAttribute("aria-busy"), "true");

      await sendEvent(page, "job://rendered", rendered(2, 4));
      // The fourth page appears as a box at once; the first keeps its old image until the new one decodes.
      await page.locator("[data-page='3']").waitFor({ state: "attached" });
      while (!requests.some((url) => parsed(url).rev === 2 && parsed(url).page === 0))
        await new Promise((resolve) => setTimeout(resolve, 25));
      assert.match(await first.getAttribute("src"), /\/3\/1\/1\/0\.png/, "no empty page while the new one loads");
      // The old images stay dimmed: the pages on screen don't show the newest revision yet.
      assert.equal(await page.locator(".preview-pages").getAttribute("data-dimmed"), "true");
      release();
      await waitUntil(page, () =>
        document.querySelector("img[alt='Page 1']")?.getAttribute("src")?.includes("/3/1/2/0.png") ?? false,
      );
      await waitUntil(page, () =>
        document.querySelector("img[alt='Page 2']")?.getAttribute("src")?.includes("/3/1/2/1.png") ?? false,
      );
      // Once every page on screen shows it, the dimming ends.
      await waitUntil(page, () => document.querySelector(".preview-pages")?.getAttribute("data-dimmed") === "false");

      const before = requests.length;
      await sendEvent(page, "job://rendered", rendered(1, 2));
      await page.waitForTimeout(300);
      assert.equal(requests.length, before, "an older revision asks for nothing");
      assert.equal(await page.locator("[data-page]").count(), 4);
      assert.match(await first.getAttribute("src"), /\/3\/1\/2\/0\.png/);
      // Another document's revision changes nothing either.
      await sendEvent(page, "job://rendered", { ...rendered(5, 1), doc: 2 });
      await page.waitForTimeout(200);
      assert.equal(await page.locator("[data-page]").count(), 4);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  it("asks for a newer revision's pages on screen first, and those near them once those show", async () => {
    // Revision 2's first page comes once the test lets it; every other image at once.
    let release = () => {};
    const held = new Promise((resolve) => (release = resolve));
    const delay = (url) => (parsed(url).rev === 2 && parsed(url).page === 0 ? held : 0);
    const { page, problems, requests, close } = await openJob(jobInfo({ rendered: rendered(1, 4) }), { delay });
    try {
      const second = page.getByRole("img", { name: "Page 2", exact: true });
      await second.waitFor();
      await sendEvent(page, "job://rendered", rendered(2, 4));
      while (!requests.some((url) => parsed(url).rev === 2 && parsed(url).page === 0))
        await new Promise((resolve) => setTimeout(resolve, 25));
      // Only page 1 is on screen: the pages below it wait, keeping their images.
      await page.waitForTimeout(300);
      const early = requests.map(parsed).filter((r) => r.rev === 2);
      assert.deepEqual([...new Set(early.map((r) => r.page))], [0], "only the page on screen at first");
      assert.match(await second.getAttribute("src"), /\/3\/1\/1\/1\.png/);
      release();
      await waitUntil(page, () =>
        document.querySelector("img[alt='Page 2']")?.getAttribute("src")?.includes("/3/1/2/1.png") ?? false,
      );
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  it("keeps the previous image when a newer revision's image answers with an error", async () => {
    const delay = (url) => (parsed(url).rev === 2 ? null : 0);
    const { page, close } = await openJob(jobInfo({ rendered: rendered(1, 1) }), { delay });
    try {
      const first = page.getByRole("img", { name: "Page 1", exact: true });
      await first.waitFor();
      await sendEvent(page, "job://rendered", rendered(2, 1));
      await page.waitForTimeout(300);
      assert.match(await first.getAttribute("src"), /\/3\/1\/1\/0\.png/);
    } finally {
      await close();
    }
  });

  it("shows a failed render's panel with its message and hint in the interface language", async () => {
    const info = jobInfo({ rendered: rendered(1, 2), options: { ...kOptions, pdf_a: true } });
    const { page, problems, close } = await openJob(info, {
      lang: "es",
      answers: { options_check: [], job_set_options: { rev: 2, info: null } },
    });
    try {
      await page.locator("img[alt]").first().waitFor();
      const error = errorView("render.pdf_a", {
        en: ["The PDF/A check failed.", "Turn off Archival and try again."],
        es: ["La comprobación PDF/A ha fallado.", "Desactiva De archivo y vuelve a intentarlo."],
        detail: "font not embedded: Foo",
        turnOff: { pdf_a: true, pdf_ua: false },
      });
      await sendEvent(page, "job://render-failed", { job: 3, doc: 1, rev: 1, error });
      const panel = page.getByRole("alert");
      await panel.getByText(es["preview.error_title"]).waitFor();
      assert.equal(
        await panel.getByText("La comprobación PDF/A ha fallado. Desactiva De archivo y vuelve a intentarlo.").count(),
        1,
      );
      assert.equal(await panel.getByText("The PDF/A check failed.").count(), 0);
      assert.equal(await panel.getByRole("button", { name: es["preview.turn_off_pdf_ua"] }).count(), 0);
      await panel.getByText(es["preview.error_details"]).click();
      await panel.getByText("font not embedded: Foo").waitFor();
      const shot = screenshotPath("job-render-failed-es");
      if (shot) await page.screenshot({ path: shot });

      // Turning off Archival sends the options without it, after the usual pause and check.
      await panel.getByRole("button", { name: es["preview.turn_off_pdf_a"] }).click();
      const sent = await waitForCall(page, "job_set_options");
      assert.equal(sent[0].options.pdf_a, false);
      assert.equal(sent[0].options.pdf_ua, false);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
});

describe("the file list", () => {
  const merged = jobInfo({
    mode: "Merge",
    doc: 0,
    selected: null,
    files: [fileView(1, "a.md"), fileView(2, "b.md"), fileView(3, "c.md")],
  });
  const handle = (page, name) => page.getByRole("button", { name: en["files.move"].replace("{name}", name) });

  it("moves a file with Alt and the arrow keys on its handle, and sends nothing past either end", async () => {
    const { page, problems, close } = await openJob(merged, { answers: { job_reorder: merged, options_check: [] } });
    try {
      await handle(page, "b.md").focus();
      await page.keyboard.press("Alt+ArrowUp");
      assert.deepEqual(await waitForCall(page, "job_reorder"), [{ job: 3, order: [2, 1, 3] }]);
      await handle(page, "c.md").focus();
      await page.keyboard.press("Alt+ArrowUp");
      await waitForCall(page, "job_reorder", 2);
      await handle(page, "a.md").focus();
      await page.keyboard.press("Alt+ArrowUp");
      await handle(page, "c.md").focus();
      await page.keyboard.press("Alt+ArrowDown");
      await page.waitForTimeout(200);
      assert.deepEqual(await calls(page, "job_reorder"), [
        { job: 3, order: [2, 1, 3] },
        { job: 3, order: [1, 3, 2] },
      ]);
      // The window stays open: Alt and an arrow is no shortcut.
      assert.equal(await page.locator("main[data-view=job]").count(), 1);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  it("moves a file dragged by its handle, and sends nothing for a drop where it started", async () => {
    const { page, problems, close } = await openJob(merged, { answers: { job_reorder: merged } });
    try {
      const box = async (name) => page.locator(`[data-file]`, { hasText: name }).boundingBox();
      const grip = await handle(page, "a.md").boundingBox();
      const start = { x: grip.x + grip.width / 2, y: grip.y + grip.height / 2 };
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      // Released above its own row's middle: it would land where it is.
      await page.mouse.move(start.x, start.y - 3, { steps: 2 });
      await page.mouse.up();
      await page.waitForTimeout(150);
      assert.deepEqual(await calls(page, "job_reorder"), []);

      const last = await box("c.md");
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await page.mouse.move(start.x, last.y + last.height - 2, { steps: 5 });
      // The row it would land on shows the line on its bottom edge.
      assert.match(await page.locator("[data-file='3']").getAttribute("class"), /drop-bottom/);
      await page.mouse.up();
      assert.deepEqual(await waitForCall(page, "job_reorder"), [{ job: 3, order: [2, 3, 1] }]);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  it("abandons an output name edit on Escape without closing the window, and sends a changed name", async () => {
    const info = jobInfo({ mode: "Separate", files: [fileView(1, "a.md"), fileView(2, "b.md")] });
    const { page, close } = await openJob(info, { answers: { job_set_file_output_name: info } });
    try {
      const name = page.getByText("→ a.pdf");
      await name.dblclick();
      const field = page.getByRole("textbox", { name: en["files.rename_field"].replace("{name}", "a.md") });
      assert.equal(await field.inputValue(), "a");
      await field.fill("draft");
      await page.keyboard.press("Escape");
      await name.waitFor();
      assert.equal(await page.evaluate(() => window.__fakeShell.ops.includes("close")), false);
      assert.deepEqual(await calls(page, "job_set_file_output_name"), []);

      await name.focus();
      await page.keyboard.press("Enter");
      await field.fill("Report 2026");
      await page.keyboard.press("Enter");
      assert.deepEqual(await waitForCall(page, "job_set_file_output_name"), [{ job: 3, file: 1, name: "Report 2026" }]);
      // Escape elsewhere closes the window.
      await page.keyboard.press("Escape");
      await waitUntil(page, () => window.__fakeShell.ops.includes("close"));
    } finally {
      await close();
    }
  });

  it("selects, removes and shows a skipped file's short reason in Separate mode", async () => {
    const skipped = errorView("engine.already_pdf", {
      en: ["This is already a PDF. Combine it with other files to make one PDF.", null],
      es: ["Esto ya es un PDF.", null],
    });
    const info = jobInfo({
      mode: "Separate",
      files: [fileView(1, "a.md"), fileView(2, "b.pdf", { kind: "Pdf", converts: false, status: "Skipped", reason: skipped, pages: 4 })],
    });
    const { page, close } = await openJob(info, { answers: { job_select_file: info, job_remove_file: info } });
    try {
      await page.getByText(en["files.status.skipped_why"].replace("{why}", en["files.skip.already_pdf"])).waitFor();
      await page.getByText("· 4 pages").waitFor();
      assert.equal(await page.getByText("→ a.pdf").count(), 1);
      assert.equal(await page.getByText("→ b.pdf").count(), 0, "a file that doesn't convert has no output name");
      await page.getByRole("button", { name: "b.pdf · 4 pages", exact: true }).click();
      assert.deepEqual(await waitForCall(page, "job_select_file"), [{ job: 3, file: 2 }]);
      await page.getByRole("button", { name: en["files.remove"].replace("{name}", "a.md") }).click();
      assert.deepEqual(await waitForCall(page, "job_remove_file"), [{ job: 3, file: 1 }]);
    } finally {
      await close();
    }
  });
});

describe("a long file list", () => {
  const kCount = 5000;
  const many = (status = "Ready") => Array.from({ length: kCount }, (_, i) => fileView(i + 1, `note-${i + 1}.md`, { status }));
  const long = (extra = {}) => jobInfo({ mode: "Separate", files: many(), ...extra });
  const panel = (page) => page.locator(".options-panel");
  const drawnRows = (page) =>
    page.evaluate(() => [...document.querySelectorAll(".file-row")].map((row) => ({
      id: Number(row.dataset.file),
      position: Number(row.getAttribute("aria-posinset")),
      size: Number(row.getAttribute("aria-setsize")),
    })));

  it("draws only the rows near the view, each with its place in the whole list, and more on scrolling", async () => {
    const { page, problems, close } = await openJob(long());
    try {
      await page.getByText("note-1.md", { exact: true }).waitFor();
      const first = await drawnRows(page);
      assert.ok(first.length > 5 && first.length < 120, `rows drawn: ${first.length}`);
      assert.deepEqual(first[0], { id: 1, position: 1, size: kCount });
      assert.ok(first.every((row, i) => row.position === i + 1 && row.size === kCount));
      // The list keeps the height of all its rows, so the scroll bar is true.
      const height = await page.locator(".file-list").evaluate((list) => list.getBoundingClientRect().height);
      assert.ok(height > kCount * 30, `list height ${height}`);

      await panel(page).evaluate((element) => {
        const list = element.querySelector(".file-list");
        element.scrollTop = list.offsetTop + list.offsetHeight / 2;
      });
      await waitUntil(page, () => document.querySelector(".file-row[aria-posinset='2500']") !== null);
      const middle = await drawnRows(page);
      assert.ok(middle.length < 120, `rows drawn in the middle: ${middle.length}`);
      assert.ok(middle.every((row) => row.position === row.id && row.position > 2300 && row.position < 2700));
      // The row drawn there is where the panel shows it.
      const inView = await page.locator(".file-row[aria-posinset='2500']").evaluate((row) => {
        const box = row.getBoundingClientRect();
        const view = row.closest(".options-panel").getBoundingClientRect();
        return box.bottom > view.top - 1000 && box.top < view.bottom + 1000;
      });
      assert.ok(inView);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  const focusedRow = (page) =>
    page.evaluate(() => {
      const row = document.activeElement?.closest(".file-row");
      return row ? Number(row.getAttribute("aria-posinset")) : null;
    });
  const press = async (page, key, times) => {
    for (let i = 0; i < times; ++i) await page.keyboard.press(key);
  };

  for (const [how, held] of [
    ["", false],
    // Tab can come quicker than the frames that scroll the view to the focus
    // (a busy machine): with the panel's scroll events held back, only the
    // focus tells the list what to draw.
    [" while the view lags behind", true],
  ]) {
    it(`keeps Tab going from row to row past the rows first drawn${how}`, async () => {
      const { page, close } = await openJob(long());
      try {
        await page.getByRole("button", { name: "note-1.md", exact: true }).focus();
        if (held) {
          await page.evaluate(() =>
            window.addEventListener("scroll", (event) => event.stopImmediatePropagation(), { capture: true }),
          );
        }
        // A row's stops: its name, its output name and its remove button.
        await press(page, "Tab", 3 * 150);
        assert.equal(await focusedRow(page), 151);
        await press(page, "Shift+Tab", 3);
        assert.equal(await focusedRow(page), 150);
        // And back to the first row, one row's stops at a time.
        await press(page, "Shift+Tab", 3 * 149);
        assert.equal(await page.evaluate(() => document.activeElement?.textContent), "note-1.md");
        const drawn = await drawnRows(page);
        assert.ok(drawn.length < 120, `rows drawn: ${drawn.length}`);
      } finally {
        await close();
      }
    });
  }

  it("keeps the focused row drawn, and Tab going from it, when the list scrolls far away", async () => {
    const { page, close } = await openJob(long());
    try {
      await page.getByRole("button", { name: "note-1.md", exact: true }).focus();
      await panel(page).evaluate((element) => {
        const list = element.querySelector(".file-list");
        element.scrollTop = list.offsetTop + list.offsetHeight / 2;
      });
      await waitUntil(page, () => document.querySelector(".file-row[aria-posinset='2500']") !== null);
      assert.equal(await focusedRow(page), 1);
      const drawn = await drawnRows(page);
      assert.ok(drawn.length < 120, `rows drawn: ${drawn.length}`);
      assert.deepEqual(drawn.slice(0, 2).map((row) => row.position), [1, 2]);
      // The rows left out between stand as space: the rows in the middle are where the panel shows them.
      const inView = await page.locator(".file-row[aria-posinset='2500']").evaluate((row) => {
        const box = row.getBoundingClientRect();
        const view = row.closest(".options-panel").getBoundingClientRect();
        return box.bottom > view.top - 1000 && box.top < view.bottom + 1000;
      });
      assert.ok(inView);
      await press(page, "Tab", 3);
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), "note-2.md");
    } finally {
      await close();
    }
  });

  it("shows a clicked row selected before the native side answers", async () => {
    const answer = long({ selected: 3, doc: 3 });
    const { page, close } = await openJob(long(), { answers: { job_select_file: answer }, late: ["job_select_file"] });
    try {
      await page.getByRole("button", { name: "note-3.md", exact: true }).click();
      await waitForCall(page, "job_select_file");
      assert.match(await page.locator("[data-file='3']").getAttribute("class"), /selected/);
      assert.doesNotMatch(await page.locator("[data-file='1']").getAttribute("class"), /selected/);
      await page.evaluate(() => window.__fakeShell.release("job_select_file"));
      await page.getByRole("button", { name: "note-3.md", exact: true }).and(page.locator("[aria-current=true]")).waitFor();
      assert.match(await page.locator("[data-file='3']").getAttribute("class"), /selected/);
    } finally {
      await close();
    }
  });

  it("shows every row a quick batch's events carry, and the last count", async () => {
    const { page, problems, close } = await openJob(long());
    try {
      await page.getByText("note-1.md", { exact: true }).waitFor();
      // A batch as quick as the native side sends it: two events a file, all in one go.
      await page.evaluate((count) => {
        const row = (id, status) => ({ id, name: `note-${id}.md`, folder: null, kind: "Markdown", pages: null, data: null,
          converts: true, output_name: `note-${id}.pdf`, renamed: false, status, reason: null });
        for (let id = 1; id <= 300; ++id) {
          window.__PILVAR__.deliver("job://save-progress", { job: 3, done: id - 1, total: count, current: id, file: row(id, "Rendering") });
          window.__PILVAR__.deliver("job://save-progress", { job: 3, done: id, total: count, current: null, file: row(id, "Saved") });
        }
      }, kCount);
      await page.getByText("Saving 300 of 5,000…").waitFor();
      const statuses = await page.evaluate(() =>
        [...document.querySelectorAll(".file-row")].slice(0, 5).map((row) => row.querySelector(".status-chip").textContent),
      );
      assert.deepEqual(statuses, Array(5).fill(en["files.status.saved"]));
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
});

describe("the large-file question", () => {
  const asking = jobInfo({ large: { files: 1, size: "48 MB", pages: 1200, rows: null } });
  const declined = jobInfo({
    skipped: errorView("engine.large_declined", {
      en: ["Not converted: you chose not to make a PDF of this large file.", null],
      es: ["No convertido.", null],
    }),
  });
  const answers = (render) => ({ job_answer_large: render ? jobInfo() : declined });

  for (const [how, render] of [
    ["Make PDF", true],
    ["Skip", false],
    ["Escape", false],
  ]) {
    it(`answers ${render ? "render" : "skip"} on ${how}`, async () => {
      const { page, problems, close } = await openJob(asking, { answers: answers(render) });
      try {
        const dialog = page.getByRole("alertdialog");
        await dialog.getByText(en["large.title"].one).waitFor();
        await dialog.getByText("This 48 MB file would make about 1,200 pages and may take a while.").waitFor();
        // The dialog starts on Skip.
        assert.equal(await page.evaluate(() => document.activeElement?.textContent), en["large.skip"]);
        // Nothing renders while the question waits, and the footer says nothing of a preview being made.
        assert.equal(await page.getByTestId("status-line").textContent(), "");
        if (how === "Escape") await page.keyboard.press("Escape");
        else await dialog.getByRole("button", { name: how === "Skip" ? en["large.skip"] : en["large.confirm"] }).click();
        assert.deepEqual(await waitForCall(page, "job_answer_large"), [{ job: 3, render }]);
        await dialog.waitFor({ state: "detached" });
        if (!render) await page.getByRole("alert").getByText(en["preview.skipped_title"]).waitFor();
        // Escape answered the question; it did not close the window.
        assert.equal(await page.evaluate(() => window.__fakeShell.ops.includes("close")), false);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }

  it("names a lone table's rows", async () => {
    const table = jobInfo({ large: { files: 1, size: "9 MB", pages: 300, rows: 120000 } });
    const { page, close } = await openJob(table);
    try {
      await page.getByText("This table has 120,000 rows and would make about 300 pages, which may take a while.").waitFor();
    } finally {
      await close();
    }
  });
});

describe("the folder section", () => {
  it("sends all three settings on a change, the kinds in table order, and is disabled while a scan runs", async () => {
    const scan = { options: { subfolders: false, kinds: ["Pdf"], skip_hidden: true }, kinds: ["Markdown", "Text", "Pdf"] };
    const info = jobInfo({ mode: "Separate", files: [fileView(1, "a.md"), fileView(2, "b.md")], scan });
    const { page, problems, close } = await openJob(info, { answers: { job_set_scan: info } });
    try {
      await page.getByRole("switch", { name: en["scan.subfolders"] }).click();
      assert.deepEqual(await waitForCall(page, "job_set_scan"), [
        { job: 3, scan: { subfolders: true, kinds: ["Pdf"], skip_hidden: true } },
      ]);
      // The box changes only with the rescan's answer, which here keeps the settings.
      await page.getByRole("checkbox", { name: en["scan.kind.markdown"] }).click();
      const sent = await waitForCall(page, "job_set_scan", 2);
      assert.deepEqual(sent[1].scan.kinds, ["Markdown", "Pdf"]);
      // The boxes show the job as the last answer gave it.
      assert.equal(await page.getByRole("checkbox", { name: en["scan.kind.markdown"] }).isChecked(), false);

      await sendEvent(page, "intake://scan-progress", { window: "job-1", progress: { phase: "Scanning", found: 12 } });
      await page.getByRole("status").filter({ hasText: "12" }).waitFor();
      assert.equal(await page.getByRole("switch", { name: en["scan.skip_hidden"] }).isDisabled(), true);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  it("sends the kind ticked even when the last change's late answer draws the section inside the click", async () => {
    const scan = { options: { subfolders: false, kinds: ["Pdf"], skip_hidden: true }, kinds: ["Markdown", "Text", "Pdf"] };
    const info = jobInfo({ mode: "Separate", files: [fileView(1, "a.md")], scan });
    const rescanned = { ...info, scan: { ...scan, options: { ...scan.options, subfolders: true } } };
    const { page, close } = await openJob(info, { answers: { job_set_scan: rescanned }, late: ["job_set_scan"] });
    try {
      await page.getByRole("switch", { name: en["scan.subfolders"] }).click();
      await waitForCall(page, "job_set_scan");
      // The answer lands once the click has reached the page, before the page's own handler.
      await page.evaluate(() =>
        window.addEventListener("click", () => window.__fakeShell.release("job_set_scan"), { capture: true, once: true }),
      );
      await page.getByRole("checkbox", { name: en["scan.kind.markdown"] }).click();
      const sent = await waitForCall(page, "job_set_scan", 2);
      assert.deepEqual(sent[1].scan, { subfolders: true, kinds: ["Markdown", "Pdf"], skip_hidden: true });
    } finally {
      await close();
    }
  });
});

describe("the footer and notices", () => {
  it("counts the notes, offers one action per kind and shows the status line", async () => {
    const warnings = [1, 2, 3].map(() => ({ code: "encoding", vars: { encoding: "UTF-8" }, count: null }));
    const info = jobInfo({ rendered: rendered(1, 2, { warnings }) });
    const { page, problems, close } = await openJob(info);
    try {
      const toggle = page.getByRole("button", { name: "3 notes" });
      await toggle.waitFor();
      assert.equal(await page.getByRole("button", { name: en["warning.action.choose_encoding"] }).count(), 1);
      await toggle.click();
      assert.equal(await page.getByText(en["warning.encoding"].replace("{encoding}", "UTF-8")).count(), 3);
      await page.getByText("2 pages · Letter (8.5 × 11 in) · Portrait").waitFor();
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
});

describe("the whole job window", () => {
  for (const lang of ["en", "es"]) {
    it(`draws in ${lang} with no level A or AA violation`, async () => {
      const warnings = [{ code: "looks_like_markdown", vars: {}, count: null }];
      const info = jobInfo({
        mode: "Separate",
        files: [
          fileView(1, "notes.md"),
          fileView(2, "june.md", { folder: "2026/june", status: "Saved" }),
          fileView(3, "scan.pdf", { folder: "2026/june", kind: "Pdf", pages: 3, converts: false }),
        ],
        rendered: rendered(1, 3, { warnings }),
        scan: { options: { subfolders: false, kinds: ["Markdown", "Pdf"], skip_hidden: true }, kinds: ["Markdown", "Pdf"] },
      });
      const { page, problems, close } = await openJob(info, { lang });
      try {
        await page.getByRole("img").first().waitFor();
        const shot = screenshotPath(`job-${lang}`);
        if (shot) await page.screenshot({ path: shot });
        assert.deepEqual(await axeViolations(page), []);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }
});
