// The About screen: the version, the web site, the licence notices and the
// support actions.

import { useMutation } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import logoMark from "../../assets/logo-mark.svg";
import { useAppInfo, useLicences } from "../../app/queries";
import { commands, errorMessage, toAppError, unwrap, type AppError } from "../../lib/bridge";
import { translate } from "../../lib/i18n";
import { useCloseAbout } from "../../stores/overlay";
import { Button } from "../../ui/Button";
import { ProductName } from "../../ui/Product";
import { ErrorLine } from "../ErrorLine";
import { SupportActions } from "./support";
import "../screens.css";

export function useOpenWebsite() {
  return useMutation<null, AppError>({
    mutationFn: () => unwrap(commands.aboutOpenWebsite()).catch((failure: unknown) => Promise.reject(toAppError(failure))),
  });
}

export function AboutScreen() {
  const close = useCloseAbout();
  const [licences, setLicences] = useState(false);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      if (licences) setLicences(false);
      else close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [licences, close]);
  return (
    <div className="screen" data-view="about">
      <header className="screen-header">
        {licences ? (
          <>
            <h1 className="text-lg font-semibold">{translate("about.licences")}</h1>
            <Button variant="outline" onClick={() => setLicences(false)}>
              {translate("about.back")}
            </Button>
          </>
        ) : (
          <>
            <h1 className="text-lg font-semibold">{translate("about.title", { name: translate("app.name") })}</h1>
            <Button onClick={close}>{translate("settings.done")}</Button>
          </>
        )}
      </header>
      <main className="screen-main">{licences ? <LicencesText /> : <AboutBody onLicences={() => setLicences(true)} />}</main>
    </div>
  );
}

function AboutBody({ onLicences }: { onLicences: () => void }) {
  const appInfo = useAppInfo();
  const website = useOpenWebsite();
  return (
    <div className="about-column">
      <img src={logoMark} alt="" aria-hidden="true" draggable={false} className="about-logo" />
      <ProductName size="text-4xl" />
      {appInfo.data && <p className="text-sm text-muted">{translate("about.version", { version: appInfo.data.appVersion })}</p>}
      <p className="balance">{translate("app.tagline")}</p>
      <p className="text-sm text-muted">{translate("about.free")}</p>
      <p className="text-sm text-muted">{translate("about.copyright", { publisher: translate("app.publisher") })}</p>
      <div className="button-row">
        <Button variant="link" onClick={() => website.mutate()}>
          {translate("about.website")}
        </Button>
        <Button variant="outline" onClick={onLicences}>
          {translate("about.licences")}
        </Button>
      </div>
      {website.error && <ErrorLine text={errorMessage(website.error)} />}
      <div className="about-support">
        <p className="text-sm text-muted balance">{translate("support.help")}</p>
        <SupportActions />
      </div>
    </div>
  );
}

function LicencesText() {
  const licences = useLicences();
  return (
    <pre className="licences" aria-label={translate("about.licences")} tabIndex={0}>
      {licences.data ?? ""}
    </pre>
  );
}
