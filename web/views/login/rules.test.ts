import { describe, expect, it } from "vitest";
import { emailEntryKind, groupPhone, isEmail, isPhone, maskPhone } from "./rules";

describe("phone field", () => {
  it.each([
    ["138", "138"],
    ["1380", "138 0"],
    ["138-0013-8000", "138 0013 8000"],
    ["1 3 8 0 0 1 3 8 0 0 0", "138 0013 8000"],
    ["138 0013 80009", "138 0013 8000"], // a 12th digit is dropped
    ["+86 138", "861 38"],
    ["abc", ""],
  ])("groups %j as %j", (typed, shown) => {
    expect(groupPhone(typed)).toBe(shown);
  });

  it("needs exactly eleven digits", () => {
    expect(isPhone("138 0013 8000")).toBe(true);
    expect(isPhone("138 0013 800")).toBe(false);
  });

  it("masks all but the first three and last four digits", () => {
    expect(maskPhone("13800138000")).toBe("138****8000");
  });
});

describe("e-mail address", () => {
  it.each([
    ["a@b.co", true],
    ["  a@b.co  ", true],
    ["first.last@mail.example.com", true],
    ["a@b", false],
    ["a@.bc", false],
    ["a@bc.", false],
    ["a@b.c.", true], // the first dot qualifies
    ["a b@c.de", false],
    ["a@@c.de", false],
    ["@c.de", false],
    ["a@", false],
  ])("%j is valid: %s", (text, valid) => {
    expect(isEmail(text)).toBe(valid);
  });
});

describe("e-mail card entry", () => {
  it.each([
    [true, "123456", "code"],
    [true, "1234567", "password"],
    [true, "12345a", "password"],
    [true, "12345", "too-short"],
    [false, "123456", "password"],
    [false, "secret", "password"],
    [false, "short", "too-short"],
  ] as const)("code mode %s, entry %j is a %s", (codeMode, entry, kind) => {
    expect(emailEntryKind(codeMode, entry)).toBe(kind);
  });
});
