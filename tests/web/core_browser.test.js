'use strict';
// The module runs unchanged in Chromium and gives the same results as under Node.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { Core, corePath } = require('./core_util.js');

const HAVE_POPPLER = ['/usr/bin/pdfinfo', '/usr/bin/pdftotext'].every((p) => fs.existsSync(p));
const CHROMIUM = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((p) => fs.existsSync(p));

// Calls made on both sides; each gives JSON-comparable results.
function probe(C, t) {
  const d = C.normalize({
    people: [{ id: 'p', name: 'אבא', phone: '050-1234567' }],
    settings: { sofer: 'הרב', soferPhone: '052-1', soon: 45 },
    items: [
      { id: 'a', owner: 'p', kind: 'tefillin', label: 'של ראש', checks: [{ date: '2021-08-31', by: 'x', cost: 12.5 }] },
      { id: 'b', label: 'סלון, מטבח', since: '2022-01-31' }, { id: 'c' }, { id: 'd', since: '2024-02-29', months: 13 }
    ]
  });
  const days = [];
  for (let k = 0; k < 400; k += 7) days.push(C.addDays('2024-08-01', k));
  return {
    heb: days.map((k) => C.heb(k)),
    elul: days.map((k) => C.isElul(k)),
    months: days.map((k) => C.addMonths(k, 42)),
    money: [30, 12.5, -1234.567, 1000000].map((n) => C.money(n)),
    clean: C.clean(' a\u00A0\u2028b\u202Ec\u3000 '),
    list: C.list(d, t).map((e) => [e.i.id, e.s, C.leftText(e.s), e.p && e.p.name]),
    ics: C.ics(d).replace(/DTSTAMP:\d{8}T\d{4}00Z/g, 'DTSTAMP'),
    kit: C.kitParts({ data: d, ids: ['a', 'b', 'c', 'd'] }),
    today: C.today()
  };
}

test('Chromium and Node give the same results', { skip: !CHROMIUM && 'no Chromium here' }, async () => {
  const { chromium } = require('playwright-core');
  // Playwright gives the browser a fresh temporary profile of its own.
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-sandbox']
  });
  try {
    const zone = process.env.TZ || Intl.DateTimeFormat().resolvedOptions().timeZone;
    const page = await browser.newPage({ timezoneId: zone, locale: 'he-IL' });
    await page.setContent('<!doctype html><html lang="he" dir="rtl"><head><meta charset="utf-8"></head><body></body></html>');
    await page.addScriptTag({ content: fs.readFileSync(corePath, 'utf8') });
    const t = '2025-03-10';
    const inBrowser = await page.evaluate(`(${probe.toString()})(Core, ${JSON.stringify(t)})`);
    const inNode = probe(Core, t);
    if (inBrowser.today !== inNode.today) return;        // ran across midnight
    assert.deepEqual(inBrowser, inNode);
    assert.ok(inNode.heb.every((h) => h.length > 0));
    assert.equal(await page.evaluate('typeof module'), 'undefined');

    // The printed checklist: the credit on every page and no page of its own.
    const print = async (job) => {
      const k = Core.kitParts(job);
      await page.setContent(`<!doctype html><html lang="he" dir="rtl"><head><meta charset="utf-8"><style>${k.css}</style></head><body>${k.body}</body></html>`);
      const pdf = await page.pdf({ preferCSSPageSize: true });
      const file = path.join(os.tmpdir(), `core-kit-${process.pid}.pdf`);
      fs.writeFileSync(file, pdf);
      try {
        const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);
        const texts = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' }).split('\f').filter((x) => x.trim());
        return { pages, texts };
      } finally {
        fs.rmSync(file, { force: true });
      }
    };
    if (HAVE_POPPLER) {
      const small = await print({ data: Core.sample() });
      assert.equal(small.pages, 1);
      const big = Core.sample();
      for (let k = 0; k < 5; k++) big.items.push(...big.items.map((i) => Object.assign({}, i, { id: Core.uid() })));
      const long = await print({ data: big });
      assert.ok(long.pages >= 3);
      assert.equal(long.texts.length, long.pages);
      for (const t of long.texts) assert.match(t, /tolvik\.example/);
    }
  } finally {
    await browser.close();
  }
});
