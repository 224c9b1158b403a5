// Layout at the two window sizes the program is used at: nothing overlaps or runs out of the
// window, the signature footer never covers the message bar, and screenshots to look at.
// Screenshots go to SHOT_DIR (default: a folder under the system temp folder).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startTolvik, launchBrowser, openPage, api, storedData, waitFor } = require('./harness');
const Core = require('../../web/core.js');

const shotDir = process.env.SHOT_DIR || fs.mkdtempSync(path.join(os.tmpdir(), 'tolvik-shots-'));
let app, browser;

before(async () => {
  app = await startTolvik();
  browser = await launchBrowser();
  const { page, context } = await openPage(browser, app, { accepted: true });
  await page.click('#e2');
  await waitFor(() => storedData(app).items.length === 9);
  await context.close();
  fs.mkdirSync(shotDir, { recursive: true });
  console.log(`screenshots in ${shotDir}`);
});

after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
});

// pairs of visible boxes among the elements that overlap by more than a pixel
function overlaps(page, selector) {
  return page.$$eval(selector, (els) => {
    const boxes = els.map((e) => ({ e, r: e.getBoundingClientRect() })).filter((b) => b.r.width && b.r.height);
    const found = [];
    for (let i = 0; i < boxes.length; i++) {
      for (let j = i + 1; j < boxes.length; j++) {
        const a = boxes[i].r, b = boxes[j].r;
        const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
        const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
        if (w > 1 && h > 1) found.push(`${boxes[i].e.className || boxes[i].e.id} / ${boxes[j].e.className || boxes[j].e.id}`);
      }
    }
    return found;
  });
}

async function fitsWindow(page, selector) {
  return page.$$eval(selector, (els) => els.every((e) => {
    const r = e.getBoundingClientRect();
    return !r.width || (r.left >= -1 && r.right <= innerWidth + 1 && r.top >= -1 && r.bottom <= innerHeight + 1);
  }));
}

for (const [width, height] of [[1400, 900], [1000, 800]]) {
  test(`layout at ${width} x ${height}`, async () => {
    const { page, context, errors } = await openPage(browser, app, { width, height });
    const shot = (name) => page.screenshot({ path: path.join(shotDir, `${width}x${height}-${name}.png`) });
    const noSideScroll = () => page.evaluate(() => document.documentElement.scrollWidth <= innerWidth);

    // the start-up reminder is up: the message bar stands clear above the signature footer
    await page.waitForSelector('#toast:not([hidden])');
    const bar = await page.$eval('#toast', (e) => e.getBoundingClientRect().toJSON());
    const sig = await page.$eval('.sig a', (e) => e.getBoundingClientRect().toJSON());
    assert.ok(bar.bottom <= sig.top, `message bar ends at ${bar.bottom}, signature starts at ${sig.top}`);
    assert.ok(bar.left >= 16 && bar.right <= width - 16);
    assert.equal(sig.height, 54);
    assert.equal(sig.left, 16);
    await shot('now');

    assert.equal(await page.isVisible('.brand .tag'), false, 'the tagline is hidden at 1,400 px or less');
    assert.deepEqual(await overlaps(page, '.top > *'), []);
    assert.ok(await fitsWindow(page, '.top > *'));
    assert.deepEqual(await overlaps(page, '#cards .kc'), []);
    const rows = await page.$$('#nowList .it');
    assert.equal(rows.length, 6);
    for (const row of rows) {
      const cells = await row.$$eval(':scope > *', (els) => els.filter((e) => e.getClientRects().length).map((e) => {
        const r = e.getBoundingClientRect();
        const inner = [...e.querySelectorAll('*')].map((c) => c.getBoundingClientRect());
        return { left: Math.min(r.left, ...inner.map((c) => c.left)), right: Math.max(r.right, ...inner.map((c) => c.right)) };
      }));
      assert.equal(cells.length, width <= 1050 ? 4 : 5, 'the last-check cell is dropped at 1,050 px or less');
      cells.sort((a, b) => a.left - b.left);
      for (let i = 1; i < cells.length; i++) assert.ok(cells[i - 1].right <= cells[i].left + 1, 'row cells do not run into each other');
    }
    assert.ok(await noSideScroll());

    for (const t of ['all', 'ppl', 'set']) {
      await page.click(`[name=tab][value=${t}] + span`);
      assert.ok(await noSideScroll(), `no sideways scrolling in ${t}`);
      await shot(t);
    }
    assert.deepEqual(await overlaps(page, '[data-p=set] .fld'), []);

    await page.click('[name=tab][value=now] + span');
    await page.click('#nowList .it >> nth=0');
    await page.waitForSelector('#iDlg:not([hidden])');
    assert.ok(await fitsWindow(page, '#iDlg .dlg'));
    assert.deepEqual(await overlaps(page, '#iDlg .dlg > :not(.x)'), []);
    // the heading's text keeps clear of the close button above it
    const clear = await page.$eval('#iDlg .dlg', (dlg) => {
      const range = document.createRange();
      range.selectNodeContents(dlg.querySelector('h2'));
      const t = range.getBoundingClientRect(), x = dlg.querySelector('.x').getBoundingClientRect();
      return t.right <= x.left || t.left >= x.right || t.bottom <= x.top || t.top >= x.bottom;
    });
    assert.ok(clear);
    await shot('item');
    await page.click('#fCheck');
    await page.waitForSelector('#cDlg:not([hidden])');
    assert.ok(await fitsWindow(page, '#cDlg .dlg'));
    await shot('check');
    await page.keyboard.press('Escape');
    await page.click('#soferBtn');
    assert.ok(await fitsWindow(page, '#sDlg .dlg'));
    await shot('scribe');
    await page.keyboard.press('Escape');
    await page.click('#aboutBtn');
    assert.ok(await fitsWindow(page, '#about .dlg'));
    await shot('about');
    assert.deepEqual(errors, []);
    await context.close();
  });
}

