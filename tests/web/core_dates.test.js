'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { Core, eachZone, onDay, utcKey } = require('./core_util.js');

test('parse gives local midnight and rolls a day past the month end over', () => {
  eachZone((zone) => {
    const d = Core.parse('2025-03-07');
    assert.deepEqual([d.getFullYear(), d.getMonth(), d.getDate()], [2025, 2, 7], zone);
    // Where midnight is skipped the date type moves to 01:00; the day stays right.
    assert.ok(d.getHours() <= 1, zone);
    const r = Core.parse('2025-02-30');
    assert.deepEqual([r.getMonth(), r.getDate()], [2, 2], zone);
    assert.equal(Core.parse('0099-01-01').getFullYear(), 99, zone);
  });
});

test('addDays and addMonths', () => {
  const dayCases = [
    ['2024-02-28', 1, '2024-02-29'], ['2023-02-28', 1, '2023-03-01'], ['2024-12-31', 1, '2025-01-01'],
    ['2025-01-01', -1, '2024-12-31'], ['2025-03-27', 1, '2025-03-28'], ['2025-03-28', 1, '2025-03-29'],
    ['2025-10-25', 1, '2025-10-26'], ['2025-10-26', 1, '2025-10-27'], ['2018-11-03', 1, '2018-11-04'],
    ['2018-11-04', -1, '2018-11-03'], ['2025-02-30', 0, '2025-03-02'], ['2025-01-01', 365, '2026-01-01'],
    ['2024-01-01', 366, '2025-01-01']
  ];
  const monthCases = [
    ['2025-01-31', 1, '2025-02-28'], ['2024-01-31', 1, '2024-02-29'], ['2025-03-31', -1, '2025-02-28'],
    ['2024-03-31', -1, '2024-02-29'], ['2025-05-15', 42, '2028-11-15'], ['2024-08-31', 6, '2025-02-28'],
    ['2023-08-31', 6, '2024-02-29'], ['2025-12-31', 2, '2026-02-28'], ['2025-01-15', -13, '2023-12-15'],
    ['2020-02-29', 12, '2021-02-28'], ['2020-02-29', 48, '2024-02-29'], ['2025-10-31', 240, '2045-10-31'],
    ['2025-02-30', 1, '2025-04-02']
  ];
  eachZone((zone) => {
    for (const [k, n, want] of dayCases) assert.equal(Core.addDays(k, n), want, `${zone} ${k} + ${n} days`);
    for (const [k, n, want] of monthCases) assert.equal(Core.addMonths(k, n), want, `${zone} ${k} + ${n} months`);
  });
});

test('day counts ignore daylight-saving changes', () => {
  // Walk two years day by day: every step is one day in every zone.
  eachZone((zone) => {
    const doc = Core.blank();
    let k = '2024-01-01';
    for (let n = 0; n < 731; n++) {
      const next = Core.addDays(k, 1);
      assert.equal(next, utcKey(Date.UTC(2024, 0, 2 + n)), `${zone} ${k}`);
      k = next;
    }
    // Status counts days across the spring and autumn changes of 2025 exactly.
    const cases = [
      ['2025-03-15', 1, '2025-03-01', 45],    // over Israel's spring change (28 March)
      ['2025-09-30', 1, '2025-10-20', 10],    // over its autumn change (26 October)
      ['2018-10-01', 2, '2018-10-01', 61],    // over a change that skips midnight (4 November 2018, Brazil)
      ['2024-03-29', 12, '2024-03-29', 365]
    ];
    for (const [since, months, ref, left] of cases) {
      assert.equal(Core.status(doc, Core.item({ months, since }), ref).left, left, `${zone} ${since}`);
    }
  });
});

