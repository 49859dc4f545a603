// Isolated "bridge" world, main frame only, at document start. Only this world holds the
// native message handler, so neither the page's own scripts nor any iframe can post to it
// directly; the native side stamps each call with the window and the page's address itself.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.tabro;

  const answer = (id, reply) => {
    window.dispatchEvent(new CustomEvent('tabro-reply', { detail: JSON.stringify({ id, reply }) }));
  };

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
    const cmd = typeof request.cmd === 'string' ? request.cmd : '';
    const args = typeof request.args === 'string' ? request.args : '';
    handler.postMessage({ cmd, args }).then(
      (reply) => answer(request.id, typeof reply === 'string' ? reply : JSON.stringify({ ok: false, error: 'malformed reply' })),
      (error) => answer(request.id, JSON.stringify({ ok: false, error: String(error && error.message ? error.message : error) })),
    );
  });
  announce();
})();
