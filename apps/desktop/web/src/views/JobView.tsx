// The window with a job: the preview column with its notices and panels,
// the options panel with the job's files, and the footer.

import { startTransition, useEffect, useState } from "react";
import { translate } from "../lib/i18n";
import { hasFailure } from "../stores/job/state";
import { useJobState } from "../stores/job/store";
import { ScanProgressLine } from "../ui/Spinner";
import { BatchSummaryPanel } from "./job/BatchSummary";
import { FileList } from "./job/FileList";
import { useColumnReady } from "./job/firstPage";
import { Footer } from "./job/Footer";
import { AlreadyPdfNotice, NotesBar, PreviewError, TurnOffButtons } from "./job/Notices";
import { Preview } from "./job/Preview";
import { ScanSection } from "./job/ScanSection";
import { useShortcuts } from "./job/useShortcuts";
import "./job/job.css";
import { JobOptions } from "./options/OptionsPanel";
import { PasteArea, PasteBar } from "./paste/PasteViews";
import { SavedPanel, SaveDialogs } from "./save/SaveViews";

function MainArea() {
  const job = useJobState((state) => state.job!.job);
  const doc = useJobState((state) => state.job!.doc);
  const skipped = useJobState((state) => state.job!.skipped);
  const failure = useJobState((state) => (hasFailure(state) ? state.failed : null));
  if (skipped !== null) {
    return skipped.code === "engine.already_pdf" ? (
      <AlreadyPdfNotice reason={skipped} />
    ) : (
      <PreviewError error={skipped} title={translate("preview.skipped_title")} />
    );
  }
  if (failure !== null) {
    return <PreviewError error={failure.error} actions={<TurnOffButtons turnOff={failure.error.turn_off} />} />;
  }
  // A new job or document starts afresh: at the top, first page first.
  return <Preview key={`${job}/${doc}`} />;
}

/**
 * False until the options column's first frame: its options sections follow
 * in a render React slices between frames, so that the page goes on drawing
 * while a job opens.
 */
function useOptionsDrawn(columnReady: boolean): boolean {
  const [drawn, setDrawn] = useState(false);
  useEffect(() => {
    if (columnReady) startTransition(() => setDrawn(true));
  }, [columnReady]);
  return drawn;
}

export function JobView() {
  useShortcuts();
  const summary = useJobState((state) => (state.save.status === "summary" ? state.save.summary : null));
  const hasScan = useJobState((state) => state.job?.scan != null);
  const columnReady = useColumnReady();
  const optionsDrawn = useOptionsDrawn(columnReady);
  return (
    <main className="job-view" data-view="job">
      <div className="job-row">
        <div className="preview-column">
          <PasteBar />
          <NotesBar />
          <PasteArea>
            <MainArea />
          </PasteArea>
          {summary !== null && <BatchSummaryPanel summary={summary} />}
        </div>
        <aside className="options-panel" aria-label={translate("options.title")}>
          {!hasScan && <ScanProgressLine />}
          {columnReady && (
            <>
              <ScanSection />
              <FileList />
              {optionsDrawn && <JobOptions />}
            </>
          )}
        </aside>
      </div>
      <Footer />
      {/* After the footer, so that its buttons follow Save PDF in the tab order. */}
      <SavedPanel />
      <SaveDialogs />
    </main>
  );
}
