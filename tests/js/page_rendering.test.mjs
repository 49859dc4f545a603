// The build step that fills the built-in values into the pages: a value written per platform
// reaches the page of that platform's build only.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { root } from './support/builtins.mjs';

function render(platform) {
  const out = mkdtempSync(path.join(os.tmpdir(), 'tabro-pages-'));
  try {
    execFileSync('cmake', [
      `-DSOURCE_DIR=${path.join(root, 'ui')}`,
      `-DOUTPUT_DIR=${out}`,
      `-DBUILTIN_HEADER=${path.join(root, 'src/config/builtin.hpp')}`,
      '-DOVERRIDES=',
      '-DPAGES=settings.html',
      `-DPLATFORM=${platform}`,
      '-P', path.join(root, 'cmake/render_pages.cmake'),
    ]);
    return readFileSync(path.join(out, 'settings.html'), 'utf8');
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

test('the printer hint names the place of the platform built for', () => {
  const cases = [
    ['LINUX', "Add a printer in the system's printer settings first, then pick it in the POS"],
    ['WINDOWS', 'Add a printer in Windows first, then pick it in the POS'],
  ];
  for (const [platform, hint] of cases) {
    const page = render(platform);
    assert.ok(page.includes(hint), `${platform}: ${hint}`);
    assert.ok(!/@TABRO_[A-Z0-9_]+@/.test(page), `${platform}: a placeholder is left`);
  }
  assert.ok(!render('LINUX').includes('in Windows'));
});
