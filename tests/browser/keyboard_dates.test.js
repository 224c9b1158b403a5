// Date fields on a window whose system language is English, and the window by keyboard and by
// screen reader: rows reached by Tab, dialogs that keep and return the focus, Enter that saves,
// and names that say which item a button acts on.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTolvik, launchBrowser, openPage, api, storedData, waitFor } = require('./harness');
const Core = require('../../web/core.js');

let app, browser, page, context;
const scriptErrors = [];
const stored = (check) => waitFor(() => { const d = storedData(app); return check(d) && d; });
const dayKey = (d) => d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');
const active = () => page.evaluate(() => {
  const el = document.activeElement;
  const dlg = el.closest('.ov');
  return { id: el.id, tag: el.tagName, row: el.getAttribute('data-id'), del: el.getAttribute('data-del'), dlg: dlg ? dlg.id : '' };
});

before(async () => {
  app = await startTolvik();
  browser = await launchBrowser();
  const d = Core.sample();
  d.items[2].since = '2024-03-15';
  await api(app, 'data', d);
  ({ page, context } = await openPage(browser, app, { accepted: true, locale: 'en-US' }));
  page.on('pageerror', (e) => scriptErrors.push(e.message));
  await page.evaluate(() => { if (!document.getElementById('toast').hidden) document.getElementById('toastX').click(); });
});

after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
  assert.deepEqual(scriptErrors, [], 'no script errors in the window');
});

test('date fields read day, month, year on an English system, and take only real dates of 1900 to 2100', async () => {
  assert.equal(await page.evaluate(() => navigator.language), 'en-US');
  const target = storedData(app).items[2];
  const openIt = async () => {
    await page.click('[name=tab][value=all] + span');
    await page.click(`#aRows tr[data-id="${target.id}"]`);
    await page.waitForSelector('#iDlg:not([hidden])');
  };
  await openIt();
  assert.equal(await page.inputValue('#fSince'), '15.3.2024');
  const cases = [
    ['3.4.2024', '2024-04-03'], ['03/04/1900', '1900-04-03'], ['31.12.2100', '2100-12-31'], ['', ''],
    ['1.1.20255', null], ['31.12.1899', null], ['1.1.2101', null], ['31.2.2024', null], ['4.13.2024', null], ['אתמול', null],
  ];
  for (const [typed, key] of cases) {
    await page.fill('#fSince', typed);
    await page.click('#fSave');
    if (key === null) {
      assert.equal(await page.isVisible('#iDlg'), true, `${typed}: refused`);
      assert.match(await page.getAttribute('#fSince', 'class'), /\bbad\b/, typed);
      assert.equal(await page.textContent('#toastText'), 'התאריך לא תקין. כותבים יום, חודש ושנה בין 1900 ל-2100, למשל 15.3.2024.');
      assert.equal(await active().then((a) => a.id), 'fSince');
    } else {
      await stored((d) => d.items[2].since === key);
      await openIt();
      assert.doesNotMatch(await page.getAttribute('#fSince', 'class'), /\bbad\b/);
    }
  }
  // the calendar beside the field opens on the field's day and writes the chosen one in the window's form
  await page.fill('#fSince', '15.3.2024');
  await page.click('#iDlg [data-pick="fSince"]');
  assert.equal(await page.getAttribute('#iDlg .pickday', 'type'), 'date');
  assert.equal(await page.inputValue('#iDlg .pickday'), '2024-03-15');
  await page.$eval('#iDlg .pickday', (c) => { c.value = '2023-07-09'; c.dispatchEvent(new Event('change')); });
  assert.equal(await page.inputValue('#fSince'), '9.7.2023');
  await page.fill('#fSince', '15.3.2024');
  await page.click('#fSave');
  await stored((d) => d.items[2].since === '2024-03-15');
});

test('a check date out of range is refused with no NaN in the hint; a future one asks once', async () => {
  await page.click('[name=tab][value=now] + span');
  const id = await page.getAttribute('#nowList .it >> nth=0', 'data-id');
  const checks = () => storedData(app).items.find((i) => i.id === id).checks.length;
  const before = checks();
  await page.click('#nowList .it >> nth=0 >> [data-ck]');
  await page.waitForSelector('#cDlg:not([hidden])');
  await page.fill('#cDate', '1.1.20255');
  assert.equal(await page.textContent('#cNext'), 'התאריך לא תקין. כותבים יום, חודש ושנה בין 1900 ל-2100, למשל 15.3.2024.');
  assert.match(await page.getAttribute('#cDate', 'class'), /\bbad\b/);
  await page.click('#cSave');
  assert.equal(await page.isVisible('#cDlg'), true);

  const now = new Date();
  const future = new Date(now.getFullYear(), now.getMonth() + 2, 1);
  await page.fill('#cDate', Core.dShow(dayKey(future)));
  assert.match(await page.textContent('#cNext'), /^הבדיקה הבאה תהיה בעוד \d+ חודשים: /);
  await page.click('#cSave');
  await page.waitForSelector('#askDlg:not([hidden])');
  assert.equal(await page.textContent('#askTitle'), 'לרשום בדיקה בתאריך עתידי?');
  await page.click('#askDlg .foot [data-close]');
  assert.equal(await page.isVisible('#cDlg'), true);
  assert.equal(checks(), before, 'nothing stored on "no"');
  await page.click('#cSave');
  await page.click('#askYes');
  const d = await stored((x) => x.items.find((i) => i.id === id).checks.length === before + 1);
  assert.ok(d.items.find((i) => i.id === id).checks.some((c) => c.date === dayKey(future)));
  assert.equal(await page.isVisible('#cDlg'), false);
});

