// Spreadsheet export and import at the data model's limit (5,000 items, 2,000 people), in headless
// Chromium against a real tolvik: from the click on "📊 לגיליון" to the saved file; from the
// file chosen in "📥 ייבוא מגיליון" to the preview shown, and from "📥 לייבא" to the view drawn,
// for a first import, the same file again and a re-import that adds a check to every item, each
// round beside the same steps for a file of one row; then the Sheet module alone under Node.
// Run: node bench/sheet_bench.js   (TOLVIK_BIN as for the browser tests; RUNS=n for more rounds)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { startTolvik, launchBrowser, openPage, api } = require('../tests/browser/harness');
const Core = require('../web/core.js');
const Sheet = require('../web/sheet.js');

const RUNS = Number(process.env.RUNS || 5);

function fullRegister() {
  const pad = (n) => String(n).padStart(2, '0');
  const day = (i) => `${2015 + (i % 10)}-${pad(1 + (i % 12))}-${pad(1 + (i % 28))}`;
  const people = [];
  for (let i = 0; i < 2000; i++) people.push({ id: 'p' + i, name: `משפחת ישראלי ${i}`, phone: '050-' + (1000000 + i), note: '' });
  const kinds = ['tefillin', 'mezuzah', 'mezuzah', 'other'];
  const items = [];
  for (let i = 0; i < 5000; i++) {
    items.push({ id: 'i' + i, kind: kinds[i % 4], owner: i % 17 ? 'p' + ((i * 7) % 2000) : '',
      label: Core.PLACES[i % 10] + ', ' + i, note: i % 3 ? '' : `הערה "${i}", עם פסיק`, since: i % 6 ? '' : day(i),
      months: i % 10 ? null : 24, checks: i % 5 ? [{ date: day(i + 3), by: 'הרב יוסף מזרחי', result: 'ok', note: '', cost: 30 }] : [],
      off: false });
  }
  return { people, items, settings: { name: 'בית הכנסת', tef: 42, mez: 42, other: 42, soon: 60, sofer: 'הרב', soferPhone: '' } };
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
};
const fmt = (o) => `median ${o.median.toFixed(0)} ms, max ${o.max.toFixed(0)} ms`;

// In the page: the time from the action to the next frame after `done()` first holds.
const untilShown = `(done) => new Promise((resolve) => {
  const t0 = performance.now();
  const tick = () => (done() ? requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0)) : setTimeout(tick, 1));
  tick();
})`;

