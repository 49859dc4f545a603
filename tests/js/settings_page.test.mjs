// The settings page in a real browser engine, with a fake invoke and a paused clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from './support/browser.mjs';

const STORED = {
  autostart: false,
  customUrl: 'https://shop.tabropos.example/',
  keepInTray: true,
  orderPopups: false,
  pos: 'custom',
  trayHintShown: true,
  zoom: 1.25,
  addedLater: { kept: ['as', 'is'] },
};
const ANSWER = {
  connected: true,
  logDir: '/home/cashier/.local/state/com.tabro.desktop/logs',
  machineId: '9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08',
  os: 'windows',
  settings: STORED,
  topics: ['orders/shop-1'],
  version: '3.1.1',
};
const PRINTERS = [
  { name: 'Kitchen', displayName: 'Kitchen', description: '', status: 0, isDefault: false, kind: 'system' },
  { name: 'Front desk', displayName: 'Front desk', description: '', status: 0, isDefault: true, kind: 'system' },
];
const SCANNED = [
  { banner: '', ip: '127.0.0.5', port: 9100, status: 'open' },
  { banner: '', ip: '127.0.0.9', port: 9100, status: 'open' },
];

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

function open(auto, options = {}) {
  return openPage(browser, 'settings.html', {
    auto: { tb_settings_get: [{ value: ANSWER }], tb_list_printers: [{ value: PRINTERS }], ...auto },
    ...options,
  });
}

async function rendered(p) {
  await p.until(async () => (await p.text('#about')) !== '', 'the first render');
}

async function form(p) {
  return p.page.evaluate(() => ({
    pos: document.querySelector('input[name="pos"]:checked')?.value ?? null,
    custom: document.getElementById('custom').value,
    autostart: document.getElementById('autostart').checked,
    tray: document.getElementById('tray').checked,
    popups: document.getElementById('popups').checked,
  }));
}

async function connection(p) {
  return p.page.locator('#conn').evaluate((el) => ({
    text: el.textContent, ok: el.classList.contains('ok'), bad: el.classList.contains('bad'),
  }));
}

async function toast(p) {
  return p.page.locator('#toast').evaluate((el) => ({
    shown: !el.hidden && getComputedStyle(el).display !== 'none',
    text: el.textContent,
    error: el.classList.contains('error'),
  }));
}

async function rows(p, panel) {
  return p.page.locator(`#${panel} .row`).evaluateAll((list) => list.map((row) => ({
    title: row.querySelector('.title').firstChild.textContent,
    badge: row.querySelector('.badge')?.textContent ?? null,
    sub: row.querySelector('.sub')?.textContent ?? null,
  })));
}

async function saved(p, n = 1) {
  await p.untilCalls('tb_settings_set', n);
  return (await p.calls('tb_settings_set'))[n - 1].args;
}

