// The notice that the settings file could not be read whole and what was
// kept, with its dismissal; shown on Home at start and on the Settings screen.

import { X } from "lucide-react";
import { translate } from "../../lib/i18n";
import { cn } from "../../lib/cn";
import { Button } from "../../ui/Button";
import { useDismissSettingsNotice, useSettingsScreenState } from "./controller";

export function RecoveredNotice({ className }: { className?: string }) {
  const notice = useSettingsScreenState((state) => state.notice);
  const dismiss = useDismissSettingsNotice();
  if (notice !== "Recovered") return null;
  return (
    <div role="status" className={cn("settings-notice text-sm", className)}>
      <p>{translate("settings.notice.recovered")}</p>
      <Button variant="ghost" size="icon" aria-label={translate("convert.dismiss")} onClick={dismiss}>
        <X aria-hidden="true" width={16} height={16} />
      </Button>
    </div>
  );
}
