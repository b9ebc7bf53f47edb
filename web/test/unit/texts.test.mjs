import { test } from "node:test";
import assert from "node:assert/strict";
import { TEXTS, LANGUAGES, page_language, page_text, format_rate, format_stat_duration } from "../../src/texts.js";

test("every language has the same 137 keys in the same order", () => {
  assert.deepEqual(LANGUAGES, ["es", "en", "fr", "de", "pt"]);
  const keys = Object.keys(TEXTS.en);
  assert.equal(keys.length, 137);
  assert.deepEqual(keys.slice(-3), ["durLess", "profLimit", "hotkeyKeys"]);
  for (const lang of LANGUAGES) assert.deepEqual(Object.keys(TEXTS[lang]), keys, lang);
});

test("every language uses the same placeholders for a key", () => {
  const names = (text) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();
  for (const key of Object.keys(TEXTS.en)) {
    for (const lang of LANGUAGES) {
      assert.deepEqual(names(TEXTS[lang][key]), names(TEXTS.en[key]), `${lang}.${key}`);
    }
  }
});

test("texts carry no markup", () => {
  for (const lang of LANGUAGES) {
    for (const [key, text] of Object.entries(TEXTS[lang])) assert.doesNotMatch(text, /[<>]/, `${lang}.${key}`);
  }
});

test("page_language", () => {
  for (const [tag, want] of [
    ["de-AT", "de"],
    ["PT-br", "pt"],
    ["es", "es"],
    ["fr-CA", "fr"],
    ["en-GB", "en"],
    ["zh-CN", "en"],
    ["", "en"],
    [undefined, "en"],
    [null, "en"],
  ]) {
    assert.equal(page_language(tag), want, String(tag));
  }
});

test("page_text fills placeholders; missing and null give empty, 0 gives 0", () => {
  assert.equal(page_text("en", "battery", { n: 80, state: page_text("en", "charging") }), "Battery: 80% (charging)");
  assert.equal(page_text("de", "battery", { n: 80, state: page_text("de", "charging") }), "Akku: 80 % (lädt)");
  assert.equal(page_text("en", "battery", { n: 0 }), "Battery: 0%");
  assert.equal(page_text("en", "battery", { n: null, state: undefined }), "Battery: %");
  assert.equal(page_text("en", "durHM", { h: 2, m: 0 }), "2 h 0 min");
});

test("invalid carries the upper bound of typed minutes", () => {
  assert.equal(page_text("en", "invalid"), "Enter a number between 1 and 1440.");
  assert.equal(page_text("de", "invalid"), "Gib eine Zahl zwischen 1 und 1440 ein.");
});

test("format_rate", () => {
  for (const [bytes, lang, want] of [
    [0, "en", "0 KB/s"],
    [512000, "en", "500 KB/s"],
    [1048575, "en", "1,024 KB/s"],
    [1048576, "en", "1 MB/s"],
    [1572864, "en", "1.5 MB/s"],
    [1572864, "de", "1,5 MB/s"],
    [1048575, "de", "1.024 KB/s"],
    [5242880 * 1024, "en", "5,120 MB/s"],
    [1153434, "en", "1.1 MB/s"],
  ]) {
    assert.equal(format_rate(bytes, lang), want, `${bytes} ${lang}`);
  }
});

test("format_rate groups digits as each locale writes them", () => {
  // fr-FR groups with a narrow no-break space; es-ES does not group four digits.
  assert.equal(format_rate(1048575, "fr"), "1\u202f024 KB/s");
  assert.equal(format_rate(1048575, "es"), "1024 KB/s");
  assert.equal(format_rate(1572864, "pt"), "1,5 MB/s");
});

test("format_stat_duration", () => {
  for (const [seconds, lang, want] of [
    [0, "en", "under 1 min"],
    [29, "en", "under 1 min"],
    [30, "en", "1 min"],
    [3570, "en", "1 h"],
    [3660, "en", "1 h 1 min"],
    [3725, "en", "1 h 2 min"],
    [3660, "de", "1 Std. 1 Min."],
    [7200, "de", "2 Std."],
    [29, "fr", "moins d’1 min"],
  ]) {
    assert.equal(format_stat_duration(seconds, lang), want, `${seconds} ${lang}`);
  }
});

test("texts name keys as the shortcut box shows them", () => {
  // The box writes Ctrl + Alt + D in every language (accelerator_label).
  for (const lang of LANGUAGES) {
    assert.match(TEXTS[lang].hotkeyNeedsMod, /\bCtrl\b/, lang);
    assert.doesNotMatch(TEXTS[lang].hotkeyNeedsMod, /Strg/, lang);
    for (const key of ["Tab", "Enter", "Space", "Esc"]) assert.match(TEXTS[lang].hotkeyKeys, new RegExp("\\b" + key + "\\b"), `${lang}: ${key}`);
  }
});

test("the hide-to-tray label names its action in every language", () => {
  const verbs = { es: "Ocultar", en: "Hide", fr: "Masquer", de: "ausblenden", pt: "Ocultar" };
  for (const lang of LANGUAGES) assert.match(TEXTS[lang].toTray, new RegExp("\\b" + verbs[lang] + "\\b"), lang);
});

test("the profile limit message carries the limit", () => {
  for (const lang of LANGUAGES) assert.match(page_text(lang, "profLimit", { n: 12 }), /\b12\b/, lang);
});
