// What the activity card shows, computed from the statistics rows.
import { page_text } from "./texts.js";

export const MIN_BAR_PERCENT = 4;

const REASONS = [
  ["statManual", "manualS"],
  ["statSchedule", "scheduleS"],
  ["statApp", "appS"],
  ["statNetwork", "networkS"],
  ["statFullscreen", "fullscreenS"],
  ["statDevice", "deviceS"],
];

export function local_date_key(time) {
  const d = new Date(time);
  const two = (n) => String(n).padStart(2, "0");
  return `${String(d.getFullYear()).padStart(4, "0")}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

// Monday = 0. Taken at local noon so a change of clocks never moves the day.
export function weekday_index(date) {
  const [y, m, d] = String(date).split("-").map(Number);
  const day = new Date(y, m - 1, d, 12, 0, 0).getDay();
  return (day + 6) % 7;
}

export function stats_view(rows, now) {
  const total = rows.reduce((sum, row) => sum + (Number(row.awakeS) || 0), 0);
  if (rows.length === 0 || total === 0) return null;
  const today_key = local_date_key(now);
  const today = rows.find((row) => row.date === today_key) ?? null;
  const reasons = today
    ? REASONS.filter(([, field]) => today[field] > 0).map(([label, field]) => ({ label, seconds: today[field] }))
    : [];
  const highest = Math.max(1, ...rows.map((row) => Number(row.awakeS) || 0));
  const bars = rows.map((row) => ({
    date: row.date,
    seconds: Number(row.awakeS) || 0,
    percent: Math.max(MIN_BAR_PERCENT, Math.round(((Number(row.awakeS) || 0) / highest) * 100)),
    weekday: weekday_index(row.date),
  }));
  return { today_seconds: today ? today.awakeS : 0, reasons, bars };
}

export function reason_label(lang, key) {
  return page_text(lang, key);
}
