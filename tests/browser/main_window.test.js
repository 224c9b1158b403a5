// The main window end to end: a real tolvik, a fresh home folder, headless Chromium.
// The tests run in order on one register, as one user would go through it.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startTolvik, launchBrowser, openPage, storedData, waitFor, sleep } = require('./harness');

let app, browser, page, context;
const texts = (sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent.trim()));
const dayKey = (d) => d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');
const dShow = (k) => k.split('-').map(Number).reverse().join('.');
const findItem = (d, kind, label) => d.items.find((i) => i.kind === kind && i.label === label);

const scriptErrors = [];
async function reopen(opts) {
  if (context) await context.close();
  let errors;
  ({ page, context, errors } = await openPage(browser, app, opts));
  page.on('pageerror', (e) => scriptErrors.push(e.message));
  scriptErrors.push(...errors);
}

// waits until the stored document satisfies the check
function stored(check) {
  return waitFor(() => { const d = storedData(app); return check(d) && d; });
}

before(async () => {
  app = await startTolvik();
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
  assert.deepEqual(scriptErrors, [], 'no script errors in the window');
});

test('first run: the terms cannot be skipped, then the sample household in reminder order', async () => {
  await reopen();
  assert.equal(await page.isVisible('#about'), true);
  assert.equal(await page.isVisible('#firstRun'), true);
  assert.equal(await page.isVisible('#aboutX'), false);
  await page.keyboard.press('Escape');
  await page.mouse.click(5, 450); // the backdrop
  assert.equal(await page.isVisible('#about'), true, 'Escape and the backdrop leave the terms open');
  assert.equal(await page.isDisabled('#startBtn'), true);
  await page.check('#agree');
  assert.equal(await page.isDisabled('#startBtn'), false);
  await page.uncheck('#agree');
  assert.equal(await page.isDisabled('#startBtn'), true, 'the start button follows the box');
  await page.check('#agree');
  await page.click('#startBtn');
  await page.waitForSelector('#askDlg:not([hidden])');
  assert.equal(await page.textContent('#askTitle'), 'להתחיל עם דוגמה?');
  assert.equal(await page.textContent('#askAlt'), '➕ להתחיל ריק');
  await page.click('#askYes');

  const prefs = JSON.parse(fs.readFileSync(path.join(app.configDir, 'prefs.json'), 'utf8'));
  assert.equal(prefs.accepted, true);
  const d = await stored((x) => x.items && x.items.length === 9);
  assert.deepEqual(d.people.map((p) => p.name).slice(0, 2), ['הבית', 'אבא']);

  assert.deepEqual(await texts('#cards .kc .n'), ['2', '3', '1', '3']);
  assert.equal(await page.textContent('#nowT'), 'צריך לבדוק (6)');
  assert.deepEqual(await texts('#nowList .it .tt b'), [
    'תפילין · של ראש', 'תפילין · של יד', 'מזוזה · מרפסת',
    'מזוזה · דלת הכניסה', 'מזוזה · סלון', 'מזוזה · מטבח']);
  // the page after a restart shows the same register without the terms
  await reopen();
  assert.equal(await page.isVisible('#about'), false);
  assert.equal((await texts('#nowList .it')).length, 6);
});

test('the count cards filter the now list, and a second click clears the filter', async () => {
  await page.click('#cards [data-f="ok"]');
  assert.equal(await page.textContent('#nowT'), 'בסדר (3)');
  assert.equal((await texts('#nowList .it')).length, 3);
  assert.deepEqual(await texts('#cards .kc.on .n'), ['3']);
  await page.click('#cards [data-f="late"]');
  assert.equal(await page.textContent('#nowT'), 'הגיע הזמן (2)');
  await page.click('#cards [data-f="late"]');
  assert.equal(await page.textContent('#nowT'), 'צריך לבדוק (6)');
  assert.equal(await page.$$eval('#cards .kc.on', (e) => e.length), 0);
});

