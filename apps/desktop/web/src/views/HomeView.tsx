// The window without a job. Its drop area, Open… and Paste come with the
// Home view itself; for now it shows the brand, its error and the progress
// of files on their way.

import { errorHint, errorMessage } from "../lib/bridge";
import { translate } from "../lib/i18n";
import { useJobState } from "../stores/job/store";
import { ProductHeading } from "../ui/Product";
import { ScanProgressLine } from "../ui/Spinner";

export function HomeView() {
  const error = useJobState((state) => state.homeError);
  return (
    <main className="view" data-view="home">
      <ProductHeading />
      <p className="text-muted">{translate("app.tagline")}</p>
      {error && (
        <div role="alert" className="alert-line text-sm">
          <p>{errorMessage(error)}</p>
          {errorHint(error) && <p className="text-muted">{errorHint(error)}</p>}
        </div>
      )}
      <ScanProgressLine />
    </main>
  );
}
