import { useJobState } from "../stores/job/store";
import { useAboutOpen, useSettingsOpen } from "../stores/overlay";
import { useLanguage } from "../lib/i18n";
import { TooltipProvider } from "../ui/Tooltip";
import { HomeView } from "../views/HomeView";
import { JobView } from "../views/JobView";
import { LargeQuestionDialog } from "../views/job/LargeQuestionDialog";
import { PasteQuestionDialog } from "../views/paste/PasteViews";
import { AboutScreen, SettingsScreen } from "../views/Screens";
import { useAppEvents, useLanguageEvents, useSettingsShortcut } from "./events";
import { useFontWarmup } from "./fontWarmup";
import { OpeningFrame } from "./OpeningFrame";
import { SplashOverlay } from "./SplashOverlay";
import { isJobWindow, showsOpening, useIntakeRead } from "./windowOpening";

/** The root: About over Settings over the job, its opening frame or Home, then the global overlays. */
export function App() {
  useAppEvents();
  useLanguageEvents();
  useSettingsShortcut();
  useFontWarmup();
  // A language change draws the whole page again.
  useLanguage();
  const aboutOpen = useAboutOpen();
  const settingsOpen = useSettingsOpen();
  const hasJob = useJobState((state) => state.job !== null);
  const opening = useJobState((state) => state.opening);
  const failed = useJobState((state) => state.homeError !== null);
  const intakeRead = useIntakeRead();
  const waiting = !hasJob && showsOpening(isJobWindow(), intakeRead, opening, failed);
  const main = aboutOpen ? (
    <AboutScreen />
  ) : settingsOpen ? (
    <SettingsScreen />
  ) : hasJob ? (
    <JobView />
  ) : waiting ? (
    <OpeningFrame />
  ) : (
    <HomeView />
  );
  return (
    <TooltipProvider>
      {main}
      <LargeQuestionDialog />
      <PasteQuestionDialog />
      <SplashOverlay />
    </TooltipProvider>
  );
}
