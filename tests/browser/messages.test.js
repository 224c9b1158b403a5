// Reminders to owners end to end: a real tolvik whose system opener (xdg-open) is a stub that
// records what it is given, headless Chromium on the main window and the print page.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startTolvik, launchBrowser, openPage, api, waitFor } = require('./harness');

let app, browser, page, context;
const scriptErrors = [];
const shots = process.env.TOLVIK_SHOTS || '';

// A beadle's register: Dov has a late, a pasul and an unknown item and a phone, the synagogue a
// late mezuzah and no phone, Levi only a fine one.
function register() {
  const day = (monthsAgo) => {
    const d = new Date();
    d.setMonth(d.getMonth() - monthsAgo);
    return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');
  };
  const check = (monthsAgo, result = 'ok') => [{ date: day(monthsAgo), by: '', result, note: '', cost: 0 }];
  const item = (id, kind, owner, label, checks) => ({ id, kind, owner, label, note: '', since: '', months: null, checks, off: false });
  return {
    people: [
      { id: 'dov', name: 'דב לוי', phone: '054-6123987', note: '' },
      { id: 'shul', name: 'בית הכנסת', phone: '', note: '' },
      { id: 'levi', name: 'לוי', phone: '03-5123456', note: '' },
    ],
    items: [
      item('t1', 'tefillin', 'dov', 'של ראש', check(50)),
      item('m1', 'mezuzah', 'dov', 'סלון', check(2, 'bad')),
      item('o1', 'other', 'dov', '', []),
      item('m2', 'mezuzah', 'shul', 'דלת הכניסה', check(45)),
      item('m3', 'mezuzah', 'levi', 'מטבח', check(3)),
    ],
    settings: { name: 'קהילת אור', tef: 42, mez: 42, other: 42, soon: 60, sofer: 'הרב יוסף מזרחי', soferPhone: '052-7384615' },
  };
}

// The addresses the stub opener was given, oldest first.
function opened() {
  const out = [];
  for (const block of app.stubLog().split('---\n')) {
    const lines = block.split('\n').filter(Boolean);
    if (lines.length && lines[0].endsWith('/xdg-open')) out.push(lines.slice(1).join('\n'));
  }
  return out;
}

// The application windows the program opened (the stub browser's --app= addresses).
function windows() {
  return [...app.stubLog().matchAll(/^--app=(\S+)$/gm)].map((m) => m[1]);
}

// Sends a reminder through the window's own server call; the server opens one program a second,
// so a send made too soon after the last is tried again.
function send(body) {
  return waitFor(() => page.evaluate((b) => Base.api('/api/message', b).then(() => 'ok', (e) => e.message), body)
    .then((r) => (r === 'ההודעה הקודמת עוד נפתחת. אפשר לנסות שוב בעוד רגע.' ? false : r)), 10000);
}

before(async () => {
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
  assert.deepEqual(scriptErrors, [], 'no script errors in the window');
});

test('the opener gets exactly the address the server builds for each channel, and nothing the page names', async () => {
  const text = 'שלום דב,\n• מזוזה · סלון: ⚠️ פסול — להחליף';
  const body = encodeURIComponent(text);
  assert.equal(await send({ channel: 'whatsapp', phone: '054-6123987', text }), 'ok');
  assert.equal(await send({ channel: 'sms', phone: '054-6123987', text }), 'ok');
  assert.equal(await send({ channel: 'mail', phone: '054-6123987', text, url: 'https://evil.example/', address: 'file:///etc/passwd' }), 'ok');
  // an address in place of the channel, or alone, opens nothing and says why in Hebrew
  assert.equal(await send({ channel: 'https://evil.example/', phone: '054-6123987', text }), 'דרך השליחה לא מוכרת');
  assert.equal(await send({ url: 'https://evil.example/' }), 'דרך השליחה לא מוכרת');
  assert.equal(await send({ channel: 'sms', phone: '', text }), 'למספר הטלפון הזה אי אפשר לשלוח. אפשר לתקן אותו בכרטיס שלו.');
  const subject = encodeURIComponent('תזכורת לבדיקת תפילין ומזוזות');
  await waitFor(() => opened().length >= 3);
  assert.deepEqual(opened(), [
    'https://wa.me/972546123987?text=' + body,
    'sms:972546123987?body=' + body,
    'mailto:?subject=' + subject + '&body=' + body.replace(/%0A/g, '%0D%0A'),
  ]);
});

// The letter of one owner, as the print window shows and prints it: the text as left, on A5.
async function checkLetter(kitAddress, expectText) {
  const letter = await context.newPage();
  await letter.goto(kitAddress.replace('auto=1&', ''));
  assert.equal(await letter.title(), 'מכתב לדב לוי');
  assert.equal(await letter.textContent('.tx'), expectText);
  const pdf = await letter.pdf({ preferCSSPageSize: true });
  if (shots) await letter.screenshot({ path: path.join(shots, 'letter.png') });
  await letter.close();
  const file = path.join(app.home, 'letter.pdf');
  fs.writeFileSync(file, pdf);
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  // A5: 148 by 210 mm, 420 by 595 points
  assert.match(info, /Page size:\s+4(19|20)(\.\d+)? x 59[45](\.\d+)? pts \(A5\)/);
  assert.match(info, /Pages:\s+1\n/);
}

