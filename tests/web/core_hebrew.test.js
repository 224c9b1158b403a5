'use strict';
// heb and isElul checked day by day against an independent Hebrew calendar (@hebcal/core).
const test = require('node:test');
const assert = require('node:assert/strict');
const { Core, eachZone, utcKey } = require('./core_util.js');

// The browser's Hebrew month names, by hebcal's month numbers.
const NAMES = {
  1: 'ניסן', 2: 'אייר', 3: 'סיוון', 4: 'תמוז', 5: 'אב', 6: 'אלול', 7: 'תשרי',
  8: 'חשוון', 9: 'כסלו', 10: 'טבת', 11: 'שבט', 12: 'אדר א׳', 13: 'אדר ב׳'
};

// Letter numerals written out by hand: the independent reference for gem.
const NUMERALS = [
  [1, 'א׳'], [9, 'ט׳'], [10, 'י׳'], [11, 'י״א'], [15, 'ט״ו'], [16, 'ט״ז'], [17, 'י״ז'], [19, 'י״ט'],
  [20, 'כ׳'], [21, 'כ״א'], [29, 'כ״ט'], [30, 'ל׳'], [5784, 'תשפ״ד'], [5785, 'תשפ״ה'], [5786, 'תשפ״ו'],
  [5787, 'תשפ״ז']
];

function expected(h, hd) {
  const m = hd.getMonth();
  const name = m === h.months.ADAR_I && !h.HDate.isLeapYear(hd.getFullYear()) ? 'אדר' : NAMES[m];
  return { text: h.gematriya(hd.getDate()) + ' ב' + name + ' ' + h.gematriya(hd.getFullYear() % 1000), elul: m === h.months.ELUL };
}

test('heb and isElul agree with hebcal for every day of 2023 to 2025', async () => {
  const h = await import('@hebcal/core');
  assert.ok(h.HDate.isLeapYear(5784));                    // the span holds a leap year (Adar I and II)
  const seenMonths = new Set();
  let elulDays = 0;
  eachZone((zone) => {
    for (let t = Date.UTC(2023, 0, 1); t < Date.UTC(2026, 0, 1); t += 86400000) {
      const k = utcKey(t);
      const [y, mo, d] = k.split('-').map(Number);
      const hd = new h.HDate(new Date(y, mo - 1, d));
      const want = expected(h, hd);
      assert.equal(Core.heb(k), want.text, `${zone} ${k}`);
      assert.equal(Core.isElul(k), want.elul, `${zone} ${k}`);
      seenMonths.add(hd.getMonth());
      if (want.elul) elulDays++;
    }
  });
  assert.equal(seenMonths.size, 13);
  assert.equal(elulDays, 3 * 29 * 3);                      // Elul has 29 days, three years, three zones
});

test('isElul knows Elul from its first day to its last for the Hebrew years of 1900 to 2100', async () => {
  const h = await import('@hebcal/core');
  const key = (hd) => { const g = hd.greg(); return [g.getFullYear(), g.getMonth() + 1, g.getDate()].map((n, i) => String(n).padStart(i ? 2 : 4, '0')).join('-'); };
  for (let y = 5660; y <= 5861; y++) {
    const first = key(new h.HDate(1, h.months.ELUL, y)), next = key(new h.HDate(1, h.months.TISHREI, y + 1));
    assert.equal(Core.addDays(first, 29), next, `${y}`);
    assert.equal(Core.isElul(Core.addDays(first, -1)), false, `the day before Elul ${y}`);
    assert.equal(Core.isElul(first), true, `1 Elul ${y}`);
    assert.equal(Core.isElul(Core.addDays(next, -1)), true, `29 Elul ${y}`);
    assert.equal(Core.isElul(next), false, `1 Tishrei ${y + 1}`);
  }
});

test('Hebrew numerals', async () => {
  const h = await import('@hebcal/core');
  for (const [n, want] of NUMERALS) assert.equal(h.gematriya(n % 1000), want, 'reference ' + n);
  // Day 15 and 16 of a month, and the years, as heb writes them.
  assert.equal(Core.heb('2025-04-13'), 'ט״ו בניסן תשפ״ה');
  assert.equal(Core.heb('2025-04-14'), 'ט״ז בניסן תשפ״ה');
  assert.equal(Core.heb('2024-03-01'), 'כ״א באדר א׳ תשפ״ד');
  assert.equal(Core.heb('2025-09-23'), 'א׳ בתשרי תשפ״ו');
  assert.equal(Core.heb('2025-09-22'), 'כ״ט באלול תשפ״ה');
});

test('heb and isElul fail quietly', () => {
  for (const k of ['', 'garbage', '2025-xx-01']) {
    assert.equal(Core.heb(k), '', k);
  }
  assert.equal(Core.isElul('garbage'), false);
  assert.equal(typeof Core.isElul(), 'boolean');
});

test('without a Hebrew calendar heb is empty, and isElul still knows Elul', () => {
  const Real = Intl.DateTimeFormat;
  // A formatter that silently falls back to the Gregorian calendar, as a browser without it does.
  Intl.DateTimeFormat = function (locale, opts) {
    return new Real('he', Object.assign({}, opts, { calendar: 'gregory' }));
  };
  try {
    assert.equal(Core.isElul('2025-09-01'), true);
    assert.equal(Core.isElul('2025-09-23'), false);
    // The cached formatter of heb may already exist from another test in this file; run a fresh copy.
    delete require.cache[require.resolve('../../web/core.js')];
    const fresh = require('../../web/core.js');
    assert.equal(fresh.heb('2025-09-01'), '');
  } finally {
    Intl.DateTimeFormat = Real;
    delete require.cache[require.resolve('../../web/core.js')];
  }
});
