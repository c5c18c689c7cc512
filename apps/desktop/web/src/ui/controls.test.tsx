import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { translate } from "../lib/i18n";
import { segmentedStep, stepped, Stepper } from "./controls";
import { scanProgressText } from "./Spinner";

const options = (disabled: boolean[]) => disabled.map((off, value) => ({ value, label: `${value}`, disabled: off }));

describe("arrow keys in a segmented choice", () => {
  it.each([
    // [disabled per option, chosen value, key, index chosen]
    [[false, true, false], 0, "ArrowRight", 2], // skips the disabled middle
    [[false, true, false], 2, "ArrowRight", 0], // wraps from the last to the first
    [[false, true, false], 2, "ArrowUp", 0],
    [[false, false, false], 9, "ArrowRight", 0], // no match starts from the last
    [[false, false, false], 9, "ArrowLeft", 1],
    [[false, true, true], 0, "ArrowDown", -1], // nothing else to choose
  ])("%j from %d with %s chooses %d", (disabled, value, key, index) => {
    expect(segmentedStep(options(disabled), value, key)).toBe(index);
  });

  it("leaves other keys alone", () => {
    expect(segmentedStep(options([false, false]), 0, "Enter")).toBeNull();
  });
});

describe("stepper", () => {
  it("disables its increase at its max", () => {
    const at = (value: number) =>
      renderToStaticMarkup(
        <Stepper value={value} min={0} max={10} step={4} display={`${value}`} decreaseLabel="less" increaseLabel="more" onChange={() => {}} />,
      );
    const increase = (markup: string) => /<button[^>]*aria-label="more"[^>]*>/.exec(markup)![0];
    expect(increase(at(10))).toContain("disabled");
    expect(increase(at(9))).not.toContain("disabled");
  });

  it.each([
    [9, 1, 10], // a step past the max lands on it
    [1, -1, 0], // and past the min on that
    [5, 1, 9],
  ] as const)("from %d in direction %d gives %d", (value, direction, next) => {
    expect(stepped(value, 0, 10, 4, direction)).toBe(next);
  });
});

describe("scan progress", () => {
  it("shows whole counts while files open", () => {
    expect(scanProgressText({ phase: "Opening", done: 3.7, total: 10 })).toBe(
      translate("scan.opening", { done: "3", total: "10" }),
    );
    expect(scanProgressText({ phase: "Scanning", found: 1 })).toBe("Found 1 file…");
  });
});
