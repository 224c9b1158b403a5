// Nothing typed or stored is lost: two windows on one register, the sample household over a
// register, a damaged stored register, and dialogs closed with changes in them.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTolvik, launchBrowser, openPage, api, storedData, waitFor } = require('./harness');
const Core = require('../../web/core.js');

let app, browser;
const scriptErrors = [];

before(async () => {
  app = await startTolvik();
  browser = await launchBrowser();
  await api(app, 'accept', {});
});

after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
  assert.deepEqual(scriptErrors, [], 'no script errors in the windows');
});

async function open(opts) {
  const w = await openPage(browser, app, { accepted: true, ...opts });
  w.page.on('pageerror', (e) => scriptErrors.push(e.message));
  scriptErrors.push(...w.errors);
  // the start-up reminder is not what these tests read
  await w.page.evaluate(() => { if (!document.getElementById('toast').hidden) document.getElementById('toastX').click(); });
  return w;
}
const stored = (check) => waitFor(() => { const d = storedData(app); return check(d) && d; });
const toastText = (page) => page.textContent('#toastText');

test('two windows: a save from an older copy is refused and reloads; a window coming back shows the newer register', async () => {
  await api(app, 'data', Core.sample());
  const a = await open(), b = await open();
  for (const w of [a, b]) await w.page.click('[name=tab][value=set] + span');

  await a.page.fill('#sName', 'שמר חלון א');
  await stored((d) => d.settings.name === 'שמר חלון א');
  // B still holds the copy it read: its change is refused, and B shows what A stored
  await b.page.fill('#sSofer', 'לא יישמר');
  await waitFor(async () => (await toastText(b.page)).startsWith('הרשימה שונתה בינתיים בחלון אחר של התוכנה'));
  assert.match(await b.page.getAttribute('#toast', 'class'), /\bbad\b/);
  assert.match(await toastText(b.page), /מוצגת עכשיו הרשימה כפי שנשמרה שם\.$/);
  assert.equal(await b.page.inputValue('#sName'), 'שמר חלון א', 'B reloaded the stored register');
  let d = storedData(app);
  assert.equal(d.settings.name, 'שמר חלון א');
  assert.notEqual(d.settings.sofer, 'לא יישמר');

  // from the reloaded copy B saves again, and its own quick saves never refuse each other
  await b.page.click('#toastX');
  for (const t of ['ה', 'הר', 'הרב', 'הרב ב']) await b.page.fill('#sSofer', t);
  await b.page.fill('#sSoferPh', '050-1');
  d = await stored((x) => x.settings.sofer === 'הרב ב' && x.settings.soferPhone === '050-1');
  assert.equal(d.settings.name, 'שמר חלון א');
  assert.equal(await b.page.isVisible('#toast.bad'), false);

  // A, brought to the front with nothing unsaved, shows B's changes
  await a.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await waitFor(async () => (await a.page.inputValue('#sSofer')) === 'הרב ב');
  assert.equal(await toastText(a.page), 'הרשימה עודכנה לפי מה שנשמר בחלון אחר.');
  // and saves from there without a refusal
  await a.page.fill('#sName', 'שוב א');
  d = await stored((x) => x.settings.name === 'שוב א');
  assert.equal(d.settings.sofer, 'הרב ב');
  await a.context.close();
  await b.context.close();
});

