// Spreadsheets in and out, and the scribe list as a Word file, end to end: a real tolvik with
// stub openers, headless Chromium, and readers of their own for what is written (Python's csv
// module, LibreOffice and pdftotext).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startTolvik, launchBrowser, openPage, api, storedData, waitFor } = require('./harness');

let app, browser, page, context, work;
const scriptErrors = [];
const texts = (sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent.trim()));
const docsFiles = (ext) => (fs.existsSync(app.docs) ? fs.readdirSync(app.docs) : []).filter((f) => f.endsWith(ext));
const folderMessage = (what) => `${what} נשמר בתיקייה "\u2068${app.docs}\u2069".`;
const toastIs = (t) => waitFor(async () => (await page.textContent('#toastText')) === t, 30000);

// A register of three owners and enough items that the scribe list runs over two pages.
function register() {
  const people = [
    { id: 'home', name: 'הבית', phone: '', note: '' },
    { id: 'dad', name: 'אבא', phone: '054-6123987', note: '' },
    { id: 'shul', name: 'בית הכנסת "אוהל משה"', phone: '', note: '' },
  ];
  const items = [
    { id: 't1', kind: 'tefillin', owner: 'dad', label: 'של ראש', note: '=HYPERLINK("http://x"), סוף', since: '', months: null,
      checks: [{ date: '2021-05-02', by: 'הרב יוסף מזרחי', result: 'fixed', note: '', cost: 40 }], off: false },
    { id: 't2', kind: 'tefillin', owner: 'dad', label: 'של יד, ישנות', note: '', since: '2024-01-10', months: 24, checks: [], off: false },
    { id: 'o1', kind: 'other', owner: '', label: 'מגילה', note: '+ שתי יריעות', since: '', months: null, checks: [], off: false },
    { id: 'off', kind: 'mezuzah', owner: 'home', label: 'לא בשימוש', note: '', since: '', months: null, checks: [], off: true },
  ];
  for (let k = 1; k <= 40; k++) {
    items.push({ id: 'm' + k, kind: 'mezuzah', owner: k % 2 ? 'shul' : 'home', label: 'דלת ' + k, note: k === 7 ? 'ליד "החלון"' : '',
      since: '', months: null, checks: [{ date: `2022-0${1 + (k % 9)}-1${k % 10}`, by: 'ר׳ לוי', result: 'ok', note: '', cost: 0 }], off: false });
  }
  return { people, items, settings: { name: 'משפחת כהן', tef: 42, mez: 42, other: 42, soon: 60, sofer: 'הרב יוסף מזרחי', soferPhone: '052-7384615' } };
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvik-sheets-'));
  app = await startTolvik();
  browser = await launchBrowser();
  await api(app, 'accept', {});
  await api(app, 'data', register());
  ({ page, context } = await openPage(browser, app));
  page.on('pageerror', (e) => scriptErrors.push(e.message));
});

after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
  if (work) fs.rmSync(work, { recursive: true, force: true });
  assert.deepEqual(scriptErrors, [], 'no script errors in the window');
});

function python(code, ...args) {
  return JSON.parse(execFileSync('python3', ['-c', code, ...args], { encoding: 'utf8' }));
}
const readCsv = (file) => python(
  'import csv, json, sys\nwith open(sys.argv[1], newline="", encoding="utf-8-sig") as f: print(json.dumps(list(csv.reader(f))))', file);

// LibreOffice with a profile of its own, so that runs beside another office never meet.
function soffice(...args) {
  execFileSync('soffice', [`-env:UserInstallation=file://${work}/office`, '--headless', ...args],
    { cwd: work, stdio: 'ignore', timeout: 120000 });
}

