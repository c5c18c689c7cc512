// The Page, Text and PDF pages sections: size, orientation and margins in the
// chosen unit; font, size, page numbers and code colours; added PDFs' pages.

import { useId } from "react";
import { PAGE_SIZES, type ConvertOptions, type Unit } from "../../bindings/bindings";
import { translate } from "../../lib/i18n";
import { LabelledField, OptionSection, SegmentedChoice, Stepper, Switch } from "../../ui/controls";
import { Choice, MeasureField, Select } from "./fields";
import { useOptionsForm } from "./form";
import {
  chooseMargins,
  choosePageSize,
  hasCustomFooter,
  marginPoints,
  marginsOf,
  pageSizeOf,
  pageSizePoints,
  pageSizeRowLabel,
  unitFor,
  unitLabel,
  type MarginSides,
  type MarginsChoice,
  type PageSizeChoice,
} from "./units";
import { kFonts } from "./fontFaces";


const kSides = ["top", "right", "bottom", "left"] as const;

export function PageSection() {
  const form = useOptionsForm();
  const { options, edit, customUnit } = form;
  const size = pageSizeOf(options);
  const marginsChoice = marginsOf(options);
  const custom = typeof size !== "string";
  const unit = unitFor(size, customUnit);
  const margins = marginPoints(options);
  const unitId = useId();

  const pickSize = (choice: PageSizeChoice) => {
    const picked = choosePageSize(options, choice);
    if (picked.unit !== null) form.setCustomUnit(picked.unit);
    if (picked.options !== options) edit(picked.options);
  };
  const setSide = (which: "w_pt" | "h_pt", pt: number) => {
    const { w, h } = pageSizePoints(options);
    edit({ ...options, page_size: { Custom: { w_pt: w, h_pt: h, [which]: pt } } });
  };
  const setMargin = (side: keyof MarginSides, pt: number) =>
    edit({ ...options, margins: { Custom: { ...marginPoints(options), [side]: pt } } });
  const pickMargins = (choice: MarginsChoice) => {
    const next = chooseMargins(options, choice);
    if (next !== options) edit(next);
  };

  const sizeEntries = [
    ...PAGE_SIZES.map((row) => ({ value: row.size, label: pageSizeRowLabel(row.size, customUnit) })),
    { value: "Custom", label: custom ? pageSizeRowLabel(size, customUnit) : translate("options.page_size.custom") },
  ];
  return (
    <OptionSection title={translate("options.section.page")}>
      <div className={form.sizeLocked ? "locked" : undefined}>
        <Select
          label={translate("options.size")}
          value={custom ? "Custom" : size}
          entries={sizeEntries}
          disabled={form.sizeLocked}
          onChange={(value) => pickSize(value as PageSizeChoice)}
        />
      </div>
      {custom && (
        <div className="measure-line">
          <MeasureField field="page_width" label={translate("options.width")} pt={size.Custom.w_pt ?? 0} unit={unit} onChange={(pt) => setSide("w_pt", pt)} />
          <MeasureField field="page_height" label={translate("options.height")} pt={size.Custom.h_pt ?? 0} unit={unit} onChange={(pt) => setSide("h_pt", pt)} />
          <LabelledField label={translate("options.unit")} id={unitId}>
            <SegmentedChoice<Unit>
              label={translate("options.unit")}
              className="unit-choice"
              value={customUnit}
              options={(["Inch", "Mm"] as const).map((value) => ({ value, label: unitLabel(value) }))}
              onChange={form.setCustomUnit}
            />
          </LabelledField>
        </div>
      )}
      <Choice field="orientation" value={options.orientation} values={["Auto", "Portrait", "Landscape"] as const} onChange={(orientation) => edit({ ...options, orientation })} />
      <Choice<MarginsChoice>
        field="margins"
        value={typeof marginsChoice === "string" ? marginsChoice : "Custom"}
        values={["Narrow", "Normal", "Wide", "Custom"]}
        onChange={pickMargins}
      />
      {typeof marginsChoice !== "string" && (
        <div className="margin-grid">
          {kSides.map((side) => (
            <MeasureField
              key={side}
              field={`margin_${side}`}
              label={translate(`options.margin.${side}`)}
              pt={margins[side]}
              unit={unit}
              onChange={(pt) => setMargin(side, pt)}
            />
          ))}
        </div>
      )}
    </OptionSection>
  );
}

function PageNumbersSwitch({ options, auto, edit }: { options: ConvertOptions; auto: boolean; edit: (next: ConvertOptions) => void }) {
  const id = useId();
  const customFooter = hasCustomFooter(options.footer);
  const on = !customFooter && (options.page_numbers === "On" || (options.page_numbers === "Auto" && auto));
  return (
    <div className="switch-row">
      <div>
        <div id={id} className="text-sm font-medium">
          {translate("options.page_numbers")}
        </div>
        {customFooter && (
          <div id={`${id}-hint`} className="hint">
            {translate("options.page_numbers.custom_footer")}
          </div>
        )}
      </div>
      <Switch
        checked={on}
        aria-labelledby={id}
        {...(customFooter ? { disabled: true, "aria-describedby": `${id}-hint` } : {})}
        onCheckedChange={(checked) => edit({ ...options, page_numbers: checked ? "On" : "Off" })}
      />
    </div>
  );
}

export function TextSection({ codeColours = true }: { codeColours?: boolean }) {
  const { options, edit, autoPageNumbers } = useOptionsForm();
  const sizeId = useId();
  const size = options.body_size_pt ?? 11;
  return (
    <OptionSection title={translate("options.section.text")}>
      <LabelledField label={translate("options.font")} id={`${sizeId}-font`}>
        <SegmentedChoice
          label={translate("options.font")}
          value={options.body_font}
          options={kFonts.map((font) => ({ value: font.value, label: translate(`options.font.${font.value.toLowerCase()}`), style: { fontFamily: font.face } }))}
          onChange={(body_font) => edit({ ...options, body_font })}
        />
      </LabelledField>
      <LabelledField label={translate("options.font_size")} id={sizeId}>
        <Stepper
          value={size}
          min={9}
          max={14}
          step={1}
          display={translate("options.font_size_value", { size })}
          decreaseLabel={translate("options.font_size_down")}
          increaseLabel={translate("options.font_size_up")}
          onChange={(body_size_pt) => edit({ ...options, body_size_pt })}
        />
      </LabelledField>
      {autoPageNumbers === null ? (
        <Choice field="page_numbers" value={options.page_numbers} values={["Auto", "On", "Off"] as const} onChange={(page_numbers) => edit({ ...options, page_numbers })} />
      ) : (
        <PageNumbersSwitch options={options} auto={autoPageNumbers} edit={edit} />
      )}
      {codeColours && (
        <Choice field="code_theme" value={options.code_theme} values={["Color", "Grayscale", "None"] as const} onChange={(code_theme) => edit({ ...options, code_theme })} />
      )}
    </OptionSection>
  );
}

export function PdfPagesSection() {
  const { options, edit } = useOptionsForm();
  return (
    <OptionSection title={translate("options.section.pdf")}>
      <Choice
        field="pdf_page_size"
        value={options.pdf_page_size}
        values={["Original", "FitToChosen"] as const}
        onChange={(pdf_page_size) => edit({ ...options, pdf_page_size })}
        after={<p className="text-xs text-muted">{translate("options.pdf_page_size.hint")}</p>}
      />
    </OptionSection>
  );
}
