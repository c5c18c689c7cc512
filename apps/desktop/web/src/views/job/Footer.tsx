// The bar along the bottom of the job window: the status of the shown
// document or of a batch save, the job's notice, and the window's actions.

import { LoaderCircle, Settings, X } from "lucide-react";
import { PAGE_SIZES, type PageInfo, type PageSize, type Unit } from "../../bindings/bindings";
import { closeWindow } from "../../lib/bridge";
import { formatNumber, translate, translateCount } from "../../lib/i18n";
import { canSave as canSaveOf, isRendering } from "../../stores/job/state";
import { useDismissNotice, useJobState } from "../../stores/job/store";
import { useOpenSettings } from "../../stores/overlay";
import { Button } from "../../ui/Button";
import { Spinner } from "../../ui/Spinner";
import { useCancelBatch, useSave } from "./hooks";
import { messageAndHint } from "./Notices";

const kPointsPer: Record<Unit, number> = { Inch: 72, Mm: 72 / 25.4 };

const round2 = (value: number) => Math.round(value * 100) / 100;

/** The page size as its row reads: the name with its portrait size and unit, a custom size in the chosen unit. */
export function pageSizeRowLabel(size: PageSize, customUnit: Unit): string {
  if (typeof size === "string") {
    const entry = PAGE_SIZES.find((each) => each.size === size)!;
    return translate("options.size_row", {
      name: translate(`options.page_size.${size.toLowerCase()}`),
      w: formatNumber(entry.w),
      h: formatNumber(entry.h),
      unit: translate(entry.unit === "Inch" ? "unit.in" : "unit.mm"),
    });
  }
  const per = kPointsPer[customUnit];
  return translate("options.size_row", {
    name: translate("options.page_size.custom"),
    w: formatNumber(round2(size.Custom.w_pt / per)),
    h: formatNumber(round2(size.Custom.h_pt / per)),
    unit: translate(customUnit === "Inch" ? "unit.in" : "unit.mm"),
  });
}

export function orientationText(pages: readonly PageInfo[]): string {
  if (pages.length === 0) return translate("footer.portrait");
  const landscape = pages.map((page) => (page.w_pt ?? 0) > (page.h_pt ?? 0));
  if (landscape.some((each) => each !== landscape[0])) return translate("footer.mixed");
  return translate(landscape[0] ? "footer.landscape" : "footer.portrait");
}

export function footerStatusText(pages: readonly PageInfo[], size: PageSize, customUnit: Unit): string {
  return translate("footer.status", {
    pages: translateCount("footer.pages", pages.length),
    size: pageSizeRowLabel(size, customUnit),
    orientation: orientationText(pages),
  });
}

/** The batch line's count: the files handled, plus the one under way, never past the total. */
export function batchDone(batch: { done: number; total: number; current: number | null }): number {
  return Math.min(batch.total, batch.done + (batch.current !== null ? 1 : 0));
}

function StatusArea() {
  const batch = useJobState((state) => state.batch);
  const shown = useJobState((state) => state.shown);
  const options = useJobState((state) => state.options);
  const customUnit = useJobState((state) => state.customUnit);
  const rendering = useJobState(isRendering);
  const notice = useJobState((state) => state.notice);
  const dismiss = useDismissNotice();
  const cancelBatch = useCancelBatch();

  let line: string | null = null;
  if (shown !== null && options !== null) {
    line = footerStatusText(shown.pages, options.page_size, customUnit);
    if (shown.images !== null) line += ` · ${translate("footer.images_reduced", shown.images)}`;
  } else if (rendering) {
    line = translate("footer.rendering");
  }
  return (
    <div className="footer-status text-sm">
      {batch !== null ? (
        <div role="status" className="batch-line tabular">
          <LoaderCircle aria-hidden="true" width={14} height={14} className="spin" />
          <span>{translate("save.progress", { done: batchDone(batch), total: batch.total })}</span>
          <Button variant="link" size="sm" onClick={() => void cancelBatch()}>
            {translate("save.cancel_batch")}
          </Button>
        </div>
      ) : (
        <div className="status-line text-muted" data-testid="status-line">
          {line}
        </div>
      )}
      {notice !== null && (
        <div role="status" className="footer-notice">
          <span>{messageAndHint(notice)}</span>
          <button type="button" aria-label={translate("convert.dismiss")} onClick={dismiss}>
            <X aria-hidden="true" width={14} height={14} />
          </button>
        </div>
      )}
    </div>
  );
}

export function Footer() {
  const canSave = useJobState(canSaveOf);
  const saving = useJobState((state) => state.save.status === "saving");
  const separateCount = useJobState((state) =>
    state.job?.mode === "Separate" ? state.job.files.filter((file) => file.converts).length : 0,
  );
  const openSettings = useOpenSettings();
  const save = useSave();
  return (
    <footer className="job-footer">
      <StatusArea />
      <Button variant="ghost" size="icon" aria-label={translate("settings.open")} onClick={openSettings}>
        <Settings aria-hidden="true" width={16} height={16} />
      </Button>
      <Button variant="outline" onClick={() => void closeWindow()}>
        {translate("convert.cancel")}
      </Button>
      <Button disabled={!canSave} aria-busy={saving} onClick={() => void save()}>
        {saving && <Spinner label={translate("convert.saving")} size={16} />}
        {separateCount > 1 ? translateCount("convert.save_many", separateCount) : translate("convert.save")}
      </Button>
    </footer>
  );
}
