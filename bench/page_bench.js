// Main window speed at the document limits (2,000 people, 5,000 items), in headless Chromium
// against a real tolvik: page ready after opening, the "now" view, a search keystroke.
// The floor: a minimal page on the same origin that fetches and parses the same state, sorts the
// items by owner in Hebrew and draws 50 rows; it is opened after the real page in each round.
// Run: node bench/page_bench.js   (TOLVIK_BIN as for the browser tests; RUNS=n for more rounds;
// SIZE=800x600 for another window size, 1400x900 by default)
'use strict';
const { startTolvik, launchBrowser, api, tokenOf } = require('../tests/browser/harness');

const RUNS = Number(process.env.RUNS || 5);
const [WIDTH, HEIGHT] = (process.env.SIZE || '1400x900').split('x').map(Number);

function bigDocument() {
  const pad = (n) => String(n).padStart(2, '0');
  const day = (i) => `${2018 + (i % 9)}-${pad(1 + (i % 12))}-${pad(1 + (i % 28))}`;
  const names = ['כהן', 'לוי', 'מזרחי', 'פרץ', 'ביטון', 'אברהם', 'פרידמן', 'שפירא'];
  const first = ['משה', 'יוסף', 'דוד', 'אברהם', 'יעקב', 'שמואל', 'חיים', 'אליהו'];
  const people = [];
  for (let i = 0; i < 2000; i++) {
    people.push({ id: 'p' + i, name: `${first[i % 8]} ${names[(i >> 3) % 8]} ${i}`, phone: '050-' + (1000000 + i), note: i % 5 ? '' : 'גבאי' });
  }
  const kinds = ['tefillin', 'mezuzah', 'mezuzah', 'other'];
  const places = ['דלת הכניסה', 'סלון', 'מטבח', 'חדר שינה', 'חדר ילדים'];
  const items = [];
  for (let i = 0; i < 5000; i++) {
    const checks = [];
    for (let c = 0; c < i % 4; c++) checks.push({ date: day(i + c * 7), by: 'הרב ' + names[c], result: 'ok', note: '', cost: 30 });
    checks.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
    items.push({ id: 'i' + i, kind: kinds[i % 4], owner: i % 17 ? 'p' + ((i * 7) % 2000) : '',
      label: places[i % 5] + ' ' + i, note: i % 3 ? '' : 'הערה ' + i, since: i % 6 ? '' : day(i),
      months: i % 10 ? null : 24, checks, off: i % 50 === 0 });
  }
  return { people, items, settings: { name: 'בית הכנסת', tef: 42, mez: 42, other: 42, soon: 60, sofer: 'הרב', soferPhone: '' } };
}

function floorPage(token) {
  return `<!doctype html><html lang="he" dir="rtl"><meta charset="utf-8"><title>floor</title>
<body><table><tbody id="rows"></tbody></table><script>
fetch('/api/state', { headers: { 'X-Token': ${JSON.stringify(token)} }, cache: 'no-store' })
  .then((r) => r.text()).then((text) => {
    const st = JSON.parse(text), D = st.data, names = {};
    D.people.forEach((p) => { names[p.id] = p.name; });
    const he = new Intl.Collator('he');
    const items = D.items.slice().sort((a, b) => he.compare(names[a.owner] || '', names[b.owner] || '') || he.compare(a.label, b.label));
    const esc = (t) => String(t).replace(/[&<>"]/g, (c) => '&#' + c.charCodeAt(0) + ';');
    document.getElementById('rows').innerHTML = items.slice(0, 50).map((i) =>
      '<tr><td>' + esc(names[i.owner] || '') + '</td><td>' + esc(i.label) + '</td><td>' + esc(i.kind) + '</td></tr>').join('');
    document.body.setAttribute('data-ready', '1');
  });
</script></body></html>`;
}

