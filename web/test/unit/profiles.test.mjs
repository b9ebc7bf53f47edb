import { test } from "node:test";
import assert from "node:assert/strict";
import { default_settings } from "../../src/settings_defaults.js";
import {
  profile_snapshot,
  save_profile,
  apply_profile,
  delete_profile,
  profile_modified,
  profile_fits,
  rules_json,
} from "../../src/profiles.js";

function with_profiles(names) {
  const s = default_settings();
  for (const name of names) save_profile(s, name);
  s.activeProfile = null;
  return s;
}

test("profile_snapshot trims, cuts to 40 code units and copies the five rules", () => {
  const s = default_settings();
  s.apps.entries.push({ name: "OBS Studio", process: "obs64" });
  const p = profile_snapshot(s, "  " + "x".repeat(45) + " ");
  assert.equal(p.name, "x".repeat(40));
  assert.deepEqual(Object.keys(p), ["name", "schedule", "apps", "network", "fullscreen", "devices"]);
  s.apps.entries[0].name = "changed";
  assert.equal(p.apps.entries[0].name, "OBS Studio", "deep copy");
});

test("save_profile: add, replace ignoring case with the typed name, at most twelve", () => {
  const s = default_settings();
  save_profile(s, "Work");
  assert.equal(s.activeProfile, "Work");
  s.schedule.enabled = true;
  save_profile(s, " work ");
  assert.deepEqual(s.profiles.map((p) => p.name), ["work"]);
  assert.equal(s.profiles[0].schedule.enabled, true);
  assert.equal(s.activeProfile, "work");

  const full = with_profiles(Array.from({ length: 12 }, (_, i) => "P" + i));
  full.activeProfile = "P3";
  save_profile(full, "Thirteenth");
  assert.equal(full.profiles.length, 12);
  assert.equal(full.activeProfile, "P3", "unchanged when refused");
  save_profile(full, "p5");
  assert.equal(full.profiles[5].name, "p5", "replacing still works when full");

  const blank = default_settings();
  save_profile(blank, "   ");
  assert.deepEqual(blank.profiles, []);
  assert.equal(blank.activeProfile, null);
});

test("apply_profile and delete_profile match names exactly", () => {
  const s = with_profiles(["Home", "Work"]);
  s.profiles[1].network.enabled = true;
  apply_profile(s, "work");
  assert.equal(s.activeProfile, null, "letter case counts");
  apply_profile(s, "Work");
  assert.equal(s.activeProfile, "Work");
  assert.equal(s.network.enabled, true);
  s.network.enabled = false;
  assert.equal(s.profiles[1].network.enabled, true, "applying copies");
  delete_profile(s, "Home");
  assert.equal(s.activeProfile, "Work");
  delete_profile(s, "Work");
  assert.deepEqual(s.profiles, []);
  assert.equal(s.activeProfile, null);
});

test("the modified mark compares the native writer's JSON of the five rules", () => {
  const s = default_settings();
  assert.equal(profile_modified(s), false);
  save_profile(s, "Work");
  assert.equal(profile_modified(s), false);
  // Key order of the page's objects does not matter, values do.
  s.network = { graceMin: 5, thresholdKbps: 500, enabled: false };
  assert.equal(profile_modified(s), false);
  s.network.graceMin = 10;
  assert.equal(profile_modified(s), true);
  save_profile(s, "");
  assert.equal(profile_modified(s), true, "an empty name saves nothing");
  save_profile(s, "Work");
  assert.equal(profile_modified(s), false, "saving under the same name clears the mark");
  s.activeProfile = "Gone";
  assert.equal(profile_modified(s), false);
});

test("rules_json writes the rules as the native compact writer does", () => {
  const s = default_settings();
  s.apps.entries = [{ process: "a\\b", name: 'Say "hi"\t\u001b' }];
  assert.equal(
    rules_json(s),
    '{"enabled":false,"days":[true,true,true,true,true,false,false],"startMin":540,"endMin":1080}' +
      '{"enabled":false,"entries":[{"name":"Say \\"hi\\"\\t\\u001b","process":"a\\\\b"}]}' +
      '{"enabled":false,"thresholdKbps":500,"graceMin":5}' +
      '{"enabled":false}' +
      '{"enabled":false,"names":[]}',
  );
});

test("profile_fits: a new name below the limit, or any existing name ignoring case", () => {
  const eleven = with_profiles(Array.from({ length: 11 }, (_, i) => "P" + i));
  assert.equal(profile_fits(eleven, "New"), true);
  const twelve = with_profiles(Array.from({ length: 12 }, (_, i) => "P" + i));
  assert.equal(profile_fits(twelve, "New"), false);
  assert.equal(profile_fits(twelve, " p3 "), true, "replacing one always fits");
  assert.equal(profile_fits(twelve, "   "), false);
  // The check and the saving agree.
  const before = JSON.stringify(twelve.profiles);
  save_profile(twelve, "New");
  assert.equal(JSON.stringify(twelve.profiles), before);
});
