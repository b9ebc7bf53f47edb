// The events half of the shell interface: subscriptions go through two granted
// shell commands; pushed events arrive through the commands module's channel.
import { invoke, on_event_message } from "./core.js";

export const LISTEN = "plugin:event|listen";
export const UNLISTEN = "plugin:event|unlisten";

const listeners = new Map();
let attached = false;

function dispatch(message) {
  const entry = listeners.get(message.listener);
  if (entry && entry.event === message.event) entry.handler(message.payload);
}

export async function listen(event, handler) {
  if (!attached) {
    on_event_message(dispatch);
    attached = true;
  }
  const listener = await invoke(LISTEN, { event });
  listeners.set(listener, { event, handler });
  return async function unlisten() {
    if (!listeners.delete(listener)) return;
    await invoke(UNLISTEN, { event, listener });
  };
}
