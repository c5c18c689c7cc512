// The sections that belong to one kind of file, and More with the encoding
// picker, the plain-text link and the document fields.

import { useEffect, useRef, useState } from "react";
import { CONTACT_SHEETS, ENCODINGS, LRC_STANZA_GAPS, NB_OUTPUT_LINES, type AutoToggle, type ConvertOptions } from "../../bindings/bindings";
import { translate } from "../../lib/i18n";
import { useReadAs } from "../../stores/job/store";
import { Button } from "../../ui/Button";
import { OptionSection } from "../../ui/controls";
import { encodingRequestStore } from "../job/hooks";
import { DocumentFields } from "./DocumentFields";
import { Choice, Select, Toggle } from "./fields";
import { useOptionsForm } from "./form";
import { delimiterLabel, optionLabel, readableBlockedReason } from "./units";

const kToggle = ["Auto", "On", "Off"] as const;

/** A pretty-print choice: in a job the switch shows what the render did; among the defaults, Auto, On, Off. */
function PrettyPrintRow({ field, fact }: { field: "pretty_json" | "pretty_xml"; fact: boolean | null | undefined }) {
  const { options, edit, autoPageNumbers } = useOptionsForm();
  if (autoPageNumbers === null) {
    return <Choice field={field} value={options[field]} values={kToggle} onChange={(value: AutoToggle) => edit({ ...options, [field]: value })} />;
  }
  if (fact == null) return null;
  return (
    <Toggle
      label={translate(`options.${field}`)}
      hint={translate(`options.${field}.hint`)}
      checked={fact}
      onChange={(on) => edit({ ...options, [field]: on ? "On" : "Off" })}
    />
  );
}

export function CodeSection() {
  const { options, edit, autoPageNumbers, source } = useOptionsForm();
  return (
    <OptionSection title={translate("options.section.code")}>
      {autoPageNumbers === null ? (
        <Choice field="line_numbers" value={options.line_numbers} values={kToggle} onChange={(line_numbers) => edit({ ...options, line_numbers })} />
      ) : (
        <Toggle
          label={translate("options.line_numbers")}
          checked={options.line_numbers !== "Off"}
          onChange={(on) => edit({ ...options, line_numbers: on ? "On" : "Off" })}
        />
      )}
      <Choice field="code_theme" value={options.code_theme} values={["Color", "Grayscale", "None"] as const} onChange={(code_theme) => edit({ ...options, code_theme })} />
      <Choice field="tab_width" value={options.tab_width} values={[2, 4, 8]} onChange={(tab_width) => edit({ ...options, tab_width })} />
      <PrettyPrintRow field="pretty_json" fact={source?.pretty_json} />
      <PrettyPrintRow field="pretty_xml" fact={source?.pretty_xml} />
    </OptionSection>
  );
}

export function DataSection() {
  const { options, edit, autoPageNumbers, source } = useOptionsForm();
  const reason = readableBlockedReason(source?.data);
  const view = reason !== null ? "Code" : options.data_view;
  const showPrefixes = autoPageNumbers === null || (source?.data?.format === "Xml" && view === "Readable");
  return (
    <OptionSection title={translate("options.section.data")}>
      <Choice
        field="data_view"
        value={view}
        values={["Code", "Readable"] as const}
        disabled={(value) => (value === "Readable" ? reason : null)}
        onChange={(data_view) => {
          if (reason === null) edit({ ...options, data_view });
        }}
      />
      {showPrefixes && (
        <Choice field="xml_prefixes" value={options.xml_prefixes} values={["Show", "Hide"] as const} onChange={(xml_prefixes) => edit({ ...options, xml_prefixes })} />
      )}
    </OptionSection>
  );
}

const gridKey = (cols: number, rows: number) => `${cols}x${rows}`;