// The clickable elements whose visible part (clipped by the boxes they scroll in) lies under the
// element `cover` by more than a pixel each way.
function clickablesUnder(page, cover) {
  return page.evaluate((coverSel) => {
    const c = document.querySelector(coverSel);
    if (!c || !c.getClientRects().length) return ['no ' + coverSel];
    const under = c.getBoundingClientRect();
    const sel = 'button, a[href], input:not([type=hidden]), select, textarea, [tabindex]:not([tabindex="-1"]), .it, tr.click, label';
    // under an open dialog only its own elements can be clicked
    const open = document.querySelectorAll('.ov:not([hidden])');
    const scope = open.length ? open[open.length - 1] : document;
    const found = [];
    for (const el of scope.querySelectorAll(sel)) {
      if (c.contains(el) || !el.getClientRects().length || getComputedStyle(el).visibility === 'hidden') continue;
      let r = el.getBoundingClientRect();
      let box = { l: r.left, t: r.top, r: r.right, b: r.bottom };
      for (let p = el.parentElement; p; p = p.parentElement) {
        const s = getComputedStyle(p);
        if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
        const q = p.getBoundingClientRect();
        box = { l: Math.max(box.l, q.left), t: Math.max(box.t, q.top), r: Math.min(box.r, q.right), b: Math.min(box.b, q.bottom) };
      }
      box = { l: Math.max(box.l, 0), t: Math.max(box.t, 0), r: Math.min(box.r, innerWidth), b: Math.min(box.b, innerHeight) };
      const w = Math.min(box.r, under.right) - Math.max(box.l, under.left);
      const h = Math.min(box.b, under.bottom) - Math.max(box.t, under.top);
      if (w > 1 && h > 1) found.push(`${el.tagName.toLowerCase()}#${el.id}.${el.className} "${el.textContent.trim().slice(0, 30)}"`);
    }
    return found;
  }, cover);
}

// A chip cut short shows less than its text.
function cutChips(page, selector) {
  return page.$$eval(selector, (els) => els.filter((e) => e.getClientRects().length && e.scrollWidth > e.clientWidth + 1)
    .map((e) => e.textContent));
}

