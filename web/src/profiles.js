// Named copies of the five automatic rules, saved into the settings record.
export const MAX_PROFILES = 12;
export const MAX_PROFILE_NAME = 40;
export const RULE_KEYS = Object.freeze(["schedule", "apps", "network", "fullscreen", "devices"]);

const copy = (value) => JSON.parse(JSON.stringify(value));
const same_ignoring_case = (a, b) => a.toLowerCase() === b.toLowerCase();

// The compact JSON the native writer produces for each rule: keys in the
// records' declared order, so equal rules give equal texts whatever order the
// page's objects happen to hold their keys in.
const str = (value) => JSON.stringify(String(value ?? ""));
const bool = (value) => (value ? "true" : "false");
const num = (value) => String(Number(value ?? 0));

const RULE_WRITERS = {
  schedule: (s) =>
    `{"enabled":${bool(s.enabled)},"days":[${(s.days ?? []).map(bool).join(",")}],"startMin":${num(s.startMin)},"endMin":${num(s.endMin)}}`,
  apps: (a) =>
    `{"enabled":${bool(a.enabled)},"entries":[${(a.entries ?? [])
      .map((e) => (typeof e === "string" ? `{"name":${str(e)},"process":""}` : `{"name":${str(e.name)},"process":${str(e.process)}}`))
      .join(",")}]}`,
  network: (n) => `{"enabled":${bool(n.enabled)},"thresholdKbps":${num(n.thresholdKbps)},"graceMin":${num(n.graceMin)}}`,
  fullscreen: (f) => `{"enabled":${bool(f.enabled)}}`,
  devices: (d) => `{"enabled":${bool(d.enabled)},"names":[${(d.names ?? []).map(str).join(",")}]}`,
};

export function rules_json(record) {
  return RULE_KEYS.map((key) => RULE_WRITERS[key](record[key] ?? {})).join("");
}

// Cut to the first 40 UTF-16 code units, as the page measures text.
export function profile_snapshot(settings, name) {
  const profile = { name: String(name ?? "").trim().slice(0, MAX_PROFILE_NAME) };
  for (const key of RULE_KEYS) profile[key] = copy(settings[key]);
  return profile;
}

// Whether `save_profile` can keep a profile of this name: it replaces one of
// the same name or, below the limit, adds one. The page asks first so that a
// refusal can be told to the user instead of passing in silence.
export function profile_fits(settings, name) {
  const trimmed = String(name ?? "").trim();
  if (trimmed === "") return false;
  return settings.profiles.some((p) => same_ignoring_case(p.name, trimmed)) || settings.profiles.length < MAX_PROFILES;
}

export function save_profile(settings, name) {
  const trimmed = String(name ?? "").trim();
  if (trimmed === "") return settings;
  const snapshot = profile_snapshot(settings, trimmed);
  const index = settings.profiles.findIndex((p) => same_ignoring_case(p.name, trimmed));
  if (index >= 0) settings.profiles[index] = snapshot;
  else if (settings.profiles.length >= MAX_PROFILES) return settings;
  else settings.profiles.push(snapshot);
  settings.activeProfile = snapshot.name;
  return settings;
}

export function apply_profile(settings, name) {
  const profile = settings.profiles.find((p) => p.name === name);
  if (!profile) return settings;
  for (const key of RULE_KEYS) settings[key] = copy(profile[key]);
  settings.activeProfile = profile.name;
  return settings;
}

export function delete_profile(settings, name) {
  settings.profiles = settings.profiles.filter((p) => p.name !== name);
  if (settings.activeProfile === name) settings.activeProfile = null;
  return settings;
}

export function profile_modified(settings) {
  const name = settings.activeProfile;
  if (name === null || name === undefined) return false;
  const profile = settings.profiles.find((p) => p.name === name);
  return profile !== undefined && rules_json(settings) !== rules_json(profile);
}