// Waits until the dialog has opened and taken the focus (its first field gets it a moment later).
const inDialog = (id) => waitFor(async () => (await active()).dlg === id);

// Presses Tab until the focus is on an element matching `selector` (at most `n` presses).
async function tabTo(selector, n = 40, back = false) {
  for (let k = 0; k < n; k++) {
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
    if (await page.evaluate((s) => document.activeElement.matches(s), selector)) return;
  }
  throw new Error(`Tab never reached ${selector}`);
}

test('table rows are reached by Tab and opened by Enter; dialogs keep the focus and give it back', async () => {
  await page.click('[name=tab][value=all] + span');
  await page.focus('#aQ');
  await tabTo('#aRows tr[data-id]');
  await page.keyboard.press('Tab');
  const row = (await active()).row;
  assert.ok(row, 'the next row takes the focus');
  await page.keyboard.press('Enter');
  await inDialog('iDlg');
  // Tab and Shift+Tab cycle inside the dialog
  for (const key of ['Tab', 'Shift+Tab']) {
    const seen = new Set();
    for (let k = 0; k < 25; k++) {
      await page.keyboard.press(key);
      const a = await active();
      assert.equal(a.dlg, 'iDlg', `${key} ${k}: the focus stays in the dialog (${JSON.stringify(a)})`);
      seen.add(a.id || a.tag);
    }
    assert.ok(seen.has('fSave') && seen.has('fLabel'), [...seen].join(','));
  }
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#iDlg'), false);
  assert.equal((await active()).row, row, 'the focus is back on the row');

  // Enter in a text field saves the dialog; the focus comes back to the redrawn row
  await page.keyboard.press('Enter');
  await inDialog('iDlg');
  await page.focus('#fNote');
  await page.keyboard.type('נשמר באנטר');
  await page.keyboard.press('Enter');
  await stored((d) => d.items.some((i) => i.id === row && i.note === 'נשמר באנטר'));
  assert.equal(await page.isVisible('#iDlg'), false);
  assert.equal((await active()).row, row);

  // a person is opened, changed and deleted by keyboard alone
  await page.click('[name=tab][value=ppl] + span');
  await page.focus('[name=tab][value=ppl]');
  await tabTo('#pRows tr[data-id]');
  const person = (await active()).row;
  await page.keyboard.press('Enter');
  await inDialog('pDlg');
  await tabTo('#gDel');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#askDlg:not([hidden])');
  // a destructive question starts on the safe answer: Enter, Enter does not delete
  await waitFor(async () => (await active()).id === 'askNo');
  await page.keyboard.press('Shift+Tab');
  await waitFor(async () => (await active()).id === 'askYes');
  await page.keyboard.press('Enter');
  await stored((d) => !d.people.some((p) => p.id === person));
});

test('a field the user is already in keeps the focus when the dialog has opened', async () => {
  await page.click('[name=tab][value=now] + span');
  // Clicked and focused in one go, well within the moment the dialog waits before its own focus;
  // text typed then must land where the user is, not in the dialog's first field.
  await page.evaluate(() => {
    document.querySelector('#nowList .it [data-ck]').click();
    document.getElementById('cNote').focus();
  });
  await new Promise((r) => setTimeout(r, 150));
  assert.equal((await active()).id, 'cNote');
  await page.keyboard.type('הוקלד');
  assert.equal(await page.inputValue('#cNote'), 'הוקלד');
  await page.keyboard.press('Escape');
  await page.click('#askYes');
  assert.equal(await page.isVisible('#cDlg'), false);
});

test('deleting a check from the history keeps the focus in the list', async () => {
  await page.click('[name=tab][value=all] + span');
  const id = storedData(app).items.find((i) => i.checks.length >= 2).id;
  const n = storedData(app).items.find((i) => i.id === id).checks.length;
  await page.click(`#aRows tr[data-id="${id}"]`);
  await inDialog('iDlg');
  await page.focus('#fHist [data-del] >> nth=0');
  await page.keyboard.press('Enter');
  await stored((d) => d.items.find((i) => i.id === id).checks.length === n - 1);
  const a = await active();
  assert.ok(a.del !== null && a.dlg === 'iDlg', JSON.stringify(a));
  await page.keyboard.press('Escape');
});

test('screen readers: buttons name their item, the count cards say they are pressed, each tab is read once', async () => {
  await page.click('[name=tab][value=now] + span');
  const title = await page.textContent('#nowList .it >> nth=0 >> .tt b');
  const row = await page.locator('#nowList .it').first().ariaSnapshot();
  // and their owner, since a register holds many items alike
  const owner = (await page.textContent('#nowList .it >> nth=0 >> .tt .mini')).split(' · ')[0];
  assert.ok(owner, 'the first item has an owner');
  assert.ok(row.includes(`button "✓ נבדק: ${title} · ${owner}"`), row);
  assert.ok(row.includes(`button "עריכה: ${title} · ${owner}"`), row);

  await page.click('#cards [data-f="soon"]');
  const cards = await page.locator('#cards').ariaSnapshot();
  assert.match(cards, /button "🔔 מתקרב \d+" \[pressed\]/);
  assert.equal((cards.match(/\[pressed\]/g) || []).length, 1, cards);
  await page.click('#cards [data-f="soon"]');
  assert.doesNotMatch(await page.locator('#cards').ariaSnapshot(), /\[pressed\]/);

  const tabs = await page.locator('.seg').ariaSnapshot();
  assert.deepEqual(tabs.split('\n').map((l) => l.trim()), [
    '- radiogroup "מה רואים":',
    '- radio "🔔 מה צריך לבדוק" [checked]',
    '- radio "📜 כל הפריטים"',
    '- radio "👥 אנשים ומקומות"',
    '- radio "⚙️ הגדרות"',
  ]);
  await context.close();
});
