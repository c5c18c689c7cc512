// Where Save writes: the name and folder of one PDF, or the folder choices of
// a job saved as separate PDFs. Every name rule is the native side's; the
// field shows its verdict as the person types.

import { useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import type { BlockReason, JobId, OutputView, SeparateView } from "../../bindings/bindings";
import { commands, unwrap } from "../../lib/bridge";
import { translate, translateCount } from "../../lib/i18n";
import { dispatchJob, mutateJob, useJobState, useUseSourceFolders } from "../../stores/job/store";
import { Button } from "../../ui/Button";
import { LabelledField, OptionSection } from "../../ui/controls";

export const kBlockedTipMs = 3000;

export const blockedMessageKeys: Record<BlockReason, string> = {
  InvalidChar: "output.blocked.invalid_char",
  TooLong: "output.blocked.too_long",
};

let outputNameSeq = 0;

export const useSetOutputName = () => setOutputName;
async function setOutputName(job: JobId, name: string): Promise<OutputView | null> {
  const seq = ++outputNameSeq;
  const output = await unwrap(commands.jobSetOutputName(job, name));
  if (seq !== outputNameSeq) return null;
  dispatchJob({ type: "outputChanged", job, output });
  return output;
}

export const useChooseFolder = () => chooseFolder;
async function chooseFolder(job: JobId): Promise<void> {
  const output = await unwrap(commands.jobChooseFolder(job, "Current"));
  if (output !== null) dispatchJob({ type: "outputChanged", job, output });
}

export const useSetMirror = () => setMirror;
const setMirror = (mirror: boolean) => mutateJob((job) => commands.jobSetMirror(job, mirror));

function FolderLine({ name, full }: { name: string; full: string }) {
  return (
    <span className="truncate folder-line" tabIndex={0} title={full}>
      {name}
    </span>
  );
}

function SingleOutputSection({ job, output }: { job: JobId; output: OutputView }) {
  const setName = useSetOutputName();
  const [pending, setPending] = useState<string | null>(null);
  const [refusal, setRefusal] = useState<BlockReason | null>(null);
  const caret = useRef<number | null>(null);
  const input = useRef<HTMLInputElement | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const id = useId();
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);
  useLayoutEffect(() => {
    if (pending !== null || caret.current === null || input.current === null) return;
    input.current.setSelectionRange(caret.current, caret.current);
    caret.current = null;
  });
  const refuse = (reason: BlockReason) => {
    setRefusal(reason);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => setRefusal(null), kBlockedTipMs);
  };
  const folderPart = output.path.endsWith(output.file_name) ? output.path.slice(0, output.path.length - output.file_name.length) : output.path;
  return (
    <OptionSection title={translate("options.section.output")}>
      <LabelledField label={translate("output.name")} id={id}>
        <div className="output-name-row">
          <input
            ref={input}
            data-slot="input"
            className="input"
            aria-labelledby={id}
            spellCheck={false}
            autoComplete="off"
            value={pending ?? output.name_input}
            {...(refusal !== null ? { "aria-describedby": `${id}-refusal` } : {})}
            onChange={async (event) => {
              const text = event.target.value;
              const at = event.target.selectionStart ?? text.length;
              setPending(text);
              try {
                const answer = await setName(job, text);
                if (answer === null) return;
                if (answer.name_input !== text) caret.current = Math.max(0, at - (text.length - answer.name_input.length));
                if (answer.blocked !== null) refuse(answer.blocked);
              } catch (failure) {
                console.error("output name", failure);
              }
              setPending(null);
            }}
          />
          <span className="text-muted">{translate("output.suffix")}</span>
        </div>
        {refusal !== null && (
          <div id={`${id}-refusal`} role="status" className="refusal-tip text-xs">
            {translate(blockedMessageKeys[refusal])}
          </div>
        )}
      </LabelledField>
      <LabelledField label={translate("output.folder")} id={`${id}-folder`}>
        <div className="output-folder-row">
          <FolderLine name={output.folder_name} full={output.folder} />
          <Button variant="outline" size="sm" onClick={() => void chooseFolder(job).catch(() => {})}>
            {translate("output.change_folder")}
          </Button>
        </div>
      </LabelledField>
      <p className="path-line text-xs text-muted">
        <span className="sr-only">{translate("output.path_label", { path: output.path })}</span>
        <span className="truncate" aria-hidden="true">
          {folderPart}
        </span>
        <span aria-hidden="true">{output.file_name}</span>
      </p>
      {output.exists && (
        <p className="text-xs output-exists">
          {/* Save refuses to write over one of the job's own files rather than ask about it. */}
          {translate(output.over_input ? "error.engine.output_is_input" : "output.exists")}
        </p>
      )}
    </OptionSection>
  );
}

function mirrorText(view: SeparateView): string {
  return view.mirror_name !== null ? translate("output.mirror", { name: view.mirror_name }) : translate("output.mirror_each");
}

function countsLine(view: SeparateView): string {
  if (view.folder !== null) return translateCount("output.separate_folder_path", view.count, { folder: view.folder });
  if (view.mirror === true) {
    return view.mirror_name !== null
      ? translateCount("output.mirror_path", view.count, { name: view.mirror_name })
      : translateCount("output.mirror_each_path", view.count);
  }
  return translateCount("output.separate_path", view.count);
}

function SeparateOutputSection({ job, view, busy }: { job: JobId; view: SeparateView; busy: boolean }) {
  const useSourceFolders = useUseSourceFolders();
  const id = useId();
  return (
    <OptionSection title={translate("options.section.output")}>
      <LabelledField label={translate("output.folder")} id={id}>
        <div className="output-folder-row">
          {view.folder !== null ? (
            <FolderLine name={view.folder_name ?? view.folder} full={view.folder} />
          ) : (
            <span className="truncate">{view.mirror === true ? mirrorText(view) : translate("output.next_to_each")}</span>
          )}
          <Button variant="outline" size="sm" disabled={busy} onClick={() => void chooseFolder(job).catch(() => {})}>
            {translate("output.change_folder")}
          </Button>
        </div>
      </LabelledField>
      <div className="output-links">
        {(view.folder !== null || view.mirror === true) && (
          <Button variant="link" size="sm" disabled={busy} onClick={() => void useSourceFolders()}>
            {translate("output.next_to_each")}
          </Button>
        )}
        {view.mirror === false && (
          <Button variant="link" size="sm" disabled={busy} onClick={() => void setMirror(true)}>
            {mirrorText(view)}
          </Button>
        )}
      </div>
      <p className="text-xs text-muted counts-line" {...(view.folder !== null ? { title: view.folder } : {})}>
        {countsLine(view)}
      </p>
    </OptionSection>
  );
}

export function OutputSection() {
  const job = useJobState((state) => state.job?.job ?? null);
  const output = useJobState((state) => state.job?.output ?? null);
  const busy = useJobState((state) => state.job?.busy ?? false);
  if (job === null || output === null) return null;
  if (output.separate !== null) return <SeparateOutputSection job={job} view={output.separate} busy={busy} />;
  return <SingleOutputSection job={job} output={output} />;
}
