// Isolated "bridge" world, main frame only, at document start. Only this world holds the
// native message handler, so neither the page's own scripts nor any iframe can post to it
// directly; the native side stamps each call with the window and the page's address itself.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.tabro;

  const answer = (id, reply) => {
    window.dispatchEvent(new CustomEvent('tabro-reply', { detail: JSON.stringify({ id, reply }) }));
  };

  // Native code reads a string only up to a lone surrogate, which would cut a call's text short
  // (and "tb_send\ud800" would arrive as "tb_send"); such a code unit travels as U+FFFD, as
  // the page's own text encoders send it.
  const wellFormed = (text) =>
    text.replace(/[\ud800-\udbff][\udc00-\udfff]|[\ud800-\udfff]/g, (unit) => (unit.length === 2 ? unit : '\ufffd'));

  const announce = () => window.dispatchEvent(new CustomEvent('tabro-relay-ready'));
  window.addEventListener('tabro-relay-ping', announce);

  window.addEventListener('tabro-invoke', (event) => {
    if (typeof event.detail !== 'string') return;
    let request;
    try {
      request = JSON.parse(event.detail);
    } catch (_) {
      return;
    }
    if (!request || typeof request.id !== 'number') return;
    const cmd = typeof request.cmd === 'string' ? wellFormed(request.cmd) : '';
    const args = typeof request.args === 'string' ? wellFormed(request.args) : '';
    handler.postMessage({ cmd, args }).then(
      (reply) => answer(request.id, typeof reply === 'string' ? reply : JSON.stringify({ ok: false, error: 'malformed reply' })),
      (error) => answer(request.id, JSON.stringify({ ok: false, error: String(error && error.message ? error.message : error) })),
    );
  });
  announce();
})();
