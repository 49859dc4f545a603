// Loads an embedded page into a real browser engine (Debian's chromium through playwright-core)
// with a fake tb_* invoke function and a paused clock that the test moves on.
// Every request is answered inside the browser: the pages come from a fake origin, probes and
// the POS page from handlers of the test; nothing reaches a network.
import { chromium } from 'playwright-core';
import path from 'node:path';
import { readFilled } from './builtins.mjs';

export const ORIGIN = 'https://tabro.test';
const START_TIME = Date.UTC(2026, 0, 31, 8, 0, 0);

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};
const PAGE_FILES = ['index.html', 'settings.html', 'settings.js', 'app.css', 'mark.svg'];

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.TABRO_CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// Installed before any script of the page: records every call and answers it from a per-command
// queue of outcomes ({value}, {error} or {pending: true}); the last outcome repeats.
function installFakeInvoke(auto) {
  const fake = { calls: [], auto };
  Object.defineProperty(window, '__fake', { value: fake });
  window.__TABRO_INVOKE__ = (command, args) => new Promise((resolve, reject) => {
    const entry = { command, args: args === undefined ? null : JSON.parse(JSON.stringify(args)),
      resolve, reject };
    fake.calls.push(entry);
    const queue = fake.auto[command];
    if (!queue || queue.length === 0) return;
    const outcome = queue.length > 1 ? queue.shift() : queue[0];
    if ('error' in outcome) reject(outcome.error);
    else if ('value' in outcome) resolve(outcome.value);
  });
}

// Answers for the requests that leave the page's own origin; by default every one fails.
function defaultHandlers() {
  return {
    fetch: (route) => route.abort('internetdisconnected'),
    document: (route) => route.fulfill({ contentType: 'text/html', body: '<title>POS</title><p>POS</p>' }),
  };
}

export async function openPage(browser, file, { auto = {}, handlers = {}, permissions = [],
  initScripts = [] } = {}) {
  const context = await browser.newContext();
  if (permissions.length) await context.grantPermissions(permissions, { origin: ORIGIN });
  const outside = { ...defaultHandlers(), ...handlers };
  const requests = [];
  await context.route('**/*', async (route) => {
    const request = route.request();
    const url = request.url();
    if (url.startsWith(`${ORIGIN}/`)) {
      const name = new URL(url).pathname.slice(1);
      if (!PAGE_FILES.includes(name)) return route.fulfill({ status: 404, body: '' });
      return route.fulfill({
        contentType: CONTENT_TYPES[path.extname(name)],
        body: readFilled(path.join('ui', name)),
      });
    }
    requests.push({ url, type: request.resourceType() });
    const handler = outside[request.resourceType()] || ((r) => r.abort());
    return handler(route);
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(err));
  await page.addInitScript(installFakeInvoke, auto);
  for (const script of initScripts) await page.addInitScript(script);
  await page.clock.install({ time: START_TIME });
  await page.clock.pauseAt(START_TIME + 1000);
  await page.goto(`${ORIGIN}/${file}`);
  return new PageUnderTest(context, page, requests, errors);
}

export class PageUnderTest {
  constructor(context, page, requests, errors) {
    this.context = context;
    this.page = page;
    this.requests = requests;
    this.errors = errors;
  }

  async close() {
    await this.context.close();
  }

  async calls(command) {
    return this.page.evaluate((c) => window.__fake.calls
      .filter((x) => !c || x.command === c)
      .map((x) => ({ command: x.command, args: x.args })), command);
  }

  // Settles the n-th call of a command that was left pending.
  async settle(command, n, outcome) {
    await this.page.evaluate(([c, i, o]) => {
      const entry = window.__fake.calls.filter((x) => x.command === c)[i];
      if ('error' in o) entry.reject(o.error); else entry.resolve(o.value);
    }, [command, n, outcome]);
  }

  async answerWith(command, outcomes) {
    await this.page.evaluate(([c, o]) => { window.__fake.auto[c] = o; }, [command, outcomes]);
  }

  async runFor(ms) {
    await this.page.clock.runFor(ms);
  }

  // The element's text without the blanks that surround it in the markup.
  async text(selector) {
    return (await this.page.locator(selector).textContent()).trim();
  }

  async visible(selector) {
    return this.page.locator(selector).isVisible();
  }

  // Waits in real time (the page's clock stays paused) for a condition of the test.
  async until(condition, what = 'condition') {
    const deadline = Date.now() + 5000;
    for (;;) {
      const value = await condition();
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  async callCount(command) {
    return (await this.calls(command)).length;
  }

  async untilCalls(command, count) {
    await this.until(async () => (await this.callCount(command)) >= count, `${count} × ${command}`);
  }
}