export function ImagesSection() {
  const { options, edit } = useOptionsForm();
  const layout = options.image_layout ?? "OnePerPage";
  const sheet = typeof layout === "string" ? null : layout.ContactSheet;
  return (
    <OptionSection title={translate("options.section.images")}>
      {sheet === null && (
        <Choice field="image_placement" value={options.image_placement} values={["Fit", "Fill", "Original"] as const} onChange={(image_placement) => edit({ ...options, image_placement })} />
      )}
      <Choice
        field="image_layout"
        value={sheet === null ? "OnePerPage" : "ContactSheet"}
        values={["OnePerPage", "ContactSheet"] as const}
        onChange={(choice) => {
          if (choice === "OnePerPage") edit({ ...options, image_layout: "OnePerPage" });
          else if (sheet === null) edit({ ...options, image_layout: { ContactSheet: { cols: 2, rows: 3 } } });
        }}
      />
      {sheet !== null && (
        <Select
          label={translate("options.image_grid")}
          value={gridKey(sheet.cols, sheet.rows)}
          entries={CONTACT_SHEETS.map(({ ContactSheet: grid }) => ({
            value: gridKey(grid.cols, grid.rows),
            label: translate("options.image_grid.cell", { cols: grid.cols, rows: grid.rows }),
          }))}
          onChange={(value) => {
            const grid = CONTACT_SHEETS.find(({ ContactSheet: g }) => gridKey(g.cols, g.rows) === value)!.ContactSheet;
            edit({ ...options, image_layout: { ContactSheet: { cols: grid.cols, rows: grid.rows } } });
          }}
        />
      )}
      <Toggle
        label={translate("options.image_caption")}
        {...(sheet !== null ? { hint: translate("options.image_caption_sheet"), hintInLabel: true, disabled: true } : {})}
        checked={sheet !== null || options.image_caption === "FileName"}
        onChange={(on) => edit({ ...options, image_caption: on ? "FileName" : "None" })}
      />
      <Toggle
        label={translate("options.reduce_images")}
        hint={translate("options.reduce_images_hint")}
        hintInLabel
        checked={options.reduce_images}
        onChange={(reduce_images) => edit({ ...options, reduce_images })}
      />
    </OptionSection>
  );
}

export function LyricsSection() {
  const { options, edit } = useOptionsForm();
  return (
    <OptionSection title={translate("options.section.lyrics")}>
      <Choice field="lrc_timestamps" value={options.lrc_timestamps} values={["Hide", "Show"] as const} onChange={(lrc_timestamps) => edit({ ...options, lrc_timestamps })} />
      <Choice field="lrc_order" value={options.lrc_order} values={["Time", "File"] as const} onChange={(lrc_order) => edit({ ...options, lrc_order })} />
      <Choice
        field="lrc_stanza_gap_s"
        value={options.lrc_stanza_gap_s}
        values={LRC_STANZA_GAPS}
        onChange={(lrc_stanza_gap_s) => edit({ ...options, lrc_stanza_gap_s })}
        after={<p className="text-xs text-muted">{translate("options.lrc_stanza_gap_s.hint")}</p>}
      />
    </OptionSection>
  );
}

export function NotebookSection({ math = false }: { math?: boolean }) {
  const { options, edit } = useOptionsForm();
  const codeHidden = options.nb_code === "Hide";
  return (
    <OptionSection title={translate("options.section.notebook")}>
      <Choice
        field="nb_code"
        value={options.nb_code}
        values={["Show", "Hide"] as const}
        onChange={(nb_code) => edit({ ...options, nb_code })}
        after={<p className="text-xs text-muted">{translate("options.nb_code.hint")}</p>}
      />
      <Choice field="nb_outputs" value={options.nb_outputs} values={["Show", "Hide"] as const} onChange={(nb_outputs) => edit({ ...options, nb_outputs })} />
      <Toggle
        label={translate("options.nb_prompts")}
        checked={!codeHidden && options.nb_prompts}
        disabled={codeHidden}
        onChange={(nb_prompts) => edit({ ...options, nb_prompts })}
      />
      <Choice field="nb_output_max_lines" value={options.nb_output_max_lines} values={NB_OUTPUT_LINES} onChange={(nb_output_max_lines) => edit({ ...options, nb_output_max_lines })} />
      <Toggle
        label={translate("options.nb_respect_hidden")}
        hint={translate("options.nb_respect_hidden.hint")}
        checked={options.nb_respect_hidden}
        onChange={(nb_respect_hidden) => edit({ ...options, nb_respect_hidden })}
      />
      {math && <MathChoice />}
    </OptionSection>
  );
}

function MathChoice() {
  const { options, edit } = useOptionsForm();
  return <Choice field="math" value={options.math ?? "Typeset"} values={["Typeset", "Source"] as const} onChange={(value) => edit({ ...options, math: value })} />;
}

/** The encoding list; a request from a warning about unreadable characters brings it the focus. */
export function EncodingPicker() {
  const { options, edit, source } = useOptionsForm();
  const requests = encodingRequestStore((state) => state.requests);
  const seen = useRef(requests);
  const element = useRef<HTMLSelectElement | null>(null);
  useEffect(() => {
    if (requests === seen.current) return;
    seen.current = requests;
    element.current?.focus();
  }, [requests]);
  const detected = source?.detected_encoding ?? null;
  const entries = [
    { value: "", label: detected !== null ? translate("encoding.auto_detected", { encoding: detected }) : translate("encoding.auto") },
    ...ENCODINGS.map((row) => ({ value: row.id, label: translate(`encoding.name.${row.key}`) })),
  ];
  const encoding = options.encoding ?? "Auto";
  return (
    <Select
      label={translate("options.encoding")}
      value={typeof encoding === "string" ? "" : encoding.Named}
      entries={entries}
      selectRef={(node) => {
        element.current = node;
      }}
      onChange={(value) => edit({ ...options, encoding: value === "" ? "Auto" : { Named: value } })}
    />
  );
}

