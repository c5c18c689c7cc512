import { LoaderCircle } from "lucide-react";
import type { IntakeProgress } from "../bindings/bindings";
import { commands } from "../lib/bridge";
import { formatNumber, translate, translateCount } from "../lib/i18n";
import { useScanProgress } from "../stores/scanProgress";
import { Button } from "./Button";

export function Spinner({ label, size = 20 }: { label: string; size?: number }) {
  return (
    <span role="status" aria-label={label} className="spinner">
      <LoaderCircle aria-hidden="true" width={size} height={size} />
    </span>
  );
}

/** Cancel of the window's scan or open; its answer and any failure are left alone. */
export function useCancelScan(): () => void {
  return cancelScan;
}

function cancelScan(): void {
  commands.intakeCancelScan().catch(() => undefined);
}

/** The words of a scan's progress, its counts cut to whole numbers. */
export function scanProgressText(progress: IntakeProgress): string {
  return progress.phase === "Scanning"
    ? translateCount("scan.found", Math.trunc(progress.found))
    : translate("scan.opening", {
        done: formatNumber(Math.trunc(progress.done)),
        total: formatNumber(Math.trunc(progress.total)),
      });
}

export function ScanProgressLine() {
  const progress = useScanProgress();
  const cancel = useCancelScan();
  if (progress === null) return null;
  const text = scanProgressText(progress);
  return (
    <div role="status" className="scan-line">
      <LoaderCircle aria-hidden="true" width={16} height={16} className="spin" />
      <span>{text}</span>
      <Button variant="link" size="sm" onClick={cancel}>
        {translate("scan.cancel")}
      </Button>
    </div>
  );
}
