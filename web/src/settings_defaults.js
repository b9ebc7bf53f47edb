// The default settings record, keys in the order the native writer uses.
export function default_settings() {
  return {
    keepDisplay: true,
    lockScreen: false,
    schedule: { enabled: false, days: [true, true, true, true, true, false, false], startMin: 540, endMin: 1080 },
    apps: { enabled: false, entries: [] },
    network: { enabled: false, thresholdKbps: 500, graceMin: 5 },
    fullscreen: { enabled: false },
    power: { onlyOnAc: false, batteryFloorEnabled: true, batteryFloor: 20 },
    hotkey: { enabled: true, accelerator: "CommandOrControl+Alt+D" },
    lastMinutes: null,
    warnMin: 5,
    onFinish: "none",
    devices: { enabled: false, names: [] },
    profiles: [],
    activeProfile: null,
  };
}

export function deep_copy(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}
