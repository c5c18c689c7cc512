// The options of the job window below its files: the sections that apply to
// the job's kinds of file, in one field set a running batch save disables,
// and "Make these my defaults".

import { useEffect, useRef, useState } from "react";
import { commands, errorMessage, toAppError, unwrap, type AppError } from "../../lib/bridge";
import { translate } from "../../lib/i18n";
import { ErrorLine } from "../ErrorLine";
import { jobController, jobStore, useJobState, useSourceKind } from "../../stores/job/store";
import { Button } from "../../ui/Button";
import { CodeSection, DataSection, ImagesSection, LyricsSection, MarkdownSection, MoreSection, NotebookSection, PlainTextSection, TableSection } from "./ContentSections";
import {
  OptionsProvider,
  useHasAddedPdfs,
  useHasCode,
  useHasData,
  useHasImages,
  useHasLyrics,
  useHasNotebooks,
  useHasTables,
  useJobOptionsForm,
} from "./form";
import { useIsPasteJob } from "../paste/PasteViews";
import { OutputSection } from "./OutputSection";
import { PageSection, PdfPagesSection, TextSection } from "./PageSections";
import "./options.css";

export const kDefaultsSavedMs = 2500;

/** Sends the job's pending options at once, then keeps them as the defaults for new PDFs. */
export const useSaveAsDefaults = () => saveAsDefaults;
async function saveAsDefaults(): Promise<"saved" | "stopped" | AppError> {
  if (!(await jobController.flush())) return "stopped";
  const options = jobStore.getState().options;
  if (options === null) return "stopped";
  try {
    await unwrap(commands.settingsSaveDefaults(options));
    return "saved";
  } catch (failure) {
    return toAppError(failure);
  }
}

export function MakeDefaultsAction() {
  const blocked = useJobState((state) => state.issues.length > 0 || state.invalidFields.length > 0);
  const [state, setState] = useState<"idle" | "saved" | AppError>("idle");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);
  return (
    <div className="make-defaults">
      <Button
        variant="link"
        size="sm"
        disabled={blocked}
        onClick={async () => {
          const result = await saveAsDefaults();
          if (result === "stopped") return;
          if (result !== "saved") {
            setState(result);
            return;
          }
          setState("saved");
          if (timer.current !== null) clearTimeout(timer.current);
          timer.current = setTimeout(() => setState("idle"), kDefaultsSavedMs);
        }}
      >
        {translate("convert.make_defaults")}
      </Button>
      {state === "saved" && (
        <p role="status" className="defaults-saved text-sm">
          {translate("convert.defaults_saved")}
        </p>
      )}
      {typeof state === "object" && <ErrorLine text={errorMessage(state)} />}
    </div>
  );
}

function Sections() {
  const kind = useSourceKind();
  const jobKind = useJobState((state) => state.job?.kind ?? null);
  const separate = useJobState((state) => state.job?.mode === "Separate");
  const skipped = useJobState((state) => state.job?.skipped != null);
  const pasted = useIsPasteJob();
  const images = useHasImages();
  const pdfs = useHasAddedPdfs();
  const data = useHasData();
  const code = useHasCode();
  const tables = useHasTables();
  const lyrics = useHasLyrics();
  const notebooks = useHasNotebooks();
  // A file that is not converted (skipped as too large, unreadable, already
  // a PDF) has no options of its kind to offer, only the job's own.
  const own = skipped ? null : kind;
  const has = (flag: boolean) => flag && !skipped;
  return (
    <>
      {(!skipped || separate) && <OutputSection />}
      <PageSection />
      {has(images) && <ImagesSection />}
      {has(pdfs) && <PdfPagesSection />}
      <TextSection codeColours={!has(code)} />
      {has(data) && <DataSection />}
      {has(code) && <CodeSection />}
      {has(tables) && <TableSection />}
      {has(lyrics) && <LyricsSection />}
      {has(notebooks) && <NotebookSection math={own !== "Markdown"} />}
      {own === "Text" && <PlainTextSection pasted={pasted} />}
      {own === "Markdown" && <MarkdownSection pasted={pasted} />}
      <MoreSection
        encoding={!pasted && (own === "Markdown" || has(code) || has(tables) || has(lyrics))}
        fromText={!pasted && jobKind === "Text" && own === "Markdown"}
      />
    </>
  );
}

/** The option sections of the job window's panel, placed after its file list. */
export function JobOptions() {
  const form = useJobOptionsForm();
  const busy = useJobState((state) => state.job?.busy ?? false);
  if (form === null) return null;
  return (
    <>
      <fieldset className="options-fieldset" disabled={busy}>
        <OptionsProvider value={form}>
          <Sections />
        </OptionsProvider>
      </fieldset>
      <MakeDefaultsAction />
    </>
  );
}
