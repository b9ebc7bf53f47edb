// The commands half of the shell interface: one request per call, matched to
// its reply by id. See PROTOCOL.md.

const pending = new Map();
let next_id = 1;
let bridge = null;

function error_text(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string") return error.message;
  return String(error);
}

const event_handlers = new Set();

function deliver(message) {
  if (!message || typeof message !== "object") return;
  if (message.kind === "reply") {
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (message.ok) call.resolve(message.value === undefined ? null : message.value);
    else call.reject(new Error(error_text(message.error)));
  } else if (message.kind === "event") {
    for (const handler of event_handlers) handler(message);
  }
}

function connect() {
  if (bridge) return bridge;
  const found = globalThis.__noctavoBridge;
  if (!found || typeof found.post !== "function") {
    throw new Error("the program's bridge is not available");
  }
  found.onmessage = deliver;
  bridge = found;
  return bridge;
}

export function invoke(cmd, args = {}) {
  return new Promise((resolve, reject) => {
    let target;
    try {
      target = connect();
    } catch (error) {
      reject(error);
      return;
    }
    const id = next_id++;
    pending.set(id, { resolve, reject });
    try {
      target.post(JSON.stringify({ id, cmd, args: args ?? {} }));
    } catch (error) {
      pending.delete(id);
      reject(new Error(error_text(error)));
    }
  });
}

// Tells the program that the page has subscribed to everything it shows and is about
// to render for the first time: the mark its start-up benchmarks wait for. A bridge
// without the member (an older or a test one) is simply not told.
export function mark_mounted() {
  const found = globalThis.__noctavoBridge;
  if (found && typeof found.mounted === "function") found.mounted();
}

// For the events module: every "event" message goes to these handlers.
export function on_event_message(handler) {
  connect();
  event_handlers.add(handler);
  return () => event_handlers.delete(handler);
}
