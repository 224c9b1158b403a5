// A beadle's own sheet of 300 rows, made here as the synagogue keeps it (a title line, Hebrew
// headers, owners with phones, the words people write), imported whole in the window from
// Windows-1255; the same sheet again from UTF-8 with one odd byte adds nothing; then three rows
// changed add exactly one item and one check to each of two items, and the window's undo takes
// that import back whole.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startTolvik, launchBrowser, openPage, api, storedData, waitFor } = require('./harness');

let app, browser, page, work;
const scriptErrors = [];
const texts = (sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent.trim()));
const toastIs = (t) => waitFor(async () => (await page.textContent('#toastText')) === t, 30000);

// Windows-1255 bytes of a text, by the decoder's own table.
const CP1255 = new Map();
for (let b = 0x80; b <= 0xFF; b++) {
  const c = new TextDecoder('windows-1255').decode(Uint8Array.of(b));
  if (c !== '\uFFFD') CP1255.set(c, b);
}
const cp1255 = (t) => Buffer.from([...t].map((c) => {
  if (c.charCodeAt(0) < 0x80) return c.charCodeAt(0);
  if (!CP1255.has(c)) throw new Error('not in Windows-1255: ' + c);
  return CP1255.get(c);
}));

const FIRST = ['יוסף', 'משה', 'אברהם', 'יעקב', 'דוד', 'שמואל'];
const LAST = ['כהן', 'לוי', 'מזרחי', 'פרץ', 'ביטון', 'אזולאי', 'פרידמן', 'שפירא', 'גולדברג', 'אוחיון'];
const PLACES = ['דלת הכניסה', 'סלון', 'מטבח', 'חדר שינה'];
const SHUL = 'בית הכנסת "אוהל משה"';

// The rows of the sheet: 58 families of five items (tefillin and four mezuzot) and ten of the
// synagogue. Results, dates and their forms are spread over the rows by a fixed permutation.
function beadleRows() {
  const rows = [];
  for (let f = 0; f < 58; f++) {
    const name = FIRST[f % 6] + ' ' + LAST[Math.floor(f / 6) % 10] + (f >= 30 ? ' (הבן)' : '');
    const phone = '05' + (f % 8) + '-' + String(3000000 + f * 7919).slice(0, 7);
    const tefillin = f < 17 ? (f % 2 ? 'תפילין ר"ת' : 'תפילין ר״ת') : f < 40 ? 'תפילין רש"י' : 'תפילין';
    rows.push({ owner: name, phone, kind: tefillin, place: '' });
    for (const p of PLACES) rows.push({ owner: name, phone: '', kind: f % 3 ? 'מזוזה' : 'מזוזות', place: p });
  }
  for (let k = 0; k < 3; k++) rows.push({ owner: SHUL, phone: '03-5551234', kind: 'ספר תורה', place: 'ארון הקודש' });
  rows.push({ owner: SHUL, phone: '', kind: 'מגילת אסתר', place: '' });
  for (const p of ['כניסה ראשית', 'עזרת נשים', 'בית המדרש', 'מטבח', 'ספרייה', 'משרד']) rows.push({ owner: SHUL, phone: '', kind: 'מזוזה', place: p });
  assert.equal(rows.length, 300);
  // 107 "כשרה", 7 "נפסל", and the rest of the words; 50 rows were never checked
  const results = [].concat(Array(107).fill('כשרה'), Array(7).fill('נפסל'), Array(60).fill('כשר'), Array(30).fill('תקין'),
    Array(20).fill('תוקן'), Array(16).fill('הוחלפה'), Array(10).fill(''), Array(50).fill(null));
  rows.forEach((r, k) => {
    const n = (k * 37) % 300;
    const result = results[n];
    if (result !== null) {
      const d = 1 + (n % 28), m = 1 + (n % 12), y = 2019 + (n % 7);
      r.date = n % 4 ? `${d}/${m}/${y}` : `${d}.${m}.${y}`;
      r.result = result;
      r.by = n % 2 ? 'הרב יוסף מזרחי' : 'ר׳ אליהו';
    }
    r.note = n % 9 === 0 ? 'קלף מהודר' : '';
  });
  return rows;
}

