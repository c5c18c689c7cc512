// The window without a job: open files, paste, or drop them; on the first
// run the language picker, later the crash banner and the right-click question.

import { ClipboardPaste, CircleAlert, FileUp, Languages, MousePointerClick, Settings as Gear } from "lucide-react";
import { useEffect, useState } from "react";
import type { UiLanguage } from "../bindings/bindings";
import { useDragHover } from "../app/events";
import { errorHint, errorMessage, platformName, toAppError, type AppError } from "../lib/bridge";
import { translate, translateIn, translateStrong, useLanguageChosen, useSetLanguage, useSystemLanguage } from "../lib/i18n";
import { useJobState } from "../stores/job/store";
import { useOpenSettings } from "../stores/overlay";
import { useScanProgress } from "../stores/scanProgress";
import { Button } from "../ui/Button";
import { ProductHeading } from "../ui/Product";
import { ScanProgressLine, Spinner } from "../ui/Spinner";
import { CrashBanner } from "./about/support";
import { ErrorLine } from "./ErrorLine";
import { settingsController } from "./settings/controller";
import { RecoveredNotice } from "./settings/RecoveredNotice";
import { pasteFromClipboard, useOpenFiles, usePasteEvent, usePasteShortcut, useRightClickStatus, useSetRightClick } from "./home/hooks";
import "./screens.css";

export function HomeView() {
  const error = useJobState((state) => state.homeError);
  const chosen = useLanguageChosen();
  const openSettings = useOpenSettings();
  usePasteShortcut();
  usePasteEvent();
  return (
    <main className="home" data-view="home">
      <Button variant="ghost" size="icon" className="home-settings" aria-label={translate("settings.open")} onClick={openSettings}>
        <Gear aria-hidden="true" />
      </Button>
      <div className="home-heading">
        <ProductHeading />
        <p className="text-muted balance">{translate("app.tagline")}</p>
      </div>
      {chosen ? <CrashBanner /> : <LanguagePicker />}
      <SettingsNotice />
      <DropArea />
      <ActionSlot />
      {error && <HomeErrorLine error={error} />}
      {chosen && <RightClickQuestion />}
      <p className="text-sm text-muted">{translate("home.privacy")}</p>
    </main>
  );
}

/** The settings file could not be read whole at start: said where the person first looks. */
function SettingsNotice() {
  useEffect(() => {
    void settingsController.load();
  }, []);
  return <RecoveredNotice className="home-notice" />;
}

function HomeErrorLine({ error }: { error: AppError }) {
  return (
    <div role="alert" className="home-error text-sm">
      <CircleAlert aria-hidden="true" width={18} height={18} className="alert-icon filled" />
      <div>
        <p>{errorMessage(error)}</p>
        {errorHint(error) && <p className="text-muted">{errorHint(error)}</p>}
      </div>
    </div>
  );
}

function DropArea() {
  const over = useDragHover();
  return (
    <div className="drop-area" data-over={over}>
      <FileUp aria-hidden="true" width={40} height={40} className="drop-icon" />
      <p className="text-lg font-medium">{translate("home.drop")}</p>
      <p className="text-sm text-muted">{translate("home.drop_hint")}</p>
    </div>
  );
}

function ActionSlot() {
  const progress = useScanProgress();
  const opening = useJobState((state) => state.opening);
  const openFiles = useOpenFiles();
  if (progress !== null) return <ScanProgressLine />;
  if (opening) return <Spinner label={translate("home.opening")} />;
  return (
    <div className="home-actions">
      <div className="button-row">
        <Button onClick={() => void openFiles()}>{translate("home.open")}</Button>
        <Button variant="outline" onClick={() => void pasteFromClipboard()}>
          <ClipboardPaste aria-hidden="true" width={16} height={16} />
          {translate("home.paste")}
          <kbd className="key-hint">{translate(platformName() === "macos" ? "home.paste_key_mac" : "home.paste_key_other")}</kbd>
        </Button>
      </div>
      <p className="text-sm text-muted">{translate("home.paste_hint")}</p>
    </div>
  );
}

const kPickerRows: { code: "en" | "es"; setting: UiLanguage }[] = [
  { code: "en", setting: "En" },
  { code: "es", setting: "Es" },
];

function LanguagePicker() {
  const system = useSystemLanguage();
  const setLanguage = useSetLanguage();
  const [pending, setPending] = useState(false);
  const [error, setError] = useState<AppError | null>(null);
  const choose = async (setting: UiLanguage) => {
    if (pending) return;
    setPending(true);
    setError(null);
    try {
      await setLanguage(setting, { early: true });
    } catch (failure) {
      setError(toAppError(failure));
    } finally {
      setPending(false);
    }
  };
  const titles = kPickerRows.map((row) => translateIn(row.code, "language.picker.title"));
  return (
    <section className="card language-picker" aria-label={titles.join(" · ")}>
      <h2 className="picker-title">
        <Languages aria-hidden="true" width={20} height={20} />
        <span lang="en">{titles[0]}</span>
        <span aria-hidden="true"> · </span>
        <span lang="es">{titles[1]}</span>
      </h2>
      <div className="picker-grid">
        {kPickerRows.map((row) => (
          <Button
            key={row.code}
            autoFocus={row.code === system}
            lang={row.code}
            size="lg"
            variant={row.code === system ? "default" : "outline"}
            aria-disabled={pending || undefined}
            onClick={() => void choose(row.setting)}
          >
            {translateIn(row.code, `settings.language.${row.code}`)}
          </Button>
        ))}
      </div>
      {kPickerRows.map((row) => (
        <p key={row.code} lang={row.code} className="text-sm text-muted">
          {translateIn(row.code, "language.picker.hint")}
        </p>
      ))}
      {error && <ErrorLine text={errorMessage(error)} icon />}
    </section>
  );
}

function RightClickQuestion() {
  const status = useRightClickStatus();
  const answer = useSetRightClick();
  if (status.data?.ask_consent !== true) return null;
  return (
    <section className="card right-click-question" aria-label={translate("settings.section.right_click")}>
      <p className="question-line">
        <MousePointerClick aria-hidden="true" width={18} height={18} />
        <span>{translateStrong("home.right_click.title", { label: translate("shell.save_as_pdf") })}</span>
      </p>
      <div className="button-row end">
        <Button variant="outline" size="sm" disabled={answer.isPending} onClick={() => answer.mutate(false)}>
          {translate("home.right_click.not_now")}
        </Button>
        <Button size="sm" disabled={answer.isPending} onClick={() => answer.mutate(true)}>
          {translate("home.right_click.add")}
        </Button>
      </div>
      {answer.error && <ErrorLine text={errorMessage(toAppError(answer.error))} icon />}
    </section>
  );
}
