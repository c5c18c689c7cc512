// The containers and choice controls of option and settings lists.

import { Minus, Plus } from "lucide-react";
import { useId, useRef, type CSSProperties, type InputHTMLAttributes, type KeyboardEvent, type ReactNode } from "react";
import { cn } from "../lib/cn";
import { Button } from "./Button";
import { showText, showTicked, useHeldChoice } from "./heldChoice";
import { Tooltip, TooltipContent, TooltipTrigger } from "./Tooltip";

export function OptionSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="option-section">
      <h2>{title}</h2>
      {children}
    </section>
  );
}

export function LabelledField({ label, id, children }: { label: string; id: string; children: ReactNode }) {
  return (
    <div className="labelled-field">
      <div id={id} className="caption">
        {label}
      </div>
      {children}
    </div>
  );
}

export function SwitchRow(props: { id: string; label: string; hint?: { id: string; text: string }; children: ReactNode }) {
  return (
    <div className="switch-row">
      <div>
        <div id={props.id} className="text-sm">
          {props.label}
        </div>
        {props.hint && (
          <div id={props.hint.id} className="hint">
            {props.hint.text}
          </div>
        )}
      </div>
      {props.children}
    </div>
  );
}

export type SegmentedOption<T> = {
  value: T;
  label: string;
  disabled?: boolean;
  hint?: string;
  style?: CSSProperties;
};

/**
 * The option an arrow key moves the choice to: from the chosen one (the last
 * when none is chosen), wrapping, skipping disabled ones, never back to the
 * start; -1 when there is none.
 */
export function segmentedStep<T>(options: readonly SegmentedOption<T>[], value: T, key: string): number | null {
  const forward = key === "ArrowRight" || key === "ArrowDown";
  const back = key === "ArrowLeft" || key === "ArrowUp";
  if (!forward && !back) return null;
  const count = options.length;
  let at = options.findIndex((option) => option.value === value);
  if (at < 0) at = count - 1;
  for (let step = 1; step < count; step += 1) {
    const index = (((at + (forward ? step : -step)) % count) + count) % count;
    if (!options[index]!.disabled) return index;
  }
  return -1;
}

export function SegmentedChoice<T>(props: {
  label: string;
  value: T;
  options: readonly SegmentedOption<T>[];
  onChange: (value: T) => void;
  className?: string;
}) {
  const groupId = useId();
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const onKeyDown = (event: KeyboardEvent) => {
    const index = segmentedStep(props.options, props.value, event.key);
    if (index === null) return;
    event.preventDefault();
    if (index < 0) return;
    props.onChange(props.options[index]!.value);
    buttons.current[index]?.focus();
  };
  return (
    <div id={groupId} role="radiogroup" aria-label={props.label} className={cn("segmented", props.className)} onKeyDown={onKeyDown}>
      {props.options.map((option, index) => {
        const chosen = option.value === props.value;
        const hintId = `${groupId}-${index}`;
        const button = (
          <button
            key={index}
            ref={(element) => {
              buttons.current[index] = element;
            }}
            type="button"
            role="radio"
            aria-checked={chosen}
            {...(option.disabled ? { "aria-disabled": true } : {})}
            {...(option.hint ? { "aria-describedby": hintId } : {})}
            tabIndex={chosen ? 0 : -1}
            className="segmented-option"
            style={option.style}
            onClick={() => {
              if (!option.disabled) props.onChange(option.value);
            }}
          >
            {option.label}
          </button>
        );
        if (!option.hint) return button;
        return (
          <span key={index}>
            <Tooltip>
              <TooltipTrigger asChild>{button}</TooltipTrigger>
              <TooltipContent>{option.hint}</TooltipContent>
            </Tooltip>
            <span id={hintId} className="sr-only">
              {option.hint}
            </span>
          </span>
        );
      })}
    </div>
  );
}

export function Switch(props: {
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  id?: string;
  disabled?: boolean;
  "aria-labelledby"?: string;
  "aria-describedby"?: string;
}) {
  const { checked, onCheckedChange, ...rest } = props;
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      className="switch"
      onClick={() => onCheckedChange(!checked)}
      {...rest}
    >
      <span className="knob" />
    </button>
  );
}

/** A radio button or tick box showing a saved tick; the person's own stays until it is handled. */
export function HeldTick({
  ticked,
  onTick,
  ...props
}: Omit<InputHTMLAttributes<HTMLInputElement>, "checked" | "defaultChecked" | "onChange"> & {
  ticked: boolean;
  onTick: (ticked: boolean) => void | Promise<void>;
}) {
  const box = useHeldChoice(ticked, showTicked);
  return (
    <input
      ref={box.ref}
      defaultChecked={ticked}
      onChange={(event) => {
        const next = event.target.checked;
        void box.choose(() => onTick(next));
      }}
      {...props}
    />
  );
}

/** A text box showing a saved text; what the person types stays until it is handled. */
export function HeldInput({
  value,
  onValue,
  className,
  ...props
}: Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "defaultValue" | "onChange"> & {
  value: string;
  onValue: (text: string) => void;
}) {
  const box = useHeldChoice(value, showText);
  return (
    <input
      data-slot="input"
      ref={box.ref}
      className={cn("input", className)}
      defaultValue={value}
      onChange={(event) => {
        const text = event.target.value;
        void box.choose(() => onValue(text));
      }}
      {...props}
    />
  );
}

export function Input({ className, ...props }: InputHTMLAttributes<HTMLInputElement>) {
  return <input data-slot="input" className={cn("input", className)} {...props} />;
}

/** The value one press of a stepper's button gives: a step, but never past the bound. */
export function stepped(value: number, min: number, max: number, step: number, direction: 1 | -1): number {
  return direction > 0 ? Math.min(max, value + step) : Math.max(min, value - step);
}

export function Stepper(props: {
  value: number;
  min: number;
  max: number;
  step: number;
  display: string;
  decreaseLabel: string;
  increaseLabel: string;
  onChange: (value: number) => void;
  id?: string;
}) {
  const { value, min, max, step } = props;
  return (
    <div className="stepper">
      <Button
        variant="outline"
        size="icon"
        aria-label={props.decreaseLabel}
        disabled={value <= min}
        onClick={() => props.onChange(stepped(value, min, max, step, -1))}
      >
        <Minus aria-hidden="true" />
      </Button>
      <output {...(props.id !== undefined ? { id: props.id } : {})} aria-live="polite">
        {props.display}
      </output>
      <Button
        variant="outline"
        size="icon"
        aria-label={props.increaseLabel}
        disabled={value >= max}
        onClick={() => props.onChange(stepped(value, min, max, step, 1))}
      >
        <Plus aria-hidden="true" />
      </Button>
    </div>
  );
}
