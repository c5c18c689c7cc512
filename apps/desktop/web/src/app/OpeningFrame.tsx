// The job view's empty frame, shown while a window's job is on its way.

import { useEffect } from "react";
import { closeWindow } from "../lib/bridge";
import { translate } from "../lib/i18n";
import { Spinner } from "../ui/Spinner";
import "../views/job/job.css";
import "./opening.css";
import { shortcutFor } from "./shortcuts";

/** Escape closes the window here as it does in the job view the frame stands for. */
function useCloseOnEscape(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || shortcutFor(event) !== "close") return;
      event.preventDefault();
      void closeWindow();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

export function OpeningFrame() {
  useCloseOnEscape();
  return (
    <main className="job-view" data-view="opening" aria-busy="true">
      <div className="job-row">
        <div className="preview-column opening-frame">
          <Spinner label={translate("home.opening")} />
          <p className="text-sm text-muted" aria-hidden="true">
            {translate("home.opening")}
          </p>
          {/* The job view's text in each weight it uses, laid out unseen: the
              web view finds the system fonts on their first use, a wait
              better spent here than in the job view's first layout. */}
          <p className="opening-fonts" aria-hidden="true">
            <span>{translate("home.opening")}</span>
            <span className="font-medium">{translate("home.opening")}</span>
            <span className="font-semibold">{translate("home.opening")}</span>
            <span className="tabular">0123456789</span>
          </p>
        </div>
        <aside className="options-panel" aria-label={translate("options.title")} />
      </div>
    </main>
  );
}