test('nothing clickable under the message bar or the signature; long rows and four-digit month counts fit', async () => {
  const d = Core.sample();
  for (let n = 0; n < 40; n++) {
    d.items.push({ id: 'x' + n, kind: 'mezuzah', owner: d.people[n % 2].id, label: 'חדר ' + n, note: 'הערה ארוכה למדי על המזוזה ' + n,
      checks: [{ date: '2020-01-0' + (1 + (n % 9)), by: 'הרב', result: 'ok' }] });
  }
  // checked in 1900 every month: late by four-digit months; and a row far longer than the list
  d.items.push({ id: 'old', kind: 'other', owner: d.people[0].id, label: 'ספר ישן', months: 1, checks: [{ date: '1900-01-01', result: 'ok' }] });
  d.people.push({ id: 'long', name: 'ש'.repeat(60) });
  d.items.push({ id: 'wide', kind: 'tefillin', owner: 'long', label: 'ת'.repeat(60) });
  await api(app, 'data', d);

  for (const [width, height] of [[1400, 900], [1000, 800]]) {
    const { page, context, errors } = await openPage(browser, app, { width, height });
    const shot = (name) => page.screenshot({ path: path.join(shotDir, `${width}x${height}-${name}.png`) });
    await page.evaluate(() => document.getElementById('toastX').click());

    // the signature over the page, scrolled from the top to the end
    for (const t of ['now', 'all', 'ppl']) {
      await page.click(`[name=tab][value=${t}] + span`);
      const end = await page.evaluate(() => document.documentElement.scrollHeight - innerHeight);
      for (const y of [0, Math.floor(end / 2), end]) {
        await page.evaluate((top) => window.scrollTo(0, top), y);
        assert.deepEqual(await clickablesUnder(page, '.sig a'), [], `${width}: ${t} at ${y}`);
      }
    }
    await page.click('[name=tab][value=all] + span');
    await shot('all-long');
    assert.ok((await page.$$('[data-p=all] .st')).length > 40);
    assert.deepEqual(await cutChips(page, '[data-p=all] .st'), [], 'four-digit month counts fit');
    assert.match(await page.textContent('#aRows tr[data-id="old"] .st'), /לפני \d{4} חודשים/);

    // a message with a button over each dialog, and over the end of the page
    const message = () => page.evaluate(() => Base.toast('הודעה ארוכה שעומדת מעל החלון, כדי לראות שהיא לא מסתירה שום כפתור שלו.', [{ label: 'כפתור', run() {} }]));
    await page.click('[name=tab][value=now] + span');
    await message();
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    assert.deepEqual(await clickablesUnder(page, '#toast'), [], `${width}: the end of the page`);
    await page.evaluate(() => window.scrollTo(0, 0));
    const dialogs = [
      ['iDlg', () => page.click('#nowList .it >> nth=0 >> .tt')],
      ['cDlg', () => page.click('#nowList .it >> nth=0 >> [data-ck]')],
      ['sDlg', () => page.click('#soferBtn')],
      ['bkDlg', () => page.click('#bkBtn')],
    ];
    for (const [id, openIt] of dialogs) {
      await openIt();
      await page.waitForSelector(`#${id}:not([hidden])`);
      await message();
      assert.deepEqual(await clickablesUnder(page, '#toast'), [], `${width}: ${id}`);
      if (id === 'iDlg') await shot('item-message');
      if (id === 'sDlg') {
        await shot('scribe-long');
        // every row's status chip stays whole beside the long one
        assert.deepEqual(await cutChips(page, '#sList .st'), []);
        const inside = await page.$$eval('#sList .pk', (rows) => rows.every((r) => {
          const a = r.getBoundingClientRect(), s = r.querySelector('.st').getBoundingClientRect();
          return s.left >= a.left - 1 && s.right <= a.right + 1;
        }));
        assert.ok(inside, 'chips inside their rows');
      }
      await page.keyboard.press('Escape');
      await page.waitForSelector(`#${id}`, { state: 'hidden' });
    }
    assert.deepEqual(errors, []);
    await context.close();
  }
});
