// The Settings screen: what holds for the whole program, edited as a copy of
// the native record and sent back whole.

import { useEffect, useId, useState, type ReactNode } from "react";
import type { AfterSave, PageSize, RightClickView, Settings, UiLanguage } from "../../bindings/bindings";
import { useAppInfo } from "../../app/queries";
import { errorMessage, toAppError, type AppError } from "../../lib/bridge";
import { translate, translateIn, translateStrong, useLanguageSetting, useSetLanguage, useSystemLanguage } from "../../lib/i18n";
import { setSettingsFlush, useCloseSettings, useOpenAbout } from "../../stores/overlay";
import { Button } from "../../ui/Button";
import { HeldTick, OptionSection, Switch, SwitchRow } from "../../ui/controls";
import { showInList, useHeldChoice } from "../../ui/heldChoice";
import {
  CodeSection,
  DataSection,
  ImagesSection,
  LyricsSection,
  MarkdownSection,
  NotebookSection,
  PlainTextSection,
  TableSection,
} from "../options/ContentSections";
import { DocumentFields } from "../options/DocumentFields";
import { OptionsProvider } from "../options/form";
import { PageSection, PdfPagesSection, TextSection } from "../options/PageSections";
import { ErrorLine } from "../ErrorLine";
import { useOpenServicesSettings, useRightClickStatus, useSetRightClick } from "../home/hooks";
import { settingsController, useEditSettings, useSettingsScreenState } from "./controller";
import { RecoveredNotice } from "./RecoveredNotice";
import { useDefaultOptionsForm } from "./defaultsForm";
import "../screens.css";

// Done, Escape and the close of the screen send the pending edit first.
setSettingsFlush(() => settingsController.flush());

/** Loads the settings each time the screen mounts; stops the pending send's timer when it goes. */
export function useSettingsLoad(): void {
  useEffect(() => {
    void settingsController.load();
    return () => settingsController.dispose();
  }, []);
}

/** The name of a named page size in the interface language. */
export function pageSizeName(size: PageSize): string {
  return typeof size === "string" ? translate(`options.page_size.${size.toLowerCase()}`) : "";
}

export function SettingsScreen() {
  useSettingsLoad();
  const close = useCloseSettings();
  const settings = useSettingsScreenState((state) => state.settings);
  const error = useSettingsScreenState((state) => state.error);
  const rightClick = useRightClickStatus();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      if (event.target instanceof HTMLElement && event.target.tagName === "SELECT") return;
      event.preventDefault();
      void close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [close]);
  return (
    <div className="screen" data-view="settings">
      <header className="screen-header">
        <h1 className="text-lg font-semibold">{translate("settings.title")}</h1>
        <Button onClick={() => void close()}>{translate("settings.done")}</Button>
      </header>
      <main className="screen-main">
        <div className="settings-column">
          <RecoveredNotice />
          {error && <ErrorLine text={errorMessage(error)} />}
          <LanguageSection />
          {settings && <RecordSections settings={settings} />}
          {rightClick.data?.supported === true && <RightClickSection view={rightClick.data} />}
          <AboutSection />
        </div>
      </main>
    </div>
  );
}

export function SettingsSection({ title, children }: { title: string; children: ReactNode }) {
  const id = useId();
  return (
    <section className="settings-section" aria-labelledby={id}>
      <h2 id={id} className="text-sm font-semibold">
        {title}
      </h2>
      <div className="settings-box">{children}</div>
    </section>
  );
}

function LanguageSection() {
  const setting = useLanguageSetting();
  const system = useSystemLanguage();
  const setLanguage = useSetLanguage();
  const [error, setError] = useState<AppError | null>(null);
  const labelId = useId();
  const hintId = useId();
  const list = useHeldChoice(setting, showInList);
  const change = (next: UiLanguage) =>
    list.choose(async () => {
      setError(null);
      try {
        await setLanguage(next);
      } catch (failure) {
        setError(toAppError(failure));
      }
    });
  return (
    <SettingsSection title={translate("settings.section.language")}>
      <div className="settings-row column">
        <span id={labelId} className="sr-only">
          {translate("settings.section.language")}
        </span>
        <select
          className="select"
          aria-labelledby={labelId}
          aria-describedby={hintId}
          ref={list.ref}
          defaultValue={setting}
          onChange={(event) => void change(event.target.value as UiLanguage)}
        >
          <option value="System">
            {translate("settings.language.system_is", { language: translateIn(system, `settings.language.${system}`) })}
          </option>
          <option value="En" lang="en">
            {translateIn("en", "settings.language.en")}
          </option>
          <option value="Es" lang="es">
            {translateIn("es", "settings.language.es")}
          </option>
        </select>
        <p id={hintId} className="text-sm text-muted">
          {translate("settings.language.hint")}
        </p>
        {error && <ErrorLine text={errorMessage(error)} />}
      </div>
    </SettingsSection>
  );
}

const kAfterSave: { value: AfterSave; key: string }[] = [
  { value: "ShowConfirmation", key: "settings.after_save.show_confirmation" },
  { value: "OpenPdfAndClose", key: "settings.after_save.open_pdf_and_close" },
  { value: "CloseWindow", key: "settings.after_save.close_window" },
];

// The options of new PDFs: every section, whatever kind of file it serves;
// More is a plain section with the document fields but no title.
function DefaultOptions() {
  const form = useDefaultOptionsForm();
  if (form === null) return null;
  return (
    <div className="settings-defaults">
      <OptionsProvider value={form}>
        <PageSection />
        <ImagesSection />
        <PdfPagesSection />
        <TextSection codeColours={false} />
        <DataSection />
        <CodeSection />
        <TableSection />
        <LyricsSection />
        <NotebookSection />
        <PlainTextSection pasted={false} />
        <MarkdownSection pasted={false} />
        <OptionSection title={translate("options.section.more")}>
          <DocumentFields title={false} />
        </OptionSection>
      </OptionsProvider>
    </div>
  );
}

