// The options panel, the save questions and the paste editor in headless
// Chromium, against the fake shell.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { animationsDone, axeViolations, calls, kOrigin, languageView, openPage, sendEvent, waitForCall, waitUntil, pageFixture } from "./fake_shell.mjs";

const kPng = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==",
  "base64",
);

const kOptions = {
  page_size: "Letter", orientation: "Auto", margins: "Normal", body_font: "Sans", body_size_pt: 11, page_numbers: "Auto",
  code_theme: "Color", title_from_filename: false, md_front_matter: "Hide", encoding: "Auto", text_style: "Auto", tab_width: 4,
  read_as: "Auto", image_placement: "Fit", image_layout: "OnePerPage", image_caption: "None", reduce_images: false,
  line_numbers: "Auto", pretty_json: "Auto", table_header: "Auto", csv_delimiter: "Auto", row_stripes: true, row_numbers: false,
  key_column: true, pdf_page_size: "Original", math: "Typeset", pdf_a: false, pdf_ua: false, watermark: "None",
  header: { left: "", center: "", right: "" }, footer: { left: "", center: "", right: "" }, skip_first_page_hf: false,
  date_style: "Iso", title: null, author: null, lrc_timestamps: "Hide", lrc_order: "Time", lrc_stanza_gap_s: 4,
  data_view: "Code", pretty_xml: "Auto", xml_prefixes: "Show", nb_code: "Show", nb_outputs: "Show", nb_prompts: true,
  nb_output_max_lines: 200, nb_respect_hidden: true,
};

const kOutput = {
  name_input: "notes", blocked: null, file_name: "notes.pdf", folder: "/home/ada/Documents", folder_name: "Documents",
  path: "~/Documents/notes.pdf", exists: false, over_input: false, separate: null,
};

const kExtensions = { Markdown: "md", Text: "txt", Code: "py", Table: "csv", Image: "png", Lyrics: "lrc", Notebook: "ipynb", Pdf: "pdf" };

function fileView(id, kind, extra = {}) {
  const name = `file${id}.${kExtensions[kind] ?? "json"}`;
  return { id, name, folder: null, kind, pages: null, data: null, converts: true, output_name: `file${id}.pdf`,
    renamed: false, status: "Ready", reason: null, ...extra };
}

function source(kind, extra = {}) {
  return { kind, detected_encoding: null, text_style: null, pretty_json: null, pretty_xml: null, table_delimiter: null,
    table_header: null, data: null, ...extra };
}

function rendered(kind, extra = {}) {
  return { job: 3, doc: 1, rev: 1, pages: [{ w_pt: 612, h_pt: 792 }], warnings: [], source: source(kind, extra.source),
    images: null, title: "notes", ...extra, ...(extra.source ? { source: source(kind, extra.source) } : {}) };
}

function jobInfo(kind, extra = {}) {
  return { job: 3, mode: "Single", files: [fileView(1, kind)], selected: 1, doc: 1, file_name: "notes", kind,
    options: kOptions, rev: 1, output: kOutput, auto_page_numbers: true, rendered: rendered(kind), failed: null,
    skipped: null, busy: false, paste: null, large: null, scan: null, ...extra };
}

const held = pageFixture();

async function openJob(info, answers = {}, { late = [] } = {}) {
  const opened = await openPage(held.browser, held.folder, {
    window: "job-1",
    platform: "windows",
    held: late,
    answers: {
      language_get: languageView("en"),
      intake_current: { window: "job-1", job: info, error: null, opening: false },
      take_splash: false,
      options_check: [],
      job_set_options: { rev: 2, info: null },
      ...answers,
    },
  });
  await opened.page.route("http://pilvar.localhost/**", (route) =>
    route.fulfill({ status: 200, headers: { "content-type": "image/png", "cache-control": "no-store" }, body: kPng }),
  );
  await opened.page.goto(`${kOrigin}/`);
  await opened.page.locator("main[data-view=job]").waitFor();
  // Every command's time, to judge when the page sent it.
  await opened.page.evaluate(() => {
    const handler = window.webkit.messageHandlers.pilvar;
    const post = handler.postMessage.bind(handler);
    window.__timed = [];
    handler.postMessage = (text) => {
      const message = JSON.parse(text);
      if (message.op === "invoke") window.__timed.push({ command: message.command, t: performance.now() });
      return post(text);
    };
  });
  return opened;
}

const setAnswer = (page, command, value) =>
  page.evaluate(([name, answer]) => {
    window.__fakeShell.answers[name] = answer;
  }, [command, value]);

/** The option sections' titles, top to bottom, with the captions of the controls in each. */
async function sections(page) {
  await page.locator(".more-section summary").click();
  return page.evaluate(() =>
    [...document.querySelectorAll(".options-panel section.option-section")].filter((section) => section.querySelector("h2")?.textContent !== "Files").map((section) => {
      const title = section.querySelector("h2")?.textContent ?? section.querySelector("summary")?.textContent;
      const captions = [...section.querySelectorAll(".caption, .switch-row .text-sm, .measure-field label, .dates-row > span")]
        .map((node) => node.textContent.trim())
        .filter((text) => text !== "");
      return { title, captions };
    }),
  );
}