test('dShow and money', () => {
  const shows = [['', ''], ['2025-03-07', '7.3.2025'], ['2024-12-31', '31.12.2024'], ['2025-10-01', '1.10.2025']];
  for (const [k, want] of shows) assert.equal(Core.dShow(k), want);
  const sums = [[30, '30 ₪'], [12.5, '12.50 ₪'], [0, '0 ₪'], [1234.567, '1,234.57 ₪'], [1000000, '1,000,000 ₪'],
    [-5, '\u22125 ₪'], [-0.004, '0 ₪'], [0.1, '0.10 ₪'], ['7', '7 ₪'], [null, '0 ₪']];
  for (const [n, want] of sums) assert.equal(Core.money(n), want.replace(' ₪', ' \u20AA'), String(n));
});

test('today and the defaults of the reference day follow the local date', () => {
  eachZone((zone) => {
    onDay('2024-02-29', () => assert.equal(Core.today(), '2024-02-29', zone));
    onDay('2025-01-01', () => assert.equal(Core.today(), '2025-01-01', zone), 0);
    onDay('2025-12-31', () => assert.equal(Core.today(), '2025-12-31', zone), 23);
  });
  const it = Core.item({ since: '2020-01-10', months: 60 });   // due 2025-01-10
  onDay('2025-01-01', () => assert.deepEqual(Core.status(Core.blank(), it), { st: 'soon', due: '2025-01-10', left: 9 }));
});

test('months: own interval or the settings of the kind', () => {
  const d = Core.normalize({ settings: { tef: 12, mez: 24, other: 36 } });
  const cases = [
    [{ kind: 'tefillin' }, 12], [{ kind: 'mezuzah' }, 24], [{ kind: 'other' }, 36],
    [{ kind: 'tefillin', months: 5 }, 5], [{ kind: 'other', months: '240' }, 240]
  ];
  for (const [x, want] of cases) assert.equal(Core.months(d, Core.item(x)), want, JSON.stringify(x));
  assert.equal(Core.months(d, { kind: 'tefillin', months: 0 }), 12);
});

test('status and leftText', () => {
  const d = Core.normalize({ settings: { soon: 60, mez: 6, tef: 42 } });
  const t = '2025-03-10';
  const mz = (x) => Core.item(Object.assign({ kind: 'mezuzah' }, x));
  const cases = [
    // item, status, due, left, text
    [mz({}), 'unknown', '', null, 'לא ידוע מתי נבדק'],
    [mz({ since: '2024-09-10' }), 'soon', '2025-03-10', 0, 'היום'],
    [mz({ since: '2024-09-11' }), 'soon', '2025-03-11', 1, 'בעוד יום אחד'],
    [mz({ since: '2024-09-09' }), 'late', '2025-03-09', -1, 'עבר הזמן לפני יום אחד'],
    [mz({ since: '2024-11-08' }), 'soon', '2025-05-08', 59, 'בעוד 59 ימים'],
    [mz({ since: '2024-11-09' }), 'soon', '2025-05-09', 60, 'בעוד 2 חודשים'],
    [mz({ since: '2024-11-10' }), 'ok', '2025-05-10', 61, 'בעוד 2 חודשים'],
    [mz({ since: '2024-11-25' }), 'ok', '2025-05-25', 76, 'בעוד 3 חודשים'],
    [mz({ since: '2023-01-01', checks: [{ date: '2023-08-31' }] }), 'late', '2024-02-29', -375, 'עבר הזמן לפני 12 חודשים'],
    // The latest check counts whatever its result; the since date is then ignored.
    [mz({ since: '2025-03-01', checks: [{ date: '2022-01-01', result: 'ok' }, { date: '2024-08-31', result: 'bad' }] }),
      'late', '2025-02-28', -10, 'עבר הזמן לפני 10 ימים'],
    // A check dated in the future: due one interval after it.
    [mz({ checks: [{ date: '2025-06-01' }] }), 'ok', '2025-12-01', 266, 'בעוד 9 חודשים'],
    [Core.item({ kind: 'tefillin', checks: [{ date: '2021-09-10' }] }), 'soon', '2025-03-10', 0, 'היום'],
    [mz({ months: 1, since: '2025-02-10', off: true }), 'soon', '2025-03-10', 0, 'היום']
  ];
  for (const [it, st, due, left, text] of cases) {
    const s = Core.status(d, it, t);
    assert.deepEqual(s, { st, due, left }, JSON.stringify(it));
    assert.equal(Core.leftText(s), text);
  }
  // With soon 0 only an item due that very day is coming up.
  const d0 = Core.normalize({ settings: { soon: 0, mez: 6 } });
  assert.equal(Core.status(d0, mz({ since: '2024-09-10' }), t).st, 'soon');
  assert.equal(Core.status(d0, mz({ since: '2024-09-11' }), t).st, 'ok');
  // 400 days overdue reads 13 months.
  assert.equal(Core.leftText({ st: 'late', due: 'x', left: -400 }), 'עבר הזמן לפני 13 חודשים');
  assert.equal(Core.leftText({ st: 'ok', due: 'x', left: 76 }), 'בעוד 3 חודשים');
});