test('a person added from the item dialog becomes the owner of the new item', async () => {
  await page.click('#addBtn');
  await page.waitForSelector('#iDlg:not([hidden])');
  assert.equal(await page.textContent('#iT'), '➕ פריט חדש');
  assert.equal(await page.isVisible('#fDel'), false);
  // "+" and a cancelled person dialog leave the owner empty
  await page.selectOption('#fOwner', '+');
  await page.waitForSelector('#pDlg:not([hidden])');
  assert.equal(await page.inputValue('#fOwner'), '');
  await page.click('#pDlg [data-close="pDlg"].btn');
  assert.equal(await page.inputValue('#fOwner'), '');

  await page.selectOption('#fOwner', '+');
  await page.waitForSelector('#pDlg:not([hidden])');
  await page.click('#gSave');
  assert.match(await page.getAttribute('#gName', 'class'), /\bbad\b/, 'an empty name is refused in place');
  assert.equal(await page.isVisible('#pDlg'), true);
  await page.fill('#gName', '  משה   כהן ');
  await page.fill('#gPhone', '050-1234567');
  await page.click('#gSave');
  await page.waitForSelector('#pDlg', { state: 'hidden' });
  const ownerText = await page.$eval('#fOwner', (s) => s.options[s.selectedIndex].textContent);
  assert.equal(ownerText, 'משה כהן');

  await page.check('#fKind input[value="tefillin"]');
  assert.deepEqual(await texts('#fChips button'), ['של ראש', 'של יד', 'של ראש ושל יד', 'רבנו תם']);
  await page.click('#fChips button:has-text("רבנו תם")');
  await page.fill('#fMonths', '');
  await page.click('#fSave');
  const d = await stored((x) => x.people.some((p) => p.name === 'משה כהן') && findItem(x, 'tefillin', 'רבנו תם'));
  const moshe = d.people.find((p) => p.name === 'משה כהן');
  assert.equal(moshe.phone, '050-1234567');
  const item = findItem(d, 'tefillin', 'רבנו תם');
  assert.ok(item, 'the new item is stored');
  assert.equal(item.owner, moshe.id);
  assert.equal(item.months, null);
  assert.equal(item.since, '');
  // said once the save is stored
  await page.waitForFunction(() => document.getElementById('toastText').textContent === '✓ נשמר: תפילין · רבנו תם');
});

test('recording a check shows the next-check text and moves the due date', async () => {
  await page.click('#cards [data-f="late"]');
  await page.click('#nowList .it:has-text("של ראש") [data-ck]');
  await page.waitForSelector('#cDlg:not([hidden])');
  assert.equal(await page.textContent('#cT'), '✓ נבדק: תפילין · של ראש · אבא');
  assert.equal(await page.inputValue('#cDate'), dShow(dayKey(new Date())), 'day, month and year');
  const before = storedData(app);
  const scribe = before.settings.sofer;
  assert.equal(await page.inputValue('#cBy'), scribe, 'the last checker is proposed');

  // the 15th of last month, due 42 months later
  const now = new Date();
  const checked = dayKey(new Date(now.getFullYear(), now.getMonth() - 1, 15));
  const due = dShow(dayKey(new Date(now.getFullYear(), now.getMonth() - 1 + 42, 15)));
  await page.fill('#cDate', dShow(checked));
  const next = await page.textContent('#cNext');
  assert.ok(next.startsWith(`הבדיקה הבאה תהיה בעוד 42 חודשים: ${due} (`), next);
  assert.ok(next.endsWith(').') && next.length > 50, next);
  await page.check('#cRes input[value="fixed"]');
  await page.fill('#cNote', 'הוחלפו הבתים');
  await page.fill('#cCost', '120.5');
  await page.click('#cSave');
  await page.waitForFunction((text) => document.getElementById('toastText').textContent === text, `✓ נרשם. הבדיקה הבאה: ${due}`);
  const d = await stored((x) => findItem(x, 'tefillin', 'של ראש').checks.length === 2);
  const checks = findItem(d, 'tefillin', 'של ראש').checks;
  assert.deepEqual(checks[1], { date: checked, by: scribe, result: 'fixed', note: 'הוחלפו הבתים', cost: 120.5 });
  assert.ok(checks[0].date < checks[1].date, 'checks stay in date order');
  // the item is no longer late
  assert.equal(await page.textContent('#nowT'), 'הגיע הזמן (1)');
  await page.click('#cards [data-f="late"]');
});

