// The outcome of a batch save, file by file, floating over the preview.

import { AlertCircle, CircleCheck } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { BatchSummary, FileResult } from "../../bindings/bindings";
import { errorMessage, type AppError } from "../../lib/bridge";
import { ErrorLine } from "../ErrorLine";
import { translate, translateCount } from "../../lib/i18n";
import { Button } from "../../ui/Button";
import { useWindowedRows } from "../../ui/windowed";
import { useCopySummary, useDismissSave, useRevealPdf } from "./hooks";
import { messageAndHint } from "./Notices";

export function summaryCounts(summary: BatchSummary): string {
  const parts = [
    translateCount("summary.saved", summary.saved),
    translateCount("summary.failed", summary.failed),
    translateCount("summary.skipped", summary.skipped),
  ];
  if (summary.not_saved > 0) parts.push(translateCount("summary.not_saved", summary.not_saved));
  return parts.join(" · ");
}

function outcomeText(result: FileResult): string {
  const { outcome } = result;
  switch (outcome.status) {
    case "Saved":
      return translate("summary.outcome.saved", { name: outcome.file_name });
    case "Failed":
      return translate("summary.outcome.failed");
    case "Skipped":
      return translate("summary.outcome.skipped");
    case "NotSaved":
      return translate("summary.outcome.not_saved");
  }
}

// A batch of thousands of files has as many lines: only those in view of
// the list are drawn, each taken to be one line high until measured.
const kLinePx = 24;
const lineKey = (result: FileResult) => `result-${result.id}`;
const lineHeight = () => kLinePx;

/** Where a drawn line sits in the whole list, the space above it for lines left out, and how its height is measured. */
type LinePlace = { setSize: number; posInSet: number; space: number; measure: (element: HTMLElement | null) => void };

const spaceStyle = (space: number) => (space > 0 ? { marginTop: space } : undefined);

function SummaryFileLine({ result, place }: { result: FileResult; place: LinePlace }) {
  const { outcome } = result;
  const line = (
    <>
      <span className="truncate">{result.name}</span>
      <span className="text-muted">{outcomeText(result)}</span>
    </>
  );
  const why = outcome.status === "Failed" ? outcome.error : outcome.status === "Skipped" ? outcome.reason : null;
  if (why !== null) {
    return (
      <li
        ref={place.measure}
        data-row-key={lineKey(result)}
        aria-setsize={place.setSize}
        aria-posinset={place.posInSet}
        style={spaceStyle(place.space)}
      >
        <details>
          <summary className="summary-line">{line}</summary>
          <p className="text-sm text-muted">{messageAndHint(why)}</p>
        </details>
      </li>
    );
  }
  const byYou = outcome.status === "Skipped";
  return (
    <li
      ref={place.measure}
      data-row-key={lineKey(result)}
      aria-setsize={place.setSize}
      aria-posinset={place.posInSet}
      style={spaceStyle(place.space)}
      className="summary-line"
      {...(byYou ? { title: translate("summary.skipped_by_you") } : {})}
    >
      {line}
    </li>
  );
}

export function BatchSummaryPanel({ summary }: { summary: BatchSummary }) {
  const dismiss = useDismissSave();
  const copySummary = useCopySummary();
  const revealPdf = useRevealPdf();
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState<AppError | null>(null);
  // Copied and the error line belong to one summary.
  useEffect(() => {
    setCopied(false);
    setError(null);
  }, [summary]);
  // Success only when something was saved and nothing was lost on the way.
  const clean = !summary.cancelled && summary.saved > 0 && summary.failed === 0 && summary.not_saved === 0;
  const title = summary.cancelled
    ? "summary.cancelled_title"
    : summary.saved === 0
      ? "summary.nothing_saved_title"
      : "summary.title";
  const Icon = clean ? CircleCheck : AlertCircle;
  const listRef = useRef<HTMLUListElement>(null);
  const lines = useWindowedRows(listRef, summary.files, lineKey, lineHeight, 0);
  return (
    <div className="floating-panel" role="status">
      <div className="summary-heading">
        <Icon aria-hidden="true" width={20} height={20} className={clean ? "icon-success" : "icon-notice"} />
        <div>
          <p className="panel-title">{translate(title)}</p>
          <p className="text-sm text-muted">{summaryCounts(summary)}</p>
        </div>
      </div>
      {/* The list scrolls inside this box; its padding stands for the lines not drawn. */}
      <div className="summary-scroll">
        <ul
          ref={listRef}
          className="summary-files"
          aria-label={translate("summary.files")}
          style={lines.padding}
          onFocus={lines.onFocus}
          onBlur={lines.onBlur}
        >
          {lines.drawn.map(({ index, space }) => (
            <SummaryFileLine
              key={summary.files[index]!.id}
              result={summary.files[index]!}
              place={{ setSize: summary.files.length, posInSet: index + 1, space, measure: lines.measure }}
            />
          ))}
        </ul>
      </div>
      {error !== null && <ErrorLine text={errorMessage(error)} />}
      <div className="panel-actions">
        <Button variant="ghost" onClick={dismiss}>
          {translate("summary.close")}
        </Button>
        <Button
          variant="outline"
          onClick={async () => {
            setError(null);
            const failure = await copySummary();
            if (failure === null) setCopied(true);
            else setError(failure);
          }}
        >
          {translate(copied ? "summary.copied" : "summary.copy")}
        </Button>
        {summary.saved > 0 && (
          <Button
            onClick={async () => {
              setError(null);
              setError(await revealPdf());
            }}
          >
            {translate("summary.reveal")}
          </Button>
        )}
      </div>
    </div>
  );
}
