// axe-core over every view and dialog of the main window, and over the printed list: no
// violation of impact "serious" or "critical", nor of the lesser rules named here that a
// register's screen-reader users met (nameless headers and headings, a list out of reach).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startTolvik, launchBrowser, openPage, api } = require('./harness');
const Core = require('../../web/core.js');

const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
let app, browser, page, context;

before(async () => {
  app = await startTolvik();
  browser = await launchBrowser();
  await api(app, 'accept', {});
  const d = Core.sample();
  // one item found pasul, so its flag is among what is checked
  d.items[3].checks.push(Core.check({ date: Core.today(), by: 'הרב', result: 'bad' }));
  await api(app, 'data', d);
  ({ page, context } = await openPage(browser, app, { width: 800, height: 600 }));
  await page.addScriptTag({ content: axeSource });
});
after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
});

const NAMED = ['empty-table-header', 'empty-heading', 'scrollable-region-focusable'];
async function serious(where) {
  const found = await page.evaluate(async (named) => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical' || named.includes(v.id))
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
  }, NAMED);
  assert.deepEqual(found, [], where);
}
const tab = (t) => page.click(`.seg input[value=${t}]`, { force: true });
const shut = async (id) => {
  await page.evaluate((x) => Base.close(x), id);
};

test('every view', async () => {
  for (const t of ['now', 'all', 'ppl', 'set']) {
    await tab(t);
    await serious('view ' + t);
  }
  // the empty now view
  await page.evaluate(() => { Main.state.D = Core.blank(); Main.draw(); });
  await tab('now');
  await serious('the empty now view');
  await page.evaluate(() => { location.reload(); });
  await page.waitForSelector('body[data-settled]');
  await page.addScriptTag({ content: axeSource });
});

test('every dialog', async () => {
  await tab('now');
  const dialogs = [
    ['iDlg', () => page.click('#nowList .it [data-ed]')],
    ['cDlg', () => page.click('#nowList .it [data-ck]')],
    ['pDlg', async () => { await tab('ppl'); await page.click('#pAdd'); }],
    ['sDlg', () => page.click('#soferBtn')],
    ['bkDlg', () => page.click('#bkBtn')],
    ['about', () => page.click('#aboutBtn')],
    ['askDlg', () => page.evaluate(() => Base.ask('למחוק?', 'שאלה לבדיקה', '🗑 מחיקה'))],
    ['xDlg', () => page.evaluate(() => { document.getElementById('xText').textContent = 'ייבוא לבדיקה'; document.getElementById('xList').hidden = false; document.getElementById('xList').textContent = 'שורה 2: חסר סוג. '.repeat(200); Base.open('xDlg'); })],
  ];
  for (const [id, openIt] of dialogs) {
    await openIt();
    await page.waitForSelector(`#${id}:not([hidden])`);
    await serious('dialog ' + id);
    await shut(id);
  }
  // a message on the bar, with buttons, inside a dialog and out of one
  await page.evaluate(() => Base.toast('הודעה', [{ label: '↩ לבטל' }]));
  await serious('the message bar');
});

test('the printed list', async () => {
  const r = await api(app, 'print', { data: { data: Core.sample(), ids: [] }, parts: [] });
  assert.equal(r.ok, true);
  const kit = await context.newPage();
  // the print window the server asked for, opened here with printing and closing left undone
  const urls = app.stubLog().match(/^--app=http:\/\/[^\s]*\/kit\?[^\s]*$/gm);
  assert.ok(urls && urls.length, 'a print window was asked for');
  await kit.addInitScript(() => { window.print = () => {}; window.close = () => {}; });
  await kit.goto(urls[urls.length - 1].slice('--app='.length));
  await kit.addScriptTag({ content: axeSource });
  const found = await kit.evaluate(async () => {
    const res = await window.axe.run(document, { resultTypes: ['violations'] });
    return res.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical' ||
      ['landmark-one-main', 'region'].includes(v.id)).map((v) => v.id);
  });
  assert.deepEqual(found, []);
  await kit.close();
});