const cell = (t) => (/[",\r\n]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t);
function sheetText(rows) {
  const lines = ['רשימת מזוזות ותפילין - בית הכנסת "אוהל משה" - תשפ"ה,,,,,,,,',
    'מס\',שם,טלפון,סוג,מיקום,תאריך בדיקה,תוצאה,בודק,הערות'];
  rows.forEach((r, k) => lines.push([String(k + 1), r.owner, r.phone, r.kind, r.place, r.date || '', r.result || '', r.by || '', r.note]
    .map(cell).join(',')));
  return lines.join('\r\n') + '\r\n';
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvik-import-'));
  app = await startTolvik();
  browser = await launchBrowser();
  await api(app, 'accept', {});
  ({ page } = await openPage(browser, app));
  page.on('pageerror', (e) => scriptErrors.push(e.message));
});

after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
  if (work) fs.rmSync(work, { recursive: true, force: true });
  assert.deepEqual(scriptErrors, [], 'no script errors in the window');
});

// axe-core over the window with the preview open: nothing "serious" or "critical", no nameless
// table header, no scrolling list out of the keyboard's reach.
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
async function readable(where) {
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ content: axeSource });
  const found = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical' ||
      ['empty-table-header', 'scrollable-region-focusable'].includes(v.id))
      .map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
  });
  assert.deepEqual(found, [], where);
}

async function preview(name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  await page.click('[name=tab][value=set] + span');
  const chooser = page.waitForEvent('filechooser');
  await page.click('#sImport');
  await (await chooser).setFiles(file);
  await page.waitForSelector('#xDlg:not([hidden])');
  return page.textContent('#xText');
}
const stored = (n) => waitFor(() => { const d = storedData(app); return d && d.items.length === n && d; }, 30000);

