// The main window as a synagogue beadle and a household use it: a pasul check, narrow windows
// (800 x 600, and 640 x 400 at device scale 2 for 200% zoom), the message bar over dialogs, the
// sample, undo, search and filters, errors next to their fields, keyboard and screen-reader
// names, Hebrew counts, wording, and a window whose program was restarted.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTolvik, launchBrowser, api, tokenOf, storedData, waitFor } = require('./harness');
const Core = require('../../web/core.js');

let app, browser;
before(async () => {
  app = await startTolvik();
  browser = await launchBrowser();
  await api(app, 'accept', {});
});
after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
});

const NARROW = [[800, 600, 1], [640, 400, 2]];
// an 800 x 600 screen at 200% zoom
const SMALLEST = [400, 300, 2];
const day = (monthsBack) => { const d = new Date(); d.setMonth(d.getMonth() - monthsBack); return d.toISOString().slice(0, 10); };
const FIRST = ['משה', 'יוסף', 'אהרן', 'דוד', 'שמואל', 'בנימין', 'צבי', 'אליהו'];
const LAST = ['כהן', 'לוי', 'מזרחי', 'אברהם', 'פרץ'];

// 40 owners in an order of entry that is not the alphabet's, 300 items, a third of them late
function beadle() {
  const people = [];
  for (let n = 0; n < 40; n++) people.push({ id: 'p' + n, name: `${FIRST[(n * 3) % 8]} ${LAST[n % 5]} ${40 - n}`, phone: '050-' + (1000000 + n), note: n % 4 ? '' : 'גבאי ראשון של בית הכנסת' });
  const items = [];
  for (let n = 0; n < 300; n++) {
    items.push({ id: 'i' + n, kind: n % 3 ? 'mezuzah' : 'tefillin', owner: 'p' + (n % 40),
      label: n % 3 ? Core.PLACES[n % 10] + ' ' + n : 'של ראש ' + n,
      checks: [{ date: day(n % 3 === 0 ? 50 : 6), by: 'הרב', result: 'ok', note: '', cost: 0 }] });
  }
  return { people, items, settings: { name: 'בית הכנסת', tef: 42, mez: 42, other: 42, soon: 60, sofer: 'הרב', soferPhone: '' } };
}
// a household: six people, fourteen items, all fine but one late
function household() {
  const people = ['הבית', 'אבא', 'משה', 'דוד', 'יעקב', 'סבא'].map((name, n) => ({ id: 'h' + n, name, phone: '', note: '' }));
  const items = [];
  for (let n = 0; n < 14; n++) {
    items.push({ id: 'k' + n, kind: n < 4 ? 'tefillin' : 'mezuzah', owner: 'h' + (n % 6), label: n < 4 ? 'של ראש' : Core.PLACES[n % 10],
      checks: [{ date: day(n === 0 ? 50 : 3), by: 'הרב', result: 'ok', note: '', cost: 0 }] });
  }
  return { people, items, settings: { name: 'הבית', tef: 42, mez: 42, other: 42, soon: 60, sofer: '', soferPhone: '' } };
}

async function withRegister(doc) {
  const r = await api(app, 'data', doc);
  assert.ok(r.ok !== false, 'the register is stored');
}
async function open([width, height, scale] = [1280, 800, 1], { settled = true } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale, locale: 'he-IL' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(app.url);
  await page.waitForSelector(settled ? 'body[data-settled]' : 'body[data-ready]');
  return { page, context, errors };
}
const stored = (fn) => waitFor(() => { const d = storedData(app); return fn(d) && d; });
const tab = (page, t) => page.click(`.seg input[value=${t}]`, { force: true });
const toastText = (page) => page.textContent('#toastText');
const boxOf = (page, sel) => page.$eval(sel, (e) => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
const meets = (a, b) => a.w && b.w && Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x) > 1 && Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y) > 1;