test('one save on its way at a time: changes meanwhile go together in the next; the closing flush sends the newest with the next number', async () => {
  await api(app, 'data', Core.sample());
  const w = await open();
  await w.page.click('[name=tab][value=set] + span');
  const sent = [];
  const holds = [];
  let onItsWay = 0, most = 0;
  await w.page.route('**/api/data', async (route) => {
    const request = route.request();
    sent.push({ seq: request.headers()['x-save-seq'], doc: JSON.parse(request.postData()) });
    most = Math.max(most, ++onItsWay);
    await new Promise((go) => holds.push(go));
    const response = await route.fetch();
    onItsWay--;
    await route.fulfill({ response });
  });
  await w.page.fill('#sName', 'ראשון');
  await waitFor(() => sent.length === 1);
  await w.page.fill('#sSofer', 'הרב ג');
  await w.page.fill('#sSoferPh', '050-2');
  await w.page.waitForTimeout(800);  // well past the 300 ms before a change is sent
  assert.equal(sent.length, 1, 'no second save while the first is on its way');
  holds[0]();
  await waitFor(() => sent.length === 2);
  assert.equal(sent[1].seq, String(Number(sent[0].seq) + 1));
  assert.equal(sent[1].doc.settings.sofer, 'הרב ג');
  assert.equal(sent[1].doc.settings.soferPhone, '050-2');
  holds[1]();
  await stored((d) => d.settings.soferPhone === '050-2');

  // a change, a save on its way, and the window closes: the flush goes at once with the next number
  await w.page.fill('#sName', 'שני');
  await waitFor(() => sent.length === 3);
  await w.page.fill('#sName', 'שלישי');
  await w.page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
  await waitFor(() => sent.length === 4);
  assert.equal(sent[3].seq, String(Number(sent[2].seq) + 1));
  assert.equal(sent[3].doc.settings.name, 'שלישי');
  await waitFor(() => holds.length === 4);
  holds[3]();  // the flush lands first
  await stored((d) => d.settings.name === 'שלישי');
  holds[2]();  // then the older save, refused: the newest stays
  await waitFor(() => onItsWay === 0);
  assert.equal(storedData(app).settings.name, 'שלישי');
  assert.equal(most, 2, 'two on their way only with the closing flush');
  await w.context.close();
});

test('the sample household replaces a register only after a question that names what goes', async () => {
  const blank = Core.blank();
  const people = [{ id: 'p1', name: 'אבא' }, { id: 'p2', name: 'הבית' }];
  const cases = [
    { doc: blank, asks: null },
    { doc: { ...blank, settings: { ...blank.settings, tef: 36 } }, asks: 'ההגדרות ששונו' },
    { doc: { ...blank, people }, asks: '2 אנשים ומקומות' },
    { doc: { ...blank, people, settings: { ...blank.settings, sofer: 'הרב' } }, asks: '2 אנשים ומקומות וההגדרות ששונו' },
  ];
  for (const c of cases) {
    await api(app, 'data', c.doc);
    const w = await open();
    await w.page.click('#e2');
    if (!c.asks) {
      await stored((d) => d.items.length === 9);
      assert.equal(await w.page.isVisible('#askDlg'), false);
    } else {
      await w.page.waitForSelector('#askDlg:not([hidden])');
      assert.equal(await w.page.textContent('#askTitle'), 'להחליף את הרשימה בדוגמה?');
      assert.equal(await w.page.textContent('#askText'), `הדוגמה מחליפה את כל מה שיש עכשיו, ויימחקו: ${c.asks}.`);
      await w.page.click('#askDlg .foot [data-close]');
      await new Promise((r) => setTimeout(r, 400));
      assert.deepEqual(storedData(app), c.doc, 'cancelled: the register stays');
      await w.page.click('#e2');
      await w.page.click('#askYes');
      await stored((d) => d.items.length === 9);
    }
    await w.context.close();
  }
});

test('a first run over a register (the preferences were lost) skips the sample question', async () => {
  const doc = { ...Core.blank(), people: [{ id: 'p1', name: 'סבא' }] };
  await api(app, 'data', doc);
  fs.rmSync(path.join(app.configDir, 'prefs.json'));
  const { page, context } = await openPage(browser, app);
  assert.equal(await page.isVisible('#firstRun'), true);
  await page.keyboard.press('Enter'); // Enter on the terms does not start anything
  await page.check('#agree');
  await page.click('#startBtn');
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await page.isVisible('#askDlg'), false, 'no sample question');
  assert.deepEqual(storedData(app), doc);
  await context.close();
});

