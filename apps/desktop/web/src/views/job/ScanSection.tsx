// A folder job's scan settings; a change rescans the folder.

import { useId } from "react";
import type { SourceKind } from "../../bindings/bindings";
import { translate } from "../../lib/i18n";
import { useJobState } from "../../stores/job/store";
import { useScanProgress } from "../../stores/scanProgress";
import { HeldTick, LabelledField, OptionSection, Switch, SwitchRow } from "../../ui/controls";
import { ScanProgressLine } from "../../ui/Spinner";
import { effectiveScan, kindsWith, useSetScan } from "./hooks";

export function ScanSection() {
  const scan = useJobState((state) => state.job?.scan ?? null);
  const busy = useJobState((state) => state.job?.busy ?? false);
  const progress = useScanProgress();
  const setScan = useSetScan();
  const id = useId();
  if (scan === null) return null;
  const current = effectiveScan(scan.options, scan.kinds);
  const disabled = busy || progress !== null;
  const tick = (kind: SourceKind, ticked: boolean) =>
    void setScan({ ...current, kinds: kindsWith(scan.kinds, current.kinds, kind, ticked) });
  return (
    <OptionSection title={translate("scan.title")}>
      <SwitchRow id={`${id}-sub`} label={translate("scan.subfolders")}>
        <Switch
          checked={current.subfolders}
          disabled={disabled}
          aria-labelledby={`${id}-sub`}
          onCheckedChange={(subfolders) => void setScan({ ...current, subfolders })}
        />
      </SwitchRow>
      <SwitchRow
        id={`${id}-hidden`}
        label={translate("scan.skip_hidden")}
        hint={{ id: `${id}-hidden-hint`, text: translate("scan.skip_hidden_hint") }}
      >
        <Switch
          checked={current.skip_hidden}
          disabled={disabled}
          aria-labelledby={`${id}-hidden`}
          aria-describedby={`${id}-hidden-hint`}
          onCheckedChange={(skip_hidden) => void setScan({ ...current, skip_hidden })}
        />
      </SwitchRow>
      <LabelledField label={translate("scan.kinds")} id={`${id}-kinds`}>
        <div role="group" aria-labelledby={`${id}-kinds`} className="kind-grid">
          {scan.kinds.map((kind) => (
            <label key={kind} className="kind-box text-sm">
              <HeldTick
                type="checkbox"
                ticked={current.kinds.includes(kind)}
                disabled={disabled}
                onTick={(ticked) => tick(kind, ticked)}
              />
              {translate(`scan.kind.${kind.toLowerCase()}`)}
            </label>
          ))}
        </div>
      </LabelledField>
      <ScanProgressLine />
    </OptionSection>
  );
}