test('the all-items view saves the items in use, in its order, as a CSV file that Python reads', async () => {
  await page.click('[name=tab][value=all] + span');
  const view = await page.$$eval('#aRows tr[data-id]:not(.off)', (rows) => rows.map((r) => [r.cells[1].textContent, r.cells[2].textContent]));
  await page.click('#aCsv');
  await toastIs(folderMessage('הגיליון'));
  const files = docsFiles('.csv');
  assert.deepEqual(files, ['רשימת תפילין ומזוזות.csv']);
  const file = path.join(app.docs, files[0]);
  await waitFor(() => app.stubLog().includes('xdg-open\n' + file + '\n'));

  const bytes = fs.readFileSync(file);
  assert.deepEqual([...bytes.subarray(0, 3)], [0xEF, 0xBB, 0xBF]);
  const rows = readCsv(file);
  assert.deepEqual(rows[0], ['סוג', 'של מי', 'טלפון', 'איפה / איזה', 'נקנה או נכתב', 'כל כמה חודשים', 'נבדק לאחרונה', 'תוצאה',
    'מי בדק', 'הבדיקה הבאה', 'מצב', 'הערה', 'מזהה']);
  assert.equal(bytes.toString('utf8').split('\r\n').length - 1, rows.length, 'CRLF line ends, none bare');
  // the same items in the same order as the view shows them (title, owner)
  const data = rows.slice(1);
  assert.equal(data.length, 43);
  assert.deepEqual(data.map((r) => [r[0] + (r[3] ? ' · ' + r[3] : ''), r[1]]), view);

  const byLabel = (l) => data.find((r) => r[3] === l);
  assert.deepEqual(byLabel('של ראש'), ['תפילין', 'אבא', '054-6123987', 'של ראש', '', '', '2021-05-02', 'תוקן', 'הרב יוסף מזרחי', '2024-11-02',
    'הגיע הזמן', '\'=HYPERLINK("http://x"), סוף', 't1']);
  assert.deepEqual(byLabel('של יד, ישנות').slice(0, 6), ['תפילין', 'אבא', '054-6123987', 'של יד, ישנות', '2024-01-10', '24']);
  assert.equal(byLabel('מגילה')[11], "'+ שתי יריעות", 'a formula character is guarded');
  assert.equal(byLabel('דלת 7')[1], 'בית הכנסת "אוהל משה"');
  assert.equal(byLabel('דלת 7')[11], 'ליד "החלון"');
});

test('the scribe list saves a Word file that LibreOffice reads: RTL A4 pages, the header row on each', async () => {
  await page.click('#soferBtn');
  await page.waitForSelector('#sDlg:not([hidden])');
  await page.click('#sNone');
  await page.click('#sWord');
  assert.equal(docsFiles('.docx').length, 0, 'with nothing ticked nothing is saved');
  await page.click('#sAll');
  await page.click('#sWord');
  await toastIs(folderMessage('קובץ ה-Word'));
  assert.equal(await page.isVisible('#busy'), false);
  assert.equal(await page.isVisible('#sDlg'), true, 'the dialog stays open');
  const files = docsFiles('.docx');
  assert.equal(files.length, 1);
  assert.match(files[0], /^רשימה לסופר \d{1,2}\.\d{1,2}\.\d{4}\.docx$/);
  const file = path.join(app.docs, files[0]);
  await waitFor(() => app.stubLog().includes('xdg-open\n' + file + '\n'));
  await page.keyboard.press('Escape');

  fs.copyFileSync(file, path.join(work, 'list.docx'));
  soffice('--convert-to', 'pdf', '--outdir', work, path.join(work, 'list.docx'));
  const pdf = path.join(work, 'list.pdf');
  const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
  assert.match(info, /Page size:\s+595\.\d+ x 841\.\d+ pts \(A4\)/);
  const pages = Number(info.match(/Pages:\s+(\d+)/)[1]);
  assert.ok(pages >= 2, 'the list runs over ' + pages + ' pages');

  // pdftotext marks the direction of each run; the words are what counts here
  const plain = (t) => t.replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '').replace(/\s+/g, ' ');
  const pageText = (n) => plain(execFileSync('pdftotext', ['-f', String(n), '-l', String(n), pdf, '-'], { encoding: 'utf8' }));
  const all = pageText(1) + Array.from({ length: pages - 1 }, (_, k) => pageText(k + 2)).join('');
  for (const t of ['רשימה לבדיקה אצל הסופר', 'משפחת כהן', 'הסופר', 'הרב יוסף מזרחי · 052-7384615', 'אבא', 'בית הכנסת', 'הבית',
    'דלת 40', 'מגילה', 'כשר', 'פסול', 'הופק בתוכנה החינמית']) {
    assert.ok(all.includes(t), t);
  }
  assert.ok(!all.includes('לא בשימוש'), 'items that are off are not listed');
  for (let n = 1; n <= pages; n++) {
    const t = pageText(n);
    for (const h of ['נבדק לאחרונה', 'תוצאת הבדיקה', 'הערות']) assert.ok(t.includes(h), `page ${n} has the header ${h}`);
  }
  // right to left: the first column (#) stands right of the last (notes)
  const box = execFileSync('pdftotext', ['-f', '1', '-l', '1', '-bbox', pdf, '-'], { encoding: 'utf8' });
  // (the box list gives Hebrew words in the order their letters stand on the page)
  const xOf = (word) => {
    const m = box.match(new RegExp(`<word xMin="([\\d.]+)"[^>]*>${[...word].reverse().join('')}</word>`));
    assert.ok(m, word);
    return Number(m[1]);
  };
  assert.ok(xOf('#') > xOf('הערות'), 'the table runs from right to left');
});

