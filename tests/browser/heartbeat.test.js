// The heartbeat must keep reaching the server while the window is hidden, although Chromium
// then throttles the page's own timers to one wake-up a minute. The page runs in a Chromium
// driven over a bare DevTools pipe (an automation client that emulates focus would keep the
// page visible), with the throttling grace period shortened; a forwarder in front of tolvik
// counts the /alive requests that reach it, and the ticks of a page timer of the same rhythm.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { spawn } = require('node:child_process');
const { startTolvik, chromiumBin, sleep } = require('./harness');

// The window stays hidden until the page's own 5-second timer has gone THROTTLED_GAP_MS without a
// tick: the throttling is then in force, and the heartbeat must have kept its rhythm through it.
// Throttled wake-ups fall on whole minutes, so the first throttled gap may be shorter than a
// minute; within HIDDEN_MAX_MS a full one-minute gap has followed it.
const THROTTLED_GAP_MS = 50000;
const HIDDEN_MAX_MS = 200000;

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
  const alive = [], pageTicks = [];
  const server = http.createServer((req, res) => {
    // the page timer's ticks end here and never reach tolvik
    if (req.url === '/page-tick') { pageTicks.push(Date.now()); res.writeHead(204); res.end(); return; }
    if (req.url === '/alive') alive.push(Date.now());
    const up = http.request({ host: t.hostname, port: t.port, method: req.method, path: req.url,
      headers: { ...req.headers, host: t.host } }, (r) => { res.writeHead(r.statusCode, r.headers); r.pipe(res); });
    up.on('error', () => { res.writeHead(502); res.end(); });
    req.pipe(up);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ server, alive, pageTicks, url: `http://127.0.0.1:${server.address().port}/` })));
}

test('the heartbeat keeps its 5-second rhythm in a hidden window, and tolvik stays up', { timeout: HIDDEN_MAX_MS + 60000 }, async () => {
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
    await evaluate('setInterval(() => fetch("/page-tick", { method: "POST" }), 5000); true');

    // a new tab in front hides the window's page
    await browser.send('Target.createTarget', { url: 'about:blank', newWindow: false, background: false });
    await sleep(300);
    assert.equal(await evaluate('document.visibilityState'), 'hidden');
    const hiddenAt = Date.now();
    // the longest time the page timer went without a tick while hidden, up to now
    const pageGap = () => {
      const ticks = [hiddenAt, ...fwd.pageTicks.filter((t) => t >= hiddenAt), Date.now()];
      return Math.max(...ticks.slice(1).map((t, i) => t - ticks[i]));
    };
    while (pageGap() <= THROTTLED_GAP_MS && Date.now() - hiddenAt < HIDDEN_MAX_MS) await sleep(500);
    const hiddenFor = Date.now() - hiddenAt, longestPageGap = pageGap();

    const pageTicks = fwd.pageTicks.filter((t) => t >= hiddenAt);
    const beats = fwd.alive.filter((t) => t >= hiddenAt);
    const marks = [hiddenAt, ...beats, Date.now()];
    const beatGap = Math.max(...marks.slice(1).map((t, i) => t - marks[i]));
    console.log(`hidden ${hiddenFor} ms: ${beats.length} /alive requests, longest gap ${beatGap} ms; ` +
      `page timer fired ${pageTicks.length} times, longest gap ${longestPageGap} ms`);
    assert.ok(longestPageGap > THROTTLED_GAP_MS, `the page's own timers are throttled (longest gap ${longestPageGap} ms)`);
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
