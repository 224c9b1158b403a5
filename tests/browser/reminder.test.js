// The reminder at log-in in the main window: its offer after the start-up reminder, the switch in
// the settings, and the summary that follows each save while it is on.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTolvik, launchBrowser, openPage, api, waitFor } = require('./harness');

let app, browser;
const entry = () => path.join(app.home, '.config', 'autostart', 'example.tolvik.Tolvik-remind.desktop');
const summaryFile = () => path.join(app.configDir, 'remind.json');
const prefs = () => JSON.parse(fs.readFileSync(path.join(app.configDir, 'prefs.json'), 'utf8'));
const late = {
  people: [{ id: 'p1', name: 'אבא' }],
  items: [{ id: 'a', kind: 'tefillin', label: 'של ראש', owner: 'p1', since: '2000-01-01' },
    { id: 'b', kind: 'mezuzah', label: 'מטבח', since: '2099-01-01' }]
};

before(async () => {
  app = await startTolvik();
  browser = await launchBrowser();
  await api(app, 'data', late);
});

after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
});

test('the start-up reminder offers the reminder once, until it is answered', async () => {
  let { page, context, errors } = await openPage(browser, app, { accepted: true });
  await page.waitForSelector('#toast:not([hidden])');
  assert.equal(await page.textContent('#toastText'), '🔔 יש פריט אחד שכדאי לבדוק. אפשר לקבל תזכורת גם כשהתוכנה סגורה.');
  assert.deepEqual(await page.$$eval('#toastBtns button', (b) => b.map((e) => e.textContent)),
    ['📋 רשימה לסופר', '🔔 להזכיר', 'לא, תודה']);
  await page.click('#toastBtns button:has-text("לא, תודה")');
  await waitFor(() => prefs().remind === false);
  assert.equal(fs.existsSync(entry()), false);
  assert.deepEqual(errors, []);
  await context.close();

  // answered: the start-up reminder alone
  ({ page, context, errors } = await openPage(browser, app));
  await page.waitForSelector('#toast:not([hidden])');
  assert.equal(await page.textContent('#toastText'), '🔔 יש פריט אחד שכדאי לבדוק.');
  assert.deepEqual(await page.$$eval('#toastBtns button', (b) => b.map((e) => e.textContent)), ['📋 רשימה לסופר']);
  await context.close();
});

test('the switch writes the log-in entry, and each save then sends the summary', async () => {
  const { page, context, errors } = await openPage(browser, app);
  await page.click('text=⚙️ הגדרות');
  assert.equal(await page.isChecked('#sRemind'), false);
  assert.match(await page.textContent('#sRemindHint'), /פעם ביום/);
  await page.check('#sRemind');
  await waitFor(() => fs.existsSync(entry()) && fs.existsSync(summaryFile()));
  assert.match(fs.readFileSync(entry(), 'utf8'), /\nExec="[^"]+" --remind\n/);
  assert.equal(prefs().remind, true);
  assert.deepEqual(JSON.parse(fs.readFileSync(summaryFile(), 'utf8')), {
    soon: 60, items: [{ due: '2003-07-01', name: 'תפילין · של ראש · אבא' }, { due: '2102-07-01', name: 'מזוזה · מטבח' }]
  });

  // a change of the register is followed by its summary
  await page.fill('#sSoon', '30');
  await waitFor(() => JSON.parse(fs.readFileSync(summaryFile(), 'utf8')).soon === 30);

  // a summary that was lost is made again when a window starts
  fs.rmSync(summaryFile());
  const again = await openPage(browser, app);
  await waitFor(() => fs.existsSync(summaryFile()));
  assert.equal(JSON.parse(fs.readFileSync(summaryFile(), 'utf8')).soon, 30);
  assert.deepEqual(again.errors, []);
  await again.context.close();

  await page.uncheck('#sRemind');
  // the entry goes first, then the answer is stored
  await waitFor(() => !fs.existsSync(entry()) && prefs().remind === false);
  const before = fs.readFileSync(summaryFile(), 'utf8');
  await page.fill('#sSoon', '20');
  await waitFor(async () => (await api(app, 'state')).data.settings.soon === 20);
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(fs.readFileSync(summaryFile(), 'utf8'), before, 'no summary while it is off');
  assert.deepEqual(errors, []);
  await context.close();
});