// Opens `url` in a fresh context and gives the time from navigation start to the first frame
// painted after the page marked itself ready, with the page for further measuring.
async function openReady(browser, url, route) {
  const context = await browser.newContext({ viewport: { width: WIDTH, height: HEIGHT }, locale: 'he-IL' });
  const page = await context.newPage();
  if (route) await page.route(url, route);
  await page.addInitScript(() => {
    new MutationObserver((list, obs) => {
      if (document.body && document.body.hasAttribute('data-ready')) {
        window.readyAt = performance.now();
        obs.disconnect();
        requestAnimationFrame(() => setTimeout(() => { window.drawnAt = performance.now(); }, 0));
      }
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-ready'] });
  });
  await page.goto(url);
  await page.waitForFunction(() => window.drawnAt);
  return { context, page, ready: await page.evaluate(() => window.drawnAt) };
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
};
const fmt = (o) => `median ${o.median.toFixed(1)} ms, max ${o.max.toFixed(1)} ms`;

(async () => {
  const app = await startTolvik();
  const browser = await launchBrowser();
  try {
    await api(app, 'accept', {});
    const doc = bigDocument();
    const saved = await api(app, 'data', doc);
    if (!saved.ok) throw new Error('could not store the document');
    console.log(`document: ${doc.people.length} people, ${doc.items.length} items, ${(JSON.stringify(doc).length / 1e6).toFixed(2)} MB`);

    const token = await tokenOf(app);
    const ready = [], floorReady = [], now = [], keys = [], owner = [], parsed = [], state = [];
    for (let run = 0; run < RUNS; run++) {
      const { context, page, ready: at } = await openReady(browser, app.url);
      ready.push(at);
      // where the time goes: the page parsed, the state's reply in
      parsed.push(await page.evaluate(() => performance.getEntriesByType('navigation')[0].domInteractive));
      state.push(await page.evaluate(() => performance.getEntriesByName(location.origin + '/api/state')[0].responseEnd));

      // one redraw, measured until the next frame has been laid out and painted
      const timed = (fn) => page.evaluate(fn);
      const tabTo = (t) => `(() => new Promise((resolve) => {
        const t0 = performance.now();
        const r = document.querySelector('input[name=tab][value=${t}]');
        r.checked = true; r.dispatchEvent(new Event('change', { bubbles: true }));
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
      }))()`;
      await timed(tabTo('all'));
      now.push(await timed(tabTo('now')));
      await timed(tabTo('all'));
      // typing a search, one keystroke at a time, then deleting it again
      for (const text of ['מ', 'מש', 'משה', 'משה כ', 'משה', 'מ', '']) {
        keys.push(await timed(`(() => new Promise((resolve) => {
          const q = document.getElementById('aQ');
          const t0 = performance.now();
          q.value = ${JSON.stringify(text)}; q.dispatchEvent(new Event('input', { bubbles: true }));
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
        }))()`));
      }
      owner.push(await timed(`(() => new Promise((resolve) => {
        const s = document.getElementById('aP');
        const t0 = performance.now();
        s.value = 'p7'; s.dispatchEvent(new Event('change', { bubbles: true }));
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
      }))()`));
      const rows = await page.evaluate(() => document.querySelectorAll('#aRows tr').length);
      if (!rows) throw new Error('the all-items view drew nothing');
      await context.close();
      const floor = await openReady(browser, app.url + 'floor.html', (r) => r.fulfill({ contentType: 'text/html; charset=utf-8', body: floorPage(token) }));
      floorReady.push(floor.ready);
      await floor.context.close();
    }
    console.log(`page ready after opening (state loaded, first view drawn): ${fmt(stats(ready))}   [limit 400 ms]`);
    console.log(`floor page (same state parsed, sorted in Hebrew, 50 rows): ${fmt(stats(floorReady))}; ratio of medians ${(stats(ready).median / stats(floorReady).median).toFixed(2)}   [goal 1.3]`);
    console.log(`  of which: page parsed ${fmt(stats(parsed))}; /api/state reply in ${fmt(stats(state))}`);
    console.log(`"now" view redraw: ${fmt(stats(now))}   [limit 100 ms]`);
    console.log(`search keystroke redraw of all items: ${fmt(stats(keys))}   [limit 150 ms]`);
    console.log(`owner filter change: ${fmt(stats(owner))}`);
  } finally {
    await browser.close();
    await app.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
