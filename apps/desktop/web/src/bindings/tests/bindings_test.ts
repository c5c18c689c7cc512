// Checked by the compiler only (tsc --noEmit): the page's calls of a command
// function and of an event accessor, with the shapes they must accept.
import { jobInfo, jobRendered, intakeScanProgress, MERGED_DOC, type JobInfo, type RenderedEvent } from "../bindings";
import { setTransport } from "../transport";

export async function showJob(job: number): Promise<JobInfo | null> {
  const answer = await jobInfo(job);
  if (answer.status === "error") {
    const hint: string | null = answer.error.hint;
    return hint === null ? null : null;
  }
  const doc: number = answer.data.selected ?? MERGED_DOC;
  return doc >= 0 ? answer.data : null;
}

export async function follow(onPage: (event: RenderedEvent) => void): Promise<() => void> {
  const stop = await jobRendered.listen((event) => onPage(event));
  await intakeScanProgress.once(({ progress }) => {
    const text = progress.phase === "Scanning" ? `${progress.found}` : `${progress.done}/${progress.total}`;
    return text.length;
  });
  return stop;
}

export function install(): void {
  setTransport({
    invoke: async () => null,
    listen: async () => () => {},
    emit: async () => {},
  });
}
