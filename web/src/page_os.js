// Which operating system the page dresses for: the "os" query parameter when
// it names one, otherwise a guess from the user agent.
export const OS_NAMES = Object.freeze(["windows", "macos", "linux"]);

export function page_os(user_agent) {
  const ua = String(user_agent ?? "");
  if (/windows/i.test(ua)) return "windows";
  if (/mac/i.test(ua)) return "macos";
  return "linux";
}

export function choose_os(search, user_agent) {
  const wanted = new URLSearchParams(search).get("os");
  return OS_NAMES.includes(wanted) ? wanted : page_os(user_agent);
}
