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
import { memo, useCallback, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { FileView, JobMode, SourceKind } from "../../bindings/bindings";
import { cn } from "../../lib/cn";
import { catalogues, translate, translateCount, useLanguage } from "../../lib/i18n";
import {
  useAddFiles,
  useJobState,
  useRemoveFile,
  useReorder,
  useSelectFile,
  useSetFileOutputName,
  useSetMode,
  useSortByName,
  jobStore,
} from "../../stores/job/store";
import { Button } from "../../ui/Button";
import { Input, OptionSection, SegmentedChoice } from "../../ui/controls";
import { Tooltip, TooltipContent, TooltipTrigger } from "../../ui/Tooltip";
import { useWindowedRows } from "../../ui/windowed";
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

/** How a dragged row's handles reach the list: the same object for the list's life, so that rows stay memoized. */
type DragHandlers = {
  start(event: PointerEvent, file: number, from: number): void;
  move(event: PointerEvent): void;
  end(event: PointerEvent): void;
  cancel(): void;
};

/**
 * Pointer dragging over the rows by their handles: the drop index from the
 * rows' midlines taken at the start, read from the list's layout (most rows
 * of a long list are not drawn).
 */
function useDragReorder(midlinesOf: () => number[]) {
  const reorder = useReorder();
  const [drag, setDrag] = useState<DragState>(null);
  const dragRef = useRef<DragState>(null);
  const midlines = useRef<number[]>([]);
  const midlinesRef = useRef(midlinesOf);
  midlinesRef.current = midlinesOf;
  const handlers = useMemo<DragHandlers>(() => {
    const set = (next: DragState) => {
      dragRef.current = next;
      setDrag(next);
    };
    const dropIndex = (y: number) => {
      const index = midlines.current.findIndex((mid) => mid > y);
      return index < 0 ? midlines.current.length - 1 : index;
    };
    return {
      start(event, file, from) {
        if (event.button !== 0) return;
        event.currentTarget.setPointerCapture(event.pointerId);
        midlines.current = midlinesRef.current();
        set({ file, from, at: from });
      },
      move(event) {
        const current = dragRef.current;
        if (current !== null) set({ ...current, at: dropIndex(event.clientY) });
      },
      end(event) {
        const current = dragRef.current;
        if (current === null) return;
        const at = dropIndex(event.clientY);
        set(null);
        const order = jobStore.getState().job?.files.map((each) => each.id) ?? [];
        if (at !== current.from) void reorder(moveItem(order, current.from, at));
      },
      cancel() {
        set(null);
      },
    };
  }, [reorder]);
  return { drag, handlers };
}

// The list's gap between rows, and what a row is taken to be before it has been measured.
const kGapPx = 2;
const kFolderRowPx = 28;
const kFileRowPx = 30;
const kNamedFileRowPx = 46;

const entryKey = (entry: ListEntry) => ("folder" in entry ? `folder-${entry.start}` : `file-${entry.file.id}`);

export function FileList() {
  const shown = useJobState((state) => (state.job?.files.length ?? 0) >= 2);
  // Mounted afresh each time it shows again, so collapsed folders and a drag start over.
  return shown ? <FileListSection /> : null;
}

function FileListSection() {
  const files = useJobState((state) => state.job!.files);
  const mode = useJobState((state) => state.job!.mode);
  const busy = useJobState((state) => state.job!.busy);
  const selectedId = useJobState((state) => state.selecting ?? state.job!.selected);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const listRef = useRef<HTMLUListElement>(null);
  const setMode = useSetMode();
  const addFiles = useAddFiles();
  const sortByName = useSortByName();
  const merge = mode === "Merge";

  const entries = useMemo(() => listEntries(files, collapsed), [files, collapsed]);
  const estimate = useCallback(
    (entry: ListEntry) =>
      "folder" in entry ? kFolderRowPx : mode === "Separate" && entry.file.converts ? kNamedFileRowPx : kFileRowPx,
    [mode],
  );
  const windowed = useWindowedRows(listRef, entries, entryKey, estimate, kGapPx);
  const { offsets } = windowed;

  // The midline of each file's row in list order, where a drag reads its drop
  // index; a file under a closed folder takes its folder's row.
  const midlinesOf = () => {
    const top = listRef.current?.getBoundingClientRect().top ?? 0;
    const rowOf = new Map<number, number>();
    let folderRow = 0;
    entries.forEach((entry, row) => {
      if ("folder" in entry) {
        folderRow = row;
        if (collapsed.has(entry.folder)) for (let i = 0; i < entry.count; ++i) rowOf.set(entry.start + i, row);
      } else {
        rowOf.set(entry.index, row);
      }
    });
    return files.map((_, index) => {
      const row = rowOf.get(index) ?? folderRow;
      return top + (offsets[row]! + offsets[row + 1]! - kGapPx) / 2;
    });
  };
  const { drag, handlers } = useDragReorder(midlinesOf);

  const toggle = useCallback((folder: string) => {
    setCollapsed((old) => {
      const next = new Set(old);
      if (!next.delete(folder)) next.add(folder);
      return next;
    });
  }, []);

  const modes: { value: JobMode; label: string }[] = [
    { value: "Separate", label: translate("files.mode.separate") },
    { value: "Merge", label: translate("files.mode.merge") },
  ];

  return (
    <OptionSection title={translate("options.section.files")}>
      <fieldset disabled={busy} className="plain-fieldset">
        <SegmentedChoice
          label={translate("files.mode")}
          value={mode}
          options={modes}
          onChange={(next) => {
            if (next !== mode) void setMode(next);
          }}
        />
      </fieldset>
      <ul
        ref={listRef}
        className="file-list"
        aria-label={translate("files.list")}
        style={windowed.padding}
        onFocus={windowed.onFocus}
        onBlur={windowed.onBlur}
      >
        {windowed.drawn.map(({ index: row, space }) => {
          const entry = entries[row]!;
          const position = { setSize: entries.length, posInSet: row + 1, space, measure: windowed.measure };
          return "folder" in entry ? (
            <FolderRow
              key={entryKey(entry)}
              entry={entryKey(entry)}
              folder={entry.folder}
              count={entry.count}
              open={!collapsed.has(entry.folder)}
              onToggle={toggle}
              {...position}
            />
          ) : (
            <FileRow
              key={entryKey(entry)}
              entry={entryKey(entry)}
              file={entry.file}
              index={entry.index}
              count={files.length}
              indented={entry.indented}
              mode={mode}
              selected={!merge && selectedId === entry.file.id}
              busy={busy}
              dropEdge={
                drag !== null && drag.at === entry.index && drag.at !== drag.from
                  ? drag.at < drag.from
                    ? "top"
                    : "bottom"
                  : null
              }
              dragging={handlers}
              {...position}
            />
          );
        })}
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

/**
 * Where a drawn row sits in the whole list, for assistive technology; the
 * space above it for rows left out before it; how its height is measured.
 */
type RowPosition = {
  entry: string;
  setSize: number;
  posInSet: number;
  space: number;
  measure: (element: HTMLElement | null) => void;
};

const spaceStyle = (space: number) => (space > 0 ? { marginTop: space } : undefined);

const FolderRow = memo(function FolderRow(
  props: RowPosition & { folder: string; count: number; open: boolean; onToggle: (folder: string) => void },
) {
  // Memoized rows still follow a language change.
  useLanguage();
  const Chevron = props.open ? ChevronDown : ChevronRight;
  return (
    <li
      ref={props.measure}
      data-row-key={props.entry}
      aria-setsize={props.setSize}
      aria-posinset={props.posInSet}
      style={spaceStyle(props.space)}
      className="folder-row"
    >
      <button
        type="button"
        aria-expanded={props.open}
        aria-label={translate("files.folder_toggle", { folder: props.folder })}
        onClick={() => props.onToggle(props.folder)}
      >
        <Chevron aria-hidden="true" width={14} height={14} />
        <Folder aria-hidden="true" width={14} height={14} />
        <span className="truncate">{props.folder}</span>
        <span className="text-muted">· {props.count}</span>
      </button>
    </li>
  );
});

type FileRowProps = RowPosition & {
  file: FileView;
  index: number;
  count: number;
  indented: boolean;
  mode: JobMode;
  selected: boolean;
  busy: boolean;
  dropEdge: "top" | "bottom" | null;
  dragging: DragHandlers;
};

const FileRow = memo(function FileRow(props: FileRowProps) {
  const { file, index, count, indented, mode, selected, busy, dropEdge, dragging } = props;
  useLanguage();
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
    const order = jobStore.getState().job?.files.map((each) => each.id) ?? [];
    void reorder(moveItem(order, index, to));
  };

  return (
    <li
      ref={props.measure}
      data-row-key={props.entry}
      aria-setsize={props.setSize}
      aria-posinset={props.posInSet}
      style={spaceStyle(props.space)}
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
});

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
