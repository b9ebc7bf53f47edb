// Pure helpers of the Automatic tab: times of day, weekday names, initials,
// and the application and drive lists.
import { page_text, format_rate } from "./texts.js";

export const THRESHOLDS_KBPS = Object.freeze([100, 500, 1024, 5120]);
export const GRACE_MINUTES = Object.freeze([1, 5, 10, 30]);
export const TIME_STEP_SECONDS = 300;

export function format_time_of_day(minutes) {
  const two = (n) => String(n).padStart(2, "0");
  return two(Math.floor(minutes / 60)) + ":" + two(minutes % 60);
}

export function parse_time_of_day(text) {
  const match = /^([0-9]{1,2}):([0-9]{2})$/.exec(String(text ?? "").trim());
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  return hours < 24 && minutes < 60 ? hours * 60 + minutes : null;
}

export function weekday_names(lang) {
  const short = page_text(lang, "weekdays").split(",");
  const long = page_text(lang, "weekdaysLong").split(",");
  return short.map((s, i) => [s, long[i]]);
}

export function avatar_initials(name) {
  const words = String(name ?? "").split(/[^\p{L}\p{N}]+/u).filter(Boolean);
  const first = (word) => Array.from(word)[0];
  if (words.length === 0) return "?";
  const letters = words.length >= 2 ? first(words[0]) + first(words[1]) : first(words[0]);
  return letters.toUpperCase();
}

const lower = (text) => String(text).toLowerCase();
const sort_key = (a, b) => lower(a).localeCompare(lower(b));

export function app_entry_from_name(typed, running) {
  const name = String(typed ?? "").trim();
  const match = (running ?? []).find((entry) => lower(entry.name) === lower(name));
  return match ? { name: match.name, process: match.process } : { name, process: "" };
}

export function add_app_entry(entries, entry) {
  const name = String(entry?.name ?? "").trim();
  if (name === "" || entries.some((e) => lower(e.name) === lower(name))) return entries.slice();
  const next = [...entries, { name, process: entry.process ?? "" }];
  return next.sort((a, b) => sort_key(a.name, b.name));
}

export function add_drive_name(names, text) {
  const name = String(text ?? "").trim();
  if (name === "" || names.some((n) => lower(n) === lower(name))) return names.slice();
  return [...names, name].sort(sort_key);
}

export function apps_not_chosen(running, entries) {
  const chosen = new Set(entries.map((e) => lower(e.name)));
  return (running ?? []).filter((entry) => !chosen.has(lower(entry.name)));
}

export function format_threshold(kbps, lang) {
  return format_rate(kbps * 1024, lang);
}
