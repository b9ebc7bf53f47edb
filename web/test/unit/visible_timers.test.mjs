import { test, mock } from "node:test";
import assert from "node:assert/strict";
import { visible_timers } from "../../src/visible_timers.js";

// A document whose visibility the test sets, and a clock that moves with the fake timers.
function setup() {
  mock.timers.enable({ apis: ["setTimeout", "setInterval"] });
  const doc = new EventTarget();
  doc.hidden = false;
  let now = 0;
  const clock = () => now;
  const pass = (ms) => {
    for (let i = 0; i < ms; i += 100) {
      now += 100;
      mock.timers.tick(100);
    }
  };
  const set_hidden = (hidden) => {
    doc.hidden = hidden;
    doc.dispatchEvent(new Event("visibilitychange"));
  };
  return { doc, clock, pass, set_hidden, timers: visible_timers(doc, clock) };
}

test("a periodic timer stops while the page is hidden and catches up when it is seen", (t) => {
  t.after(() => mock.timers.reset());
  const { pass, set_hidden, timers } = setup();
  let runs = 0;
  timers.every(1000, () => runs++);
  pass(3000);
  assert.equal(runs, 3);
  set_hidden(true);
  pass(10_000);
  assert.equal(runs, 3, "nothing fires while hidden");
  set_hidden(false);
  assert.equal(runs, 4, "a missed tick runs at once when the page is seen");
  pass(2000);
  assert.equal(runs, 6, "and the period goes on from there");
});

test("a periodic timer seen again before its tick came due keeps its time", (t) => {
  t.after(() => mock.timers.reset());
  const { pass, set_hidden, timers } = setup();
  let runs = 0;
  timers.every(60_000, () => runs++);
  pass(30_000);
  set_hidden(true);
  pass(10_000);
  set_hidden(false);
  assert.equal(runs, 0);
  pass(19_900);
  assert.equal(runs, 0);
  pass(200);
  assert.equal(runs, 1, "due 60 s after the start, not 60 s after the page came back");
});

test("a one-shot timer due while hidden runs as soon as the page is seen, once", (t) => {
  t.after(() => mock.timers.reset());
  const { pass, set_hidden, timers } = setup();
  let runs = 0;
  timers.once(5000, () => runs++);
  pass(2000);
  set_hidden(true);
  pass(10_000);
  assert.equal(runs, 0);
  set_hidden(false);
  pass(100);
  assert.equal(runs, 1);
  set_hidden(true);
  set_hidden(false);
  pass(10_000);
  assert.equal(runs, 1);
});

test("cancelled and stopped timers never fire", (t) => {
  t.after(() => mock.timers.reset());
  const { pass, set_hidden, timers } = setup();
  let runs = 0;
  const cancel = timers.every(1000, () => runs++);
  const cancel_once = timers.once(1000, () => runs++);
  cancel();
  cancel_once();
  timers.every(1000, () => runs++);
  timers.stop();
  pass(5000);
  set_hidden(true);
  set_hidden(false);
  pass(5000);
  assert.equal(runs, 0);
});

test("a timer made while the page is hidden waits for it to be seen", (t) => {
  t.after(() => mock.timers.reset());
  const { pass, set_hidden, timers } = setup();
  set_hidden(true);
  let runs = 0;
  timers.every(1000, () => runs++);
  pass(5000);
  assert.equal(runs, 0);
  set_hidden(false);
  assert.equal(runs, 1);
});