async function importFile(name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  await page.click('[name=tab][value=set] + span');
  const chooser = page.waitForEvent('filechooser');
  await page.click('#sImport');
  const fc = await chooser;
  assert.deepEqual(await page.getAttribute('#sImportFile', 'accept'), '.csv,.txt');
  await fc.setFiles(file);
}

// Windows-1255 bytes of a text of ASCII and Hebrew letters.
const cp1255 = (t) => Buffer.from([...t].map((c) => {
  const u = c.codePointAt(0);
  return u < 0x80 ? u : u - 0x5D0 + 0xE0;
}));

test('importing a spreadsheet shows what will change first, and adds it in one save', async () => {
  const before = storedData(app);
  const text = [
    'איפה / איזה;סוג;של מי;נבדק לאחרונה;תוצאה;מי בדק;הערה',
    'מטבח;מזוזה;הבית;3.2.2025;כשר;ר לוי;"שורה אחת; ועוד ""ציטוט""\r\nושורה שנייה"',
    'חדש;תפילין;שמעון;;;;',
    'מחסן;ספר;הבית;;;;',
    'מרתף;;שמעון;31/02/2024;;;',
    'דלת 2;מזוזה;הבית;12.3.2022;כשר;;',
  ].join('\r\n') + '\r\n';
  await importFile('from excel.csv', cp1255(text));
  await page.waitForSelector('#xDlg:not([hidden])');
  assert.equal(await page.textContent('#xText'),
    'מהקובץ ״from excel.csv״ יתווספו 4 פריטים ואיש או מקום חדש אחד. פריט אחד כבר ברשימה כמו בקובץ. מה שכבר יש נשאר.');
  assert.match(await page.textContent('#xCols'), /הקובץ נקרא בקידוד Windows-1255\.$/);
  assert.deepEqual(await texts('#xRows tr'), ['איפה / איזהסוגשל מינבדק לאחרונהתוצאהמי בדקהערה',
    'מטבחמזוזההבית3.2.2025כשרר לוישורה אחת; ועוד "ציטוט" ו…', 'חדשתפיליןשמעון', 'מחסןספרהבית']);
  assert.deepEqual(await texts('#xList summary'), ['הערה אחת על מה שנקרא:', 'חדשים (4):', 'כבר ברשימה (1):']);
  assert.deepEqual(await texts('#xList details[open] div'), ['שורה 5: תאריך לא תקין בעמודה ״נבדק לאחרונה״: ״31/02/2024״, הבדיקה לא נרשמה']);
  assert.deepEqual(await texts('#xList details:not([open]) div'), ['שורה 2: מזוזה · מטבח (הבית)', 'שורה 3: תפילין · חדש (שמעון)',
    'שורה 4: אחר · ספר, מחסן (הבית)', 'שורה 5: מזוזה · מרתף (שמעון)', 'שורה 6: מזוזה · דלת 2 (הבית)']);
  assert.deepEqual(storedData(app), before, 'nothing changes before the preview is confirmed');
  await page.keyboard.press('Escape');
  assert.deepEqual(storedData(app), before, 'nor when it is closed');

  await importFile('from excel.csv', cp1255(text));
  await page.waitForSelector('#xDlg:not([hidden])');
  await page.click('#xGo');
  await toastIs('✓ נוספו 4 פריטים ואיש או מקום חדש אחד.');
  const d = await waitFor(() => { const x = storedData(app); return x.items.length === before.items.length + 4 && x; });
  assert.equal(d.people.length, 4);
  const simon = d.people.find((p) => p.name === 'שמעון');
  const kitchen = d.items.find((i) => i.label === 'מטבח');
  assert.equal(kitchen.owner, 'home', 'an owner is matched by name');
  assert.equal(kitchen.note, 'שורה אחת; ועוד "ציטוט" ושורה שנייה');
  assert.deepEqual(kitchen.checks, [{ date: '2025-02-03', by: 'ר לוי', result: 'ok', note: '', cost: 0 }]);
  assert.deepEqual(d.items.filter((i) => i.owner === simon.id).map((i) => [i.label, i.checks.length]), [['חדש', 0], ['מרתף', 0]]);
  assert.equal(await page.isVisible('#xDlg'), false);
});