test('a check deleted in the history is gone at once, even when the dialog is cancelled', async () => {
  await page.click('[name=tab][value=all] + span');
  await page.click('#aRows tr:has-text("של ראש"):has-text("אבא")');
  await page.waitForSelector('#iDlg:not([hidden])');
  assert.equal((await texts('#fHist .hl')).length, 2);
  const [newest] = await texts('#fHist .hl');
  assert.match(newest, /🛠️ תוקן/);
  assert.match(newest, /הוחלפו הבתים · 120\.50 ₪/);
  await page.fill('#fNote', 'לא יישמר');
  await page.click('#fHist .hl:has-text("120.50") [data-del]');
  assert.equal((await texts('#fHist .hl')).length, 1);
  assert.doesNotMatch((await texts('#fHist .hl'))[0], /120\.50/);
  assert.equal(await page.inputValue('#fNote'), '', 'the fields are filled again from the stored item');
  await page.click('#iDlg .foot [data-close="iDlg"]');
  const d = await stored((x) => findItem(x, 'tefillin', 'של ראש').checks.length === 1);
  assert.equal(findItem(d, 'tefillin', 'של ראש').note, '');
});

test('settings are clamped as they are typed: 500 days give 365, an emptied interval keeps its value', async () => {
  await page.click('[name=tab][value=set] + span');
  await page.fill('#sTef', '36');
  await page.fill('#sSoon', '500');
  await page.fill('#sTef', '');
  await page.fill('#sName', '  משפחת   לוי ');
  const d = await stored((x) => x.settings.soon === 365 && x.settings.name === 'משפחת לוי');
  assert.equal(d.settings.tef, 36, 'the emptied field stored nothing');
  assert.equal(d.settings.mez, 42);
  assert.equal(await page.inputValue('#sSoon'), '500', 'the field is not rewritten while typing');
  await page.click('#sName'); // leaving the emptied field shows the stored value again
  assert.equal(await page.inputValue('#sTef'), '36');
  await page.fill('#sTef', '');
  await page.click('[name=tab][value=now] + span');
  await page.click('[name=tab][value=set] + span');
  assert.equal(await page.inputValue('#sSoon'), '365');
  assert.equal(await page.inputValue('#sTef'), '36');
  await page.fill('#sTef', '42');
  await page.fill('#sSoon', '60');
  await stored((x) => x.settings.soon === 60 && x.settings.tef === 42);
});

test('deleting a person asks with the item count and leaves the items without an owner', async () => {
  await page.click('[name=tab][value=ppl] + span');
  assert.deepEqual((await texts('#pRows tr td:first-child')).slice(0, 2), ['הבית', 'אבא']);
  await page.click('#pRows tr:has-text("הבית") td:first-child');
  await page.waitForSelector('#pDlg:not([hidden])');
  assert.equal(await page.textContent('#pT'), '✏️ הבית');
  await page.click('#gDel');
  assert.equal(await page.textContent('#askTitle'), 'למחוק את הבית?');
  assert.equal(await page.textContent('#askText'), '6 הפריטים שלו יישארו, בלי שם.');
  await page.click('#askYes');
  const d = await stored((x) => !x.people.some((p) => p.name === 'הבית'));
  assert.equal(d.items.filter((i) => i.kind === 'mezuzah' && i.owner === '').length, 6);
  assert.equal(d.items.length, 10);
  assert.equal(await page.isVisible('#pDlg'), false);
  assert.equal((await texts('#pRows tr')).length, 3);
});

