// Plural forms from the same rules data as the native side, never the
// script engine's built-in rules, so both sides pick the same form.

import rulesData from "@catalogue/plural-rules.json";

export type PluralForm = "one" | "many" | "other";
type Operand = "n" | "i" | "v" | "i%1000000";
type Condition = [string, string, number];
type Rule = { form: string; if: Condition[] };

const rules = rulesData as unknown as Record<string, Rule[] | string>;

export type Operands = { n: number | null; i: number; v: number; "i%1000000": number };

/** The plural operands of a number: integer digits, visible fraction digits, and n for integers only. */
export function pluralOperands(x: number): Operands {
  const a = Math.abs(x);
  const text = String(a);
  const point = text.indexOf(".");
  // Exponent forms ("1e-7") have no visible fraction in the rules' sense
  // beyond what the shortest text shows; count the digits after the point.
  const v = point < 0 || text.includes("e") ? 0 : text.length - point - 1;
  const i = Math.trunc(a);
  return { n: v === 0 ? i : null, i, v, "i%1000000": i % 1000000 };
}

function holds([operand, operator, value]: Condition, operands: Operands): boolean {
  const known = operand in operands ? operands[operand as Operand] : null;
  // An operand without a value never equals anything.
  const equal = known !== null && known !== undefined && known === value;
  if (operator === "=") return equal;
  if (operator === "!=") return !equal;
  return false;
}

/** The plural form of `count` in language `lang`; a language without rules always gives "other". */
export function pluralForm(lang: string, count: number): PluralForm {
  const list = rules[lang];
  if (!Array.isArray(list)) return "other";
  const operands = pluralOperands(count);
  for (const rule of list) {
    if (rule.if.every((condition) => holds(condition, operands))) return rule.form as PluralForm;
  }
  return "other";
}
