// The Files section: the job's mode, its files in order with their status,
// and the edits of the list, each one native command whose answer replaces
// the job.

import {
  BookOpen,
  ChevronDown,
  ChevronRight,
  FileCode,
  FileImage,
  FileQuestion,
  FileSpreadsheet,
  FileText,
  FileType,
  Folder,
  GripVertical,
  Music,
  NotebookText,
  X,
} from "lucide-react";
import { useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { FileView, JobMode, SourceKind } from "../../bindings/bindings";
import { cn } from "../../lib/cn";
import { catalogues, translate, translateCount } from "../../lib/i18n";
import {
  useAddFiles,
  useJobState,
  useRemoveFile,
  useReorder,
  useSelectFile,
  useSetFileOutputName,
  useSetMode,
  useSortByName,
} from "../../stores/job/store";
import { Button } from "../../ui/Button";
import { Input, OptionSection, SegmentedChoice } from "../../ui/controls";
import { Tooltip, TooltipContent, TooltipTrigger } from "../../ui/Tooltip";
import { moveItem } from "./hooks";
import { messageAndHint } from "./Notices";

const kindIcons: Record<SourceKind, typeof FileText> = {
  Markdown: FileText,
  Code: FileCode,
  Table: FileSpreadsheet,
  Image: FileImage,
  Pdf: FileType,
  Lyrics: Music,
  Notebook: NotebookText,
  Ebook: BookOpen,
  Text: FileQuestion,
};

/** A list entry: a folder's header before a run of its files, or a file's row. */
export type ListEntry = { folder: string; count: number; start: number } | { file: FileView; index: number; indented: boolean };

/** The rows in list order, a header before each run of files that share a folder; collapsed folders hide their files. */
export function listEntries(files: readonly FileView[], collapsed: ReadonlySet<string>): ListEntry[] {
  const entries: ListEntry[] = [];
  files.forEach((file, index) => {
    const folder = file.folder ?? "";
    if (folder !== "" && (index === 0 || (files[index - 1]!.folder ?? "") !== folder)) {
      let count = 0;
      while (index + count < files.length && files[index + count]!.folder === folder) count += 1;
      entries.push({ folder, count, start: index });
    }
    if (folder === "" || !collapsed.has(folder)) entries.push({ file, index, indented: folder !== "" });
  });
  return entries;
}

/** The short reason of a skipped file, when the catalogue has one for its code. */
export function skipReasonText(code: string): string | null {
  const key = `files.skip.${code.replace(/^engine\./, "")}`;
  return Object.prototype.hasOwnProperty.call(catalogues.en, key) ? translate(key) : null;
}

export function statusText(file: FileView): string {
  if (file.status === "Skipped" && file.reason !== null) {
    const why = skipReasonText(file.reason.code);
    if (why !== null) return translate("files.status.skipped_why", { why });
  }
  return translate(`files.status.${file.status.toLowerCase()}`);
}

function StatusChip({ file }: { file: FileView }) {
  const chip = (
    <span className={cn("status-chip", `status-${file.status.toLowerCase()}`)} tabIndex={file.reason ? 0 : undefined}>
      {statusText(file)}
    </span>
  );
  if (file.reason === null) return chip;
  return (
    <Tooltip>
      <TooltipTrigger asChild>{chip}</TooltipTrigger>
      <TooltipContent>{messageAndHint(file.reason)}</TooltipContent>
    </Tooltip>
  );
}

type DragState = { file: number; from: number; at: number } | null;

/** Pointer dragging over the rows by their handles: the drop index from the rows' midlines taken at the start. */
function useDragReorder(order: readonly number[], listRef: React.RefObject<HTMLUListElement>) {
  const reorder = useReorder();
  const [drag, setDrag] = useState<DragState>(null);
  const midlines = useRef<number[]>([]);
  const dropIndex = (y: number) => {
    const index = midlines.current.findIndex((mid) => mid > y);
    return index < 0 ? order.length - 1 : index;
  };
  return {
    drag,
    start(event: PointerEvent, file: number, from: number) {
      if (event.button !== 0) return;
      event.currentTarget.setPointerCapture(event.pointerId);
      midlines.current = order.map((id) => {
        const row = listRef.current?.querySelector(`[data-file="${id}"]`);
        if (!row) return 0;
        const box = row.getBoundingClientRect();
        return box.top + box.height / 2;
      });
      setDrag({ file, from, at: from });
    },
    move(event: PointerEvent) {
      if (drag !== null) setDrag({ ...drag, at: dropIndex(event.clientY) });
    },
    end(event: PointerEvent) {
      if (drag === null) return;
      const at = dropIndex(event.clientY);
      setDrag(null);
      if (at !== drag.from) void reorder(moveItem(order, drag.from, at));
    },
    cancel() {
      setDrag(null);
    },
  };
}

export function FileList() {
  const shown = useJobState((state) => (state.job?.files.length ?? 0) >= 2);
  // Mounted afresh each time it shows again, so collapsed folders and a drag start over.
  return shown ? <FileListSection /> : null;
}

function FileListSection() {
  const job = useJobState((state) => state.job!);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const listRef = useRef<HTMLUListElement>(null);
  const files = job.files;
  const order = files.map((file) => file.id);
  const dragging = useDragReorder(order, listRef);
  const setMode = useSetMode();
  const addFiles = useAddFiles();
  const sortByName = useSortByName();
  const merge = job.mode === "Merge";
  const busy = job.busy;

  const toggle = (folder: string) => {
    const next = new Set(collapsed);
    if (!next.delete(folder)) next.add(folder);
    setCollapsed(next);
  };

  const modes: { value: JobMode; label: string }[] = [
    { value: "Separate", label: translate("files.mode.separate") },
    { value: "Merge", label: translate("files.mode.merge") },
  ];

  return (
    <OptionSection title={translate("options.section.files")}>
      <fieldset disabled={busy} className="plain-fieldset">
        <SegmentedChoice
          label={translate("files.mode")}
          value={job.mode}
          options={modes}
          onChange={(mode) => {
            if (mode !== job.mode) void setMode(mode);
          }}
        />
      </fieldset>
      <ul ref={listRef} className="file-list" aria-label={translate("files.list")}>
        {listEntries(files, collapsed).map((entry) =>
          "folder" in entry ? (
            <FolderRow
              key={`folder-${entry.start}`}
              folder={entry.folder}
              count={entry.count}
              open={!collapsed.has(entry.folder)}
              onToggle={() => toggle(entry.folder)}
            />
          ) : (
            <FileRow
              key={entry.file.id}
              file={entry.file}
              index={entry.index}
              count={files.length}
              order={order}
              indented={entry.indented}
              mode={job.mode}
              selected={!merge && job.selected === entry.file.id}
              busy={busy}
              dropEdge={
                dragging.drag !== null && dragging.drag.at === entry.index && dragging.drag.at !== dragging.drag.from
                  ? dragging.drag.at < dragging.drag.from
                    ? "top"
                    : "bottom"
                  : null
              }
              dragging={dragging}
            />
          ),
        )}
      </ul>
      <div className="file-buttons">
        <Button variant="outline" size="sm" disabled={busy} onClick={() => void addFiles()}>
          {translate("files.add")}
        </Button>
        {merge && (
          <Button variant="ghost" size="sm" disabled={busy} onClick={() => void sortByName()}>
            {translate("files.sort")}
          </Button>
        )}
      </div>
    </OptionSection>
  );
}

function FolderRow(props: { folder: string; count: number; open: boolean; onToggle: () => void }) {
  const Chevron = props.open ? ChevronDown : ChevronRight;
  return (
    <li className="folder-row">
      <button
        type="button"
        aria-expanded={props.open}
        aria-label={translate("files.folder_toggle", { folder: props.folder })}
        onClick={props.onToggle}
      >
        <Chevron aria-hidden="true" width={14} height={14} />
        <Folder aria-hidden="true" width={14} height={14} />
        <span className="truncate">{props.folder}</span>
        <span className="text-muted">· {props.count}</span>
      </button>
    </li>
  );
}

type FileRowProps = {
  file: FileView;
  index: number;
  count: number;
  order: readonly number[];
  indented: boolean;
  mode: JobMode;
  selected: boolean;
  busy: boolean;
  dropEdge: "top" | "bottom" | null;
  dragging: ReturnType<typeof useDragReorder>;
};

function FileRow({ file, index, count, order, indented, mode, selected, busy, dropEdge, dragging }: FileRowProps) {
  const selectFile = useSelectFile();
  const removeFile = useRemoveFile();
  const reorder = useReorder();
  const merge = mode === "Merge";
  const Icon = file.kind === null ? FileQuestion : kindIcons[file.kind];

  const onHandleKey = (event: KeyboardEvent) => {
    if (!event.altKey || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
    event.preventDefault();
    const to = event.key === "ArrowUp" ? index - 1 : index + 1;
    if (to < 0 || to >= count) return;
    void reorder(moveItem(order, index, to));
  };

  return (
    <li
      data-file={file.id}
      className={cn("file-row", indented && "indented", selected && "selected", dropEdge && `drop-${dropEdge}`)}
    >
      {merge && (
        <button
          type="button"
          className="drag-handle"
          aria-label={translate("files.move", { name: file.name })}
          disabled={busy}
          onKeyDown={onHandleKey}
          onPointerDown={(event) => dragging.start(event, file.id, index)}
          onPointerMove={dragging.move}
          onPointerUp={dragging.end}
          onPointerCancel={dragging.cancel}
        >
          <GripVertical aria-hidden="true" width={14} height={14} />
        </button>
      )}
      <div className="file-main">
        <button
          type="button"
          className="file-select"
          disabled={merge}
          {...(selected ? { "aria-current": "true" as const } : {})}
          onClick={() => void selectFile(file.id)}
        >
          <Icon aria-hidden="true" width={16} height={16} />
          <span className="truncate" title={file.name}>
            {file.name}
          </span>
          {file.pages !== null && (
            <span className="text-muted">
              {translate("files.pages", { pages: translateCount("footer.pages", file.pages) })}
            </span>
          )}
        </button>
        {mode === "Separate" && file.converts && <OutputNameField file={file} busy={busy} />}
      </div>
      <StatusChip file={file} />
      <button
        type="button"
        className="file-remove"
        aria-label={translate("files.remove", { name: file.name })}
        disabled={busy}
        onClick={() => void removeFile(file.id)}
      >
        <X aria-hidden="true" width={14} height={14} />
      </button>
    </li>
  );
}

const stem = (name: string) => (name.toLowerCase().endsWith(".pdf") ? name.slice(0, -4) : name);

function OutputNameField({ file, busy }: { file: FileView; busy: boolean }) {
  const setName = useSetFileOutputName();
  const [editing, setEditing] = useState<string | null>(null);
  const begin = () => {
    if (!busy) setEditing(stem(file.output_name));
  };
  const commit = () => {
    if (editing === null) return;
    const text = editing;
    setEditing(null);
    if (text !== stem(file.output_name)) void setName(file.id, text);
  };
  if (editing !== null) {
    return (
      <div className="output-editor">
        <Input
          autoFocus
          aria-label={translate("files.rename_field", { name: file.name })}
          spellCheck={false}
          autoComplete="off"
          value={editing}
          onChange={(event) => setEditing(event.target.value)}
          onBlur={commit}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              commit();
            } else if (event.key === "Escape") {
              // The edit is abandoned; the window stays open.
              event.preventDefault();
              event.stopPropagation();
              setEditing(null);
            }
          }}
        />
        <span className="text-muted">.pdf</span>
      </div>
    );
  }
  return (
    <span
      role="button"
      tabIndex={busy ? -1 : 0}
      className="output-name text-muted"
      title={translate("files.rename", { name: file.name })}
      onDoubleClick={begin}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          begin();
        }
      }}
    >
      {translate("files.output", { name: file.output_name })}
    </span>
  );
}