test('last, title', () => {
  const it = Core.item({ label: 'דלת הכניסה', checks: [{ date: '2024-05-01', by: 'b' }, { date: '2023-01-01', by: 'a' }] });
  assert.equal(Core.last(it).by, 'b');
  assert.equal(Core.last(Core.item({})), null);
  assert.equal(Core.title(it), 'מזוזה \u00B7 דלת הכניסה');
  assert.equal(Core.title(Core.item({ kind: 'tefillin' })), 'תפילין');
  assert.equal(Core.title(Core.item({ kind: 'other', label: 'מגילה' })), 'אחר · מגילה');
});

test('list orders by status rank, then due date, then document order', () => {
  const d = Core.normalize({
    people: [{ id: 'p', name: 'אבא' }, { id: 'p', name: 'שני' }],
    settings: { mez: 12, soon: 30 },
    items: [
      { id: 'ok1', since: '2024-12-01' },
      { id: 'late2', since: '2024-01-05', owner: 'p' },
      { id: 'unk1' },
      { id: 'soon1', since: '2024-03-20' },
      { id: 'late1', since: '2024-01-01' },
      { id: 'off', since: '2020-01-01', off: true },
      { id: 'late2b', since: '2024-01-05' },
      { id: 'unk2', owner: 'p' },
      { id: 'soon0', since: '2024-03-10' },
      { id: 'ok0', since: '2024-06-01' },
      // due past the year 9999: its text orders it, as any due text
      { id: 'far', since: '9999-06-01', months: 240 }
    ]
  });
  const l = Core.list(d, '2025-03-10');
  assert.deepEqual(l.map((e) => e.i.id), ['late1', 'late2', 'late2b', 'unk1', 'unk2', 'soon0', 'soon1', 'far', 'ok0', 'ok1']);
  assert.equal(l[1].i, d.items[1]);                      // the record itself, not a copy
  assert.equal(l[1].p, d.people[0]);                     // the first person of that id
  assert.equal(l[0].p, null);
  assert.deepEqual(l[0].s, Core.status(d, d.items[4], '2025-03-10'));
});

test('counts leave off items out', () => {
  const d = Core.normalize({ items: [{ since: '2000-01-01' }, {}, { since: Core.today() }] });
  assert.deepEqual(Core.counts(d), { late: 1, soon: 0, ok: 1, unknown: 1 });
  for (const it of d.items) it.off = true;
  assert.deepEqual(Core.counts(d), { late: 0, soon: 0, ok: 0, unknown: 0 });
  assert.deepEqual(Core.counts(Core.blank()), { late: 0, soon: 0, ok: 0, unknown: 0 });
});

