// A register far longer than a window: the long lists put only the rows near the visible part
// into the page, so scrolling, searching, clicking and ticking must still reach every row.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTolvik, launchBrowser, openPage, api, storedData, waitFor } = require('./harness');

let app, browser, page;

before(async () => {
  app = await startTolvik();
  browser = await launchBrowser();
  const people = Array.from({ length: 400 }, (_, n) => ({ id: 'p' + n, name: 'משפחה ' + n }));
  // every item late and ordered by due date: item n was last checked n days after the first
  const items = Array.from({ length: 1500 }, (_, n) => ({
    id: 'i' + n, kind: 'mezuzah', owner: 'p' + (n % 400), label: 'חדר ' + n,
    checks: [{ date: new Date(Date.UTC(2000, 0, 1 + n)).toISOString().slice(0, 10), by: 'הרב', result: 'ok' }],
  }));
  await api(app, 'data', { people, items, settings: {} });
  ({ page } = await openPage(browser, app, { accepted: true }));
});

after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
});

const rowsShown = (sel) => page.$$eval(sel, (els) => els.length);

test('the now list scrolls to its last row and a click there opens that item', async () => {
  assert.equal(await page.textContent('#nowT'), 'צריך לבדוק (1500)');
  assert.ok((await rowsShown('#nowList .it')) < 100, 'only the rows near the window are in the page');
  const fullHeight = await page.evaluate(() => document.getElementById('nowList').scrollHeight);
  await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
  await page.waitForSelector('#nowList .it[data-id="i1499"]');
  assert.equal(await page.evaluate(() => document.getElementById('nowList').scrollHeight), fullHeight, 'the list keeps its height');
  await page.click('#nowList .it[data-id="i1499"] .tt');
  assert.equal(await page.textContent('#iT'), '✏️ מזוזה · חדר 1499');
  await page.keyboard.press('Escape');
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.waitForSelector('#nowList .it[data-id="i0"]');
});

test('the first drawing holds the rows in view, and the spare rows below come right after it', async () => {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'he-IL' });
  const fresh = await context.newPage();
  // the rows in the page, and the list's height, at the moment the window is drawn
  await fresh.addInitScript(() => {
    new MutationObserver((list, obs) => {
      if (!document.body || !document.body.hasAttribute('data-ready')) return;
      obs.disconnect();
      const box = document.getElementById('nowList');
      window.atReady = { rows: box.querySelectorAll('.it').length, height: box.scrollHeight };
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-ready'] });
  });
  await fresh.goto(app.url);
  await fresh.waitForSelector('body[data-ready]');
  const inView = await fresh.$$eval('#nowList .it', (els) => els.filter((e) => e.getBoundingClientRect().top < innerHeight).length);
  const atReady = await fresh.evaluate(() => window.atReady);
  assert.equal(atReady.rows, inView, 'no row past the view in the first drawing');
  await fresh.waitForFunction((n) => document.querySelectorAll('#nowList .it').length > n, atReady.rows);
  assert.equal(await fresh.evaluate(() => document.getElementById('nowList').scrollHeight), atReady.height, 'the list keeps its height');
  const ids = await fresh.$$eval('#nowList .it', (els) => els.map((e) => e.getAttribute('data-id')));
  assert.deepEqual(ids, ids.map((_, n) => 'i' + n), 'the rows follow on in order');
  await context.close();
});

test('the all-items table scrolls inside its frame, and a search draws from the top', async () => {
  await page.click('[name=tab][value=all] + span');
  assert.ok((await rowsShown('#aRows tr[data-id]')) < 100);
  await page.$eval('[data-p=all] .tbl', (f) => { f.scrollTop = f.scrollHeight; });
  // the end of the list is drawn: a spacer above the rows, none below the last one
  await waitFor(() => page.$eval('#aRows', (b) => b.firstElementChild.matches('.gap') && b.lastElementChild.hasAttribute('data-id')));
  const last = await page.$eval('#aRows', (b) => b.lastElementChild.querySelector('td:nth-child(3)').textContent);
  // sorted by the owner's name followed by the kind key
  const keys = Array.from({ length: 400 }, (_, n) => 'משפחה ' + n + 'mezuzah').sort(new Intl.Collator('he').compare);
  assert.equal(last + 'mezuzah', keys[keys.length - 1]);
  await page.fill('#aQ', 'חדר 1234');
  assert.deepEqual(await page.$$eval('#aRows tr[data-id]', (r) => r.map((e) => e.getAttribute('data-id'))), ['i1234']);
  await page.fill('#aQ', '');
  assert.ok((await rowsShown('#aRows tr[data-id]')) > 5);
});

test('ticks in a long scribe list survive scrolling, and only the ticked items are recorded', async () => {
  await page.click('#soferBtn');
  await page.waitForSelector('#sDlg:not([hidden])');
  await page.click('#sNone');
  await page.$eval('#sList', (l) => { l.scrollTop = l.scrollHeight; });
  await page.waitForSelector('#sList input[value="i1499"]');
  await page.check('#sList input[value="i1499"]');
  await page.$eval('#sList', (l) => { l.scrollTop = 0; });
  await page.waitForSelector('#sList input[value="i0"]');
  assert.equal(await page.isChecked('#sList input[value="i0"]'), false, 'untick all reached the rows out of sight');
  await page.check('#sList input[value="i0"]');
  await page.$eval('#sList', (l) => { l.scrollTop = l.scrollHeight; });
  await page.waitForSelector('#sList input[value="i1499"]');
  assert.equal(await page.isChecked('#sList input[value="i1499"]'), true);
  await page.click('#sDone');
  assert.match(await page.textContent('#askText'), /^שני פריטים/);
  await page.click('#askYes');
  const d = await waitFor(() => { const x = storedData(app); return x.items.filter((i) => i.checks.length === 2).length === 2 && x; });
  assert.deepEqual(d.items.filter((i) => i.checks.length === 2).map((i) => i.id), ['i0', 'i1499']);
});
