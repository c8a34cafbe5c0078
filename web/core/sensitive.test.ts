import { describe, expect, it } from "vitest";
import { chineseIdValid, isSensitive, luhnValid, sensitiveKind, type SensitiveKind } from "./sensitive";

describe("sensitive filter", () => {
  it.each<[string, string, SensitiveKind]>([
    ["a PEM private key", "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n-----END PRIVATE KEY-----", "private-key"],
    ["an OpenSSH key inside a note", "备份一下\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA", "private-key"],
    ["an RSA key", "-----BEGIN RSA PRIVATE KEY-----", "private-key"],
    ["a PGP secret key block", "-----BEGIN PGP PRIVATE KEY BLOCK-----", "private-key"],
    ["a PuTTY key file", "PuTTY-User-Key-File-3: ssh-ed25519", "private-key"],
    ["a generated password", "x7#Lq9!vR2mZ", "password"],
    ["a typed password with a symbol", "P@ssw0rd2024", "password"],
    ["a password of three classes without symbols", "Tr0ub4dorAnd3", "password"],
    ["a labelled password", "wifi 密码：meeting2024", "password"],
    ["an English labelled password", "password = hunter22", "password"],
    ["a forge access token", "ghp_aB3dE5fG7hI9jK1lM3nO5pQ7rS9tU1vW3xY5", "password"],
    ["a cloud access key", "key AKIAIOSFODNN7EXAMPLE for prod", "password"],
    ["a signed web token", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U", "password"],
    ["a bare six-digit code", "482913", "one-time-code"],
    ["a code split in two", "482 913", "one-time-code"],
    ["a text-message code", "【某银行】您的验证码是 4829，5 分钟内有效。", "one-time-code"],
    ["an English code message", "Your verification code is 771204", "one-time-code"],
    ["a Google-style code", "G-583021 is your code", "one-time-code"],
    ["a card number", "6222021234567894", "bank-card"],
    ["a 19-digit card in a note", "工资卡 6228480012345678903 记一下", "bank-card"],
    ["a grouped card", "卡号 4111 1111 1111 1111", "bank-card"],
    ["a dashed card", "4111-1111-1111-1111", "bank-card"],
    ["an ID number", "11010519491231002X", "id-card"],
    ["an ID number with a lower-case x in a note", "身份证 11010519491231002x 复印件", "id-card"],
    ["an ID number ending in a digit", "440301199003071230", "id-card"],
  ])("drops %s", (_, text, kind) => {
    expect(sensitiveKind(text)).toBe(kind);
    expect(isSensitive(text)).toBe(true);
  });

  it.each<[string, string]>([
    ["a phone number in a note", "明天给王老师回电话 13812345678"],
    ["a bare phone number", "13812345678"],
    ["an order number", "订单号 20261203123456 还没发货"],
    ["a Luhn-valid order number", "订单号 20261203000017 还没发货"],
    ["a parcel number", "快递单号 4111111111111111 到了"],
    ["a card number that fails the check", "6222021234567890"],
    ["an ID-shaped number with a wrong check digit", "110105194912310021"],
    ["an ID-shaped number with no such birthday", "110105194902310026"],
    ["a year", "2026"],
    ["a time and a room", "下午 3 点 1203 会议室"],
    ["a price with a code word", "这段 code 大概要 2 天写完"],
    ["an ordinary line", "周五前把方案发给客户"],
    ["a sentence in English", "Remember to buy milk"],
    ["a web address", "https://example.org/Path?q=Ab1"],
    ["an e-mail address", "Ada.Lovelace2@example.com"],
    ["a file path", "/home/ada/Notes/Plan2026.md"],
    ["an identifier", "getElementById"],
    ["a snake-case name", "retry_count_v2"],
    ["a date", "2026-12-15"],
    ["a word about passwords", "记得改一下邮箱密码"],
  ])("keeps %s", (_, text) => {
    expect(sensitiveKind(text)).toBeNull();
  });

  it.each<[string, boolean]>([
    ["4111111111111111", true],
    ["4111111111111112", false],
    ["0", true],
    ["", false],
  ])("Luhn %s → %s", (digits, ok) => expect(luhnValid(digits)).toBe(ok));

  it.each<[string, boolean]>([
    ["11010519491231002X", true],
    ["11010519491231002x", true],
    ["110105194912310021", false],
    ["010105194912310021", false],
    ["11010518991231002X", false],
  ])("resident ID %s → %s", (id, ok) => expect(chineseIdValid(id)).toBe(ok));
});
