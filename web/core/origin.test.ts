import { describe, expect, it } from "vitest";
import { derivedByModel, summaryMark } from "./origin";
import { fragment } from "./testkit";

const rules = fragment({ aiGenerated: false, modelVersion: "rule-engine-v1" });
const model = fragment({ aiGenerated: true, modelVersion: "gpt-x-2026" });
const silent = fragment({ aiGenerated: false });

describe("who wrote it", () => {
  it.each([
    [{ aiGenerated: true, modelVersion: "gpt-x-2026" }, "✦ AI"],
    [{ aiGenerated: false, modelVersion: "rule-engine-v1" }, "规则摘录"],
    [{ aiGenerated: false, modelVersion: null }, ""],
    [{ aiGenerated: false, modelVersion: "gpt-x-2026" }, ""], // a model's version, but it says it did not write this
  ])("summary mark of %j: %s", (f, mark) => {
    expect(summaryMark(f)).toBe(mark);
  });

  it.each([
    ["the record says a model wrote it", { aiGenerated: true }, [rules], true],
    ["the record says it did not", { aiGenerated: false }, [model], false],
    ["the record names the rule engine", { modelVersion: "rule-engine-v1" }, [model], false],
    ["the record names a model", { modelVersion: "gpt-x-2026" }, [rules], true],
    ["silent record, the service's lines come from the rule engine", {}, [silent, rules], false],
    ["silent record, a model wrote some of the lines", {}, [rules, model], true],
    ["silent record, nothing to go by", {}, [silent], true],
    ["no record at all (insights), rule-engine lines", null, [rules], false],
  ])("%s", (_, record, list, byModel) => {
    expect(derivedByModel(record, list)).toBe(byModel);
  });
});