const PACE = 'ההודעה הקודמת עוד נפתחת. אפשר לנסות שוב בעוד רגע.';

// Presses a send button and gives the address the opener got; a press that the server's pace
// turns away (one program a second) is made again.
async function sendBy(locator) {
  const before = opened().length;
  for (;;) {
    if (await page.isVisible('#toast')) await page.click('#toastX');
    await locator.click();
    const r = await waitFor(async () => (opened().length > before ? 'opened'
      : (await page.isVisible('#toast')) && (await page.textContent('#toastText')) === PACE ? 'pace' : false), 10000);
    if (r === 'opened') return opened().at(-1);
  }
}

async function peopleView() {
  await page.click('text=👥 אנשים ומקומות');
  await page.waitForSelector('#pRows tr[data-id]');
}

async function shoot(name) {
  if (shots) await page.screenshot({ path: path.join(shots, name + '.png') });
}

test('in the people view each owner with items due has its reminder, named with the owner', async () => {
  await peopleView();
  const names = await page.$$eval('#pRows [data-rm]', (els) => els.map((e) => e.getAttribute('aria-label')));
  assert.deepEqual(names, ['📨 תזכורת לדב לוי', '📨 תזכורת לבית הכנסת']);
  assert.equal(await page.getByRole('button', { name: '📨 תזכורת לכולם' }).isVisible(), true);
});

test('the dialog: the message, edited, goes out by WhatsApp, SMS and mail; it copies and prints a letter', async () => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.url });
  await peopleView();
  await page.getByRole('button', { name: '📨 תזכורת לדב לוי' }).click();
  await page.waitForSelector('#rmDlg:not([hidden])');
  const text = await page.inputValue('#rmText');
  const expected = await page.evaluate(() => {
    const p = Main.state.D.people[0];
    return Messages.text(Main.state.D, p, Messages.dueOf(Main.state.D, p));
  });
  assert.equal(text, expected);
  const lines = text.split('\n');
  assert.equal(lines[0], 'שלום דב לוי,');
  assert.equal(lines[1], 'יש לך 3 פריטים שכדאי לבדוק:');
  assert.equal(lines[2], '• מזוזה · סלון: ⚠️ פסול — להחליף');
  assert.match(lines[3], /^• תפילין · של ראש: היה לבדוק עד \d{1,2}\.\d{1,2}\.\d{4}$/);
  assert.equal(lines[4], '• אחר: לא ידוע מתי נבדק');
  assert.equal(lines[5], 'בברכה, הרב יוסף מזרחי · 052-7384615');
  assert.match(await page.textContent('#rmTo'), /\+972546123987/);
  await shoot('dialog-1400');

  const edited = text.replace('שלום דב לוי,', 'שלום ר׳ דב, & שבוע טוב');
  await page.fill('#rmText', edited);
  const body = encodeURIComponent(edited);
  assert.equal(await sendBy(page.getByRole('button', { name: 'WhatsApp לדב לוי' })), 'https://wa.me/972546123987?text=' + body);
  assert.equal(await sendBy(page.getByRole('button', { name: 'SMS לדב לוי' })), 'sms:972546123987?body=' + body);
  assert.match(await sendBy(page.locator('#rmMail')), /^mailto:\?subject=[^&]+&body=/);

  await page.click('#rmCopy');
  await waitFor(async () => (await page.evaluate(() => navigator.clipboard.readText())) === edited);

  const before = windows().length;
  await page.click('#rmPrint');
  await waitFor(() => windows().length > before);
  const kit = windows().at(-1);
  assert.match(kit, /\/kit\?auto=1&job=[0-9a-f]{20}$/);
  await checkLetter(kit, edited);
  await page.click('#rmDlg [data-close]');
});

test('an owner without a phone gets mail, copy and print only', async () => {
  await peopleView();
  await page.getByRole('button', { name: '📨 תזכורת לבית הכנסת' }).click();
  await page.waitForSelector('#rmDlg:not([hidden])');
  assert.equal(await page.isVisible('#rmWa'), false);
  assert.equal(await page.isVisible('#rmSms'), false);
  assert.equal(await page.isVisible('#rmMail'), true);
  assert.match(await page.textContent('#rmTo'), /אין לבית הכנסת מספר טלפון/);
  assert.match(await page.inputValue('#rmText'), /^שלום בית הכנסת,\nיש לך פריט אחד שכדאי לבדוק:\n• מזוזה · דלת הכניסה: היה לבדוק עד /);
  await page.click('#rmDlg [data-close]');
});