test('date arithmetic matches stepping local dates, for random days in every zone', () => {
  // The plain local-date procedure, written out as the reference.
  const key = (dt) => `${String(dt.getFullYear()).padStart(4, '0')}-${String(dt.getMonth() + 1).padStart(2, '0')}-${String(dt.getDate()).padStart(2, '0')}`;
  const local = (k) => new Date(+k.slice(0, 4), +k.slice(5, 7) - 1, +k.slice(8, 10));
  const refDays = (k, n) => { const dt = local(k); dt.setDate(dt.getDate() + n); return key(dt); };
  const refMonths = (k, n) => {
    const dt = local(k); const day = dt.getDate(); dt.setDate(1); dt.setMonth(dt.getMonth() + n);
    const dim = new Date(dt.getFullYear(), dt.getMonth() + 1, 0).getDate(); dt.setDate(Math.min(day, dim)); return key(dt);
  };
  const refBetween = (a, b) => Math.round((local(b) - local(a)) / 86400000);
  let seed = 7;
  const rand = (n) => (seed = (seed * 16807) % 2147483647) % n;
  eachZone((zone) => {
    for (let k = 0; k < 3000; k++) {
      const day = `${1950 + rand(120)}-${String(1 + rand(12)).padStart(2, '0')}-${String(1 + rand(31)).padStart(2, '0')}`;
      const n = rand(2000) - 1000, m = rand(481) - 240;
      assert.equal(Core.addDays(day, n), refDays(day, n), `${zone} ${day} + ${n} days`);
      assert.equal(Core.addMonths(day, m), refMonths(day, m), `${zone} ${day} + ${m} months`);
      const other = refDays(day, n);
      const it = Core.item({ months: 1, since: Core.addMonths(other, -1) });
      // status counts the days from the reference day to the due date
      assert.equal(Core.status(Core.blank(), it, day).left, refBetween(day, Core.addMonths(Core.addMonths(other, -1), 1)), `${zone} ${day}`);
    }
  });
});

test('readDay: the day key of a typed day text, or "" for anything that is no real day of 1900 to 2100', () => {
  const cases = [
    // day, month, year with any of the three separators, with or without leading zeros
    ['15.3.2024', '2024-03-15'], ['15/3/2024', '2024-03-15'], ['15-3-2024', '2024-03-15'], ['05.03.2024', '2024-03-05'],
    ['5/03-2024', '2024-03-05'],
    // the day key itself, and year-month-day without leading zeros
    ['2024-03-05', '2024-03-05'], ['2024-3-5', '2024-03-05'],
    // white space, direction marks and a spreadsheet's time of day around it
    ['  7.3.2025 ', '2025-03-07'], ['\u200F7.3.2025\u200E', '2025-03-07'], ['\u20662025-03-07\u2069', '2025-03-07'],
    ['7.3.2025 14:05', '2025-03-07'], ['7/3/2025 9:05:59', '2025-03-07'], ['2025-03-07 00:00:00', '2025-03-07'],
    ['2025-03-07T10:20:30.5Z', '2025-03-07'],
    // leap days and month ends
    ['29.2.2024', '2024-02-29'], ['29.2.2000', '2000-02-29'], ['31.12.2100', '2100-12-31'], ['1.1.1900', '1900-01-01'],
    ['29.2.2023', ''], ['29.2.1900', ''], ['29.2.2100', ''], ['31.4.2024', ''], ['2024-02-30', ''], ['0.1.2024', ''],
    ['1.0.2024', ''], ['1.13.2024', ''], ['32.1.2024', ''],
    // outside 1900 to 2100
    ['31.12.1899', ''], ['1.1.2101', ''], ['0099-01-01', ''], ['9999-12-31', ''],
    // what is not a day text
    ['', ''], ['   ', ''], ['5.3.24', ''], ['2024/03/05', ''], ['2024.03.05', ''], ['03-2024', ''], ['15.3.2024.', ''],
    ['15..3.2024', ''], ['١٥.٣.٢٠٢٤', ''], ['מרץ 2024', ''], ['15.3.2024 בבוקר', ''], ['15.3.2024 25', ''],
    ['2024-03-05x', ''], ['+2024-03-05', ''], ['123.3.2024', ''], ['15.3.20245', ''],
    [null, ''], [undefined, ''], [20240305, ''], [new Date(2024, 2, 5), ''],
  ];
  for (const [text, want] of cases) assert.equal(Core.readDay(text), want, JSON.stringify(text));
  // what it gives is a day key that shows as the day typed
  assert.equal(Core.dShow(Core.readDay('05.03.2024')), '5.3.2024');
});
