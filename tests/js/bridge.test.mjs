// The bridge script in a bare script context: a fake window, location, console and invoke.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { renderBridge } from './support/builtins.mjs';

const released = renderBridge();
const development = renderBridge({ dev: true });

// Runs the script the way the webview does, once per document, and records what leaves it.
function load({ protocol = 'https:', hostname = 'app.tabropos.example', script = released,
  page = {}, answer = () => null, invoke = true } = {}) {
  const calls = [];
  const logs = [];
  const window = { location: { protocol, hostname }, ...page };
  if (invoke) {
    window.__TABRO_INVOKE__ = (command, args) => {
      calls.push({ command, args });
      return answer(command, args);
    };
  }
  const console = {
    warn: (...a) => logs.push(['warn', ...a]),
    error: (...a) => logs.push(['error', ...a]),
    log: (...a) => logs.push(['log', ...a]),
  };
  const context = vm.createContext({ window, console });
  const run = (code) => vm.runInContext(code, context);
  run(script);
  return { window, calls, logs, run };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('installs only on https pages of the POS domain (and loopback http in development)', () => {
  const cases = [
    ['https:', 'tabropos.example', released, true],
    ['https:', 'app.tabropos.example', released, true],
    ['https:', 'a.b.tabropos.example', released, true],
    ['http:', 'tabropos.example', released, false],
    ['http:', 'app.tabropos.example', released, false],
    ['https:', 'eviltabropos.example', released, false],
    ['https:', 'tabropos.example.evil.test', released, false],
    ['https:', 'example', released, false],
    ['https:', '.tabropos.example', released, false],
    ['wss:', 'tabropos.example', released, false],
    ['http:', 'localhost', released, false],
    ['http:', '127.0.0.1', released, false],
    ['https:', 'localhost', released, false],
    ['http:', 'localhost', development, true],
    ['http:', '127.0.0.1', development, true],
    ['https:', 'localhost', development, false],
    ['http:', '127.0.0.2', development, false],
    ['http:', 'localhost.evil.test', development, false],
    ['http:', 'tabropos.example', development, false],
  ];
  for (const [protocol, hostname, script, trusted] of cases) {
    const ownRequire = function ownRequire() {};
    const { window } = load({ protocol, hostname, script, page: { require: ownRequire } });
    const label = `${protocol}//${hostname} dev=${script === development}`;
    assert.equal(window.__tbBridge === true, trusted, label);
    if (trusted) {
      assert.equal(typeof window.__tbEmit, 'function', label);
      assert.notEqual(window.require, ownRequire, label);
    } else {
      // Nothing at all is left on an untrusted page.
      assert.deepEqual(Object.getOwnPropertyNames(window).sort(),
        ['__TABRO_INVOKE__', 'location', 'require'], label);
      assert.equal(window.require, ownRequire, label);
    }
  }
});

test('a second run in an installed document changes nothing', () => {
  const { window, run } = load();
  const before = { ipc: window.ipcRenderer, native: window.tabroNative, req: window.require };
  run(released);
  assert.equal(window.ipcRenderer, before.ipc);
  assert.equal(window.tabroNative, before.native);
  assert.equal(window.require, before.req);
  assert.equal(window.require('electron').ipcRenderer, before.ipc);
});

test('send invokes tb_send with the channel as text and one argument or null', async () => {
  const cases = [
    [['machineuid'], { channel: 'machineuid', arg: null }],
    [['machineuid', undefined], { channel: 'machineuid', arg: null }],
    [['printContent', { printId: 'p1' }, 'dropped'], { channel: 'printContent', arg: { printId: 'p1' } }],
    [[5, 0], { channel: '5', arg: 0 }],
    [['x', null], { channel: 'x', arg: null }],
    [['x', false], { channel: 'x', arg: false }],
    [['x', ''], { channel: 'x', arg: '' }],
  ];
  for (const [args, expected] of cases) {
    const { window, calls } = load();
    assert.equal(window.ipcRenderer.send(...args), undefined);
    assert.equal(calls.length, 1);
    assert.equal(calls[0].command, 'tb_send');
    assert.deepEqual(JSON.parse(JSON.stringify(calls[0].args)), expected, JSON.stringify(args));
    assert.deepEqual(Object.keys(calls[0].args), ['channel', 'arg']);
  }
});

test('a refused send is only logged, never thrown at the page', async () => {
  const refused = load({ answer: () => Promise.reject('not allowed') });
  refused.window.ipcRenderer.send('printContent', {});
  await settle();
  assert.deepEqual(refused.logs, [['warn', '[Tabro] printContent:', 'not allowed']]);

  const throwing = load({ answer: () => { throw new Error('boom'); } });
  throwing.window.ipcRenderer.send(7);
  await settle();
  assert.equal(throwing.logs.length, 1);
  assert.equal(throwing.logs[0][1], '[Tabro] 7:');
  assert.equal(throwing.logs[0][2].message, 'boom');

  const notReady = load({ invoke: false });
  notReady.window.ipcRenderer.send('machineuid');
  await settle();
  assert.equal(notReady.logs.length, 1);
  assert.equal(notReady.logs[0][1], '[Tabro] machineuid:');
  assert.equal(notReady.logs[0][2].message, 'Tabro bridge is not ready');
});

test('tabroNative members invoke their commands and hand back the command promise', async () => {
  const { window, calls } = load({ answer: (command) => Promise.resolve(`answer of ${command}`) });
  const native = window.tabroNative;
  assert.equal(native.platform, 'desktop');
  assert.equal(native.shell, 'webkit');
  assert.equal(native.version, '3.1.1');

  const cases = [
    [() => native.openSettings(), 'tb_open_settings', {}],
    [() => native.openPrinters(), 'tb_open_settings', {}],
    [() => native.openStatus(), 'tb_open_settings', {}],
    [() => native.openSetup(), 'tb_open_settings', {}],
    [() => native.getStatus(), 'tb_status', {}],
    [() => native.activate('keep-in-tray'), 'tb_activate', { id: 'keep-in-tray' }],
    [() => native.activate(42), 'tb_activate', { id: '42' }],
    [() => native.closeWindow(), 'tb_close_window', {}],
    [() => window.require('electron').shell.openExternal('https://tabropos.example/help'),
      'tb_open_external', { url: 'https://tabropos.example/help' }],
    [() => window.require('electron').shell.openExternal({ toString: () => 'tel:123' }),
      'tb_open_external', { url: 'tel:123' }],
  ];
  for (const [act, command, args] of cases) {
    calls.length = 0;
    assert.equal(await act(), `answer of ${command}`);
    assert.equal(calls.length, 1);
    assert.equal(calls[0].command, command);
    assert.deepEqual(JSON.parse(JSON.stringify(calls[0].args)), args);
  }
});

test('tabroNative and openExternal pass rejections through', async () => {
  const refused = load({ answer: () => Promise.reject('not a popup') });
  await assert.rejects(refused.window.tabroNative.closeWindow(), (e) => e === 'not a popup');
  await assert.rejects(refused.window.require('electron').shell.openExternal('file:///etc/passwd'),
    (e) => e === 'not a popup');

  const notReady = load({ invoke: false });
  await assert.rejects(notReady.window.tabroNative.getStatus(),
    (e) => e.message === 'Tabro bridge is not ready');
  await assert.rejects(notReady.window.tabroNative.activate('autostart'),
    (e) => e.message === 'Tabro bridge is not ready');
});

test('the invoke function is looked up on each call, so a late framework still works', async () => {
  const { window, calls } = load({ invoke: false });
  window.__TABRO_INVOKE__ = (command, args) => {
    calls.push({ command, args });
    return Promise.resolve('late');
  };
  assert.equal(await window.tabroNative.openSettings(), 'late');
  assert.equal(calls.length, 1);
});

test('tabroNative is frozen and __tbEmit can be neither replaced nor deleted', () => {
  const { window, run } = load();
  assert.ok(Object.isFrozen(window.tabroNative));
  const attempts = [
    "'use strict'; window.tabroNative.platform = 'web';",
    "'use strict'; window.tabroNative.extra = 1;",
    "'use strict'; delete window.tabroNative.getStatus;",
    "'use strict'; window.__tbEmit = function () {};",
    "'use strict'; delete window.__tbEmit;",
    "Object.defineProperty(window, '__tbEmit', { value: 1 });",
  ];
  const emit = window.__tbEmit;
  for (const code of attempts) {
    assert.throws(() => run(code), (e) => e.name === 'TypeError', code);
  }
  assert.equal(window.tabroNative.platform, 'desktop');
  assert.equal(typeof window.tabroNative.getStatus, 'function');
  assert.equal(window.__tbEmit, emit);
  const descriptor = Object.getOwnPropertyDescriptor(window, '__tbEmit');
  assert.equal(descriptor.writable, false);
  assert.equal(descriptor.enumerable, false);
  assert.equal(descriptor.configurable, false);
  assert.ok(!Object.keys(window).includes('__tbEmit'));
});

test('require keeps the page\'s own require for every name but electron', () => {
  const seen = [];
  const own = function (...args) {
    seen.push({ self: this, args });
    return 'own';
  };
  const { window } = load({ page: { require: own } });
  const electron = window.require('electron');
  assert.equal(electron.ipcRenderer, window.ipcRenderer);
  assert.equal(typeof electron.shell.openExternal, 'function');
  const receiver = { name: 'receiver' };
  assert.equal(window.require.call(receiver, 'fs', 2), 'own');
  assert.equal(window.require('Electron'), 'own');
  assert.equal(seen.length, 2);
  assert.equal(seen[0].self, receiver);
  assert.deepEqual(seen[0].args, ['fs', 2]);

  for (const previous of [undefined, { not: 'a function' }, 'require']) {
    const page = previous === undefined ? {} : { require: previous };
    const bare = load({ page }).window;
    assert.equal(bare.require('electron').ipcRenderer, bare.ipcRenderer);
    assert.throws(() => bare.require('fs'), (e) => e.message === "Cannot find module 'fs'");
  }
});

test('on listeners run for every delivery, once listeners for the first only', () => {
  const { window } = load();
  const ipc = window.ipcRenderer;
  const got = [];
  assert.equal(ipc.on('a', (event, payload) => got.push(['on', event, payload])), ipc);
  assert.equal(ipc.once('a', (event, payload) => got.push(['once', event, payload])), ipc);
  assert.equal(ipc.addListener('b', (event, payload) => got.push(['b', payload])), ipc);
  window.__tbEmit('a', { n: 1 });
  window.__tbEmit('a', [2]);
  window.__tbEmit('b', 'x');
  window.__tbEmit('nobody', 1);
  assert.deepEqual(JSON.parse(JSON.stringify(got)), [
    ['on', { sender: null }, { n: 1 }],
    ['once', { sender: null }, { n: 1 }],
    ['on', { sender: null }, [2]],
    ['b', 'x'],
  ]);
});

test('removing listeners', () => {
  const { window } = load();
  const ipc = window.ipcRenderer;
  const got = [];
  const shared = (e, p) => got.push(['shared', p]);
  const other = (e, p) => got.push(['other', p]);
  ipc.on('a', shared).once('a', shared).on('a', other).on('b', shared);

  assert.equal(ipc.removeListener('a', shared), ipc);
  assert.equal(ipc.removeListener('a', () => {}), ipc);
  assert.equal(ipc.off('none', shared), ipc);
  window.__tbEmit('a', 1);
  window.__tbEmit('b', 2);
  assert.deepEqual(got, [['other', 1], ['shared', 2]]);

  got.length = 0;
  assert.equal(ipc.off('b', shared), ipc);
  window.__tbEmit('b', 3);
  assert.deepEqual(got, []);

  ipc.on('a', shared).on('b', shared);
  assert.equal(ipc.removeAllListeners('a'), ipc);
  window.__tbEmit('a', 4);
  window.__tbEmit('b', 5);
  assert.deepEqual(got, [['shared', 5]]);

  for (const clearAll of [() => ipc.removeAllListeners(), () => ipc.removeAllListeners(''),
    () => ipc.removeAllListeners(null), () => ipc.removeAllListeners(0)]) {
    got.length = 0;
    ipc.on('a', shared).on('b', other);
    assert.equal(clearAll(), ipc);
    window.__tbEmit('a', 6);
    window.__tbEmit('b', 7);
    assert.deepEqual(got, []);
  }
});

test('callbacks that are not functions are ignored without an error', () => {
  const { window } = load();
  const ipc = window.ipcRenderer;
  for (const bad of [undefined, null, 'x', 1, {}]) {
    assert.equal(ipc.on('a', bad), ipc);
    assert.equal(ipc.once('a', bad), ipc);
  }
  assert.doesNotThrow(() => window.__tbEmit('a', 1));
});

test('a delivery runs on a snapshot of the listeners', () => {
  const { window } = load();
  const ipc = window.ipcRenderer;
  const got = [];
  const late = () => got.push('late');
  const removed = () => got.push('removed');
  ipc.on('a', () => {
    got.push('first');
    ipc.on('a', late);
    ipc.removeListener('a', removed);
  });
  ipc.on('a', removed);
  window.__tbEmit('a', null);
  assert.deepEqual(got, ['first', 'removed']);
  got.length = 0;
  window.__tbEmit('a', null);
  assert.deepEqual(got, ['first', 'late']);

  // A once listener that makes the same channel deliver again still runs only once.
  const again = load().window;
  let runs = 0;
  again.ipcRenderer.once('r', () => {
    runs += 1;
    again.__tbEmit('r', null);
  });
  again.__tbEmit('r', null);
  assert.equal(runs, 1);
});

test('a throwing listener is logged and the later ones still run', () => {
  const { window, logs } = load();
  const got = [];
  const failure = new Error('listener broke');
  window.ipcRenderer.on('printContentResponse', () => { throw failure; });
  window.ipcRenderer.once('printContentResponse', (e, p) => got.push(p));
  window.__tbEmit('printContentResponse', { success: true });
  assert.deepEqual(JSON.parse(JSON.stringify(got)), [{ success: true }]);
  assert.deepEqual(logs, [['error', '[Tabro] listener for printContentResponse', failure]]);
});
