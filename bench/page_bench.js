// Main window speed at the document limits (2,000 people, 5,000 items), in headless Chromium
// against a real tolvik: page ready after opening, the "now" view, a search keystroke.
// Run: node bench/page_bench.js   (TOLVIK_BIN as for the browser tests; RUNS=n for more rounds)
'use strict';
const { startTolvik, launchBrowser, api } = require('../tests/browser/harness');

const RUNS = Number(process.env.RUNS || 5);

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

    const ready = [], now = [], keys = [], owner = [], parsed = [], state = [];
    for (let run = 0; run < RUNS; run++) {
      const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'he-IL' });
      const page = await context.newPage();
      // the moment the page marks itself ready, on the page's own clock (0 = navigation start)
      await page.addInitScript(() => {
        new MutationObserver((list, obs) => {
          if (document.body && document.body.hasAttribute('data-ready')) {
            window.readyAt = performance.now();
            obs.disconnect();
            requestAnimationFrame(() => setTimeout(() => { window.drawnAt = performance.now(); }, 0));
          }
        }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-ready'] });
      });
      await page.goto(app.url);
      await page.waitForFunction(() => window.drawnAt);
      // ready includes the first frame of the drawn view
      // ready: the first frame after the view was drawn has been laid out and painted
      ready.push(await page.evaluate(() => window.drawnAt));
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
    }
    console.log(`page ready after opening (state loaded, first view drawn): ${fmt(stats(ready))}   [limit 400 ms]`);
    console.log(`  of which: page parsed ${fmt(stats(parsed))}; /api/state reply in ${fmt(stats(state))}`);
    console.log(`"now" view redraw: ${fmt(stats(now))}   [limit 100 ms]`);
    console.log(`search keystroke redraw of all items: ${fmt(stats(keys))}   [limit 150 ms]`);
    console.log(`owner filter change: ${fmt(stats(owner))}`);
  } finally {
    await browser.close();
    await app.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
