// Starts the site over a fresh database on a loopback port of its own, and Debian's Chromium
// headless under Playwright: shared by the browser tests and the README's screenshot.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, readFileSync, existsSync, openSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const SITE = join(dirname(fileURLToPath(import.meta.url)), '..');
const CHROMIUM_FLAGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Chromium as named by CHROMIUM, else the one on PATH.
function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (folder && existsSync(join(folder, name))) return join(folder, name);
    }
  }
  throw new Error('no chromium on PATH; name it with CHROMIUM');
}

// The site in a folder of its own: { dir, base, stop() }. Its request log goes to dir/server.log.
export async function startSite() {
  const dir = mkdtempSync(join(tmpdir(), 'brenmoor254-browser-'));
  writeFileSync(join(dir, 'brenmoor254.conf'), '[brenmoor254]\nCipherKey=Brenmoor254Key\n');
  const env = { ...process.env, BRENMOOR254_CONFIG: join(dir, 'brenmoor254.conf') };
  const server = spawn(process.env.BRENMOOR254_PYTHON || 'python3',
    [join(SITE, 'serve.py'), '--port', '0', '--db', join(dir, 'site.db'),
      ...(process.env.BRENMOOR254_TEMPLATE ? ['--template', process.env.BRENMOOR254_TEMPLATE] : [])],
    { env, stdio: ['ignore', 'pipe', openSync(join(dir, 'server.log'), 'w')] });
  const first = await new Promise((resolve, reject) => {
    const stopped = (code) => reject(new Error('the site stopped (' + code + '): ' +
      readFileSync(join(dir, 'server.log'), 'utf8')));
    server.once('exit', stopped);
    createInterface({ input: server.stdout }).once('line', (line) => { server.off('exit', stopped); resolve(line); });
  });
  const base = 'http://127.0.0.1:' + /127\.0\.0\.1:(\d+)/.exec(first)[1];
  return {
    dir,
    base,
    // What the site wrote to its log besides its request lines (a failure's message, say).
    log() {
      const text = existsSync(join(dir, 'server.log')) ? readFileSync(join(dir, 'server.log'), 'utf8') : '';
      return text.split('\n').filter((l) => l && !/^(GET|POST|HEAD) \//.test(l)).join('\n');
    },
    stop() {
      server.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export function launchBrowser() {
  return chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_FLAGS });
}
