// Page world, main frame only, at document start: the framework's invoke entry point,
// window.__TABRO_INVOKE__(cmd, args) -> Promise. It cannot reach native code itself: each call
// goes as a DOM event to the relay in the isolated "bridge" world, and the answer comes back
// the same way. Details travel as JSON text so nothing but strings crosses the worlds.
// The two scripts may start in either order: calls wait until the relay has said it listens.
(() => {
  'use strict';
  const target = window;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const pending = new Map();
  const get = Map.prototype.get;
  const set = Map.prototype.set;
  const remove = Map.prototype.delete;
  const waiting = [];
  const push = Array.prototype.push;
  const shift = Array.prototype.shift;
  let relayReady = false;
  let nextId = 1;

  const send = (detail) => dispatch.call(target, new Custom('tabro-invoke', { detail }));

  listen.call(target, 'tabro-relay-ready', () => {
    relayReady = true;
    while (waiting.length > 0) send(shift.call(waiting));
  });

  listen.call(target, 'tabro-reply', (event) => {
    let message;
    try {
      message = parse(event.detail);
    } catch (_) {
      return;
    }
    if (!message || typeof message.id !== 'number') return;
    const entry = get.call(pending, message.id);
    if (!entry) return;
    remove.call(pending, message.id);
    let reply;
    try {
      reply = parse(message.reply);
    } catch (_) {
      reply = { ok: false, error: 'malformed reply' };
    }
    if (reply && reply.ok === true) entry.resolve(reply.value === undefined ? null : reply.value);
    else entry.reject(reply && typeof reply.error === 'string' ? reply.error : 'malformed reply');
  });

  const invoke = (cmd, args) =>
    new Promise((resolve, reject) => {
      let text;
      try {
        text = args === undefined ? '' : stringify(args);
      } catch (error) {
        reject(String(error && error.message ? error.message : error));
        return;
      }
      const id = nextId++;
      set.call(pending, id, { resolve, reject });
      const detail = stringify({ id, cmd: String(cmd), args: text });
      if (relayReady) send(detail);
      else push.call(waiting, detail);
    });

  Object.defineProperty(window, '__TABRO_INVOKE__', { value: invoke, writable: false, configurable: false });
  // If the relay started first, this asks it to say so again.
  dispatch.call(target, new Custom('tabro-relay-ping'));
})();