const kPage = ["Size", "Orientation", "Margins"];
const kText = ["Font", "Size", "Page numbers"];
const kMore = ["Title", "Author", "Watermark", "Header & footer", "Skip on first page", "Dates", "Archival (PDF/A-2b)", "Accessible, strict (PDF/UA-1)"];
const kSaveAs = ["File name", "Folder"];

const kDeclined = {
  kind: "render", code: "engine.large_declined", message: "Not converted: you chose not to make a PDF of this large file.",
  detail: null, hint: null, turn_off: { pdf_a: false, pdf_ua: false },
  texts: [{ lang: "en", message: "Not converted: you chose not to make a PDF of this large file.", hint: null }],
};

const kKinds = [
  { name: "Markdown", info: jobInfo("Markdown"),
    want: { "Save as": kSaveAs, Page: kPage, Text: [...kText, "Code colours"], Markdown: ["Front matter", "Math", "Use the file name as the title when there's no heading"],
      More: ["Encoding", ...kMore] } },
  { name: "Text", info: jobInfo("Text", { rendered: rendered("Text", { source: { detected_encoding: "Windows-1252", text_style: "Monospace" } }) }),
    want: { "Save as": kSaveAs, Page: kPage, Text: [...kText, "Code colours"], "Plain text": ["Style", "Tab width", "Encoding"], More: kMore } },
  { name: "Code (JSON, pretty-printed)", info: jobInfo("Code", { rendered: rendered("Code", { source: { pretty_json: true } }) }),
    want: { "Save as": kSaveAs, Page: kPage, Text: kText, Code: ["Line numbers", "Code colours", "Tab width", "Pretty-print JSON"], More: ["Encoding", ...kMore] } },
  { name: "Table", info: jobInfo("Table", { rendered: rendered("Table", { source: { table_delimiter: ";", table_header: true } }) }),
    want: { "Save as": kSaveAs, Page: kPage, Text: [...kText, "Code colours"],
      Table: ["Header row", "Delimiter", "Row stripes", "Row numbers", "Repeat first column in column groups"], More: ["Encoding", ...kMore] } },
  { name: "Image", info: jobInfo("Image"),
    want: { "Save as": kSaveAs, Page: kPage, Images: ["Placement", "Layout", "Captions", "Reduce for sharing"], Text: [...kText, "Code colours"], More: kMore } },
  { name: "Lyrics", info: jobInfo("Lyrics"),
    want: { "Save as": kSaveAs, Page: kPage, Text: [...kText, "Code colours"], Lyrics: ["Timestamps", "Order", "Stanza breaks"], More: ["Encoding", ...kMore] } },
  { name: "Notebook", info: jobInfo("Notebook"),
    want: { "Save as": kSaveAs, Page: kPage, Text: [...kText, "Code colours"],
      Notebook: ["Code cells", "Outputs", "In/Out labels", "Long outputs", "Respect hidden cells", "Math"], More: kMore } },
  { name: "XML data shown Readable", info: jobInfo("Code", { options: { ...kOptions, data_view: "Readable" },
      rendered: rendered("Code", { source: { pretty_xml: false, data: { format: "Xml", readable: true, error_line: null, view: "Readable" } } }) }),
    want: { "Save as": kSaveAs, Page: kPage, Text: kText, Data: ["View", "Namespace prefixes"],
      Code: ["Line numbers", "Code colours", "Tab width", "Pretty-print XML"], More: ["Encoding", ...kMore] } },
  { name: "a large table the person chose not to convert",
    info: jobInfo("Table", { files: [fileView(1, "Table", { status: "Skipped", reason: kDeclined })], rendered: null,
      skipped: kDeclined }),
    want: { Page: kPage, Text: [...kText, "Code colours"], More: kMore } },
  { name: "a merge of Markdown, a table, an image and a PDF",
    info: jobInfo("Markdown", { mode: "Merge", doc: 0, files: [fileView(1, "Markdown"), fileView(2, "Table"), fileView(3, "Image"), fileView(4, "Pdf")],
      rendered: { ...rendered("Markdown"), doc: 0 } }),
    want: { "Save as": kSaveAs, Page: kPage, Images: ["Placement", "Layout", "Captions", "Reduce for sharing"], "PDF pages": ["Page size"],
      Text: [...kText, "Code colours"], Table: ["Header row", "Delimiter", "Row stripes", "Row numbers", "Repeat first column in column groups"],
      Markdown: ["Front matter", "Math", "Use the file name as the title when there's no heading"], More: ["Encoding", ...kMore] } },
];