test('the reminder to all lists every owner due with its buttons, and marks those sent to in this window', async () => {
  await page.reload();
  await page.waitForSelector('body[data-settled]');
  await peopleView();
  await page.getByRole('button', { name: '📨 תזכורת לכולם' }).click();
  await page.waitForSelector('#rmAll:not([hidden])');
  const rows = () => page.$$eval('#rmList li', (els) => els.map((li) => ({
    who: li.querySelector('b').textContent,
    buttons: [...li.querySelectorAll('button')].map((b) => b.getAttribute('aria-label')),
    sent: li.classList.contains('sent'),
  })));
  assert.deepEqual(await rows(), [
    { who: 'דב לוי', buttons: ['WhatsApp לדב לוי', 'SMS לדב לוי', 'דוא״ל לדב לוי', '✏️ ההודעה לדב לוי'], sent: false },
    { who: 'בית הכנסת', buttons: ['דוא״ל לבית הכנסת', '✏️ ההודעה לבית הכנסת'], sent: false },
  ]);
  await shoot('all-1400');
  const address = await sendBy(page.getByRole('button', { name: 'דוא״ל לבית הכנסת' }));
  assert.ok(address.startsWith('mailto:?subject='));
  assert.ok(decodeURIComponent(address.split('&body=')[1]).startsWith('שלום בית הכנסת,\r\n'));
  await waitFor(async () => (await rows())[1].sent);
  assert.equal((await rows())[0].sent, false);
  assert.match(await page.textContent('#rmAllHint'), /נשלח מהחלון הזה: 1\./);
  // the message of one owner opens over the list, and a send from it marks the owner too
  await page.getByRole('button', { name: '✏️ ההודעה לדב לוי' }).click();
  await page.waitForSelector('#rmDlg:not([hidden])');
  await sendBy(page.locator('#rmSms'));
  await page.click('#rmDlg [data-close]');
  await waitFor(async () => (await rows())[0].sent);
  await page.click('#rmAll [data-close]');

  // nothing of it is stored: a new window starts with none marked
  await page.reload();
  await page.waitForSelector('body[data-settled]');
  await peopleView();
  await page.getByRole('button', { name: '📨 תזכורת לכולם' }).click();
  assert.deepEqual((await rows()).map((r) => r.sent), [false, false]);
  await page.click('#rmAll [data-close]');
});

test('the dialogs at 800×600 and at 640×400 at 200% keep every button in reach', async () => {
  for (const [width, height, scale] of [[800, 600, 1], [640, 400, 2]]) {
    const ctx = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale, locale: 'he-IL' });
    const p = await ctx.newPage();
    p.on('pageerror', (e) => scriptErrors.push(e.message));
    await p.goto(app.url);
    await p.waitForSelector('body[data-settled]');
    if (await p.isVisible('#toast')) await p.click('#toastX');
    await p.click('text=👥 אנשים ומקומות');
    const remind = p.getByRole('button', { name: '📨 תזכורת לדב לוי' });
    await remind.scrollIntoViewIfNeeded();
    const at = await remind.boundingBox();
    assert.ok(at && at.x >= 0 && at.x + at.width <= width, 'the row\'s reminder button at ' + width);
    // beside it the row's "➕ פריט" stays whole inside its cell
    const cell = await p.locator('#pRows tr[data-id=dov] td').last().boundingBox();
    const add = await p.locator('#pRows tr[data-id=dov] [data-add]').boundingBox();
    assert.ok(add.x >= cell.x && add.x + add.width <= cell.x + cell.width, '"➕ פריט" beside the reminder at ' + width);
    if (shots) await p.screenshot({ path: path.join(shots, `people-${width}x${height}@${scale}.png`) });
    await remind.click();
    await p.waitForSelector('#rmDlg:not([hidden])');
    for (const id of ['rmWa', 'rmSms', 'rmMail', 'rmCopy', 'rmPrint']) {
      const b = p.locator('#' + id);
      await b.scrollIntoViewIfNeeded();
      const box = await b.boundingBox();
      assert.ok(box && box.x >= 0 && box.x + box.width <= width && box.width > 40, id + ' at ' + width);
    }
    await p.locator('#rmText').scrollIntoViewIfNeeded();
    if (shots) await p.screenshot({ path: path.join(shots, `dialog-${width}x${height}@${scale}.png`) });
    // the picture of README
    if (shots && scale === 1) await p.locator('#rmDlg .dlg').screenshot({ path: path.join(shots, 'reminder.png') });
    await p.click('#rmDlg [data-close]');
    await p.getByRole('button', { name: '📨 תזכורת לכולם' }).click();
    await p.waitForSelector('#rmAll:not([hidden])');
    const last = p.locator('#rmList li').last().locator('button').last();
    await last.scrollIntoViewIfNeeded();
    const box = await last.boundingBox();
    assert.ok(box && box.x >= 0 && box.x + box.width <= width, 'the list\'s last button at ' + width);
    if (shots) await p.screenshot({ path: path.join(shots, `all-${width}x${height}@${scale}.png`) });
    await ctx.close();
  }
});
