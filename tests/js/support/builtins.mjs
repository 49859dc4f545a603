// Fills the built-in values into the embedded pages and the bridge script the way the build
// does for this platform: every @TABRO_X@ becomes the value of `#define TABRO_X "..."` in
// src/config/builtin.hpp, or of `#define TABRO_X_LINUX "..."`.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

let cached = null;

export function builtins() {
  if (cached) return cached;
  const header = readFileSync(path.join(root, 'src/config/builtin.hpp'), 'utf8');
  cached = new Map();
  for (const m of header.matchAll(/^#define (TABRO_[A-Z0-9_]+) ("(?:[^"\\]|\\.)*")\s*$/gm)) {
    cached.set(m[1], JSON.parse(m[2]));
  }
  for (const [name, value] of [...cached]) {
    if (name.endsWith('_LINUX')) cached.set(name.slice(0, -'_LINUX'.length), value);
  }
  return cached;
}

export function fillBuiltins(text) {
  return text.replace(/@(TABRO_[A-Z0-9_]+)@/g, (_, name) => {
    const value = builtins().get(name);
    if (value === undefined) throw new Error(`no built-in value ${name}`);
    return value;
  });
}

export function readFilled(relative) {
  return fillBuiltins(readFileSync(path.join(root, relative), 'utf8'));
}

// The bridge script as the program renders it: the flag and the version literal filled in.
export function renderBridge({ dev = false, version = '3.1.1' } = {}) {
  return readFilled('src/bridge/bridge.js')
    .replaceAll('__TB_DEV__', dev ? 'true' : 'false')
    .replaceAll('__TB_VERSION__', JSON.stringify(version));
}
