import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { kNoIntake, kOrigin, languageView, openPage, pageFixture, sendEvent, waitForCall } from "./fake_shell.mjs";

const held = pageFixture();

const file = { id: 1, name: "notes.md", folder: null, kind: "Markdown", pages: null, data: null, converts: true,
  output_name: "notes.pdf", renamed: false, status: "Ready", reason: null };
const job = { job: 3, doc: 1, rev: 1, mode: "Merge", selected: 1, file_name: "notes.md", options: {}, rendered: null,
  failed: null, skipped: null, busy: false, files: [file] };
const cancelled = { kind: "intake", code: "engine.cancelled", message: "Cancelled.", detail: null, hint: null, texts: [] };

async function openWithProgress(page) {
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: "Open…" }).click();
  await waitForCall(page, "job_open");
  // The shell reports the open's progress while the command runs.
  await sendEvent(page, "intake://scan-progress", { window: "home", progress: { phase: "Opening", done: 0, total: 1 } });
  await page.getByText("Opening 0 of 1…").waitFor();
}

describe("the intake line after the Open dialog", () => {
  it("ends once the job has opened", async () => {
    const { page, problems, close } = await openPage(held.browser, held.folder, {
      answers: { language_get: languageView("en"), intake_current: kNoIntake, take_splash: false,
        dialog_open_files: ["/home/me/notes.md"], job_open: job },
      held: ["job_open"],
    });
    try {
      await openWithProgress(page);
      await page.evaluate(() => window.__fakeShell.release("job_open"));
      await page.getByText("Opening 0 of 1…").waitFor({ state: "detached" });
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  it("cancels the open with its Cancel and ends with it", async () => {
    const { page, close } = await openPage(held.browser, held.folder, {
      answers: { language_get: languageView("en"), intake_current: kNoIntake, take_splash: false,
        dialog_open_files: ["/home/me/notes.md"], job_open: { __error: cancelled } },
      held: ["job_open"],
    });
    try {
      await openWithProgress(page);
      await page.getByRole("status").getByRole("button", { name: "Cancel" }).click();
      await waitForCall(page, "intake_cancel_scan");
      await page.evaluate(() => window.__fakeShell.release("job_open"));
      await page.getByText("Opening 0 of 1…").waitFor({ state: "detached" });
    } finally {
      await close();
    }
  });
});