test('a pasul check flags the item in every view until a later check, and the reminders count it', async () => {
  await withRegister(household());
  const { page, context } = await open(NARROW[0]);
  // a fine mezuzah found pasul
  await page.click('#cards [data-f="ok"]');
  await page.click('#nowList .it[data-id="k5"] [data-ck]');
  await page.check('#cRes input[value="bad"]', { force: true });
  await page.click('#cSave');
  await page.waitForSelector('#cDlg', { state: 'hidden' });
  await waitFor(async () => /נרשם/.test(await toastText(page)));
  const said = await toastText(page);
  assert.doesNotMatch(said, /✓ נרשם\. הבדיקה הבאה/);
  assert.match(said, /פסול/);
  await page.click('#cards [data-f="ok"]');
  const first = await page.$eval('#nowList .it', (e) => ({ id: e.getAttribute('data-id'), text: e.textContent }));
  assert.equal(first.id, 'k5', 'the pasul item is first among what needs checking');
  assert.match(first.text, /⚠️ פסול — להחליף/);
  await tab(page, 'all');
  assert.match(await page.textContent('#aRows tr[data-id="k5"]'), /⚠️ פסול — להחליף/);
  await tab(page, 'ppl');
  await page.click('#soferBtn');
  assert.equal(await page.isChecked('#sList input[value="k5"]'), true, 'pre-ticked for the scribe');
  await context.close();
  // the start-up reminder counts the late one and the pasul one
  const again = await open(NARROW[0]);
  assert.match(await toastText(again.page), /שני פריטים/);
  await again.context.close();
  const d = storedData(app);
  assert.equal(Core.remindSummary(Core.normalize(d)).items.filter((e) => e.due && e.due <= Core.today()).length, 2);
  // a later check with another result clears the flag
  const late = await open(NARROW[0]);
  await late.page.click('#nowList .it[data-id="k5"] [data-ck]');
  await late.page.check('#cRes input[value="replaced"]', { force: true });
  await late.page.click('#cSave');
  await waitFor(async () => !(await late.page.$('#nowList .it[data-id="k5"]')));
  await late.context.close();
});

for (const size of [...NARROW, SMALLEST]) {
  test(`at ${size[0]} x ${size[1]} (scale ${size[2]}) no column of a view is squeezed away`, async () => {
    await withRegister(beadle());
    const { page, context } = await open(size);
    const widths = async (sel) => {
      const w = await page.$$eval(sel, (els) => els.slice(0, 5).map((e) => e.getBoundingClientRect().width));
      assert.ok(w.length > 0, 'rows drawn: ' + sel);
      return w;
    };
    const cut = (sel) => page.$$eval(sel, (els) => els.slice(0, 8).filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent));
    // the now view: a title is never cut before its place
    assert.deepEqual(await cut('#nowList .it .tt b'), []);
    // the start-up reminder leaves most of the window in view, its buttons inside it
    assert.equal(await page.isVisible('#toast'), true, 'the start-up reminder shows');
    const bar = await page.$eval('#toast', (t) => {
      const r = t.getBoundingClientRect();
      const inside = [...t.querySelectorAll('button')].every((b) => {
        const x = b.getBoundingClientRect();
        return x.left >= 0 && x.right <= innerWidth && x.top >= r.top && x.bottom <= r.bottom;
      });
      return { share: r.height / innerHeight, bottom: r.bottom, inside };
    });
    assert.ok(bar.share <= 0.4, `the bar takes ${Math.round(bar.share * 100)}% of the window's height`);
    assert.ok(bar.bottom <= size[1] && bar.inside, 'the bar and its buttons lie inside the window');
    await page.click('#toastX');
    await tab(page, 'all');
    for (const w of await widths('#aRows tr[data-id] td:nth-child(2)')) assert.ok(w >= 120, `the item's title has ${w} px`);
    for (const w of await widths('#aRows tr[data-id] td:nth-child(3)')) assert.ok(w >= 80, `the owner has ${w} px`);
    assert.deepEqual(await cut('#aRows tr[data-id] td:nth-child(2) b'), []);
    await tab(page, 'ppl');
    for (const w of await widths('#pRows tr[data-id] td:nth-child(1)')) assert.ok(w >= 100, `a name has ${w} px`);
    for (const w of await widths('#pRows tr[data-id]:nth-child(4n+1) td:nth-child(3)')) assert.ok(w >= 80, `a note has ${w} px`);
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), 'no sideways scrolling');
    await context.close();
  });
}

