// The Settings tab: power, display, timer, activity, privacy, shortcut,
// autostart, support and about.
export function build_settings() {
  return `<p class="error banner" role="alert" data-ref="settings-error" hidden></p>`;
}

export function bind_settings() {}

export function render_settings(ctx) {
  const el = ctx.refs["settings-error"];
  el.textContent = ctx.state.settings_error;
  el.hidden = !ctx.state.settings_error;
}

export function render_settings_telemetry() {}

export function render_stats() {}

export function install_recorder() {
  return () => {};
}
