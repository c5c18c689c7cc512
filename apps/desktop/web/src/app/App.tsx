import { useJobState } from "../stores/job/store";
import { useAboutOpen, useSettingsOpen } from "../stores/overlay";
import { useLanguage } from "../lib/i18n";
import { TooltipProvider } from "../ui/Tooltip";
import { HomeView } from "../views/HomeView";
import { JobView } from "../views/JobView";
import { AboutScreen, SettingsScreen } from "../views/Screens";
import { DiscardQuestion } from "../views/CloseQuestion";
import { useAppEvents, useLanguageEvents, useSettingsShortcut } from "./events";
import { SplashOverlay } from "./SplashOverlay";

/** The root: About over Settings over the job or Home, then the global overlays. */
export function App() {
  useAppEvents();
  useLanguageEvents();
  useSettingsShortcut();
  // A language change draws the whole page again.
  useLanguage();
  const aboutOpen = useAboutOpen();
  const settingsOpen = useSettingsOpen();
  const hasJob = useJobState((state) => state.job !== null);
  const main = aboutOpen ? <AboutScreen /> : settingsOpen ? <SettingsScreen /> : hasJob ? <JobView /> : <HomeView />;
  return (
    <TooltipProvider>
      {main}
      <DiscardQuestion />
      <SplashOverlay />
    </TooltipProvider>
  );
}
