// Runs a real tolvik with a throw-away home folder and a stub browser on PATH, and drives its
// main window with Playwright in headless Chromium.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const net = require('node:net');
const { chromium } = require('playwright-core');

const repo = path.resolve(__dirname, '..', '..');
const tolvikBin = path.resolve(repo, process.env.TOLVIK_BIN || 'build/tolvik');
const chromiumBin = process.env.CHROMIUM_BIN || '/usr/bin/chromium';
// Every run of the same version hands over to one already running, so the test files take
// turns holding this lock while their tolvik lives.
const lockDir = path.join(os.tmpdir(), 'tolvik-browser-tests.lock');
const appPort = 47955;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function takeLock() {
  for (let i = 0; ; i++) {
    try {
      fs.mkdirSync(lockDir);
      fs.writeFileSync(path.join(lockDir, 'pid'), String(process.pid));
      return;
    } catch (e) {
      if (e.code !== 'EEXIST') throw e;
      // a lock left by a test process that is gone no longer counts
      let owner = 0;
      try { owner = Number(fs.readFileSync(path.join(lockDir, 'pid'), 'utf8')); } catch (_) { /* being written */ }
      if (owner && !processExists(owner)) fs.rmSync(lockDir, { recursive: true, force: true });
      await sleep(200);
    }
  }
}

function processExists(pid) {
  try { process.kill(pid, 0); return true; } catch (e) { return e.code === 'EPERM'; }
}

function releaseLock() {
  fs.rmSync(lockDir, { recursive: true, force: true });
}

// The stub stands in for the window opener's browser and for the desktop calls: it records its
// arguments and exits. Headless runs (the PDF export) go to the real Chromium.
function writeStubs(binDir, logFile) {
  fs.mkdirSync(binDir, { recursive: true });
  const stub = `#!/bin/sh
for a in "$@"; do
  case "$a" in --headless*) exec "${chromiumBin}" "$@";; esac
done
{ printf '%s\\n' "$0" "$@"; echo ---; } >> "${logFile}"
exit 0
`;
  for (const name of ['chromium', 'xdg-open', 'gdbus', 'dbus-send']) {
    fs.writeFileSync(path.join(binDir, name), stub, { mode: 0o755 });
  }
}

function readLog(logFile) {
  try { return fs.readFileSync(logFile, 'utf8'); } catch (_) { return ''; }
}

function portInUse(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

// Starts tolvik; `home` may be passed to restart on the same folder.
async function startTolvik(home) {
  if (!fs.existsSync(tolvikBin)) throw new Error(`tolvik not found at ${tolvikBin}; build it or set TOLVIK_BIN`);
  await takeLock();
  // A tolvik already on the usual port would take ours over; one left idle ends by itself.
  for (let i = 0; i < 120 && (await portInUse(appPort)); i++) await sleep(1000);
  home = home || fs.mkdtempSync(path.join(os.tmpdir(), 'tolvik-home-'));
  const binDir = path.join(home, 'stub-bin');
  const logFile = path.join(home, 'stub.log');
  fs.rmSync(logFile, { force: true });
  writeStubs(binDir, logFile);
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    PATH: `${binDir}:${process.env.PATH}`,
    // Tolvik opens windows only on a desktop; the stub stands in for the browser there.
    DISPLAY: process.env.DISPLAY || ':0',
  };
  delete env.XDG_DOCUMENTS_DIR;
  const proc = spawn(tolvikBin, [], { env, stdio: 'ignore' });
  const exited = new Promise((r) => proc.once('exit', (code) => r(code)));
  let url = '';
  for (let i = 0; i < 100 && !url; i++) {
    const m = readLog(logFile).match(/^--app=(http:\/\/[^\s]+)$/m);
    if (m) url = m[1];
    else await sleep(100);
    if (proc.exitCode !== null) break;
  }
  if (!url) {
    proc.kill();
    releaseLock();
    throw new Error('tolvik did not open its window (is another tolvik of this version running?)');
  }
  return {
    url, home, proc, exited,
    docs: path.join(home, 'Documents', 'Tolvik'),
    configDir: path.join(home, '.config', 'VorlenTolvik'),
    stubLog: () => readLog(logFile),
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) {
        proc.kill('SIGTERM');
        await Promise.race([exited, sleep(3000)]);
      }
      releaseLock();
    },
  };
}

function launchBrowser(opts) {
  return chromium.launch({
    executablePath: chromiumBin,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--lang=he'],
    ...opts,
  });
}

// Opens the main window; `accepted` skips the first-run terms through the real route.
// `locale` is the browser's language (the system's language of a real window); `settled: false`
// returns as soon as the state is drawn.
async function openPage(browser, app, { width = 1400, height = 900, accepted = false, locale = 'he-IL', settled = true } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, locale });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (accepted) {
    const token = await tokenOf(app);
    await fetch(app.url + 'api/accept', { method: 'POST', headers: { 'X-Token': token }, body: '{}' });
  }
  await page.goto(app.url);
  // settled: the state is drawn and the start-up reminder, when there is one, has been shown, so
  // it can no longer replace a message a test reads
  await page.waitForSelector(settled ? 'body[data-settled]' : 'body[data-ready]');
  return { page, context, errors };
}

async function tokenOf(app) {
  const html = await (await fetch(app.url)).text();
  return html.match(/var TOKEN = "([0-9a-f]+)"/)[1];
}

async function api(app, route, body) {
  const token = await tokenOf(app);
  const res = await fetch(app.url + 'api/' + route, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'X-Token': token, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return res.json();
}

function storedData(app) {
  return JSON.parse(fs.readFileSync(path.join(app.configDir, 'data.json'), 'utf8'));
}

async function waitFor(fn, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    let v;
    try { v = await fn(); } catch (_) { v = undefined; }
    if (v) return v;
    if (Date.now() > end) throw new Error('condition not met in time');
    await sleep(50);
  }
}

module.exports = { startTolvik, launchBrowser, openPage, api, tokenOf, storedData, waitFor, sleep, chromiumBin, repo };
