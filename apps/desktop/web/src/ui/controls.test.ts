import { describe, expect, it } from "vitest";
import { segmentedStep } from "./controls";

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