test('the message bar never covers an open dialog, and a dialog\'s error closes with it', async () => {
  await withRegister(beadle());
  const { page, context } = await open([1000, 800, 1], { settled: true });
  assert.equal(await page.isVisible('#toast'), true, 'the start-up reminder shows');
  await page.click('#nowList .it [data-ed]');
  await page.waitForSelector('#iDlg:not([hidden])');
  const bar = await boxOf(page, '#toast');
  for (const b of await page.$$('#iDlg .foot button')) {
    const r = await b.evaluate((e) => { const x = e.getBoundingClientRect(); return { x: x.left, y: x.top, w: x.width, h: x.height }; });
    assert.ok(!meets(bar, r), 'the bar stands clear of the dialog\'s buttons');
  }
  // a wrong date's message belongs to the item dialog
  await page.fill('#fSince', '31.2.2020');
  await page.click('#fSave');
  await page.click('#iDlg .foot [data-close]');
  if (await page.isVisible('#askDlg')) await page.click('#askYes');
  await page.waitForSelector('#iDlg', { state: 'hidden' });
  assert.equal(await page.$eval('#toast', (t) => t.hidden || !t.classList.contains('bad')), true, 'no red message outlives its dialog');
  await context.close();
});

test('the sample goes with its settings in one action, and the first-run question has one button per choice', async () => {
  await withRegister({ people: [], items: [], settings: Core.blank().settings });
  const { page, context } = await open(NARROW[0]);
  await page.click('#e2');
  await stored((d) => d.items.length > 0);
  assert.equal(await page.isVisible('#toastBtns button:has-text("🧹")'), true, 'the sample\'s message offers to remove it');
  await tab(page, 'set');
  await page.click('#sClearSample');
  await page.click('#askYes');
  const d = await stored((x) => x.items.length === 0);
  assert.deepEqual(d.people, []);
  assert.deepEqual(d.settings, Core.blank().settings, 'the household and the scribe of the sample are gone');
  await context.close();
  // the first-run question (after the terms): a choice, not two ways to say the same
  const first = await page.context().browser().newContext({ viewport: { width: 800, height: 600 } });
  await first.close();
  const texts = await (async () => {
    const r = await open(NARROW[0]);
    await r.page.evaluate(() => Base.ask('x', 'y', '🧪 עם דוגמה', null, { label: '➕ להתחיל ריק' }, { noCancel: true }));
    const t = await r.page.$$eval('#askDlg .foot button', (bs) => bs.filter((b) => !b.hidden).map((b) => b.textContent));
    await r.context.close();
    return t;
  })();
  assert.deepEqual(texts, ['🧪 עם דוגמה', '➕ להתחיל ריק']);
});

test('deleting an item, a person or a check, and "all kosher", can be taken back exactly', async () => {
  const doc = household();
  await withRegister(doc);
  const { page, context } = await open(NARROW[1]);
  const before = JSON.stringify(Core.normalize(storedData(app)));
  const undo = async () => {
    await page.waitForSelector('#toastBtns button:has-text("↩ לבטל")');
    await page.click('#toastBtns button:has-text("↩ לבטל")');
    await stored((d) => JSON.stringify(Core.normalize(d)) === before);
  };
  // an item
  await tab(page, 'all');
  await page.click('#aRows tr[data-id="k3"]');
  await page.click('#fDel');
  await waitFor(() => page.evaluate(() => document.activeElement.id === 'askNo'));
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'ביטול', 'the safe answer has the focus');
  await page.click('#askYes');
  await stored((d) => !d.items.some((i) => i.id === 'k3'));
  await undo();
  // a person
  await tab(page, 'ppl');
  await page.click('#pRows tr[data-id="h2"]');
  await page.click('#gDel');
  await page.click('#askYes');
  await stored((d) => !d.people.some((p) => p.id === 'h2'));
  await undo();
  // a check, from the item's history
  await tab(page, 'all');
  await page.click('#aRows tr[data-id="k1"]');
  await page.click('#fHist [data-del="0"]');
  await stored((d) => d.items.find((i) => i.id === 'k1').checks.length === 0);
  await page.click('#iDlg .foot [data-close]');
  await undo();
  // all back from the scribe
  await page.click('#soferBtn');
  await page.click('#sAll');
  await page.click('#sDone');
  await page.click('#askYes');
  await stored((d) => d.items.every((i) => i.checks.length === 2));
  await undo();
  await context.close();
});

test('the page object gives the import a snapshot and an undo offer', async () => {
  await withRegister(household());
  const { page, context } = await open(NARROW[0]);
  await page.evaluate(() => {
    const p = Main.page;
    const before = p.snapshot();
    Main.state.D.items.length = 0;
    p.changed();
    p.offerUndo(before, '✓ נוספו 0 פריטים.');
  });
  await stored((d) => d.items.length === 0);
  assert.equal(await toastText(page), '✓ נוספו 0 פריטים.');
  await page.click('#toastBtns button:has-text("↩ לבטל")');
  await stored((d) => d.items.length === 14);
  await context.close();
});

