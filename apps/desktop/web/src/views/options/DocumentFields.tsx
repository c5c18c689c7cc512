// The fields of the document as a whole: title and author, watermark, header
// and footer with their tokens and date style, and the PDF standards.

import { CircleHelp } from "lucide-react";
import { useId, useRef } from "react";
import { EXTRAS_LIMITS, HF_TOKENS, type HeaderFooter, type Watermark } from "../../bindings/bindings";
import { translate } from "../../lib/i18n";
import { useJobState } from "../../stores/job/store";
import { Button } from "../../ui/Button";
import { HeldInput, LabelledField, SegmentedChoice } from "../../ui/controls";
import { Popover, PopoverContent, PopoverTrigger } from "../../ui/Popover";
import { Select, Toggle } from "./fields";
import { useOptionsForm } from "./form";
import { optionLabel, slotsOf } from "./units";

export function TitleAuthorFields({ title = true }: { title?: boolean }) {
  const { options, edit } = useOptionsForm();
  const derived = useJobState((state) => state.shown?.title ?? "");
  const titleId = useId();
  const authorId = useId();
  return (
    <>
      {title && (
        <div className="labelled-field">
          <label htmlFor={titleId} className="caption">
            {translate("options.doc_title")}
          </label>
          <HeldInput
            id={titleId}
            maxLength={EXTRAS_LIMITS.title}
            aria-describedby={`${titleId}-hint`}
            value={options.title ?? derived}
            onValue={(title) => edit({ ...options, title })}
            onBlur={(event) => {
              if (event.target.value.trim() === "" && options.title !== null) edit({ ...options, title: null });
            }}
          />
          <p id={`${titleId}-hint`} className="text-xs text-muted">
            {translate("options.doc_title_hint")}
          </p>
        </div>
      )}
      <div className="labelled-field">
        <label htmlFor={authorId} className="caption">
          {translate("options.author")}
        </label>
        <HeldInput
          id={authorId}
          maxLength={EXTRAS_LIMITS.author}
          value={options.author ?? ""}
          onValue={(author) => edit({ ...options, author: author === "" ? null : author })}
        />
      </div>
    </>
  );
}

const kWatermarks = ["None", "Draft", "Confidential", "Copy", "Custom"] as const;

export function WatermarkField() {
  const { options, edit } = useOptionsForm();
  const watermark = options.watermark ?? "None";
  const customText = typeof watermark === "string" ? null : watermark.Custom;
  const remembered = useRef(customText ?? "");
  const textId = useId();
  return (
    <div className="labelled-field">
      <Select
        label={translate("options.watermark")}
        value={customText !== null ? "Custom" : (watermark as string)}
        entries={kWatermarks.map((value) => ({ value, label: optionLabel("watermark", value) }))}
        onChange={(value) => {
          if (customText !== null) remembered.current = customText;
          const next: Watermark = value === "Custom" ? { Custom: remembered.current } : (value as Watermark);
          edit({ ...options, watermark: next });
        }}
      />
      {customText !== null && (
        <>
          <label htmlFor={textId} className="sr-only">
            {translate("options.watermark_text")}
          </label>
          <HeldInput
            id={textId}
            maxLength={EXTRAS_LIMITS.watermark}
            value={customText}
            onValue={(text) => edit({ ...options, watermark: { Custom: text } })}
          />
        </>
      )}
    </div>
  );
}

function TokensPopover() {
  return (
    <Popover>
      <PopoverTrigger asChild>
        <Button variant="link" size="sm" className="text-xs">
          <CircleHelp aria-hidden="true" width={14} height={14} />
          {translate("options.tokens")}
        </Button>
      </PopoverTrigger>
      <PopoverContent align="end" className="tokens-popover text-sm">
        <p>{translate("options.tokens_intro")}</p>
        <dl className="tokens-list">
          {HF_TOKENS.map((token) => (
            <div key={token}>
              <dt className="mono">{`{${token}}`}</dt>
              <dd className="text-muted">{translate(`options.token.${token}`)}</dd>
            </div>
          ))}
        </dl>
      </PopoverContent>
    </Popover>
  );
}

const kSlots = ["left", "center", "right"] as const;

function SlotRow({ part }: { part: "header" | "footer" }) {
  const { options, edit } = useOptionsForm();
  const caption = translate(`options.${part}`);
  const slots: HeaderFooter = slotsOf(options[part]);
  return (
    <div>
      <div className="text-xs text-muted">{caption}</div>
      <div className="slot-row">
        {kSlots.map((slot) => (
          <HeldInput
            key={slot}
            className="text-xs slot-input"
            maxLength={EXTRAS_LIMITS.slot}
            aria-label={translate("options.slot_label", { part: caption, slot: translate(`options.slot.${slot}`) })}
            value={slots[slot] ?? ""}
            onValue={(text) => edit({ ...options, [part]: { ...slots, [slot]: text } })}
          />
        ))}
      </div>
    </div>
  );
}

export function HeaderFooterFields() {
  const { options, edit } = useOptionsForm();
  const id = useId();
  const datesId = useId();
  return (
    <LabelledField label={translate("options.header_footer")} id={id}>
      <div className="tokens-line">
        <TokensPopover />
      </div>
      <SlotRow part="header" />
      <SlotRow part="footer" />
      <Toggle label={translate("options.skip_first_page_hf")} checked={options.skip_first_page_hf} onChange={(skip_first_page_hf) => edit({ ...options, skip_first_page_hf })} />
      <div className="dates-row">
        <span id={datesId} className="text-sm">
          {translate("options.date_style")}
        </span>
        <SegmentedChoice
          label={translate("options.date_style")}
          value={options.date_style}
          options={(["Iso", "Long"] as const).map((value) => ({ value, label: optionLabel("date_style", value) }))}
          onChange={(date_style) => edit({ ...options, date_style })}
        />
      </div>
    </LabelledField>
  );
}

export function StandardsSwitches() {
  const { options, edit } = useOptionsForm();
  return (
    <>
      <Toggle label={translate("options.pdf_a")} hint={translate("options.pdf_a_hint")} checked={options.pdf_a} onChange={(pdf_a) => edit({ ...options, pdf_a })} />
      <Toggle label={translate("options.pdf_ua")} hint={translate("options.pdf_ua_hint")} checked={options.pdf_ua} onChange={(pdf_ua) => edit({ ...options, pdf_ua })} />
    </>
  );
}

export function DocumentFields({ title = true }: { title?: boolean }) {
  return (
    <div className="document-fields">
      <TitleAuthorFields title={title} />
      <WatermarkField />
      <HeaderFooterFields />
      <StandardsSwitches />
    </div>
  );
}

