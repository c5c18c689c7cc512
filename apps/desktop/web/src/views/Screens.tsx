// The Settings and About screens over the window's view; their contents
// come with the screens themselves.

import { translate } from "../lib/i18n";
import { useCloseAbout, useCloseSettings } from "../stores/overlay";
import { Button } from "../ui/Button";

export function SettingsScreen() {
  const close = useCloseSettings();
  return (
    <main className="view" data-view="settings">
      <h1 className="text-lg">{translate("settings.title")}</h1>
      <Button onClick={() => void close()}>{translate("settings.done")}</Button>
    </main>
  );
}

export function AboutScreen() {
  const close = useCloseAbout();
  return (
    <main className="view" data-view="about">
      <h1 className="text-lg">{translate("about.title", { name: translate("app.name") })}</h1>
      <Button variant="outline" onClick={close}>
        {translate("about.back")}
      </Button>
    </main>
  );
}
