// Injected by the native shell at document start, before the page's scripts.
// Keep it tiny: it only carries texts out and objects in.
(() => {
  "use strict";
  if (window.__noctavoBridge) return;
  const bridge = {
    onmessage: null,
    post(text) {
      window.webkit.messageHandlers.noctavo.postMessage(String(text));
    },
    mounted() {
      window.webkit.messageHandlers.noctavoMounted.postMessage("");
    },
    receive(message) {
      const handler = bridge.onmessage;
      if (typeof handler === "function") handler(message);
    },
  };
  Object.defineProperty(window, "__noctavoBridge", {
    value: Object.seal(bridge),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