export function PlainTextSection({ pasted }: { pasted: boolean }) {
  const { options, edit, autoPageNumbers, source } = useOptionsForm();
  const defaults = autoPageNumbers === null;
  const shownStyle = options.text_style === "Auto" && !defaults ? (source?.text_style ?? "Document") : options.text_style;
  const styles = defaults ? (["Auto", "Document", "Monospace"] as const) : (["Document", "Monospace"] as const);
  return (
    <OptionSection title={translate("options.section.plain_text")}>
      <Choice
        field="text_style"
        value={shownStyle === "Auto" ? "Auto" : shownStyle}
        values={styles}
        onChange={(text_style: ConvertOptions["text_style"]) => edit({ ...options, text_style })}
      />
      {!defaults && shownStyle === "Monospace" && (
        <Choice field="tab_width" value={options.tab_width} values={[2, 4, 8]} onChange={(tab_width) => edit({ ...options, tab_width })} />
      )}
      {!defaults && !pasted && <EncodingPicker />}
    </OptionSection>
  );
}

export function MarkdownSection({ pasted }: { pasted: boolean }) {
  const { options, edit } = useOptionsForm();
  return (
    <OptionSection title={translate("options.section.markdown")}>
      <Choice field="md_front_matter" label={translate("options.front_matter")} labels={(value) => optionLabel("front_matter", value)} value={options.md_front_matter} values={["Hide", "Show"] as const} onChange={(md_front_matter) => edit({ ...options, md_front_matter })} />
      <MathChoice />
      {!pasted && (
        <Toggle label={translate("options.title_from_filename")} checked={options.title_from_filename} onChange={(title_from_filename) => edit({ ...options, title_from_filename })} />
      )}
    </OptionSection>
  );
}

export function TableSection() {
  const { options, edit, autoPageNumbers, source } = useOptionsForm();
  const job = autoPageNumbers !== null;
  const found = job && options.table_header === "Auto" ? (source?.table_header ?? null) : null;
  const detected = source?.table_delimiter ?? null;
  return (
    <OptionSection title={translate("options.section.table")}>
      <Choice
        field="table_header"
        value={options.table_header}
        values={["Auto", "Yes", "No"] as const}
        onChange={(table_header) => edit({ ...options, table_header })}
        after={found !== null && <p className="text-xs text-muted">{translate(found ? "options.table_header.found" : "options.table_header.none")}</p>}
      />
      {job && (
        <Select
          label={translate("options.csv_delimiter")}
          value={options.csv_delimiter}
          entries={(["Auto", "Comma", "Semicolon", "Tab", "Pipe"] as const).map((value) => ({
            value,
            label:
              value === "Auto" && detected !== null
                ? translate("options.csv_delimiter.auto_detected", { delimiter: delimiterLabel(detected) })
                : optionLabel("csv_delimiter", value),
          }))}
          onChange={(value) => edit({ ...options, csv_delimiter: value as ConvertOptions["csv_delimiter"] })}
        />
      )}
      <Toggle label={translate("options.row_stripes")} checked={options.row_stripes} onChange={(row_stripes) => edit({ ...options, row_stripes })} />
      <Toggle label={translate("options.row_numbers")} checked={options.row_numbers} onChange={(row_numbers) => edit({ ...options, row_numbers })} />
      <Toggle label={translate("options.key_column")} hint={translate("options.key_column.hint")} checked={options.key_column} onChange={(key_column) => edit({ ...options, key_column })} />
    </OptionSection>
  );
}

/** The closed-by-default disclosure at the bottom; a request for the encoding picker opens it. */
export function MoreSection({ encoding, fromText }: { encoding: boolean; fromText: boolean }) {
  const requests = encodingRequestStore((state) => state.requests);
  const [seen, setSeen] = useState(requests);
  const [open, setOpen] = useState(false);
  if (requests !== seen) {
    setSeen(requests);
    setOpen(true);
  }
  const readAs = useReadAs();
  return (
    <section className="option-section more-section">
      <details open={open} onToggle={(event) => setOpen((event.target as HTMLDetailsElement).open)}>
        <summary className="more-summary">{translate("options.section.more")}</summary>
        <div className="more-body">
          {encoding && <EncodingPicker />}
          {fromText && (
            <Button variant="link" size="sm" onClick={() => readAs("Text")}>
              {translate("options.read_as_text")}
            </Button>
          )}
          <DocumentFields />
        </div>
      </details>
    </section>
  );
}