test('a long register has ways in: search and owner in the now view, search in the scribe list, status and sorting in all items', async () => {
  await withRegister(beadle());
  const { page, context } = await open(NARROW[0]);
  const ids = (sel) => page.$$eval(sel, (els) => els.map((e) => e.getAttribute('data-id')));
  await page.fill('#nQ', 'של ראש 3');
  const found = await ids('#nowList .it[data-id]');
  assert.ok(found.length > 0 && found.every((id) => /^i3/.test(id)), found.join());
  assert.match(await page.textContent('#nowT'), /\(\d+\)/);
  await page.fill('#nQ', '');
  // the owner list fills as it takes the focus, as it does under the pointer or the keyboard
  await page.focus('#nP');
  await page.selectOption('#nP', 'p0');
  const own = await ids('#nowList .it[data-id]');
  assert.ok(own.length > 0 && own.every((id) => Number(id.slice(1)) % 40 === 0), own.join());
  // the counts on the cards follow the filter
  const cards = await page.$$eval('#cards .kc .n', (e) => e.reduce((s, n) => s + Number(n.textContent), 0));
  assert.equal(cards, Math.ceil(300 / 40));
  await page.selectOption('#nP', '*');
  await page.click('#soferBtn');
  await page.fill('#sQ', 'דלת הכניסה');
  const picks = await page.$$eval('#sList .pk', (els) => els.map((e) => e.textContent));
  assert.ok(picks.length > 0 && picks.every((t) => t.includes('דלת הכניסה')));
  await page.click('#sDlg .x');
  await tab(page, 'all');
  await page.selectOption('#aS', 'late');
  assert.equal((await ids('#aRows tr[data-id]')).length, 100);
  await page.click('th [data-sort="what"]');
  const titles = await page.$$eval('#aRows tr[data-id] .what', (e) => e.map((x) => x.textContent));
  assert.deepEqual(titles, [...titles].sort(new Intl.Collator('he').compare));
  assert.equal(await page.getAttribute('th:has([data-sort="what"])', 'aria-sort'), 'ascending');
  await context.close();
});

test('what is wrong is said next to the field, with aria-invalid, also while it has the focus', async () => {
  await withRegister(household());
  const { page, context } = await open(NARROW[0]);
  await tab(page, 'ppl');
  await page.click('#pAdd');
  await page.click('#gSave');
  assert.equal(await page.getAttribute('#gName', 'aria-invalid'), 'true');
  const msg = await page.$eval('#gName', (e) => { const id = e.getAttribute('aria-describedby'); const m = id && document.getElementById(id); return m ? m.textContent : ''; });
  assert.match(msg, /שם/);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'gName');
  await page.click('#pDlg .foot [data-close]');
  await tab(page, 'all');
  await page.click('#aRows tr[data-id]');
  await page.fill('#fSince', '40.1.2020');
  await page.click('#fSave');
  assert.equal(await page.getAttribute('#fSince', 'aria-invalid'), 'true');
  await page.focus('#fSince');
  const look = await page.$eval('#fSince', (e) => { const s = getComputedStyle(e); return s.borderColor + ' ' + s.outlineColor; });
  assert.match(look, /rgb\(255, 1\d\d, 1\d\d\)|rgb\(2[0-5]\d, [0-9]{1,2}, [0-9]{1,2}\)/, 'red while focused: ' + look);
  assert.ok(await page.isVisible('#fSince ~ .ferr, .dayrow:has(#fSince) ~ .ferr'), 'the message shows by the field');
  await context.close();
});