test('files that cannot be imported get a clear message and change nothing', async () => {
  const before = storedData(app);
  const cases = [
    ['empty.csv', Buffer.alloc(0), 'הקובץ ריק.'],
    ['heads.csv', Buffer.from('\uFEFFסוג,של מי\r\n'), 'בקובץ יש רק שורת כותרות, בלי פריטים.'],
    ['book.csv', Buffer.from([0x50, 0x4B, 0x03, 0x04, 0, 0, 0, 0]), 'זה קובץ Excel. שומרים אותו קודם בתור CSV (״שמירה בשם״, סוג הקובץ CSV) ומייבאים את קובץ ה-CSV.'],
    ['big.txt', Buffer.alloc(10 * 1024 * 1024 + 1, 0x41), 'הקובץ גדול מדי: אפשר לייבא גיליון של עד 10 MB.'],
  ];
  for (const [name, bytes, message] of cases) {
    await importFile(name, bytes);
    await toastIs(message);
    assert.match(await page.getAttribute('#toast', 'class'), /\bbad\b/, name);
    assert.equal(await page.isVisible('#xDlg'), false, name);
  }
  // one row reads as one
  await importFile('one.csv', Buffer.from('איפה / איזה\nמבואה\n'));
  await page.waitForSelector('#xDlg:not([hidden])');
  assert.equal(await page.textContent('#xText'), 'מהקובץ ״one.csv״ יתווסף פריט אחד. מה שכבר יש נשאר.');
  assert.match(await page.textContent('#xCols'), /הקובץ נקרא בקידוד UTF-8\.$/);
  await page.click('#xDlg [data-close]:not(.x)');
  assert.equal(await page.isVisible('#xDlg'), false);
  assert.deepEqual(storedData(app), before);
});

test('a CSV that LibreOffice saved from a table with a title above it is imported', async () => {
  const cell = (t) => `<table:table-cell office:value-type="string"><text:p>${t}</text:p></table:table-cell>`;
  const row = (cells) => `<table:table-row>${cells.map(cell).join('') || '<table:table-cell/>'}</table:table-row>`;
  const fods = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Register">
${row(['רשימת המזוזות, מעודכנת'])}
${row([])}
${row(['Type', 'Where', 'Owner', 'Last checked', 'Result', 'Checked by', 'Notes', 'Colour'])}
${row(['Mezuzah', 'מבואה', 'משפחת לוי', '15/3/2024', 'Fixed', 'ר׳ כהן', 'קלף; חדש, "מהודר"', 'blue'])}
${row(['תפילין', 'של ראש', 'משפחת לוי', '2023-11-30', 'כשר', '', '', ''])}
${row(['', 'חדר עבודה', '', '', '', '', '', ''])}
</table:table></office:spreadsheet></office:body></office:document>`;
  fs.writeFileSync(path.join(work, 'table.fods'), fods);
  // semicolons, double quotes, Windows-1255, from the first line
  soffice('--convert-to', 'csv:Text - txt - csv (StarCalc):59,34,37,1', '--outdir', path.join(work, 'lo'), path.join(work, 'table.fods'));
  const saved = fs.readFileSync(path.join(work, 'lo', 'table.csv'));
  assert.ok(saved.includes(Buffer.from([0xEE, 0xE1, 0xE5, 0xE0, 0xE4])), 'LibreOffice wrote Windows-1255');

  const before = storedData(app);
  await importFile('table.csv', saved);
  await page.waitForSelector('#xDlg:not([hidden])');
  assert.equal(await page.textContent('#xText'), 'מהקובץ ״table.csv״ יתווספו 3 פריטים ואיש או מקום חדש אחד. מה שכבר יש נשאר.');
  assert.match(await page.textContent('#xCols'), /לא נלקחו: Colour\. הקובץ נקרא בקידוד Windows-1255\.$/);
  assert.deepEqual(await texts('#xList summary'), ['חדשים (3):'], 'no row is refused or read otherwise');
  assert.match(saved.toString('latin1').split('\n')[0], /;/, 'the title row is padded to the table');
  await page.click('#xGo');
  const d = await waitFor(() => { const x = storedData(app); return x.items.length === before.items.length + 3 && x; });
  const levi = d.people.find((p) => p.name === 'משפחת לוי');
  const added = d.items.slice(-3).map((i) => [i.kind, i.label, i.owner, i.note, i.checks.map((c) => [c.date, c.result, c.by])]);
  assert.deepEqual(added, [
    ['mezuzah', 'מבואה', levi.id, 'קלף; חדש, "מהודר"', [['2024-03-15', 'fixed', 'ר׳ כהן']]],
    ['tefillin', 'של ראש', levi.id, '', [['2023-11-30', 'ok', '']]],
    ['mezuzah', 'חדר עבודה', '', '', []],
  ]);
});
