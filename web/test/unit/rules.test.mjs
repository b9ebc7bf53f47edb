import { test } from "node:test";
import assert from "node:assert/strict";
import {
  format_time_of_day,
  parse_time_of_day,
  weekday_names,
  avatar_initials,
  app_entry_from_name,
  add_app_entry,
  add_drive_name,
  apps_not_chosen,
  format_threshold,
} from "../../src/rules.js";

test("format_time_of_day and parse_time_of_day", () => {
  assert.equal(format_time_of_day(425), "07:05");
  assert.equal(format_time_of_day(0), "00:00");
  assert.equal(format_time_of_day(1439), "23:59");
  for (const [text, want] of [
    ["07:05", 425],
    [" 7:05 ", 425],
    ["22:00", 1320],
    ["00:00", 0],
    ["23:59", 1439],
    ["24:00", null],
    ["12:60", null],
    ["7:5", null],
    ["123:00", null],
    ["07:05:00", null],
    ["", null],
    ["ab:cd", null],
  ]) {
    assert.equal(parse_time_of_day(text), want, JSON.stringify(text));
  }
});

test("weekday_names pairs the short and long names, Monday first", () => {
  assert.deepEqual(weekday_names("en")[0], ["M", "Monday"]);
  assert.deepEqual(weekday_names("es")[2], ["X", "miércoles"]);
  assert.equal(weekday_names("pt").length, 7);
});

test("avatar_initials", () => {
  for (const [name, want] of [
    ["Visual Studio Code", "VS"],
    ["obs64", "O"],
    ["Microsoft-Teams", "MT"],
    ["---", "?"],
    ["", "?"],
    ["  spotify ", "S"],
    ["éclair app", "ÉA"],
    ["7zip", "7"],
  ]) {
    assert.equal(avatar_initials(name), want, name);
  }
});

const RUNNING = [
  { name: "OBS Studio", process: "obs64" },
  { name: "Google Chrome", process: "chrome" },
];

test("app_entry_from_name takes a running entry's names when it matches", () => {
  assert.deepEqual(app_entry_from_name("  obs studio ", RUNNING), { name: "OBS Studio", process: "obs64" });
  assert.deepEqual(app_entry_from_name("Blender", RUNNING), { name: "Blender", process: "" });
});

test("add_app_entry sorts ignoring case and refuses blanks and duplicates", () => {
  const start = [
    { name: "zoom", process: "zoom" },
    { name: "Audacity", process: "audacity" },
  ];
  assert.deepEqual(
    add_app_entry(start, { name: "Blender", process: "" }).map((e) => e.name),
    ["Audacity", "Blender", "zoom"],
  );
  const chosen = [{ name: "OBS Studio", process: "obs64" }];
  assert.deepEqual(add_app_entry(chosen, app_entry_from_name("Obs Studio", [])), chosen);
  assert.deepEqual(add_app_entry(chosen, { name: "   ", process: "" }), chosen);
  assert.deepEqual(add_app_entry([], { name: " Zed ", process: "zed" }), [{ name: "Zed", process: "zed" }]);
  assert.notEqual(add_app_entry(chosen, { name: "", process: "" }), chosen, "a new list, never the same one");
});

test("add_drive_name", () => {
  assert.deepEqual(add_drive_name(["usb", "Backup"], " Archive "), ["Archive", "Backup", "usb"]);
  assert.deepEqual(add_drive_name(["Backup"], "BACKUP"), ["Backup"]);
  assert.deepEqual(add_drive_name(["Backup"], " "), ["Backup"]);
});

test("apps_not_chosen keeps the running order and ignores case", () => {
  assert.deepEqual(apps_not_chosen(RUNNING, [{ name: "obs studio", process: "" }]), [RUNNING[1]]);
  assert.deepEqual(apps_not_chosen(RUNNING, []), RUNNING);
});

test("format_threshold", () => {
  assert.equal(format_threshold(100, "en"), "100 KB/s");
  assert.equal(format_threshold(1024, "en"), "1 MB/s");
  assert.equal(format_threshold(5120, "de"), "5 MB/s");
});