describe("the option sections", () => {
  for (const { name, info, want } of kKinds) {
    it(`shows the sections and fields of ${name}`, async () => {
      const { page, problems, close } = await openJob(info);
      try {
        const shown = await sections(page);
        assert.deepEqual(shown.map((s) => s.title), Object.keys(want));
        for (const section of shown) assert.deepEqual(section.captions, want[section.title], `the ${section.title} section`);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }

  it("names what Auto found: the detected encoding and delimiter, the header row", async () => {
    const info = jobInfo("Table", { rendered: rendered("Table", { source: { table_delimiter: "#", table_header: false, detected_encoding: "UTF-8" } }) });
    const { page, close } = await openJob(info);
    try {
      await page.locator(".more-section summary").click();
      await page.getByRole("option", { name: "Auto — detected: “#”" }).waitFor({ state: "attached" });
      await page.getByText("Auto found no header row in this file.").waitFor();
      await page.getByRole("option", { name: "Auto — detected: UTF-8" }).waitFor({ state: "attached" });
    } finally {
      await close();
    }
  });
});

describe("typed values and sending", () => {
  it("shows the issue of a margin typed as letters, sends nothing and blocks Save", async () => {
    const { page, close } = await openJob(jobInfo("Markdown"));
    try {
      await page.getByRole("radio", { name: "Custom" }).click();
      const top = page.getByLabel("Top", { exact: true });
      assert.equal(await top.inputValue(), "1", "Normal margins are 1 in under Letter");
      // Choosing Custom is an edit of its own, sent after its pause.
      await waitForCall(page, "job_set_options");
      const before = (await calls(page, "options_check")).length;
      await top.fill("abc");
      await page.getByText("Enter a number.").waitFor();
      assert.equal(await top.getAttribute("aria-invalid"), "true");
      assert.equal(await top.inputValue(), "abc");
      assert.equal(await page.getByRole("button", { name: /^Save (PDF|\d+ PDFs?)$/ }).isDisabled(), true);
      assert.equal(await page.getByRole("button", { name: "Make these my defaults" }).isDisabled(), true);
      await page.waitForTimeout(500);
      assert.equal((await calls(page, "options_check")).length, before, "no check of letters");
      assert.equal((await calls(page, "job_set_options")).length, before, "nothing sent");

      // A number again: the message goes at once and the edit goes out, in points.
      await top.fill("0,5");
      assert.equal(await page.getByText("Enter a number.").count(), 0);
      const sent = await waitForCall(page, "job_set_options", before + 1);
      assert.deepEqual(sent.at(-1).options.margins, { Custom: { top: 36, right: 72, bottom: 72, left: 72 } });
    } finally {
      await close();
    }
  });

  it("shows a native issue under the field it names", async () => {
    const issue = [{ field: "margin_left", code: "margin_room_in", vars: { min: "1" } }];
    const { page, close } = await openJob(jobInfo("Markdown"), { options_check: issue });
    try {
      await page.getByRole("radio", { name: "Custom" }).click();
      await page.getByText("Leaves less than 1 in for the text.").waitFor();
      assert.equal(await page.getByLabel("Left", { exact: true }).getAttribute("aria-invalid"), "true");
      assert.equal(await page.getByLabel("Right", { exact: true }).getAttribute("aria-invalid"), null);
      assert.equal((await calls(page, "job_set_options")).length, 0, "nothing sent while there are issues");
    } finally {
      await close();
    }
  });

  it("sends one check and one change 250 ms after the last of five quick edits", async () => {
    const { page, close } = await openJob(jobInfo("Markdown"));
    try {
      // The page's clock is the test's to move, and stands still between
      // its moves: on a busy machine the pauses between the edits and the
      // wait after them would stretch.
      await page.clock.install();
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
      const sends = () =>
        page.evaluate(() =>
          window.__timed.map((c) => c.command).filter((c) => c === "options_check" || c === "job_set_options"),
        );
      for (const name of ["Landscape", "Portrait", "Landscape", "Portrait", "Landscape"]) {
        await page.evaluate((label) => [...document.querySelectorAll("[role=radio]")].find((b) => b.textContent === label).click(), name);
        await page.clock.runFor(60);
      }
      assert.deepEqual(await sends(), [], "nothing is sent between the edits");
      await page.clock.runFor(250 - 60 - 1);
      assert.deepEqual(await sends(), [], "nothing is sent before 250 ms have passed");
      await page.clock.runFor(1);
      await waitForCall(page, "job_set_options");
      await page.clock.runFor(1000);
      assert.deepEqual(await sends(), ["options_check", "job_set_options"]);
      const [sent] = await calls(page, "job_set_options");
      assert.equal(sent.options.orientation, "Landscape");
      assert.equal(sent.job, 3);
      const [checked] = await calls(page, "options_check");
      assert.equal(checked.unit, "Inch");
    } finally {
      await close();
    }
  });
});

function question(kind, extra = {}) {
  return { status: "NeedsDecision", kind, file_name: "notes.pdf", folder: "/home/ada/Documents", folder_name: "Documents",
    keep_both_name: kind === "Collision" ? "notes 2.pdf" : null, batch: null, missing: false, ...extra };
}

const saveResult = (outcome, extra = {}) => ({ outcome, output: kOutput, files: [fileView(1, "Markdown")], close_window: false, ...extra });
const kSaved = saveResult({ status: "Saved", file_name: "notes 2.pdf", path: "~/Documents/notes 2.pdf" });

describe("the save questions", () => {
  const kCollision = [
    { button: "Keep Both", decision: "KeepBoth" },
    { button: "Replace", decision: "Replace" },
    { button: "Cancel", decision: null },
  ];
  for (const { button, decision } of kCollision) {
    it(`asks about a collision and answers ${button}`, async () => {
      const { page, problems, close } = await openJob(jobInfo("Markdown"), {
        job_save: saveResult(question("Collision")),
        job_save_with: kSaved,
      });
      try {
        await page.getByRole("button", { name: /^Save (PDF|\d+ PDFs?)$/ }).click();
        const dialog = page.getByRole("alertdialog");
        await dialog.getByText("notes.pdf already exists").waitFor();
        await dialog.getByText("Keep Both saves the new PDF as notes 2.pdf", { exact: false }).waitFor();
        assert.equal(await dialog.getByRole("button", { name: "Keep Both" }).evaluate((b) => b === document.activeElement), true);
        await dialog.getByRole("button", { name: button }).click();
        if (decision === null) {
          await dialog.waitFor({ state: "detached" });
          await page.waitForTimeout(100);
          assert.equal((await calls(page, "job_save_with")).length, 0);
        } else {
          const [answered] = await waitForCall(page, "job_save_with");
          assert.deepEqual(answered, { job: 3, decision });
          await page.getByRole("status").getByText("Saved notes 2.pdf").waitFor();
        }
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }

  it("dismisses the saved notice on Escape without closing the window, its buttons right after Save PDF", async () => {
    const { page, problems, close } = await openJob(jobInfo("Markdown"), { job_save: kSaved });
    try {
      const save = page.getByRole("button", { name: /^Save (PDF|\d+ PDFs?)$/ });
      await save.click();
      // Announced through a live region that was there before the save.
      await page.getByRole("status").getByText("Saved notes 2.pdf").waitFor();
      const notice = page.getByRole("group", { name: "Saved notes 2.pdf" });
      await notice.waitFor();
      await save.focus();
      const focused = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");
      await page.keyboard.press("Tab");
      assert.equal(await focused(), "Close");
      await page.keyboard.press("Tab");
      assert.equal(await focused(), "Show in Folder");
      await page.keyboard.press("Tab");
      assert.equal(await focused(), "Open PDF");

      await page.keyboard.press("Escape");
      await notice.waitFor({ state: "detached" });
      await page.waitForTimeout(100);
      const closes = () => page.evaluate(() => window.__fakeShell.ops.filter((op) => op === "close").length);
      assert.equal(await closes(), 0, "the window stays");
      // With the notice gone, Escape closes the window again.
      await page.keyboard.press("Escape");
      await waitUntil(page, () => window.__fakeShell.ops.includes("close"));
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  it("says a folder that vanished is missing, not read-only", async () => {
    const { page, close } = await openJob(jobInfo("Markdown"), {
      job_save: saveResult(question("Unwritable", { missing: true })),
      job_choose_folder: null,
    });
    try {
      await page.getByRole("button", { name: /^Save (PDF|\d+ PDFs?)$/ }).click();
      const dialog = page.getByRole("alertdialog");
      await dialog.getByText("This folder isn't there any more").waitFor();
      assert.equal(await dialog.getByText("read-only", { exact: false }).count(), 0);
      await dialog.getByRole("button", { name: "Choose Folder…" }).waitFor();
    } finally {
      await close();
    }
  });

  it("asks about an unwritable folder: Choose Folder… cancelled ends quietly, a folder chosen saves again", async () => {
    const { page, close } = await openJob(jobInfo("Markdown"), { job_save: saveResult(question("Unwritable")), job_choose_folder: null });
    try {
      const save = page.getByRole("button", { name: /^Save (PDF|\d+ PDFs?)$/ });
      await save.click();
      const dialog = page.getByRole("alertdialog");
      await dialog.getByText("This folder can't be used").waitFor();
      assert.equal(await dialog.getByText("Pilvar can't save in", { exact: false }).getAttribute("title"), "/home/ada/Documents");
      await dialog.getByRole("button", { name: "Choose Folder…" }).click();
      const [asked] = await waitForCall(page, "job_choose_folder");
      assert.deepEqual(asked, { job: 3, start: "Documents" });
      await dialog.waitFor({ state: "detached" });
      assert.equal((await calls(page, "job_save")).length, 1, "a cancelled folder dialog saves nothing");

      const chosen = { ...kOutput, folder: "/tmp/out", folder_name: "out", path: "/tmp/out/notes.pdf" };
      await setAnswer(page, "job_choose_folder", chosen);
      await save.click();
      await dialog.getByRole("button", { name: "Choose Folder…" }).waitFor();
      await setAnswer(page, "job_save", saveResult({ status: "Saved", file_name: "notes.pdf", path: "/tmp/out/notes.pdf" }, { output: chosen }));
      await dialog.getByRole("button", { name: "Choose Folder…" }).click();
      await waitForCall(page, "job_save", 3);
      await page.getByText("Saved notes.pdf").waitFor();
      assert.equal(await page.locator(".folder-line").first().textContent(), "out", "the Output section shows the new folder");
    } finally {
      await close();
    }
  });

  it("answers a batch question with Skip for all, and shows the same question again when the folder dialog is cancelled", async () => {
    const batch = { done: 1, total: 4, remaining: 2 };
    const info = jobInfo("Markdown", { mode: "Separate", output: { ...kOutput, separate: { count: 4, folder: null, folder_name: null, mirror: null, mirror_name: null } } });
    const { page, close } = await openJob(info, {
      job_save: saveResult(question("Unwritable", { batch })),
      job_save_choose_folder: null,
      job_save_answer: saveResult({ status: "Finished", summary: { saved: 1, failed: 0, skipped: 3, not_saved: 0, cancelled: false, files: [] } }),
    });
    try {
      await page.getByRole("button", { name: /^Save (PDF|\d+ PDFs?)$/ }).click();
      const dialog = page.getByRole("alertdialog");
      await dialog.getByRole("button", { name: "Choose Folder…" }).click();
      await waitForCall(page, "job_save_choose_folder");
      await dialog.getByText("This folder can't be used").waitFor();
      await dialog.getByLabel("Do this for all remaining files").check();
      await dialog.getByRole("button", { name: "Skip" }).click();
      const [answered] = await waitForCall(page, "job_save_answer");
      assert.deepEqual(answered, { job: 3, answer: { choice: "Skip", apply_to_all: true } });
    } finally {
      await close();
    }
  });

  it("offers no apply-to-all for a file in use and answers it for this file only; Escape stops the batch", async () => {
    const batch = { done: 0, total: 3, remaining: 2 };
    const info = jobInfo("Markdown", { mode: "Separate", output: { ...kOutput, separate: { count: 3, folder: null, folder_name: null, mirror: null, mirror_name: null } } });
    const cancelled = saveResult({ status: "Finished", summary: { saved: 0, failed: 0, skipped: 0, not_saved: 3, cancelled: true, files: [] } });
    const { page, close } = await openJob(info, {
      job_save: saveResult(question("InUse", { batch })),
      job_save_answer: saveResult(question("InUse", { batch: { done: 1, total: 3, remaining: 1 } })),
      job_save_cancel: cancelled,
    });
    try {
      await page.getByRole("button", { name: /^Save/ }).click();
      const dialog = page.getByRole("alertdialog");
      await dialog.getByText("notes.pdf is open in another app").waitFor();
      assert.equal(await dialog.getByRole("checkbox").count(), 0);
      await dialog.getByRole("button", { name: "Try Again" }).click();
      const [answered] = await waitForCall(page, "job_save_answer");
      assert.deepEqual(answered.answer, { choice: "Replace", apply_to_all: false });
      await dialog.getByRole("button", { name: "Try Again" }).waitFor();
      await page.keyboard.press("Escape");
      await waitForCall(page, "job_save_cancel");
      await page.getByText("Saving was cancelled").waitFor();
    } finally {
      await close();
    }
  });

  it("shows the summary of a batch with a skipped file", async () => {
    const files = [fileView(1, "Markdown"), fileView(2, "Markdown", { status: "Skipped", converts: false })];
    const reason = { kind: "engine", code: "engine.unsupported", message: "Pilvar can't read this file.", detail: null, hint: null,
      turn_off: { pdf_a: false, pdf_ua: false }, texts: [] };
    const summary = { saved: 1, failed: 0, skipped: 1, not_saved: 0, cancelled: false, files: [
      { id: 1, name: "file1.md", outcome: { status: "Saved", file_name: "file1.pdf", path: "~/file1.pdf" } },
      { id: 2, name: "file2.md", outcome: { status: "Skipped", reason } },
    ] };
    const info = jobInfo("Markdown", { mode: "Separate", files, output: { ...kOutput, separate: { count: 1, folder: null, folder_name: null, mirror: null, mirror_name: null } } });
    const { page, close } = await openJob(info, { job_save: saveResult({ status: "Finished", summary }, { files }) });
    try {
      await page.getByText("1 PDF, next to its original").waitFor();
      await page.getByRole("button", { name: /^Save (PDF|\d+ PDFs?)$/ }).click();
      const list = page.getByRole("list", { name: "Files", exact: true });
      await list.waitFor();
      await list.getByText("file2.md").waitFor();
      await page.getByText("1 skipped", { exact: false }).waitFor();
      await list.getByText("file2.md").click();
      await page.getByText("Pilvar can't read this file.").waitFor();
    } finally {
      await close();
    }
  });

  it("draws only the summary lines in view of a batch of thousands, each with its place", async () => {
    const count = 5000;
    const files = Array.from({ length: count }, (_, i) => fileView(i + 1, "Markdown", { status: "Saved" }));
    const summary = { saved: count, failed: 0, skipped: 0, not_saved: 0, cancelled: false,
      files: files.map((file) => ({ id: file.id, name: file.name, outcome: { status: "Saved", file_name: file.output_name, path: `~/${file.output_name}` } })) };
    const info = jobInfo("Markdown", { mode: "Separate", files, output: { ...kOutput, separate: { count, folder: null, folder_name: null, mirror: null, mirror_name: null } } });
    const { page, close } = await openJob(info, { job_save: saveResult({ status: "Finished", summary }, { files }) });
    try {
      await page.getByRole("button", { name: /^Save \d[\d,]* PDFs$/ }).click();
      const lines = page.locator(".summary-files > li");
      await lines.first().waitFor();
      const drawn = await lines.count();
      assert.ok(drawn > 3 && drawn < 150, `lines drawn: ${drawn}`);
      assert.equal(await lines.first().getAttribute("aria-setsize"), String(count));
      assert.equal(await lines.first().getAttribute("aria-posinset"), "1");
      await page.locator(".summary-scroll").evaluate((box) => {
        box.scrollTop = box.scrollHeight;
      });
      await page.locator(".summary-files > li[aria-posinset='5000']").getByText("file5000.md").waitFor();
      assert.ok((await lines.count()) < 150);
    } finally {
      await close();
    }
  });

  it("heads a batch that saved nothing as such, without the success mark", async () => {
    const reason = { kind: "engine", code: "engine.unsupported", message: "Pilvar can't read this file.", detail: null, hint: null,
      turn_off: { pdf_a: false, pdf_ua: false }, texts: [] };
    const files = [fileView(1, "Markdown", { status: "Skipped" }), fileView(2, "Markdown", { status: "Skipped" })];
    const summary = { saved: 0, failed: 0, skipped: 2, not_saved: 0, cancelled: false, files: [
      { id: 1, name: "file1.md", outcome: { status: "Skipped", reason } },
      { id: 2, name: "file2.md", outcome: { status: "Skipped", reason } },
    ] };
    const info = jobInfo("Markdown", { mode: "Separate", files, output: { ...kOutput, separate: { count: 2, folder: null, folder_name: null, mirror: null, mirror_name: null } } });
    const { page, close } = await openJob(info, { job_save: saveResult({ status: "Finished", summary }, { files }) });
    try {
      await page.getByRole("button", { name: /^Save (PDF|\d+ PDFs?)$/ }).click();
      await page.getByText("Nothing was saved", { exact: true }).waitFor();
      assert.equal(await page.getByText("Saving finished", { exact: true }).count(), 0);
      assert.equal(await page.locator(".summary-heading .icon-success").count(), 0);
    } finally {
      await close();
    }
  });
});

describe("the paste editor", () => {
  const pasteJob = () =>
    jobInfo("Markdown", { paste: { edited: false, unsaved: true, image: false, image_too: false }, files: [fileView(1, "Markdown", { name: "Pasted text" })] });

  it("sends edits after a pause, and asks before a close loses them", async () => {
    const { page, problems, close } = await openJob(pasteJob(), {
      job_paste_text: "# Notes",
      job_update_text: { rev: 2, output: kOutput },
      window_close: "AskDiscard",
    });
    try {
      await page.getByRole("radio", { name: "Text", exact: true }).click();
      const editor = page.getByLabel("Pasted text", { exact: true });
      await waitUntil(page, () => document.querySelector("textarea")?.value === "# Notes");
      await editor.press("End");
      await editor.pressSequentially(" and more");
      assert.equal(await editor.inputValue(), "# Notes and more");
      const [sent] = await waitForCall(page, "job_update_text");
      assert.deepEqual(sent, { job: 3, text: "# Notes and more" });
      await page.waitForTimeout(300);
      assert.equal((await calls(page, "job_update_text")).length, 1, "one send per pause");

      // A close within 250 ms of typing sends the text first, then asks.
      await editor.pressSequentially("!");
      await sendEvent(page, "app://close-requested", null);
      const dialog = page.getByRole("alertdialog");
      await dialog.getByText("Discard your edits?").waitFor();
      const order = await page.evaluate(() => window.__timed.map((c) => c.command).filter((c) => c === "job_update_text" || c === "window_close"));
      assert.deepEqual(order, ["job_update_text", "job_update_text", "window_close"]);
      assert.equal((await calls(page, "job_update_text"))[1].text, "# Notes and more!");
      assert.deepEqual((await calls(page, "window_close"))[0], { discard: false });

      await dialog.getByRole("button", { name: "Cancel" }).click();
      await dialog.waitFor({ state: "detached" });
      assert.equal((await calls(page, "window_close")).length, 1, "Cancel keeps the window");
      await sendEvent(page, "app://close-requested", null);
      await dialog.getByRole("button", { name: "Discard" }).click();
      const closes = await waitForCall(page, "window_close", 3);
      assert.deepEqual(closes[2], { discard: true });
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  it("keeps a key typed when the last edit's late answer draws the editor before the typing reaches the page", async () => {
    const answers = { job_paste_text: "# Notes", job_update_text: { rev: 2, output: kOutput } };
    const { page, close } = await openJob(pasteJob(), answers, { late: ["job_update_text"] });
    try {
      await page.getByRole("radio", { name: "Text", exact: true }).click();
      const editor = page.getByLabel("Pasted text", { exact: true });
      await waitUntil(page, () => document.querySelector("textarea")?.value === "# Notes");
      await editor.press("End");
      await editor.pressSequentially(" and");
      await waitForCall(page, "job_update_text");
      // The answer lands once the key's text has reached the page, before the page's own handler.
      await page.evaluate(() =>
        window.addEventListener("input", () => window.__fakeShell.release("job_update_text"), { capture: true, once: true }),
      );
      await editor.press("!");
      assert.equal(await editor.inputValue(), "# Notes and!");
      assert.deepEqual((await waitForCall(page, "job_update_text", 2))[1], { job: 3, text: "# Notes and!" });
    } finally {
      await close();
    }
  });

  it("asks before a new paste replaces edited text, and pastes only on Replace", async () => {
    const { page, close } = await openJob(pasteJob(), {
      job_paste_text: "first",
      job_update_text: { rev: 2, output: kOutput },
      job_paste: { status: "ConfirmReplace" },
    });
    try {
      await page.getByRole("radio", { name: "Text", exact: true }).click();
      await waitUntil(page, () => document.querySelector("textarea")?.value === "first");
      await page.getByLabel("Pasted text", { exact: true }).pressSequentially("!");
      await page.getByRole("button", { name: "Paste", exact: true }).click();
      const dialog = page.getByRole("alertdialog");
      await dialog.getByText("Replace your edits?").waitFor();
      assert.deepEqual(await calls(page, "job_paste"), [{ job: 3, replaceEdits: false }]);
      await setAnswer(page, "job_paste", { status: "Replaced", job: pasteJob() });
      await setAnswer(page, "job_paste_text", "second");
      await dialog.getByRole("button", { name: "Replace" }).click();
      await waitUntil(page, () => document.querySelector("textarea")?.value === "second");
      assert.deepEqual((await calls(page, "job_paste"))[1], { job: 3, replaceEdits: true });
    } finally {
      await close();
    }
  });
});

describe("the Output section and the defaults", () => {
  it("shows the name the native side kept, keeps the caret after the last typed character, and says why", async () => {
    const { page, close } = await openJob(jobInfo("Markdown"), {
      job_set_output_name: { ...kOutput, name_input: "noteszz", file_name: "noteszz.pdf", path: "~/Documents/noteszz.pdf", blocked: "InvalidChar" },
    });
    try {
      const name = page.getByLabel("File name", { exact: true });
      await name.click();
      await name.press("End");
      await name.pressSequentially("zz/");
      await page.getByRole("status").getByText("File names can't contain", { exact: false }).waitFor();
      assert.equal(await name.inputValue(), "noteszz");
      assert.equal(await name.evaluate((input) => input.selectionStart), 7);
      assert.deepEqual((await calls(page, "job_set_output_name")).at(-1), { job: 3, name: "noteszz/" });
      assert.equal(await page.locator(".path-line .sr-only").textContent(), "Saves to ~/Documents/noteszz.pdf");
    } finally {
      await close();
    }
  });

  it("promises a question about a taken name only where Save asks one", async () => {
    for (const [overInput, said, unsaid] of [
      [false, "You'll be asked before anything is replaced.", "won't save over"],
      [true, "Pilvar won't save over one of the files it is converting.", "You'll be asked"],
    ]) {
      const { page, close } = await openJob(jobInfo("Markdown", { output: { ...kOutput, exists: true, over_input: overInput } }));
      try {
        const hint = page.locator(".output-exists");
        await hint.getByText(said, { exact: false }).waitFor();
        assert.ok(!(await hint.textContent()).includes(unsaid), await hint.textContent());
      } finally {
        await close();
      }
    }
  });

  it("sends pending options at once, then keeps them as the defaults and says so", async () => {
    const { page, close } = await openJob(jobInfo("Markdown"), { settings_save_defaults: {} });
    try {
      await page.getByRole("radio", { name: "Serif" }).click();
      await page.getByRole("button", { name: "Make these my defaults" }).click();
      await page.getByRole("status").getByText("New PDFs will start with these options.").waitFor();
      const order = await page.evaluate(() => window.__timed.map((c) => c.command).filter((c) => c !== "language_get" && c !== "intake_current" && c !== "take_splash"));
      assert.deepEqual(order, ["options_check", "job_set_options", "settings_save_defaults"]);
      assert.equal((await calls(page, "settings_save_defaults"))[0].options.body_font, "Serif");
    } finally {
      await close();
    }
  });
});

describe("the document fields and the image choices", () => {
  // The options of the last send once the `count`th has gone out and the
  // last carries `field` as `value`: each pause in editing sends, and on a
  // busy machine a pause can fall between two edits a test makes at once.
  const sentWith = async (page, count, field, value) => {
    await waitUntil(
      page,
      ([n, name, wanted]) => {
        const sent = window.__fakeShell.calls.filter((call) => call.command === "job_set_options");
        const last = sent.at(-1)?.args.options[name];
        // Keys sorted, so that the order the page builds an object in does not matter.
        const canonical = (v) => JSON.stringify(v, v && typeof v === "object" ? Object.keys(v).sort() : undefined);
        return sent.length >= n && canonical(last) === canonical(wanted);
      },
      [count, field, value],
    );
    return (await calls(page, "job_set_options")).at(-1).options;
  };

  it("shows the derived title until one is typed, and writes null for a blank title or author", async () => {
    const { page, close } = await openJob(jobInfo("Markdown"));
    try {
      await page.locator(".more-section summary").click();
      const title = page.getByLabel("Title", { exact: true });
      assert.equal(await title.inputValue(), "notes");
      await title.fill("   ");
      await page.getByLabel("Author", { exact: true }).click();
      assert.equal((await sentWith(page, 1, "title", null)).title, null, "a title of spaces gives the derived one back");
      assert.equal(await title.inputValue(), "notes");
      const author = page.getByLabel("Author", { exact: true });
      await author.fill("Ada");
      await author.fill("");
      assert.equal((await sentWith(page, 2, "author", null)).author, null);
      assert.equal(await title.getAttribute("maxlength"), "300");
    } finally {
      await close();
    }
  });

  it("brings back a custom watermark's text, and a footer with a token turns the page-number switch off", async () => {
    const { page, close } = await openJob(jobInfo("Markdown"));
    try {
      await page.locator(".more-section summary").click();
      const watermark = page.getByLabel("Watermark", { exact: true });
      await watermark.selectOption("Custom");
      await page.getByLabel("Watermark text").fill("Ours");
      await watermark.selectOption("Draft");
      await watermark.selectOption("Custom");
      assert.equal(await page.getByLabel("Watermark text").inputValue(), "Ours");

      const numbers = page.getByRole("switch", { name: "Page numbers" });
      assert.equal(await numbers.getAttribute("aria-checked"), "true");
      await page.getByLabel("Footer, centre").fill("{page}");
      assert.equal(await numbers.getAttribute("aria-checked"), "false");
      assert.equal(await numbers.isDisabled(), true);
      await page.getByText("Custom footer").waitFor();
      await page.getByLabel("Header, left").fill("x");
      await page.getByLabel("Footer, centre").fill("");
      assert.equal(await numbers.getAttribute("aria-checked"), "true", "text in the header leaves it alone");
      const sent = await sentWith(page, 1, "header", { left: "x", center: "", right: "" });
      assert.deepEqual(sent.watermark, { Custom: "Ours" });
      assert.deepEqual(sent.header, { left: "x", center: "", right: "" });
    } finally {
      await close();
    }
  });

  it("turns a contact sheet's captions on and hides placement, and restores both on one per page", async () => {
    const { page, close } = await openJob(jobInfo("Image"));
    try {
      await page.getByRole("radio", { name: "Contact sheet" }).click();
      assert.equal(await page.getByRole("radiogroup", { name: "Placement" }).count(), 0);
      assert.equal(await page.getByLabel("Grid", { exact: true }).inputValue(), "2x3");
      const captions = page.getByRole("switch", { name: /^Captions/ });
      assert.equal(await captions.getAttribute("aria-checked"), "true");
      assert.equal(await captions.isDisabled(), true);
      await page.getByRole("radio", { name: "One per page" }).click();
      assert.equal(await captions.getAttribute("aria-checked"), "false");
      await page.getByRole("radiogroup", { name: "Placement" }).waitFor();
      // The two choices go out as one send or as two, by how far apart the
      // clicks land: the last one sent carries the second.
      await waitUntil(page, () => {
        const sent = window.__fakeShell.calls.filter((call) => call.command === "job_set_options");
        return sent.at(-1)?.args.options.image_layout === "OnePerPage";
      });
    } finally {
      await close();
    }
  });
});

describe("accessibility of the panel, the questions and the editor", () => {
  it("finds no level A or AA violation with More open, a save question, and the paste editor", async () => {
    const { page, close } = await openJob(jobInfo("Table"), { job_save: saveResult(question("Collision")) });
    try {
      await page.locator(".more-section summary").click();
      assert.deepEqual(await axeViolations(page), [], "the options panel");
      await page.getByRole("button", { name: /^Save/ }).click();
      await page.getByRole("alertdialog").getByText("notes.pdf already exists").waitFor();
      await animationsDone(page);
      assert.deepEqual(await axeViolations(page), [], "the collision question");
    } finally {
      await close();
    }
    const paste = jobInfo("Markdown", { paste: { edited: false, unsaved: false, image: false, image_too: true } });
    const opened = await openJob(paste, { job_paste_text: "text" });
    try {
      await opened.page.getByRole("radio", { name: "Text", exact: true }).click();
      await waitUntil(opened.page, () => document.querySelector("textarea")?.value === "text");
      assert.deepEqual(await axeViolations(opened.page), [], "the paste bar and editor");
    } finally {
      await opened.close();
    }
  });
});
