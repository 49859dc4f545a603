// The start page in a real browser engine: probe, navigation, offline notice and retries.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from './support/browser.mjs';

const OPENING = 'Opening your POS…';
const OFFLINE = 'No internet connection. Tabro will open as soon as you are back online.';
const LAUNCH = 'https://launch.tabropos.example/launch?electron=1&shell=webkit&version=3.1.1&machineId=ab12';

// Records what the page hands to fetch, so the request options can be checked.
function spyOnFetch() {
  const original = window.fetch;
  window.__fetches = [];
  window.fetch = function (input, init) {
    window.__fetches.push({ input: String(input), init: init === undefined ? null : { ...init } });
    return original.apply(this, arguments);
  };
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function open(options) {
  return openPage(browser, 'index.html', { initScripts: [spyOnFetch], ...options });
}

async function state(p) {
  return {
    status: await p.text('#status'),
    spinner: await p.visible('#spinner'),
    actions: await p.visible('#actions'),
    retry: await p.visible('#retry'),
  };
}

const opening = { status: OPENING, spinner: true, actions: false, retry: false };
const offline = { status: OFFLINE, spinner: false, actions: true, retry: true };

async function untilOffline(p) {
  await p.until(async () => (await p.text('#status')) === OFFLINE, 'the offline notice');
}

test('probes the start address without its query and a final /launch, then opens it whole', async () => {
  const cases = [
    [LAUNCH, 'https://launch.tabropos.example/', 200],
    ['https://app.tabropos.example/launch#top', 'https://app.tabropos.example/launch#top', 200],
    ['https://app.tabropos.example/launch/x?a=1', 'https://app.tabropos.example/launch/x', 404],
    ['https://app.tabropos.example/launcher?a=1', 'https://app.tabropos.example/launcher', 500],
    ['https://app.tabropos.example/', 'https://app.tabropos.example/', 503],
    ['https://shop.tabropos.example/pos/launch', 'https://shop.tabropos.example/pos/', 200],
  ];
  for (const [start, probe, status] of cases) {
    const p = await open({
      auto: { tb_start_url: [{ value: start }] },
      handlers: { fetch: (route) => route.fulfill({ status, body: 'probe' }) },
    });
    try {
      // Any answer counts as reachable, an error status too.
      await p.until(() => p.page.url() === start, `navigation to ${start}`);
      const fetches = p.requests.filter((r) => r.type === 'fetch').map((r) => r.url.split('#')[0]);
      assert.deepEqual(fetches, [probe.split('#')[0]], start);
      assert.deepEqual(p.requests.filter((r) => r.type === 'document').map((r) => r.url),
        [start.split('#')[0]]);
      assert.equal(await p.page.title(), 'POS');
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  }
});

test('the probe is a no-cors request that bypasses the cache, and the start page leaves history', async () => {
  let probe = null;
  const p = await open({
    auto: { tb_start_url: [{ value: LAUNCH }] },
    handlers: { fetch: (route) => { probe = route; } },
  });
  try {
    await p.until(() => probe, 'the probe');
    const [call] = await p.page.evaluate(() => window.__fetches);
    assert.equal(call.input, 'https://launch.tabropos.example/');
    assert.deepEqual(call.init, { mode: 'no-cors', cache: 'no-store' });
    const entries = await p.page.evaluate(() => history.length);
    await probe.fulfill({ status: 200, body: '' });
    await p.until(() => p.page.url() === LAUNCH, 'navigation');
    // The POS page took the start page's history entry instead of adding one.
    assert.equal(await p.page.evaluate(() => history.length), entries);
    await p.page.goBack().catch(() => null);
    assert.doesNotMatch(p.page.url(), /index\.html/);
  } finally {
    await p.close();
  }
});

test('every failed attempt ends in the offline notice', async () => {
  const cases = [
    ['tb_start_url rejected', { tb_start_url: [{ error: 'boom' }] }],
    ['answer is null', { tb_start_url: [{ value: null }] }],
    ['answer is a number', { tb_start_url: [{ value: 42 }] }],
    ['answer is an object', { tb_start_url: [{ value: { url: LAUNCH } }] }],
    ['server unreachable', { tb_start_url: [{ value: LAUNCH }] }],
    ['address does not parse', { tb_start_url: [{ value: 'https://exa mple/%' }] }],
  ];
  for (const [label, auto] of cases) {
    const p = await open({ auto });
    try {
      await untilOffline(p);
      assert.deepEqual(await state(p), offline, label);
      assert.match(p.page.url(), /index\.html$/, label);
      assert.ok(await p.page.locator('#status').evaluate((el) => el.classList.contains('muted')));
    } finally {
      await p.close();
    }
  }
});

test('offline retries 5 s after the failure, and a new attempt shows Opening again', async () => {
  const p = await open({ auto: { tb_start_url: [{ error: 'down' }, {}] } });
  try {
    await untilOffline(p);
    await p.runFor(4999);
    assert.equal(await p.callCount('tb_start_url'), 1);
    await p.runFor(1);
    await p.untilCalls('tb_start_url', 2);
    assert.deepEqual(await state(p), opening);
    // While the attempt is under way nothing else is scheduled.
    await p.runFor(60000);
    assert.equal(await p.callCount('tb_start_url'), 2);
  } finally {
    await p.close();
  }
});

test('two failures in a row leave one pending retry, 5 s after the later one', async () => {
  const p = await open({ auto: { tb_start_url: [{ error: 'down' }] } });
  try {
    await untilOffline(p);
    await p.runFor(1000);
    await p.page.evaluate(() => window.dispatchEvent(new Event('online')));
    await p.untilCalls('tb_start_url', 2);
    await untilOffline(p);
    await p.runFor(4999);
    assert.equal(await p.callCount('tb_start_url'), 2);
    await p.runFor(1);
    await p.untilCalls('tb_start_url', 3);
    await untilOffline(p);
    await p.runFor(5000);
    await p.untilCalls('tb_start_url', 4);
    await p.runFor(100);
    assert.equal(await p.callCount('tb_start_url'), 4);
  } finally {
    await p.close();
  }
});

test('"Try again" starts an attempt at once and the scheduled retry still fires', async () => {
  const p = await open({
    auto: { tb_start_url: [{ error: 'down' }, {}] },
    handlers: { fetch: (route) => route.fulfill({ status: 200, body: '' }) },
  });
  try {
    await untilOffline(p);
    await p.runFor(2000);
    await p.page.click('#retry');
    await p.untilCalls('tb_start_url', 2);
    assert.deepEqual(await state(p), opening);
    await p.runFor(2999);
    assert.equal(await p.callCount('tb_start_url'), 2);
    await p.runFor(1);
    await p.untilCalls('tb_start_url', 3);
    // The first attempt to get an answer opens the POS.
    await p.answerWith('tb_start_url', []);
    await p.settle('tb_start_url', 2, { error: 'still down' });
    await untilOffline(p);
    await p.settle('tb_start_url', 1, { value: 'https://app.tabropos.example/' });
    await p.until(() => p.page.url() === 'https://app.tabropos.example/', 'navigation');
  } finally {
    await p.close();
  }
});

test('a probe that never settles keeps the page opening without retries', async () => {
  const p = await open({
    auto: { tb_start_url: [{ value: LAUNCH }] },
    handlers: { fetch: () => {} },
  });
  try {
    await p.until(() => p.requests.some((r) => r.type === 'fetch'), 'the probe');
    await p.runFor(120000);
    assert.deepEqual(await state(p), opening);
    assert.equal(await p.callCount('tb_start_url'), 1);
  } finally {
    await p.close();
  }
});

test('"Settings" opens the settings window and leaves the offline state and its retry alone', async () => {
  const p = await open({
    auto: { tb_start_url: [{ error: 'down' }], tb_open_settings: [{ error: 'refused' }] },
  });
  try {
    await untilOffline(p);
    await p.runFor(1000);
    await p.page.click('#settings');
    await p.untilCalls('tb_open_settings', 1);
    assert.deepEqual(await p.calls('tb_open_settings'), [{ command: 'tb_open_settings', args: {} }]);
    assert.deepEqual(await state(p), offline);
    await p.runFor(3999);
    assert.equal(await p.callCount('tb_start_url'), 1);
    await p.runFor(1);
    await p.untilCalls('tb_start_url', 2);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('an online event starts another attempt even while one is under way; going down does nothing', async () => {
  const p = await open({ auto: { tb_start_url: [{}] } });
  try {
    await p.untilCalls('tb_start_url', 1);
    await p.page.evaluate(() => window.dispatchEvent(new Event('offline')));
    assert.deepEqual(await state(p), opening);
    await p.page.evaluate(() => window.dispatchEvent(new Event('online')));
    await p.untilCalls('tb_start_url', 2);
    assert.deepEqual(await state(p), opening);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('the start page loads only its own stylesheet and logo', async () => {
  const p = await open({ auto: { tb_start_url: [{}] } });
  try {
    await p.untilCalls('tb_start_url', 1);
    assert.deepEqual(p.requests, []);
    assert.equal(await p.page.title(), 'Tabro');
    assert.equal(await p.page.getAttribute('html', 'lang'), 'en');
    assert.equal(await p.page.locator('img').getAttribute('alt'), 'Tabro');
    assert.ok(await p.page.locator('img').evaluate((img) => img.complete && img.naturalWidth > 0));
  } finally {
    await p.close();
  }
});
