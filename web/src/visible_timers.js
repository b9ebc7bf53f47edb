// The page's timers, stopped while nobody sees the page: while the document is hidden
// (the window closed to the tray) none of them fires, so a hidden page costs no wakeups.
// When the page is seen again a timer that came due meanwhile runs at once, and the
// periodic ones go on from there.

export function visible_timers(doc = globalThis.document, clock = () => Date.now()) {
  const running = new Set();
  const hidden = () => Boolean(doc?.hidden);

  function on_visibility() {
    for (const timer of running) {
      if (hidden()) timer.pause();
      else timer.resume();
    }
  }
  doc?.addEventListener?.("visibilitychange", on_visibility);

  function track(timer) {
    running.add(timer);
    if (!hidden()) timer.resume();
    return () => {
      timer.pause();
      running.delete(timer);
    };
  }

  return {
    // Runs `fn` every `period` ms while the page is seen; answers the cancel function.
    every(period, fn) {
      let last = clock();
      let interval = null;
      let wait = null;
      const run = () => {
        last = clock();
        fn();
      };
      const start = () => {
        interval = setInterval(run, period);
      };
      return track({
        pause() {
          clearTimeout(wait);
          clearInterval(interval);
          wait = interval = null;
        },
        resume() {
          if (wait !== null || interval !== null) return;
          const left = last + period - clock();
          if (left <= 0) {
            run();
            start();
            return;
          }
          wait = setTimeout(() => {
            wait = null;
            run();
            start();
          }, left);
        },
      });
    },
    // Runs `fn` once, `delay` ms from now, or as soon as the page is seen after that;
    // answers the cancel function.
    once(delay, fn) {
      const due = clock() + delay;
      let wait = null;
      let cancel = null;
      cancel = track({
        pause() {
          clearTimeout(wait);
          wait = null;
        },
        resume() {
          if (wait !== null) return;
          wait = setTimeout(
            () => {
              wait = null;
              cancel();
              fn();
            },
            Math.max(0, due - clock()),
          );
        },
      });
      return cancel;
    },
    // Cancels every timer and stops listening.
    stop() {
      for (const timer of running) timer.pause();
      running.clear();
      doc?.removeEventListener?.("visibilitychange", on_visibility);
    },
  };
}