test('row buttons name the owner, the focus stays on the rows, and the owner list is in Hebrew order', async () => {
  await withRegister(beadle());
  const { page, context } = await open(NARROW[0]);
  const label = await page.getAttribute('#nowList .it[data-id="i0"] [data-ck]', 'aria-label');
  assert.ok(label.includes(Core.normalize(beadle()).people[0].name), label);
  await page.focus('#nowList .it[data-id="i0"] [data-ck]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#cDlg:not([hidden])');
  await page.click('#cSave');
  await page.waitForSelector('#cDlg', { state: 'hidden' });
  assert.ok(await page.evaluate(() => !!document.activeElement.closest('#nowList [data-id]')), 'after a check the focus is on a row');
  await tab(page, 'all');
  await page.focus('#aRows tr[data-id]');
  const next = await page.$eval('#aRows tr[data-id]:nth-child(2)', (e) => e.getAttribute('data-id'));
  await page.keyboard.press('Enter');
  await page.click('#fDel');
  await page.click('#askYes');
  await page.waitForSelector('#iDlg', { state: 'hidden' });
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-id')), next, 'after a delete the focus is on the next row');
  await page.click('#addBtn2');
  // the kind tiles are read once each
  assert.deepEqual((await page.locator('#fKind').ariaSnapshot()).split('\n').map((l) => l.trim()),
    ['- radiogroup "סוג":', '- radio "📿 תפילין"', '- radio "📜 מזוזה" [checked]', '- radio "📖 אחר"']);
  const names = await page.$$eval('#fOwner option', (o) => o.filter((x) => x.value && x.value !== '+').map((x) => x.textContent));
  assert.deepEqual(names, [...names].sort(new Intl.Collator('he').compare));
  await context.close();
});

test('counts read as Hebrew has them', async () => {
  const doc = household();
  await withRegister(doc);
  const { page, context } = await open(NARROW[0]);
  assert.match(await toastText(page), /^🔔 יש פריט אחד שכדאי לבדוק\./);
  await page.click('#soferBtn');
  await page.click('#sNone');
  await page.check('#sList input[value="k0"]');
  await page.click('#sDone');
  assert.match(await page.textContent('#askText'), /^פריט אחד יסומן כנבדק היום/);
  await page.click('#askYes');
  assert.equal(await toastText(page), '✓ נרשמה בדיקה אחת.');
  await context.close();
});

test('wording: the calendar hint, an empty search, the purchase date, one name for adding, calm confirmations', async () => {
  await withRegister(household());
  const { page, context } = await open(NARROW[0]);
  const adds = await page.$$eval('#addBtn, #addBtn2', (b) => b.map((x) => x.textContent));
  assert.deepEqual(adds, ['➕ פריט חדש', '➕ פריט חדש']);
  await tab(page, 'all');
  await page.fill('#aQ', 'אין כזה');
  assert.match(await page.textContent('#aRows'), /לא נמצאו פריטים/);
  await page.click('#addBtn2');
  assert.equal(await page.textContent('#iT'), '➕ פריט חדש');
  assert.match(await page.textContent('#fSinceHint'), /^.{12,}\.$/);
  assert.doesNotMatch(await page.textContent('#fSinceHint'), /^אם לא ידוע מתי נבדק\.$/);
  await context.close();
  const ics = await open(NARROW[0]);
  await ics.page.click('#icsBtn');
  await waitFor(async () => /לוחצים עליו פעמיים/.test(await toastText(ics.page)));
  await ics.page.click('#soferBtn');
  await ics.page.click('#sDone');
  assert.equal(await ics.page.getAttribute('#askYes', 'class'), 'btn gold', 'a harmless confirmation is not an alarm');
  await ics.context.close();
});

test('a window whose program was restarted says so, reloads onto the running copy, and offers its unsaved change again', async () => {
  await withRegister(household());
  const { page, context } = await open(NARROW[0]);
  // another start of the program: the window's token is refused from now on
  await app.stop();
  const home = app.home;
  app = await startTolvik(home);
  // every text the message bar shows until the window reloads
  await page.evaluate(() => {
    window.shownToasts = [];
    const bar = document.getElementById('toastText');
    new MutationObserver(() => window.shownToasts.push(bar.textContent)).observe(bar, { childList: true, characterData: true, subtree: true });
  });
  await page.click('#nowList .it[data-id="k0"] [data-ck]');
  await page.click('#cSave');
  // it never shows the change as done
  await waitFor(async () => /הופעלה מחדש/.test(await toastText(page).catch(() => '')), 10000);
  const shown = await page.evaluate(() => window.shownToasts);
  assert.ok(shown.every((t) => !/✓|נרשם/.test(t)), `nothing said the check was recorded: ${JSON.stringify(shown)}`);
  await page.waitForSelector('#askDlg:not([hidden])', { timeout: 10000 });
  assert.match(await page.textContent('#askText'), /לא נשמר/);
  await page.click('#askYes');
  await stored((d) => d.items.find((i) => i.id === 'k0').checks.length === 2);
  await context.close();
});
