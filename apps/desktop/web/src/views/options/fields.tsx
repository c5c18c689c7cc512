// The small building blocks every option section is made of: a labelled
// choice, a labelled switch, a labelled list and the typed length box.

import { useEffect, useId, useState, type ReactNode } from "react";
import type { OptionField, Unit } from "../../bindings/bindings";
import { translate } from "../../lib/i18n";
import { HeldInput, LabelledField, SegmentedChoice, Switch, SwitchRow, type SegmentedOption } from "../../ui/controls";
import { showInList, useHeldChoice } from "../../ui/heldChoice";
import { useOptionsForm } from "./form";
import { formatMeasure, fromPoints, optionLabel, parseMeasure, toPoints, unitLabel } from "./units";

/** A choice among the variants of one field, each labelled by its catalogue text. */
export function Choice<T extends string | number>(props: {
  field: string;
  label?: string;
  value: T;
  values: readonly T[];
  onChange: (value: T) => void;
  labels?: (value: T) => string;
  disabled?: (value: T) => string | null;
  after?: ReactNode;
  className?: string;
}) {
  const id = useId();
  const label = props.label ?? translate(`options.${props.field}`);
  const options: SegmentedOption<T>[] = props.values.map((value) => {
    const reason = props.disabled?.(value) ?? null;
    return {
      value,
      label: props.labels ? props.labels(value) : optionLabel(props.field, String(value)),
      ...(reason !== null ? { disabled: true, hint: reason } : {}),
    };
  });
  return (
    <LabelledField label={label} id={id}>
      <SegmentedChoice label={label} value={props.value} options={options} onChange={props.onChange} {...(props.className !== undefined ? { className: props.className } : {})} />
      {props.after}
    </LabelledField>
  );
}

/** An on/off choice: a switch named by its label and described by its hint. */
export function Toggle(props: {
  label: string;
  hint?: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  /** The hint inside the labelling element, so that it is part of the switch's name. */
  hintInLabel?: boolean;
}) {
  const id = useId();
  const hintId = `${id}-hint`;
  const toggle = (extra: { "aria-describedby"?: string }) => (
    <Switch
      checked={props.checked === true}
      onCheckedChange={props.onChange}
      aria-labelledby={id}
      {...extra}
      {...(props.disabled ? { disabled: true } : {})}
    />
  );
  if (props.hintInLabel === true && props.hint !== undefined) {
    return (
      <div className="switch-row">
        <div id={id}>
          <div className="text-sm">{props.label}</div>
          <div className="hint">{props.hint}</div>
        </div>
        {toggle({})}
      </div>
    );
  }
  return (
    <SwitchRow id={id} label={props.label} {...(props.hint !== undefined ? { hint: { id: hintId, text: props.hint } } : {})}>
      {toggle(props.hint !== undefined ? { "aria-describedby": hintId } : {})}
    </SwitchRow>
  );
}

/** A drop-down list of a field's entries, named by its caption. */
export function Select(props: {
  label: string;
  value: string;
  entries: readonly { value: string; label: string }[];
  onChange: (value: string) => void;
  disabled?: boolean;
  selectRef?: (element: HTMLSelectElement | null) => void;
}) {
  const id = useId();
  const list = useHeldChoice(props.value, showInList);
  return (
    <LabelledField label={props.label} id={id}>
      <select
        ref={(element) => {
          list.ref.current = element;
          props.selectRef?.(element);
        }}
        className="input select"
        aria-labelledby={id}
        defaultValue={props.value}
        disabled={props.disabled}
        onChange={(event) => {
          const value = event.target.value;
          void list.choose(() => props.onChange(value));
        }}
      >
        {props.entries.map((entry) => (
          <option key={entry.value} value={entry.value}>
            {entry.label}
          </option>
        ))}
      </select>
    </LabelledField>
  );
}

/** The message under a typed length: not a number, else the first native issue for its field. */
export function useFieldMessage(field: OptionField): string | null {
  const form = useOptionsForm();
  if (form.invalidFields.includes(field)) return translate("options.issue.not_a_number");
  const issue = form.issues.find((each) => each.field === field);
  return issue === undefined ? null : translate(`options.issue.${issue.code}`, issue.vars);
}

type Held = { text: string; shown: string };

/** A typed length in the section's unit; letters are caught here and never sent. */
export function MeasureField(props: { field: OptionField; label: string; pt: number; unit: Unit; onChange: (pt: number) => void }) {
  const { field, unit } = props;
  const form = useOptionsForm();
  const id = useId();
  const [held, setHeld] = useState<Held | null>(null);
  const message = useFieldMessage(field);
  const shownValue = formatMeasure(fromPoints(props.pt, unit));
  const shownKey = `${shownValue} ${unit}`;
  const { setFieldValid } = form;
  // A field that goes away never blocks anything.
  useEffect(() => () => setFieldValid(field, true), [field, setFieldValid]);
  const value = held !== null && held.shown === shownKey ? held.text : shownValue;
  return (
    <div className="measure-field">
      <label htmlFor={id} className="text-xs text-muted">
        {props.label}
      </label>
      <div className="measure-row">
        <HeldInput
          id={id}
          className="measure-input"
          inputMode="decimal"
          value={value}
          {...(message !== null ? { "aria-invalid": true, "aria-describedby": `${id}-message` } : {})}
          onValue={(text) => {
            const number = parseMeasure(text);
            setFieldValid(field, number !== null);
            if (number === null) {
              setHeld({ text, shown: shownKey });
              return;
            }
            setHeld({ text, shown: `${formatMeasure(number)} ${unit}` });
            props.onChange(toPoints(number, unit));
          }}
        />
        <span className="text-xs text-muted">{unitLabel(unit)}</span>
      </div>
      {message !== null && (
        <div id={`${id}-message`} className="text-xs field-message">
          {message}
        </div>
      )}
    </div>
  );
}