test('a damaged stored register is said to be so, kept aside, and the newest automatic backup is offered', async () => {
  const backups = path.join(app.configDir, 'backups');
  for (const f of fs.readdirSync(backups)) fs.rmSync(path.join(backups, f));
  const older = Core.sample();
  fs.writeFileSync(path.join(backups, 'data-2025-01-01.json'), JSON.stringify({ items: [] }));
  fs.writeFileSync(path.join(backups, 'data-2025-02-03.json'), JSON.stringify(older));
  fs.writeFileSync(path.join(app.configDir, 'data.json'), '{"people": [ {"name": "אבא"');

  assert.equal((await api(app, 'state')).damaged, true);
  const { page, context } = await open();
  await page.waitForSelector('#askDlg:not([hidden])');
  assert.equal(await page.textContent('#askTitle'), 'לא הצלחנו לקרוא את הרשימה השמורה');
  await page.click('#askYes');
  await waitFor(async () => (await page.textContent('#askTitle')) === 'לחזור לגיבוי?');
  assert.equal(await page.textContent('#askText'), 'בגיבוי מ-3.2.2025: 9 פריטים. מה שיש עכשיו יוחלף.');
  await page.click('#askYes');
  const d = await stored((x) => x.items && x.items.length === 9);
  assert.deepEqual(d, Core.normalize(older));
  // the damaged file is kept as it was, beside the register and not among the daily backups
  const aside = fs.readdirSync(app.configDir).filter((f) => f.startsWith('data-damaged-'));
  assert.equal(aside.length, 1);
  assert.equal(fs.readFileSync(path.join(app.configDir, aside[0]), 'utf8'), '{"people": [ {"name": "אבא"');
  assert.ok(!(await api(app, 'backups')).some((b) => b.day.includes('damaged')));
  assert.equal((await api(app, 'state')).damaged, false);
  await context.close();
});

test('a dialog with changes asks before it closes, by every way of closing; one without closes at once', async () => {
  await api(app, 'data', Core.sample());
  const { page, context } = await open();
  const dialogs = [
    { id: 'iDlg', openIt: () => page.click('#addBtn'), field: '#fLabel' },
    { id: 'cDlg', openIt: () => page.click('#nowList .it >> nth=0 >> [data-ck]'), field: '#cNote' },
    { id: 'pDlg', openIt: async () => { await page.click('[name=tab][value=ppl] + span'); await page.click('#pAdd'); }, field: '#gName' },
  ];
  const ways = {
    Escape: () => page.keyboard.press('Escape'),
    backdrop: (id) => page.mouse.click(4, 300).then(() => id),
    cancel: (id) => page.click(`#${id} .foot [data-close]`),
    close: (id) => page.click(`#${id} > .dlg > .x`),
  };
  for (const dlg of dialogs) {
    await dlg.openIt();
    await page.waitForSelector(`#${dlg.id}:not([hidden])`);
    await ways.backdrop(dlg.id);
    assert.equal(await page.isVisible(`#${dlg.id}`), false, `${dlg.id} unchanged closes at once`);
    await dlg.openIt();
    await page.waitForSelector(`#${dlg.id}:not([hidden])`);
    await page.fill(dlg.field, 'הוקלד');
    assert.equal(await page.inputValue(dlg.field), 'הוקלד', `${dlg.id}: the text is where it was typed`);
    for (const [name, way] of Object.entries(ways)) {
      // each way starts once the question before it is gone
      await page.waitForSelector('#askDlg', { state: 'hidden' });
      await way(dlg.id);
      await page.waitForSelector('#askDlg:not([hidden])');
      assert.equal(await page.textContent('#askTitle'), 'לסגור בלי לשמור?', `${dlg.id} ${name}`);
      await page.click('#askDlg .foot [data-close]');
      assert.equal(await page.isVisible(`#${dlg.id}`), true, `${dlg.id} ${name}: kept`);
      assert.equal(await page.inputValue(dlg.field), 'הוקלד', `${dlg.id} ${name}: typed text kept`);
    }
    await ways.Escape();
    await page.click('#askYes');
    assert.equal(await page.isVisible(`#${dlg.id}`), false, `${dlg.id} closed without saving`);
    await page.click('[name=tab][value=now] + span');
  }
  // the question can save instead
  await page.click('#nowList .it >> nth=0 >> .tt');
  await page.fill('#fNote', 'נשמר מהשאלה');
  await page.keyboard.press('Escape');
  await page.click('#askAlt');
  assert.equal(await page.textContent('#askAlt'), '💾 לשמור');
  await stored((d) => d.items.some((i) => i.note === 'נשמר מהשאלה'));
  assert.equal(await page.isVisible('#iDlg'), false);
  assert.ok(!storedData(app).items.some((i) => i.label === 'הוקלד'), 'nothing of the dialogs closed without saving');
  await context.close();
});