function RecordSections({ settings }: { settings: Settings }) {
  const edit = useEditSettings();
  const region = useSettingsScreenState((state) => state.regionPageSize);
  const appInfo = useAppInfo();
  const ids = { region: useId(), regionHint: useId(), extension: useId(), keepRunning: useId(), group: useId() };
  return (
    <>
      <SettingsSection title={translate("settings.section.defaults")}>
        <div className="settings-row">
          <SwitchRow
            id={ids.region}
            label={translate("settings.region")}
            hint={{ id: ids.regionHint, text: translate("settings.region_hint", { size: pageSizeName(region) }) }}
          >
            <Switch
              checked={settings.use_region_paper_size}
              aria-labelledby={ids.region}
              aria-describedby={ids.regionHint}
              onCheckedChange={(on) => edit({ ...settings, use_region_paper_size: on })}
            />
          </SwitchRow>
        </div>
        <DefaultOptions />
      </SettingsSection>
      <SettingsSection title={translate("settings.section.after_save")}>
        <fieldset className="settings-row column radio-group">
          <legend className="sr-only">{translate("settings.section.after_save")}</legend>
          {kAfterSave.map((choice) => {
            const id = `${ids.group}-${choice.value}`;
            return (
              <div key={choice.value} className="radio-line">
                <HeldTick
                  type="radio"
                  id={id}
                  name={ids.group}
                  ticked={settings.after_save === choice.value}
                  onTick={() => edit({ ...settings, after_save: choice.value })}
                />
                <label htmlFor={id} className="text-sm">
                  {translate(choice.key)}
                </label>
              </div>
            );
          })}
        </fieldset>
      </SettingsSection>
      <SettingsSection title={translate("settings.section.file_names")}>
        <div className="settings-row">
          <SwitchRow id={ids.extension} label={translate("settings.keep_extension")}>
            <Switch
              checked={settings.keep_original_extension}
              aria-labelledby={ids.extension}
              onCheckedChange={(on) => edit({ ...settings, keep_original_extension: on })}
            />
          </SwitchRow>
        </div>
      </SettingsSection>
      {appInfo.data?.canKeepRunning === true && (
        <SettingsSection title={translate("settings.section.app")}>
          <div className="settings-row">
            <SwitchRow id={ids.keepRunning} label={translate("settings.keep_running")}>
              <Switch
                checked={settings.keep_running}
                aria-labelledby={ids.keepRunning}
                onCheckedChange={(on) => edit({ ...settings, keep_running: on })}
              />
            </SwitchRow>
          </div>
        </SettingsSection>
      )}
    </>
  );
}

function RightClickError({ error }: { error: unknown }) {
  return <ErrorLine text={errorMessage(toAppError(error))} icon="filled" />;
}

function RightClickSection({ view }: { view: RightClickView }) {
  const setRightClick = useSetRightClick();
  const openServices = useOpenServicesSettings();
  const switchId = useId();
  const label = translate("shell.save_as_pdf");
  const types = translate("settings.right_click.types", { types: view.extensions.join(", ") });
  if (view.mechanism === "Services") {
    return (
      <SettingsSection title={translate("settings.section.right_click")}>
        <div className="settings-row column">
          <p className="text-sm">{translateStrong("settings.right_click.mac_text", { label })}</p>
          <p className="text-sm text-muted">{types}</p>
          <div>
            <Button variant="outline" size="sm" onClick={() => openServices.mutate()}>
              {translate("settings.right_click.open_services")}
            </Button>
          </div>
          {openServices.error && <RightClickError error={openServices.error} />}
        </div>
      </SettingsSection>
    );
  }
  const shown = setRightClick.isPending ? (setRightClick.variables ?? view.enabled) : view.enabled;
  return (
    <SettingsSection title={translate("settings.section.right_click")}>
      <div className="settings-row">
        <SwitchRow id={switchId} label={translate("settings.right_click.switch", { label })}>
          <Switch
            checked={shown}
            disabled={setRightClick.isPending}
            aria-labelledby={switchId}
            onCheckedChange={(on) => setRightClick.mutate(on)}
          />
        </SwitchRow>
      </div>
      <div className="settings-row column bordered text-sm text-muted">
        <p>{types}</p>
        {view.placement !== null && (
          <p>
            {translate("settings.right_click.where", {
              place: translate(
                view.placement === "MainMenu" ? "settings.right_click.where.main_menu" : "settings.right_click.where.more_options",
              ),
            })}
          </p>
        )}
        {view.placement === "MainMenu" && <p>{translate("settings.right_click.where.restart_hint")}</p>}
        {setRightClick.error && <RightClickError error={setRightClick.error} />}
      </div>
    </SettingsSection>
  );
}

function AboutSection() {
  const appInfo = useAppInfo();
  const openAbout = useOpenAbout();
  const name = translate("app.name");
  return (
    <SettingsSection title={translate("settings.section.about")}>
      <div className="settings-row">
        <div>
          <p className="text-sm">
            {name}
            {appInfo.data && ` ${translate("settings.version", { version: appInfo.data.appVersion })}`}
          </p>
          <p className="text-sm text-muted">{translate("home.privacy")}</p>
        </div>
        <Button variant="outline" size="sm" onClick={openAbout}>
          {translate("settings.about.open", { name })}
        </Button>
      </div>
    </SettingsSection>
  );
}
