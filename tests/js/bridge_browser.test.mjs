// The rendered bridge script as the webview runs it: an initialization script of a real page,
// with the emit script the program evaluates to deliver replies.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support/browser.mjs';
import { renderBridge } from './support/builtins.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

function fakeInvoke() {
  window.__sent = [];
  window.__TABRO_INVOKE__ = (command, args) => {
    window.__sent.push({ command, args });
    return command === 'tb_send' && args.channel === 'refused'
      ? Promise.reject('not allowed') : Promise.resolve(null);
  };
}

async function openAt(url) {
  const context = await browser.newContext();
  // Every address is answered here; nothing leaves the browser.
  await context.route('**/*', (route) => route.fulfill({
    contentType: 'text/html',
    body: '<!doctype html><title>POS</title><script>window.pageSawBridge = typeof window.ipcRenderer;</script>',
  }));
  const page = await context.newPage();
  const warnings = [];
  page.on('console', (m) => warnings.push(`${m.type()} ${m.text()}`));
  await page.addInitScript(fakeInvoke);
  await page.addInitScript(renderBridge());
  await page.goto(url);
  return { context, page, warnings };
}

test('on a POS page the bridge is there before the page\'s own scripts', async () => {
  const { context, page, warnings } = await openAt('https://app.tabropos.example/pos?x=1');
  try {
    assert.equal(await page.evaluate(() => window.pageSawBridge), 'object');
    const result = await page.evaluate(() => {
      const got = [];
      const { ipcRenderer } = window.require('electron');
      ipcRenderer.on('machineuid-reply', (event, payload) => got.push([event, payload]));
      ipcRenderer.send('machineuid');
      ipcRenderer.send('refused', { a: 1 });
      // Exactly what the program evaluates to deliver a reply.
      window.__tbEmit && window.__tbEmit("machineuid-reply", "9f86d0");
      const emit = window.__tbEmit;
      let refused = false;
      try {
        (function () { 'use strict'; window.__tbEmit = null; })();
      } catch (e) {
        refused = e instanceof TypeError;
      }
      return {
        got,
        sent: window.__sent,
        frozen: Object.isFrozen(window.tabroNative),
        native: Object.fromEntries(Object.entries(window.tabroNative)
          .map(([k, v]) => [k, typeof v === 'function' ? 'function' : v])),
        kept: refused && window.__tbEmit === emit,
        marker: window.__tbBridge,
      };
    });
    assert.deepEqual(result.got, [[{ sender: null }, '9f86d0']]);
    assert.deepEqual(result.sent, [
      { command: 'tb_send', args: { channel: 'machineuid', arg: null } },
      { command: 'tb_send', args: { channel: 'refused', arg: { a: 1 } } },
    ]);
    assert.equal(result.frozen, true);
    assert.deepEqual(result.native, {
      platform: 'desktop', shell: 'webkit', version: '3.1.1', openSettings: 'function',
      openPrinters: 'function', openStatus: 'function', openSetup: 'function', getStatus: 'function',
      activate: 'function', closeWindow: 'function',
    });
    assert.equal(result.kept, true);
    assert.equal(result.marker, true);
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.ok(warnings.some((w) => w.startsWith('warning [Tabro] refused:')), warnings.join('\n'));
  } finally {
    await context.close();
  }
});

test('pages outside the POS domain get no bridge', async () => {
  for (const url of ['http://app.tabropos.example/', 'https://eviltabropos.example/',
    'https://tabropos.example.evil.test/', 'http://localhost/']) {
    const { context, page } = await openAt(url);
    try {
      const seen = await page.evaluate(() => [typeof window.ipcRenderer, typeof window.tabroNative,
        typeof window.__tbEmit, typeof window.require, window.__tbBridge]);
      assert.deepEqual(seen, ['undefined', 'undefined', 'undefined', 'undefined', undefined], url);
    } finally {
      await context.close();
    }
  }
});