test('restoring a backup file, refusing a file that is not JSON, and an automatic backup', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvik-file-'));
  const good = path.join(dir, 'גיבוי.tolvik');
  fs.writeFileSync(good, JSON.stringify({
    people: [{ id: 'p1', name: 'סבא' }],
    items: [{ id: 'a', kind: 'tefillin', owner: 'p1', label: 'ישנות' }, { id: 'b', kind: 'mezuzah', owner: 'nobody' }],
    settings: { soon: 30 },
  }));
  const bad = path.join(dir, 'broken.json');
  fs.writeFileSync(bad, '{"people": [');
  // an older automatic backup beside the one of today
  const backups = path.join(app.configDir, 'backups');
  fs.writeFileSync(path.join(backups, 'data-2024-03-05.json'), JSON.stringify({ items: [{ kind: 'other', label: 'מגילה' }] }));

  await page.click('#bkBtn');
  await page.waitForSelector('#bkDlg:not([hidden])');
  let chooser = page.waitForEvent('filechooser');
  await page.click('#bkOpen');
  await (await chooser).setFiles(bad);
  await waitFor(async () => (await page.textContent('#toastText')) === 'הקובץ לא נראה כמו קובץ גיבוי.');
  assert.match(await page.getAttribute('#toast', 'class'), /\bbad\b/);

  chooser = page.waitForEvent('filechooser');
  await page.click('#bkOpen');
  await (await chooser).setFiles(good);
  await page.waitForSelector('#askDlg:not([hidden])');
  assert.equal(await page.textContent('#askTitle'), 'לחזור לגיבוי?');
  assert.equal(await page.textContent('#askText'), 'בקובץ: שני פריטים. מה שיש עכשיו יוחלף.');
  await page.click('#askYes');
  let d = await stored((x) => x.items.length === 2);
  assert.equal(d.items[1].owner, '', 'the restored document is normalised');
  assert.equal(d.settings.soon, 30);
  assert.equal(await page.isVisible('#bkDlg'), false);
  assert.equal(await page.textContent('#toastText'), '✓ הגיבוי נטען.');

  // today's automatic backup holds the first save of the day: the sample household
  await page.click('#bkBtn');
  assert.equal(await page.isVisible('#bkList'), false);
  await page.click('#bkAuto');
  await page.waitForSelector('#bkList:not([hidden])');
  const today = dayKey(new Date());
  assert.deepEqual(await texts('#bkList [data-day]'), [dShow(today), '5.3.2024']);
  await page.click(`#bkList [data-day="${today}"]`);
  await page.waitForSelector('#askDlg:not([hidden])');
  assert.equal(await page.textContent('#askText'), `בגיבוי מ-${dShow(today)}: 9 פריטים. מה שיש עכשיו יוחלף.`);
  await page.click('#askYes');
  d = await stored((x) => x.items.length === 9);
  assert.ok(d.people.some((p) => p.name === 'הבית'));
  await page.click('[name=tab][value=now] + span');
  assert.deepEqual(await texts('#cards .kc .n'), ['2', '3', '1', '3']);
});

