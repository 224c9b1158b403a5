// The print page of a job, served by a real tolvik: it builds the checklist from the job's data,
// keeps the program alive, and only with auto=1 opens the print dialog and closes itself after.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startTolvik, launchBrowser, api, waitFor, chromiumBin } = require('./harness');
const Core = require('../../web/core.js');

let app, browser;

before(async () => {
  app = await startTolvik();
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
});

// Stores a print job through /api/print and gives the address its print window was opened on.
async function printJob(body) {
  const opened = () => app.stubLog().match(/^--app=http:\/\/[^\s]*\/kit\?[^\s]*$/gm) || [];
  const before = opened().length;
  assert.deepEqual(await api(app, 'print', body), { ok: true });
  const found = await waitFor(() => opened().length > before && opened());
  return found[found.length - 1].slice('--app='.length);
}

// Opens `url` on a clock of the test's own, with print() and close() recorded instead of done,
// and the /alive requests counted.
async function openKit(url) {
  const context = await browser.newContext({ locale: 'he-IL' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  let alive = 0;
  page.on('request', (r) => { if (new URL(r.url()).pathname === '/alive') alive++; });
  // The page's timers run only when the test moves the clock on.
  // The clock runs from its install until the pause, so it starts a minute early: pausing at a
  // moment already passed would fail on a slow machine.
  const start = new Date('2025-03-10T10:00:00');
  await page.clock.install({ time: new Date(start.getTime() - 60000) });
  await page.clock.pauseAt(start);
  await page.addInitScript(() => {
    window.__calls = [];
    window.print = () => window.__calls.push('print');
    window.close = () => window.__calls.push('close');
  });
  await page.goto(url);
  return { page, context, errors, alive: () => alive, calls: () => page.evaluate(() => window.__calls) };
}

function sampleJob() {
  const d = Core.sample();
  d.people[1].name = 'אבא </script><b>x</b>';
  return { data: { data: d, ids: d.items.map((i) => i.id) }, parts: [] };
}

test('a print window builds the checklist, prints after half a second and closes after printing', async () => {
  const url = await printJob(sampleJob());
  assert.match(url, /\/kit\?auto=1&job=[0-9a-f]{20}$/);
  const kit = await openKit(url);
  const { page } = kit;

  assert.equal(await page.title(), 'רשימה לסופר');
  assert.match(await page.locator('#kitcss').textContent(), /@page\{size:A4 portrait/);
  assert.equal(await page.locator('h1').textContent(), 'רשימה לבדיקה אצל הסופר');
  assert.equal(await page.locator('tbody tr:not(.grp)').count(), 9);
  // Data holding a closing script tag arrives as text, not as markup.
  assert.ok((await page.locator('tr.grp').allTextContents()).some((t) => t.startsWith('אבא </script><b>x</b>')));
  assert.equal(await page.locator('body script').count(), 0);
  assert.equal(await page.locator('.cr').textContent(), Core.CREDIT);

  await page.clock.runFor(450);
  assert.deepEqual(await kit.calls(), []);
  await page.clock.runFor(100);
  assert.deepEqual(await kit.calls(), ['print']);

  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await page.clock.runFor(150);
  assert.deepEqual(await kit.calls(), ['print']);
  await page.clock.runFor(100);
  assert.deepEqual(await kit.calls(), ['print', 'close']);
  assert.deepEqual(kit.errors, []);
  await kit.context.close();
});

test('without auto=1 the page neither prints nor closes, and it calls /alive every five seconds', async () => {
  const url = await printJob(sampleJob());
  const id = url.match(/job=([0-9a-f]+)/)[1];
  for (const query of [`job=${id}`, `job=${id}&xauto=1`, `auto=0&job=${id}`]) {
    const kit = await openKit(url.replace(/\?.*$/, '?' + query));
    await kit.page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    await kit.page.clock.runFor(14000);
    assert.deepEqual(await kit.calls(), [], query);
    await waitFor(() => kit.alive() === 2);
    await kit.page.clock.runFor(1000);
    await waitFor(() => kit.alive() === 3);
    assert.equal(await kit.page.locator('tbody tr:not(.grp)').count(), 9);
    assert.deepEqual(kit.errors, []);
    await kit.context.close();
  }
});

test('a job with no data shows the empty checklist; an unknown job gets the message', async () => {
  const kit = await openKit(await printJob({}));
  assert.equal(await kit.page.locator('h1').textContent(), 'רשימה לבדיקה אצל הסופר');
  assert.equal(await kit.page.locator('tbody tr').count(), 0);
  assert.deepEqual(kit.errors, []);
  await kit.context.close();

  const res = await fetch(app.url + 'kit?job=00000000000000000000');
  assert.equal(res.status, 404);
  assert.equal(await res.text(), 'החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.\n');
});

// The gray page image of a PDF's first page at `dpi`, as rows of bytes (0 black to 255 white).
function pageImage(pdf, dpi) {
  const out = execFileSync('pdftoppm', ['-gray', '-r', String(dpi), '-f', '1', '-l', '1', pdf]);
  // binary PGM: "P5", width, height, the largest value, then the pixels
  const head = out.subarray(0, 64).toString('latin1').match(/^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  const [width, height] = [Number(head[1]), Number(head[2])];
  const pixels = out.subarray(head[0].length);
  return { width, height, at: (x, y) => pixels[y * width + x] };
}

test('a long unbroken word in a note or title wraps inside the printed list and the PDF', async () => {
  const word = 'w'.repeat(200); // the longest note
  const d = Core.sample();
  d.items[0].note = word;
  d.items[1].label = 'ב'.repeat(60);
  d.settings.name = 'ג'.repeat(80);
  const job = { data: d, ids: d.items.map((i) => i.id) };

  // on the screen: the table stays within the page's width
  const kit = await openKit(await printJob({ data: job, parts: [] }));
  await kit.page.setViewportSize({ width: 794, height: 1123 }); // A4 at 96 dpi
  const widths = await kit.page.evaluate(() => ({ table: document.querySelector('table').scrollWidth, page: innerWidth,
    doc: document.documentElement.scrollWidth }));
  assert.ok(widths.table <= widths.page && widths.doc <= widths.page, JSON.stringify(widths));
  await kit.context.close();

  const reply = await api(app, 'pdf', { name: 'מילה ארוכה', data: job, parts: [] });
  assert.ok(reply.path, JSON.stringify(reply));
  // the long words are on the page whole, line after line (a table run off the page loses them)
  const text = execFileSync('pdftotext', ['-raw', reply.path, '-'], { encoding: 'utf8' })
    .replace(/[\s\u200e\u200f\u202a-\u202e]/g, '');
  for (const long of [word, d.items[1].label]) assert.ok(text.includes(long), long);
  // and nothing is drawn in the page's side margins (12 mm; the outer 8 mm are checked)
  const img = pageImage(reply.path, 50);
  const strip = Math.floor((8 / 25.4) * 50);
  let inked = 0;
  for (let y = 0; y < img.height; y++) {
    for (const x of [...Array(strip).keys(), ...Array(strip).keys()].map((k, n) => (n < strip ? k : img.width - 1 - k))) {
      if (img.at(x, y) < 200) inked++;
    }
  }
  assert.equal(inked, 0, 'ink in the side margins');
});

// Printed as the print dialog prints it, with the browser's own header and footer switched on: the
// page's own margin boxes (an empty one at the top, the credit line at the bottom) leave the browser
// no room for its date, title, address and page numbers.
test('printed, the page leaves no room for the browser\'s own header and footer', async () => {
  const url = (await printJob(sampleJob())).replace('auto=1&', '');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvik-kitpdf-'));
  try {
    const pdf = path.join(dir, 'kit.pdf');
    execFileSync(chromiumBin, ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
      `--user-data-dir=${path.join(dir, 'profile')}`, '--run-all-compositor-stages-before-draw',
      '--virtual-time-budget=8000', `--print-to-pdf=${pdf}`, url], { stdio: 'ignore', timeout: 60000 });
    const text = execFileSync('pdftotext', ['-layout', pdf, '-']).toString();
    assert.match(text, /רשימה לבדיקה אצל הסופר/);
    assert.match(text, /Vorlen/, 'the page\'s own credit line');
    assert.doesNotMatch(text, /127\.0\.0\.1|\/kit\?/, 'no address in a footer');
    assert.doesNotMatch(text, /\d{1,2}\/\d{1,2}\/\d{2}, \d{1,2}:\d{2}/, 'no date and time in a header');
    assert.doesNotMatch(text, /^\s*1\/\d+\s*$/m, 'no page numbers');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