test('first render shows the answer and the built-in hosts', async () => {
  const p = await open({});
  try {
    await rendered(p);
    assert.equal(await p.page.title(), 'Tabro settings');
    assert.equal(await p.text('#about'), 'Tabro desktop 3.1.1');
    assert.deepEqual(await connection(p), { text: 'Connected', ok: true, bad: false });
    assert.equal(await p.text('#mid'), ANSWER.machineId);
    assert.equal(await p.text('#logs'), ANSWER.logDir);
    assert.deepEqual(await form(p), {
      pos: 'custom', custom: 'https://shop.tabropos.example/', autostart: false, tray: true, popups: false,
    });
    assert.equal(await p.text('#beta-host'), 'app.tabropos.example (default)');
    assert.equal(await p.text('#old-host'), 'pos.tabro-legacy.example');
    assert.equal(await p.page.getAttribute('#custom', 'placeholder'), 'https://…tabropos.example');
    await p.until(async () => (await rows(p, 'printers')).length === 2, 'the printer rows');
    assert.deepEqual(await rows(p, 'printers'), [
      { title: 'Kitchen', badge: null, sub: null },
      { title: 'Front desk', badge: 'Default', sub: null },
    ]);
    assert.equal(await p.text('#network'), 'Scan your network for printers on port 9100.');
    assert.equal((await toast(p)).shown, false);
    assert.deepEqual((await p.calls()).map((c) => c.command).sort(), ['tb_list_printers', 'tb_settings_get']);
    assert.deepEqual(p.requests, []);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('a refused first load leaves the page empty and keeps the printer note', async () => {
  const p = await open({ tb_settings_get: [{ error: 'no' }], tb_list_printers: [{ error: 'no' }] });
  try {
    await p.untilCalls('tb_list_printers', 1);
    await p.runFor(10);
    assert.equal(await p.text('#about'), '');
    assert.equal(await p.text('#mid'), '');
    assert.equal(await p.text('#printers'), 'Looking for printers…');
    assert.deepEqual(await form(p), { pos: null, custom: '', autostart: false, tray: false, popups: false });
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('Save sends the loaded record with exactly the five form keys replaced', async () => {
  const cases = [
    {
      label: 'unchanged form',
      answer: ANSWER,
      edit: async () => {},
      sent: STORED,
    },
    {
      label: 'edited flags and a padded custom address',
      answer: ANSWER,
      edit: async (p) => {
        await p.page.uncheck('#tray');
        await p.page.check('#autostart');
        await p.page.check('#popups');
        await p.page.fill('#custom', '  https://new.tabropos.example/x \t');
      },
      sent: { ...STORED, autostart: true, keepInTray: false, orderPopups: true,
        customUrl: 'https://new.tabropos.example/x' },
    },
    {
      label: 'stored pos matches no choice',
      answer: { ...ANSWER, settings: { ...STORED, pos: 'staging', customUrl: undefined } },
      edit: async () => {},
      sent: { ...STORED, pos: 'beta', customUrl: '' },
    },
    {
      label: 'custom chosen with an empty address',
      answer: { ...ANSWER, settings: { ...STORED, pos: 'beta' } },
      edit: async (p) => {
        await p.page.check('input[name="pos"][value="custom"]');
        await p.page.fill('#custom', '');
      },
      sent: { ...STORED, pos: 'custom', customUrl: '' },
    },
    {
      label: 'focusing the address field picks custom',
      answer: { ...ANSWER, settings: { ...STORED, pos: 'production' } },
      edit: async (p) => { await p.page.focus('#custom'); },
      sent: { ...STORED, pos: 'custom' },
    },
    {
      label: 'old POS chosen keeps the typed address',
      answer: ANSWER,
      edit: async (p) => { await p.page.check('input[name="pos"][value="production"]'); },
      sent: { ...STORED, pos: 'production' },
    },
  ];
  for (const { label, answer, edit, sent } of cases) {
    const p = await open({
      tb_settings_get: [{ value: answer }, { value: { ...ANSWER, version: '3.1.2' } }],
      tb_settings_set: [{ value: null }],
    });
    try {
      await rendered(p);
      await edit(p);
      await p.page.click('#save');
      assert.deepEqual(await saved(p), { settings: sent }, label);
      // Success: the toast and a full new render.
      await p.until(async () => (await p.text('#about')) === 'Tabro desktop 3.1.2', 'the new render');
      assert.deepEqual(await toast(p), { shown: true, text: 'Saved', error: false }, label);
    } finally {
      await p.close();
    }
  }
});

test('Save before the first answer sends only the five keys', async () => {
  const p = await open({ tb_settings_get: [{}], tb_settings_set: [{}] });
  try {
    await p.untilCalls('tb_settings_get', 1);
    await p.page.check('#tray');
    await p.page.fill('#custom', ' https://a.tabropos.example ');
    await p.page.click('#save');
    assert.deepEqual(await saved(p), {
      settings: { pos: 'custom', customUrl: 'https://a.tabropos.example', autostart: false,
        keepInTray: true, orderPopups: false },
    });
  } finally {
    await p.close();
  }
});

test('a refused save shows its text as an error toast and keeps the form', async () => {
  const refusal = 'Custom address must start with https:// and be on tabropos.example';
  const p = await open({ tb_settings_set: [{ error: refusal }] });
  try {
    await rendered(p);
    await p.page.fill('#custom', '  http://shop.tabropos.example/  ');
    await p.page.uncheck('#tray');
    await p.page.click('#save');
    await saved(p);
    await p.until(async () => (await toast(p)).shown, 'the toast');
    assert.deepEqual(await toast(p), { shown: true, text: refusal, error: true });
    assert.deepEqual(await form(p), {
      pos: 'custom', custom: '  http://shop.tabropos.example/  ', autostart: false, tray: false, popups: false,
    });
    assert.equal(await p.callCount('tb_settings_get'), 1);
  } finally {
    await p.close();
  }
});

test('the 5 s poll follows the connection and never touches the form or the loaded record', async () => {
  const later = {
    ...ANSWER,
    connected: false,
    machineId: 'other',
    version: '9.9.9',
    settings: { ...STORED, pos: 'beta', zoom: 2, keepInTray: true, customUrl: '' },
  };
  const p = await open({
    tb_settings_get: [{ value: ANSWER }, { value: later }, { value: ANSWER }],
    tb_settings_set: [{}],
  });
  try {
    await rendered(p);
    await p.page.uncheck('#tray');
    // Typing in the address field picks "custom"; the user then picks the old POS after all.
    await p.page.fill('#custom', 'https://edited.tabropos.example/');
    await p.page.check('input[name="pos"][value="production"]');
    const edited = await form(p);

    await p.runFor(4999);
    assert.equal(await p.callCount('tb_settings_get'), 1);
    await p.runFor(1);
    await p.untilCalls('tb_settings_get', 2);
    await p.until(async () => (await connection(p)).text === 'Not connected', 'the connection line');
    assert.deepEqual(await connection(p), { text: 'Not connected', ok: false, bad: true });
    assert.deepEqual(await form(p), edited);
    assert.equal(await p.text('#about'), 'Tabro desktop 3.1.1');
    assert.equal(await p.text('#mid'), ANSWER.machineId);

    await p.runFor(5000);
    await p.untilCalls('tb_settings_get', 3);
    await p.until(async () => (await connection(p)).ok, 'the connection line');
    assert.deepEqual(await form(p), edited);

    await p.page.click('#save');
    assert.deepEqual(await saved(p), { settings: {
      ...STORED, pos: 'production', customUrl: 'https://edited.tabropos.example/', keepInTray: false,
    } });
  } finally {
    await p.close();
  }
});

test('names, addresses, ids and error texts from the native side stay text', async () => {
  const hostile = '<img src=x onerror="window.__pwned=1">';
  const p = await open({
    tb_settings_get: [{ value: { ...ANSWER, version: '<b>3</b>', machineId: '<svg onload="window.__pwned=2">',
      logDir: '<script>window.__pwned=3</script>' } }],
    tb_list_printers: [{ value: [{ name: hostile, isDefault: true }, { name: 'Bar & <i>Grill</i>', isDefault: false }] }],
    tb_scan_network: [{ value: [{ ip: '<img src=y onerror="window.__pwned=4">', port: '<b>9100</b>' }] }],
    tb_test_print: [{ error: '<img src=z onerror="window.__pwned=5">' }],
  });
  try {
    await rendered(p);
    await p.page.click('#scan');
    await p.until(async () => (await rows(p, 'network')).length === 1, 'the scan rows');
    await p.page.locator('#printers .row button').first().click();
    await p.until(async () => (await toast(p)).shown, 'the toast');
    await p.runFor(100);

    assert.deepEqual(await rows(p, 'printers'), [
      { title: hostile, badge: 'Default', sub: null },
      { title: 'Bar & <i>Grill</i>', badge: null, sub: null },
    ]);
    assert.deepEqual(await rows(p, 'network'), [{
      title: '<img src=y onerror="window.__pwned=4">', badge: null,
      sub: 'Port <b>9100</b> · use this IP in the POS with Connection “Network”',
    }]);
    assert.equal(await p.text('#about'), 'Tabro desktop <b>3</b>');
    assert.equal(await p.text('#mid'), '<svg onload="window.__pwned=2">');
    assert.equal(await p.text('#logs'), '<script>window.__pwned=3</script>');
    assert.equal((await toast(p)).text, '<img src=z onerror="window.__pwned=5">');
    const injected = await p.page.evaluate(() => ({
      pwned: window.__pwned,
      elements: document.querySelectorAll('.page img:not([src="mark.svg"]), .page svg, .page b, .page i, '
        + '.page script, #toast *').length,
    }));
    assert.deepEqual(injected, { pwned: undefined, elements: 0 });
    assert.deepEqual(p.requests, []);
  } finally {
    await p.close();
  }
});

test('test print sends the arguments of each row kind and of the address field', async () => {
  const p = await open({ tb_scan_network: [{ value: SCANNED }], tb_test_print: [{}] });
  try {
    await rendered(p);
    await p.page.click('#scan');
    await p.until(async () => (await rows(p, 'network')).length === 2, 'the scan rows');
    assert.deepEqual(await rows(p, 'network'), SCANNED.map((r) => ({
      title: r.ip, badge: null, sub: 'Port 9100 · use this IP in the POS with Connection “Network”',
    })));

    const kitchen = p.page.locator('#printers .row', { hasText: 'Kitchen' }).locator('button');
    const second = p.page.locator('#network .row').nth(1).locator('button');
    await kitchen.click();
    await second.click();
    await p.page.fill('#ip', '  127.0.0.7:9101 ');
    await p.page.click('#testip');
    await p.page.fill('#ip', '127.0.0.8');
    await p.page.click('#testip');
    await p.untilCalls('tb_test_print', 4);
    assert.deepEqual((await p.calls('tb_test_print')).map((c) => c.args), [
      { kind: 'system', target: 'Kitchen' },
      { kind: 'network', target: '127.0.0.9:9100' },
      { kind: 'network', target: '127.0.0.7:9101' },
      { kind: 'network', target: '127.0.0.8' },
    ]);
    // Row buttons wait for their call; the address button does not.
    assert.equal(await kitchen.isDisabled(), true);
    assert.equal(await second.isDisabled(), true);
    assert.equal(await p.page.locator('#testip').isDisabled(), false);

    await p.settle('tb_test_print', 0, { value: 'Test page sent' });
    await p.until(async () => !(await kitchen.isDisabled()), 'the kitchen button');
    assert.deepEqual(await toast(p), { shown: true, text: 'Test page sent', error: false });
    await p.settle('tb_test_print', 1, { error: 'connect 127.0.0.9:9100: Connection refused (os error 111)' });
    await p.until(async () => !(await second.isDisabled()), 'the network button');
    assert.deepEqual(await toast(p),
      { shown: true, text: 'connect 127.0.0.9:9100: Connection refused (os error 111)', error: true });

    await p.page.fill('#ip', '  \t ');
    await p.page.click('#testip');
    assert.deepEqual(await toast(p), { shown: true, text: 'Enter the printer IP address', error: true });
    await p.runFor(10);
    assert.equal(await p.callCount('tb_test_print'), 4);
  } finally {
    await p.close();
  }
});

test('scan and printer list: notes, empty lists, refusals and the scan button', async () => {
  const p = await open({
    tb_list_printers: [{ value: [] }, { error: 'no' }, { value: [PRINTERS[0]] }],
    tb_scan_network: [{}],
  });
  try {
    await rendered(p);
    await p.until(async () => (await p.text('#printers')) === 'No printers are installed on this computer.',
      'the empty printer note');
    await p.page.click('#refresh');
    await p.untilCalls('tb_list_printers', 2);
    await p.runFor(10);
    assert.equal(await p.text('#printers'), 'No printers are installed on this computer.');
    await p.page.click('#refresh');
    await p.until(async () => (await rows(p, 'printers')).length === 1, 'the refreshed list');

    await p.page.click('#scan');
    await p.untilCalls('tb_scan_network', 1);
    assert.equal(await p.page.locator('#scan').isDisabled(), true);
    assert.equal(await p.text('#network'), 'Scanning your network… this takes a few seconds.');
    await p.settle('tb_scan_network', 0, { value: [] });
    await p.until(async () => !(await p.page.locator('#scan').isDisabled()), 'the scan button');
    assert.equal(await p.text('#network'), 'No printers answered on port 9100.');

    await p.page.click('#scan');
    await p.untilCalls('tb_scan_network', 2);
    await p.settle('tb_scan_network', 1, { error: 'scan failed' });
    await p.until(async () => !(await p.page.locator('#scan').isDisabled()), 'the scan button');
    assert.equal(await p.text('#network'), 'Scanning your network… this takes a few seconds.');
    assert.equal((await toast(p)).shown, false);
  } finally {
    await p.close();
  }
});

test('a newer toast replaces the one showing and stays 3.5 s from its own start', async () => {
  const p = await open({ tb_test_print: [{ value: 'Test page sent' }] });
  try {
    await rendered(p);
    await p.page.click('#testip');
    assert.deepEqual(await toast(p), { shown: true, text: 'Enter the printer IP address', error: true });
    await p.runFor(2000);
    await p.page.fill('#ip', '127.0.0.5');
    await p.page.click('#testip');
    await p.until(async () => (await toast(p)).text === 'Test page sent', 'the second toast');
    assert.deepEqual(await toast(p), { shown: true, text: 'Test page sent', error: false });
    await p.runFor(3499);
    assert.deepEqual(await toast(p), { shown: true, text: 'Test page sent', error: false });
    await p.runFor(1);
    assert.equal((await toast(p)).shown, false);
  } finally {
    await p.close();
  }
});

test('Copy writes the computer ID to the clipboard, or says how to copy it by hand', async () => {
  const p = await open({}, { permissions: ['clipboard-read', 'clipboard-write'] });
  try {
    await rendered(p);
    await p.page.click('#copy');
    await p.until(async () => (await toast(p)).shown, 'the toast');
    assert.deepEqual(await toast(p), { shown: true, text: 'Copied', error: false });
    assert.equal(await p.page.evaluate(() => navigator.clipboard.readText()), ANSWER.machineId);
  } finally {
    await p.close();
  }

  const refuse = () => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
  };
  const q = await open({}, { initScripts: [refuse] });
  try {
    await rendered(q);
    await q.page.click('#copy');
    await q.until(async () => (await toast(q)).shown, 'the toast');
    assert.deepEqual(await toast(q), { shown: true, text: 'Select the ID and copy it', error: true });
  } finally {
    await q.close();
  }
});
