// The crash banner on Home and the two support actions a problem report needs.

import { useMutation } from "@tanstack/react-query";
import { TriangleAlert } from "lucide-react";
import { useState } from "react";
import { queryClient, useLastCrash } from "../../app/queries";
import { commands, errorMessage, toAppError, unwrap, type AppError } from "../../lib/bridge";
import { translate } from "../../lib/i18n";
import { Button, type ButtonSize } from "../../ui/Button";
import { ErrorLine } from "../ErrorLine";

export function useDismissCrash() {
  return useMutation({
    mutationFn: () => commands.crashDismiss(),
    onSuccess: () => queryClient.setQueryData(["support", "crash"], false),
  });
}

export function useOpenLogs() {
  return useMutation<null, AppError>({
    mutationFn: () => unwrap(commands.diagnosticsOpenLogs()).catch((failure: unknown) => Promise.reject(toAppError(failure))),
  });
}

export function useCopyDiagnostics() {
  return useMutation<null, AppError>({
    mutationFn: () => unwrap(commands.diagnosticsCopy()).catch((failure: unknown) => Promise.reject(toAppError(failure))),
  });
}

export function SupportActions({ size = "sm" }: { size?: ButtonSize }) {
  const openLogs = useOpenLogs();
  const copy = useCopyDiagnostics();
  // "Copied" stays until the component mounts again, except while a new copy runs.
  const [copied, setCopied] = useState(false);
  const failure = copy.error ?? openLogs.error;
  return (
    <div className="support-actions">
      <div className="button-row">
        <Button variant="outline" size={size} onClick={() => openLogs.mutate()}>
          {translate("support.open_logs")}
        </Button>
        <Button
          variant="outline"
          size={size}
          onClick={() => {
            setCopied(false);
            copy.mutate(undefined, { onSuccess: () => setCopied(true) });
          }}
        >
          {translate(copied && !copy.isPending ? "support.copied" : "support.copy_diagnostics")}
        </Button>
      </div>
      {failure && <ErrorLine text={errorMessage(failure)} />}
    </div>
  );
}

export function CrashBanner() {
  const crash = useLastCrash();
  const dismiss = useDismissCrash();
  if (crash.data !== true) return null;
  return (
    <section aria-label={translate("home.crash.label")} className="crash-banner">
      <div className="crash-banner-text">
        <TriangleAlert aria-hidden="true" width={20} height={20} />
        <div>
          <p className="font-medium">{translate("home.crash.title", { name: translate("app.name") })}</p>
          <p>{translate("home.crash.body")}</p>
        </div>
      </div>
      <div className="button-row end">
        <Button variant="ghost" size="sm" onClick={() => dismiss.mutate()}>
          {translate("home.crash.dismiss")}
        </Button>
        <SupportActions />
      </div>
    </section>
  );
}