test('Escape closes the top dialog first, then the one below, then the message bar', async () => {
  await page.click('[name=tab][value=now] + span');
  await page.click('#nowList .it:has-text("מרפסת") .tt');
  await page.waitForSelector('#iDlg:not([hidden])');
  await page.selectOption('#fOwner', '+');
  await page.waitForSelector('#pDlg:not([hidden])');
  await page.evaluate(() => Base.toast('הודעה לבדיקה'));
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#pDlg'), false);
  assert.equal(await page.isVisible('#iDlg'), true);
  assert.equal(await page.isVisible('#toast'), true);
  // "+" left the owner at "—": a change, so the item dialog asks before it closes
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#askDlg'), true);
  assert.equal(await page.textContent('#askTitle'), 'לסגור בלי לשמור?');
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#askDlg'), false);
  assert.equal(await page.isVisible('#iDlg'), true, 'Escape on the question keeps the dialog');
  await page.keyboard.press('Escape');
  await page.click('#askYes');
  assert.equal(await page.isVisible('#iDlg'), false);
  assert.equal(await page.isVisible('#toast'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#toast'), false);
});

test('the scribe list pre-ticks what needs checking, prints through the server, and records all as kosher', async () => {
  await page.click('#soferBtn');
  await page.waitForSelector('#sDlg:not([hidden])');
  const boxes = await page.$$eval('#sList input', (els) => els.map((e) => e.checked));
  assert.deepEqual(boxes, [true, true, true, true, true, true, false, false, false]);
  await page.click('#sPrint');
  await waitFor(() => /\/kit\?auto=1&job=[0-9a-f]{20}/.test(app.stubLog()));
  await page.click('#sNone');
  await page.check('#sList .pk:has-text("מרפסת") input');
  await page.check('#sList .pk:has-text("סלון") input');
  await page.click('#sDone');
  assert.match(await page.textContent('#askText'), /^שני פריטים יסומנו כנבדקו היום אצל .+\. מה שתוקן/);
  await page.click('#askYes');
  assert.equal(await page.textContent('#toastText'), '✓ נרשמו שתי בדיקות.');
  const d = await stored((x) => findItem(x, 'mezuzah', 'מרפסת').checks.length === 1);
  const c = findItem(d, 'mezuzah', 'מרפסת').checks[0];
  assert.deepEqual(c, { date: dayKey(new Date()), by: d.settings.sofer, result: 'ok', note: '', cost: 0 });
  assert.equal(findItem(d, 'mezuzah', 'סלון').checks.length, 2);
});

test('the signature link opens in the user\'s own browser, not in the window', async () => {
  const href = await page.getAttribute('.sig a', 'href');
  assert.match(href, /^https:\/\//);
  const url = page.url();
  await page.hover('.sig a');
  await page.click('.sig a');
  await waitFor(() => app.stubLog().includes('xdg-open\n' + href + '\n'));
  assert.equal(page.url(), url);
  assert.equal(context.pages().length, 1, 'no window was opened');
});

test('the PDF, the calendar file and a backup file land in the documents folder', async () => {
  const files = (ext) => (fs.existsSync(app.docs) ? fs.readdirSync(app.docs) : []).filter((f) => f.endsWith(ext));
  // the real folder of this system, as the server names it
  const folderMessage = (what) => `${what} נשמר בתיקייה "\u2068${app.docs}\u2069".`;

  await page.click('#soferBtn');
  await page.click('#sPdf');
  await waitFor(async () => (await page.textContent('#toastText')) === folderMessage('קובץ ה-PDF'), 120000);
  assert.equal(await page.isVisible('#busy'), false);
  assert.equal(await page.textContent('#toastBtns'), '📁 לתיקייה');
  const pdf = files('.pdf');
  assert.equal(pdf.length, 1);
  assert.ok(pdf[0].startsWith('רשימה לסופר '), pdf[0]);
  assert.equal(fs.readFileSync(path.join(app.docs, pdf[0])).subarray(0, 5).toString(), '%PDF-');
  await page.keyboard.press('Escape');

  await page.click('#icsBtn');
  await waitFor(async () => (await page.textContent('#toastText')).startsWith('נשמר קובץ יומן.'));
  const ics = fs.readFileSync(path.join(app.docs, files('.ics')[0]), 'utf8');
  assert.ok(ics.startsWith('BEGIN:VCALENDAR\r\n'));
  assert.equal(ics.split('BEGIN:VEVENT').length - 1, storedData(app).items.filter((i) => !i.off).length);

  await page.click('#bkBtn');
  await page.click('#bkSave');
  await waitFor(async () => (await page.textContent('#toastText')) === folderMessage('קובץ הגיבוי'));
  const saved = JSON.parse(fs.readFileSync(path.join(app.docs, files('.tolvik')[0]), 'utf8'));
  assert.deepEqual(saved, storedData(app));
  await page.keyboard.press('Escape');
});

test('a change is saved when the window is closed 100 ms after it', async () => {
  await page.click('[name=tab][value=set] + span');
  await page.fill('#sSofer', 'הרב שמואל');
  await sleep(100);
  const closing = context;
  context = null;
  await page.close({ runBeforeUnload: true });
  await stored((x) => x.settings.sofer === 'הרב שמואל');
  await closing.close();
});

test('the window shows no empty view before the register comes, and shows itself when it cannot come', async () => {
  const fresh = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'he-IL' });
  const win = await fresh.newPage();
  let release;
  const held = new Promise((r) => { release = r; });
  await win.route('**/api/state', async (route) => { await held; await route.continue(); });
  await win.goto(app.url, { waitUntil: 'domcontentloaded' });
  assert.equal(await win.isVisible('.top'), false, 'nothing of the page is laid out while the register is on its way');
  release();
  await win.waitForSelector('body[data-ready]');
  assert.equal(await win.isVisible('.top'), true, 'the page shows with its first view drawn');

  await win.unroute('**/api/state');
  await win.route('**/api/state', (route) => route.abort());
  await win.reload({ waitUntil: 'domcontentloaded' });
  await win.waitForSelector('#toast:not([hidden])');
  assert.equal(await win.isVisible('.top'), true);
  assert.equal(await win.textContent('#toastText'), 'התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.');
  await fresh.close();
});