test('a beadle\'s sheet of 300 rows is imported whole, and imported again adds nothing but what changed', async () => {
  const rows = beadleRows();

  // first, from Windows-1255, into an empty register
  assert.equal(await preview('בית הכנסת.csv', cp1255(sheetText(rows))),
    'מהקובץ ״בית הכנסת.csv״ יתווספו 300 פריטים ו-59 אנשים ומקומות חדשים. מה שכבר יש נשאר.');
  assert.equal(await page.textContent('#xCols'),
    'עמודות: שם, טלפון, סוג, מיקום, תאריך בדיקה, תוצאה, בודק, הערות. לא נלקחו: מס\'. הקובץ נקרא בקידוד Windows-1255.');
  assert.deepEqual((await texts('#xRows tr')).length, 4, 'the header and the first three rows as read');
  assert.deepEqual(await page.$$eval('#xRows tr:nth-child(2) td', (tds) => tds.map((t) => t.textContent)),
    [rows[0].owner, rows[0].phone, rows[0].kind, '', rows[0].date || '', rows[0].result || '', rows[0].by || '', rows[0].note]);
  assert.deepEqual(await texts('#xList summary'), ['חדשים (300):'], 'no row refused, none read otherwise than written');
  await readable('the preview of 300 rows');
  await page.click('#xGo');
  await toastIs('✓ נוספו 300 פריטים ו-59 אנשים ומקומות חדשים.');
  const d = await stored(300);

  assert.equal(d.people.length, 59);
  const person = new Map(d.people.map((p) => [p.id, p]));
  const ownerOf = (i) => person.get(i.owner).name;
  rows.forEach((r, k) => {
    const i = d.items[k];
    const label = r.kind.startsWith('תפילין ') ? r.kind.slice(7) : r.kind === 'ספר תורה' || r.kind === 'מגילת אסתר' ? (r.place ? r.kind + ', ' + r.place : r.kind) : r.place;
    const kind = r.kind.startsWith('תפילין') ? 'tefillin' : r.kind.startsWith('מזוז') ? 'mezuzah' : 'other';
    assert.deepEqual([i.kind, i.label, ownerOf(i), i.note], [kind, label, r.owner, r.note], 'row ' + (k + 3));
    const want = r.date ? [[r.date.split(/[./]/).reverse().map((x) => x.padStart(2, '0')).join('-'),
      { 'כשרה': 'ok', 'כשר': 'ok', 'תקין': 'ok', '': 'ok', 'נפסל': 'bad', 'תוקן': 'fixed', 'הוחלפה': 'replaced' }[r.result], r.by]] : [];
    assert.deepEqual(i.checks.map((c) => [c.date, c.result, c.by]), want, 'row ' + (k + 3));
  });
  const results = d.items.flatMap((i) => i.checks.map((c) => c.result)).reduce((m, r) => ({ ...m, [r]: (m[r] || 0) + 1 }), {});
  assert.deepEqual(results, { ok: 207, bad: 7, fixed: 20, replaced: 16 });
  assert.equal(d.items.filter((i) => i.label === 'ר"ת' || i.label === 'ר״ת').length, 17);
  // each family's phone, written on its first row only, and the synagogue's
  for (const r of rows.filter((x) => x.phone)) assert.equal(d.people.find((p) => p.name === r.owner).phone, r.phone, r.owner);

  // the same sheet from UTF-8 (as Excel saves it, with the mark), one byte of it odd: nothing to add
  const utf = Buffer.from('\uFEFF' + sheetText(rows));
  const odd = utf.indexOf(Buffer.from('קלף מהודר')) + Buffer.byteLength('קלף');
  const oddRow = utf.subarray(0, odd).toString().split('\r\n').length;
  const again = Buffer.concat([utf.subarray(0, odd), Buffer.from([0xE0]), utf.subarray(odd)]);
  assert.equal(await preview('בית הכנסת UTF-8.csv', again), 'מהקובץ ״בית הכנסת UTF-8.csv״ אין מה להוסיף. 300 פריטים כבר ברשימה כמו בקובץ.');
  assert.match(await page.textContent('#xCols'), /הקובץ נקרא בקידוד UTF-8; תו אחד לא נקרא והוחלף ב-\uFFFD\.$/);
  assert.deepEqual(await texts('#xList details[open] div'), [`שורה ${oddRow}: יש בשורה תו שלא נקרא (\uFFFD)`]);
  assert.equal(await page.isVisible('#xGo'), false, 'nothing to import');
  await page.click('#xList summary >> nth=0');
  await readable('the preview of nothing to add, a list open');
  await page.keyboard.press('Escape');

  // three rows changed: one place renamed (a new item), two checked again (a check each)
  const changed = rows.map((r) => ({ ...r }));
  const kitchen = changed.findIndex((r) => r.place === 'מטבח' && r.owner !== SHUL);
  changed[kitchen].place = 'מטבח חלבי';
  const checked = [changed.findIndex((r) => r.date && r.kind === 'מזוזה'), changed.findIndex((r) => r.date && r.kind === 'ספר תורה')];
  for (const k of checked) Object.assign(changed[k], { date: '14/9/2026', result: 'כשר', by: 'הרב יוסף מזרחי' });
  assert.equal(await preview('בית הכנסת אלול.csv', cp1255(sheetText(changed))),
    'מהקובץ ״בית הכנסת אלול.csv״ יתווסף פריט אחד, 2 פריטים שכבר ברשימה יקבלו בדיקה. 297 פריטים כבר ברשימה כמו בקובץ. מה שכבר יש נשאר.');
  assert.deepEqual(await page.$$eval('#xList details', (ds) => ds.map((x) => [...x.querySelectorAll('div')].map((e) => e.textContent)).slice(0, 2)), [
    [`שורה ${kitchen + 3}: מזוזה · מטבח חלבי (${changed[kitchen].owner})`],
    checked.map((k) => `שורה ${k + 3}: ${k === checked[0] ? 'מזוזה · ' + changed[k].place : 'אחר · ספר תורה, ארון הקודש'} (${changed[k].owner}): 14.9.2026 כשר`)]);
  await page.click('#xGo');
  await toastIs('✓ נוסף פריט אחד, 2 פריטים שכבר ברשימה קיבלו בדיקה.');
  const e = await stored(301);
  assert.deepEqual(e.items.slice(0, 300).map((i, k) => (checked.includes(k) ? i.checks.slice(0, -1) : i.checks)), d.items.map((i) => i.checks),
    'no other item changed');
  for (const k of checked) {
    assert.deepEqual(e.items[k].checks.map((c) => c.date).slice(-1), ['2026-09-14']);
    assert.equal(e.items[k].checks.length, d.items[k].checks.length + 1);
  }
  assert.deepEqual([e.items[300].label, e.items[300].owner], ['מטבח חלבי', d.items[kitchen].owner]);
  assert.equal(e.items[kitchen].label, 'מטבח', 'the old kitchen stays');
  assert.equal(e.people.length, 59);

  // the import is one step of the window's undo
  await page.click('#toastBtns button:has-text("↩ לבטל")');
  await toastIs('↩ בוטל. הרשימה חזרה למה שהיה לפני.');
  assert.deepEqual(await stored(300), d, 'the register as it was before the import');
});
