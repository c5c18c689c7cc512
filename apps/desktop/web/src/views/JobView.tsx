// The window with a job; its file list, preview, options and footer come
// with the job view itself.

import { errorHint, errorMessage } from "../lib/bridge";
import { useJobState } from "../stores/job/store";

export function JobView() {
  const name = useJobState((state) => state.job?.file_name ?? "");
  const notice = useJobState((state) => state.notice);
  return (
    <main className="view" data-view="job">
      <h1 className="text-lg">{name}</h1>
      {notice && (
        <div role="alert" className="alert-line text-sm">
          <p>{errorMessage(notice)}</p>
          {errorHint(notice) && <p className="text-muted">{errorHint(notice)}</p>}
        </div>
      )}
    </main>
  );
}
