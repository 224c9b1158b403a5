// The heartbeat must keep reaching the server while the window is hidden, although Chromium
// then throttles the page's own timers to one wake-up a minute. The page runs in a Chromium
// driven over a bare DevTools pipe (an automation client that emulates focus would keep the
// page visible), with the throttling grace period shortened; a forwarder in front of tolvik
// counts the /alive requests that reach it.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { spawn } = require('node:child_process');
const { startTolvik, chromiumBin, sleep } = require('./harness');

// Throttled wake-ups fall on whole minutes, so the first throttled gap of the page's own timer
// may be shorter than a minute; hidden this long, at least one full one-minute gap follows it.
const HIDDEN_MS = 200000;

function devtools(args) {
  const proc = spawn(chromiumBin, [...args, '--remote-debugging-pipe'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  const toBrowser = proc.stdio[3], fromBrowser = proc.stdio[4];
  const waiting = new Map();
  let id = 0, buffer = '';
  fromBrowser.on('data', (chunk) => {
    buffer += chunk.toString();
    for (let end; (end = buffer.indexOf('\0')) >= 0;) {
      const msg = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      const w = msg.id && waiting.get(msg.id);
      if (!w) continue;
      waiting.delete(msg.id);
      if (msg.error) w.reject(new Error(msg.error.message)); else w.resolve(msg.result);
    }
  });
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const msg = { id: ++id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    waiting.set(msg.id, { resolve, reject });
    toBrowser.write(JSON.stringify(msg) + '\0');
  });
  return { proc, send };
}

// Forwards every request to tolvik with the Host header it expects, and notes each /alive.
function forwarder(target) {
  const t = new URL(target);
  const alive = [];
  const server = http.createServer((req, res) => {
    if (req.url === '/alive') alive.push(Date.now());
    const up = http.request({ host: t.hostname, port: t.port, method: req.method, path: req.url,
      headers: { ...req.headers, host: t.host } }, (r) => { res.writeHead(r.statusCode, r.headers); r.pipe(res); });
    up.on('error', () => { res.writeHead(502); res.end(); });
    req.pipe(up);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ server, alive, url: `http://127.0.0.1:${server.address().port}/` })));
}

test('the heartbeat keeps its 5-second rhythm in a hidden window, and tolvik stays up', { timeout: HIDDEN_MS + 60000 }, async () => {
  const app = await startTolvik();
  const fwd = await forwarder(app.url);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvik-chromium-'));
  const browser = devtools(['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
    '--enable-features=IntensiveWakeUpThrottling:grace_period_seconds/10', 'about:blank']);
  try {
    const { targetId } = await browser.send('Target.createTarget', { url: fwd.url });
    const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
    const evaluate = async (expression) =>
      (await browser.send('Runtime.evaluate', { expression, returnByValue: true }, sessionId)).result.value;
    for (let i = 0; i < 100 && !(await evaluate('!!document.body && document.body.hasAttribute("data-ready")')); i++) await sleep(100);
    // a page timer of the same rhythm shows that the throttling is in force
    await evaluate('window.pageTicks = []; setInterval(() => pageTicks.push(Date.now()), 5000); true');

    // a new tab in front hides the window's page
    await browser.send('Target.createTarget', { url: 'about:blank', newWindow: false, background: false });
    await sleep(300);
    assert.equal(await evaluate('document.visibilityState'), 'hidden');
    const hiddenAt = Date.now();
    await sleep(HIDDEN_MS);
    const hiddenFor = Date.now() - hiddenAt;

    const pageTicks = await evaluate('pageTicks');
    const pageGap = Math.max(...pageTicks.map((t, i) => (i ? t - pageTicks[i - 1] : 0)), Date.now() - pageTicks[pageTicks.length - 1]);
    const beats = fwd.alive.filter((t) => t >= hiddenAt);
    const beatGap = Math.max(...beats.map((t, i) => (i ? t - beats[i - 1] : t - hiddenAt)));
    console.log(`hidden ${hiddenFor} ms: ${beats.length} /alive requests, longest gap ${beatGap} ms; ` +
      `page timer fired ${pageTicks.length} times, longest gap ${pageGap} ms`);
    assert.ok(pageGap > 50000, `the page's own timers are throttled (longest gap ${pageGap} ms)`);
    assert.ok(beats.length >= Math.floor(hiddenFor / 5000) - 1, `${beats.length} heartbeats in ${hiddenFor} ms`);
    assert.ok(beatGap < 7000, `longest heartbeat gap ${beatGap} ms`);
    assert.equal(app.proc.exitCode, null, 'the activity watch has not ended tolvik');
  } finally {
    await browser.send('Browser.close').catch(() => {});
    await sleep(300);
    if (browser.proc.exitCode === null) browser.proc.kill();
    fwd.server.close();
    await app.stop();
  }
});
