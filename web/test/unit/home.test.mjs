import { test } from "node:test";
import assert from "node:assert/strict";
import {
  hero_view,
  reason_text,
  ring_progress,
  format_countdown,
  ending_remaining,
  duration_label,
  parse_custom_minutes,
} from "../../src/tabs/home.js";
import { default_settings } from "../../src/settings_defaults.js";

const NOW = 1_700_000_000_000;

function snap(fields = {}, auto = {}) {
  return {
    active: false,
    manual: false,
    untilMs: null,
    durationMs: null,
    keepDisplay: true,
    ...fields,
    auto: { reasons: [], block: null, matchedApp: null, matchedDevice: null, ...auto },
  };
}

test("format_countdown", () => {
  for (const [ms, want] of [
    [1_799_200, "30:00"],
    [3_599_001, "1:00:00"],
    [-5000, "0:00"],
    [0, "0:00"],
    [1, "0:01"],
    [309_000, "5:09"],
    [3_909_000, "1:05:09"],
    [86_400_000, "24:00:00"],
  ]) {
    assert.equal(format_countdown(ms), want, String(ms));
  }
});

test("parse_custom_minutes", () => {
  for (const [text, want] of [
    [" 45 ", 45],
    ["0045", 45],
    ["1", 1],
    ["1440", 1440],
    ["0", null],
    ["1441", null],
    ["12.5", null],
    ["-5", null],
    ["+5", null],
    ["4 5", null],
    ["", null],
    ["   ", null],
    ["1e2", null],
    ["４５", null],
  ]) {
    assert.equal(parse_custom_minutes(text), want, JSON.stringify(text));
  }
});

test("duration_label", () => {
  assert.equal(duration_label(null, "en"), "No limit");
  assert.equal(duration_label(null, "de"), "Unbegrenzt");
  assert.equal(duration_label(15, "de"), "15 min");
  assert.equal(duration_label(60, "en"), "1 h");
  assert.equal(duration_label(240, "fr"), "4 h");
});

test("ring_progress", () => {
  assert.equal(ring_progress(snap(), NOW), 1);
  assert.equal(ring_progress(snap({ manual: true, active: true }), NOW), 1, "no limit");
  assert.equal(ring_progress(snap({ manual: true, untilMs: NOW + 450_000, durationMs: 900_000 }), NOW), 0.5);
  assert.equal(ring_progress(snap({ manual: true, untilMs: NOW - 1, durationMs: 900_000 }), NOW), 0);
  assert.equal(ring_progress(snap({ manual: true, untilMs: NOW + 2_000_000, durationMs: 900_000 }), NOW), 1);
  assert.equal(ring_progress(snap({ manual: true, untilMs: NOW + 10, durationMs: 0 }), NOW), 1);
  assert.equal(ring_progress(snap({ manual: false, untilMs: NOW + 10, durationMs: 100 }), NOW), 1);
});

test("ending_remaining", () => {
  const s = { ...default_settings(), warnMin: 5 };
  const at = (left) => snap({ manual: true, active: true, untilMs: NOW + left, durationMs: 1_800_000 });
  assert.equal(ending_remaining(at(300_000), s, NOW), 300_000, "exactly five minutes");
  assert.equal(ending_remaining(at(300_001), s, NOW), null, "a millisecond more");
  assert.equal(ending_remaining(at(0), s, NOW), null, "ended");
  assert.equal(ending_remaining(at(1), s, NOW), 1);
  assert.equal(ending_remaining(at(60_000), { ...s, warnMin: 0 }, NOW), null, "never warn");
  assert.equal(ending_remaining(snap({ manual: true, active: true }), s, NOW), null, "no limit");
});

test("reason_text", () => {
  assert.equal(reason_text("schedule", "en"), "schedule");
  assert.equal(reason_text("app", "en", "Microsoft Teams"), "Microsoft Teams is open");
  assert.equal(reason_text("app", "en", null), "App is open");
  assert.equal(reason_text("device", "en", null, null), " connected");
  assert.equal(reason_text("device", "de", null, "Backup"), "Backup verbunden");
  assert.equal(reason_text("network", "en"), "download in progress");
  assert.equal(reason_text("fullscreen", "fr"), "plein écran");
});

test("hero_view: paused, off and on", () => {
  const s = default_settings();
  const low = hero_view(snap({ manual: true, untilMs: NOW + 60_000, durationMs: 120_000 }, { block: "lowBattery" }), s, NOW, "en");
  assert.deepEqual(low, {
    buttonLabel: "Turn Noctavo off",
    progress: 0.5,
    tone: "paused",
    title: "Paused",
    detail: "Battery below 20%. It will resume when charging.",
    countdown: null,
  });
  const other = hero_view(snap({}, { block: "somethingElse" }), s, NOW, "en");
  assert.equal(other.detail, "Running on battery. It will resume when plugged in.");

  const off = hero_view(snap(), s, NOW, "en");
  assert.equal(off.tone, "off");
  assert.equal(off.title, "Can sleep");
  assert.equal(off.detail, "Press the button to keep your PC awake");
  assert.equal(off.buttonLabel, "Turn Noctavo on");

  const failed = hero_view(snap({ manual: true, active: false }), s, NOW, "en");
  assert.equal(failed.tone, "off");
  assert.equal(failed.buttonLabel, "Turn Noctavo off");

  const forever = hero_view(snap({ manual: true, active: true }), s, NOW, "en");
  assert.equal(forever.countdown, "∞");
  assert.equal(forever.detail, "Your PC won't go to sleep");
  assert.equal(forever.progress, 1);

  const timed = hero_view(snap({ manual: true, active: true, untilMs: NOW + 1_799_200, durationMs: 1_800_000 }), s, NOW, "en");
  assert.equal(timed.countdown, "30:00");
});

test("hero_view: reasons with and without a manual session", () => {
  const s = default_settings();
  const auto = { reasons: ["schedule", "app"], matchedApp: "Microsoft Teams" };
  const only_rules = hero_view(snap({ active: true }, auto), s, NOW, "en");
  assert.equal(only_rules.tone, "on");
  assert.equal(only_rules.countdown, null);
  assert.equal(
    only_rules.detail,
    "Kept awake by: schedule · Microsoft Teams is open. To let it sleep, turn the mode off in Automatic.",
  );
  const with_manual = hero_view(snap({ active: true, manual: true }, auto), s, NOW, "en");
  assert.equal(with_manual.detail, "Kept awake by: schedule · Microsoft Teams is open");
});
