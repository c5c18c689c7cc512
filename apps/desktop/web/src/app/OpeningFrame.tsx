// The job view's empty frame, shown while a window's job is on its way.

import { translate } from "../lib/i18n";
import { Spinner } from "../ui/Spinner";
import "../views/job/job.css";
import "./opening.css";

export function OpeningFrame() {
  return (
    <main className="job-view" data-view="opening" aria-busy="true">
      <div className="job-row">
        <div className="preview-column opening-frame">
          <Spinner label={translate("home.opening")} />
        </div>
        <aside className="options-panel" aria-label={translate("options.title")} />
      </div>
    </main>
  );
}