(async () => {
  const app = await startTolvik();
  const browser = await launchBrowser();
  try {
    await api(app, 'accept', {});
    const doc = fullRegister();
    if (!(await api(app, 'data', doc)).ok) throw new Error('could not store the register');
    const exportMs = [];
    let csvFile = '';
    {
      const { page, context } = await openPage(browser, app);
      await page.click('[name=tab][value=all] + span');
      for (let run = 0; run < RUNS; run++) {
        for (const f of fs.existsSync(app.docs) ? fs.readdirSync(app.docs) : []) fs.rmSync(path.join(app.docs, f));
        exportMs.push(await page.evaluate(`(${untilShown})((() => {
          document.getElementById('toastText').textContent = '';
          document.getElementById('aCsv').click();
          return () => document.getElementById('toastText').textContent.startsWith('הגיליון נשמר');
        })())`));
        csvFile = path.join(app.docs, fs.readdirSync(app.docs).find((f) => f.endsWith('.csv')));
      }
      await context.close();
    }
    const csvBytes = fs.readFileSync(csvFile);
    const lines = csvBytes.toString('utf8').split('\r\n').length - 2;
    if (lines !== 5000) throw new Error(`the saved file has ${lines} rows`);
    console.log(`export of 5,000 items, click to saved file (${(csvBytes.length / 1e6).toFixed(2)} MB): ${fmt(stats(exportMs))}   [limit 1000 ms]`);

    // A file chosen in the settings view: the time to the preview shown, then (when `done` is
    // given) from the click on "📥 לייבא" to the toast that starts with it, the view drawn.
    const importOnce = async (register, file, said, done) => {
      await api(app, 'data', register);
      const { page, context } = await openPage(browser, app);
      await page.click('[name=tab][value=set] + span');
      await page.evaluate(() => {
        // before the page's own handler, which reads the file and opens the preview
        document.addEventListener('change', (e) => { if (e.target.id === 'sImportFile') window.chosenAt = performance.now(); }, true);
        const dlg = document.getElementById('xDlg');
        new MutationObserver((list, obs) => {
          if (dlg.hidden) return;
          obs.disconnect();
          requestAnimationFrame(() => setTimeout(() => { window.shownAt = performance.now(); }, 0));
        }).observe(dlg, { attributes: true, attributeFilter: ['hidden'] });
      });
      const chooser = page.waitForEvent('filechooser');
      await page.click('#sImport');
      await (await chooser).setFiles(file);
      await page.waitForFunction(() => window.shownAt);
      const preview = await page.evaluate(() => window.shownAt - window.chosenAt);
      const text = await page.textContent('#xText');
      if (!text.includes(said)) throw new Error('preview: ' + text);
      let confirm = null;
      if (done) {
        confirm = await page.evaluate(`(${untilShown})((() => {
          document.getElementById('xGo').click();
          return () => document.getElementById('toastText').textContent.startsWith(${JSON.stringify(done)});
        })())`);
      }
      await context.close();
      return { preview, confirm };
    };

    // the floor: a file of one row, through the same steps
    const oneRow = path.join(path.dirname(csvFile), 'one.csv');
    fs.writeFileSync(oneRow, 'סוג,איפה / איזה\r\nמזוזה,מבואה\r\n');
    // the re-import a beadle makes: the same rows without the identifier column, each with a new
    // check, so every row is matched by owner, kind and label and gains a check
    const again = path.join(path.dirname(csvFile), 'again.csv');
    {
      const rows = Sheet.records(csvBytes.toString('utf8').replace(/^\uFEFF/, '')).rows.map((r) => r.cells);
      const at = (h) => rows[0].indexOf(h);
      const date = at('נבדק לאחרונה'), result = at('תוצאה'), id = at('מזהה');
      fs.writeFileSync(again, rows.map((c, n) => {
        const cells = c.slice();
        if (n) { cells[date] = '14/9/2026'; cells[result] = 'כשרה'; }
        cells.splice(id, 1);
        return Sheet.line(cells);
      }).join(''));
    }
    const full = fullRegister();
    const rounds = { first: [], firstGo: [], same: [], again: [], againGo: [], floor: [], floorGo: [] };
    for (let run = 0; run < RUNS; run++) {
      const f = await importOnce(Core.blank(), csvFile, 'יתווספו 5000 פריטים', '✓ נוספו 5000 פריטים');
      rounds.first.push(f.preview); rounds.firstGo.push(f.confirm);
      rounds.same.push((await importOnce(full, csvFile, '5000 פריטים כבר ברשימה כמו בקובץ')).preview);
      const g = await importOnce(full, again, '5000 פריטים שכבר ברשימה יקבלו בדיקה', '✓ 5000 פריטים שכבר ברשימה קיבלו בדיקה');
      rounds.again.push(g.preview); rounds.againGo.push(g.confirm);
      const o = await importOnce(Core.blank(), oneRow, 'יתווסף פריט אחד', '✓ נוסף פריט אחד');
      rounds.floor.push(o.preview); rounds.floorGo.push(o.confirm);
    }
    await api(app, 'data', Core.blank());
    console.log(`import of 5,000 rows into an empty register, file chosen to preview shown: ${fmt(stats(rounds.first))}   [limit 1000 ms]`);
    console.log(`  confirming it (items added, saved, view drawn): ${fmt(stats(rounds.firstGo))}`);
    console.log(`re-import of the same 5,000 rows (matched by identifier, nothing to add), to preview shown: ${fmt(stats(rounds.same))}`);
    console.log(`re-import of 5,000 rows without identifiers, each with a new check, to preview shown: ${fmt(stats(rounds.again))}`);
    console.log(`  confirming it (5,000 checks added, saved, view drawn): ${fmt(stats(rounds.againGo))}`);
    console.log(`floor, a file of one row: preview ${fmt(stats(rounds.floor))}; confirm ${fmt(stats(rounds.floorGo))}`);
  } finally {
    await browser.close();
    await app.stop();
  }

  // the module alone
  const doc = Core.normalize(fullRegister());
  const time = (fn) => { fn(); const xs = []; for (let k = 0; k < RUNS; k++) { const t0 = performance.now(); fn(); xs.push(performance.now() - t0); } return stats(xs); };
  let csv = '';
  console.log(`Node: Sheet.toCsv of 5,000 items: ${fmt(time(() => { csv = Sheet.toCsv(doc); }))}`);
  const bytes = new TextEncoder().encode(csv);
  // the floor of a plan: the file decoded and cut into rows, which every import does first
  console.log(`Node: Sheet.decode and Sheet.records of 5,000 rows (the floor): ${fmt(time(() => Sheet.records(Sheet.decode(bytes).text)))}`);
  console.log(`Node: Sheet.plan of 5,000 rows, into an empty register: ${fmt(time(() => Sheet.plan(Core.blank(), bytes)))}`);
  console.log(`Node: Sheet.plan of the same 5,000 rows, into the register they came from: ${fmt(time(() => Sheet.plan(doc, bytes)))}`);
  const p = Sheet.plan(Core.blank(), bytes);
  console.log(`Node: Sheet.apply of 5,000 new items: ${fmt(time(() => Sheet.apply(Core.blank(), p)))}`);
})().catch((e) => { console.error(e); process.exit(1); });
