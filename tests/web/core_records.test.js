'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { Core, onDay } = require('./core_util.js');

const ID_FORM = /^[0-9a-z]{9,}$/;

test('esc escapes the five markup characters and blanks null', () => {
  const cases = [
    [null, ''],
    [undefined, ''],
    [0, '0'],
    [false, 'false'],
    ['<a href="x">Tom & Jerry\'s</a>', '&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;'],
    ['&amp;', '&amp;amp;'],
    ['שלום', 'שלום']
  ];
  for (const [v, want] of cases) assert.equal(Core.esc(v), want, String(v));
});

test('clean makes one trimmed line and cuts last', () => {
  const cases = [
    [[null], ''],
    [[undefined], ''],
    [[12], '12'],
    [['  שתי \n\t מילים  '], 'שתי מילים'],
    [['ab cd', 3], 'ab '],
    [['a\u0000b\u001Fc'], 'a b c'],
    [['a\u202Eb\u200Fc\u200Ed'], 'a b c d'],
    [['a\u2066b\u2069'], 'a\u2066b\u2069'],           // isolates stay
    [['a\u00A0\u3000\uFEFF\u2028b'], 'a b'],
    [['x'.repeat(100)], 'x'.repeat(80)],
    [['x'.repeat(100), 60], 'x'.repeat(60)],
    [['  '], '']
  ];
  for (const [args, want] of cases) assert.equal(Core.clean(...args), want, JSON.stringify(args));
  // A cut result ending in a space is trimmed by the next pass.
  assert.equal(Core.clean(Core.clean('ab cd', 3), 3), 'ab');
  // Every text of two to four characters from letters, spaces and the characters near the ones
  // replaced gives what the replacements alone give (clean skips them for a text it finds clean).
  const alphabet = ['a', 'ש', ' ', '\t', '\n', '\u001F', '\u0020', '\u007F', '\u00A0', '\u00A1', '\u1680', '\u2000', '\u200A',
    '\u200B', '\u200E', '\u200F', '\u2010', '\u2028', '\u202E', '\u202F', '\u2030', '\u205F', '\u2066', '\u3000', '\uFEFF'];
  const plain = (t) => t.replace(/[\u0000-\u001F\u200E\u200F\u202A-\u202E]/g, ' ').replace(/\s+/g, ' ').trim();
  const texts = [''];
  for (let len = 1; len <= 4; len++) {
    for (const t of texts.splice(0)) for (const c of alphabet) texts.push(t + c);
    for (const t of texts) assert.equal(Core.clean(t), plain(t), JSON.stringify(t));
  }
});

test('num converts, clamps and falls back to the default', () => {
  const cases = [
    ['12', 12], ['', 0], ['  ', 0], [null, 0], [false, 0], [true, 1],
    ['abc', 7], [{}, 7], [undefined, 7], [NaN, 7], [Infinity, 7], [-50, -10], [50, 20], [3.25, 3.25], ['0x10', 16]
  ];
  for (const [v, want] of cases) assert.equal(Core.num(v, -10, 20, 7), want, String(v));
});

test('r2 rounds to cents with halves up', () => {
  const cases = [[1234.567, 1234.57], [1.005, 1], [2.675, 2.68], [-1.255, -1.25], ['3.333', 3.33], ['x', 0], [null, 0], [0.125, 0.13]];
  for (const [v, want] of cases) assert.equal(Core.r2(v), want, String(v));
});

test('uid gives distinct base-36 identifiers', () => {
  const seen = new Set();
  for (let k = 0; k < 200; k++) {
    const id = Core.uid();
    assert.match(id, ID_FORM);
    assert.ok(id.length <= 14);
    seen.add(id);
  }
  assert.equal(seen.size, 200);
});

test('byId finds the first exact match', () => {
  const a = { id: 'x' }, b = { id: 'x' }, c = { id: '1' };
  assert.equal(Core.byId([c, a, b], 'x'), a);
  assert.equal(Core.byId([c], 1), null);
  assert.equal(Core.byId([], 'x'), null);
});

test('vocabulary tables keep their order and texts', () => {
  assert.deepEqual(Object.keys(Core.KINDS), ['tefillin', 'mezuzah', 'other']);
  assert.deepEqual(Object.values(Core.KINDS).map((k) => k.emoji + k.label), ['📿תפילין', '📜מזוזה', '📖אחר']);
  assert.deepEqual(Object.keys(Core.RESULTS), ['ok', 'fixed', 'replaced', 'bad']);
  assert.deepEqual(Object.values(Core.RESULTS).map((r) => r.emoji + r.label),
    ['\u2713כשר', '\u{1F6E0}\uFE0Fתוקן', '\u{1F504}הוחלף', '\u26A0\uFE0Fנמצא פסול']);
  assert.equal(Core.PLACES.length, 10);
  assert.equal(Core.PLACES[0], 'דלת הכניסה');
  assert.equal(Core.PLACES[9], 'חדר מדרגות');
});

test('person builder', () => {
  const p = Core.person({ id: 'p1', name: ' דוד\tלוי ', phone: '050-1234567', note: 'n', extra: 1 });
  assert.deepEqual(p, { id: 'p1', name: 'דוד לוי', phone: '050-1234567', note: 'n' });
  assert.deepEqual(Object.keys(Core.person(null)), ['id', 'name', 'phone', 'note']);

  const cases = [
    [null, true, 'בעלים'],
    [{ id: 7, name: 'a' }, true, 'a'],                    // a numeric id is not an identifier
    [{ id: '\u200E\u202E\u0001', name: 'a' }, true, 'a'], // only removed characters
    [{ id: 'keep', name: ' \n ' }, false, 'בעלים'],
    [{ id: '\t\t', name: 'a' }, false, 'a']               // tabs stay in an identifier
  ];
  for (const [x, fresh, name] of cases) {
    const r = Core.person(x);
    assert.equal(r.name, name);
    if (fresh) assert.match(r.id, ID_FORM); else assert.equal(r.id, x.id);
  }
  assert.equal(Core.person({ id: 'a\u202Eb\u0000c\nd' }).id, 'abc\nd');
  assert.equal(Core.person({ id: 'x'.repeat(40) }).id.length, 30);
  assert.equal(Core.person({ name: 'n'.repeat(70), phone: '1'.repeat(40), note: 'z'.repeat(200) }).name.length, 60);
  assert.equal(Core.person({ phone: '1'.repeat(40) }).phone.length, 30);
  assert.equal(Core.person({ note: 'z'.repeat(200) }).note.length, 160);
});

test('check builder', () => {
  assert.deepEqual(Core.check({ date: '2024-05-01', by: ' הרב ', result: 'fixed', note: 'x', cost: '1234.567' }),
    { date: '2024-05-01', by: 'הרב', result: 'fixed', note: 'x', cost: 1234.57 });
  const costs = [[-5, 0], [1234.567, 1234.57], ['abc', 0], [2e6, 1000000], [null, 0], [undefined, 0]];
  for (const [v, want] of costs) assert.equal(Core.check({ cost: v }).cost, want, String(v));
  for (const r of ['ok', 'fixed', 'replaced', 'bad']) assert.equal(Core.check({ result: r }).result, r);
  for (const r of ['OK', 'toString', '__proto__', 1, null]) assert.equal(Core.check({ result: r }).result, 'ok');
  // The date must have the day-key form exactly; its digits are not validated.
  onDay('2025-06-15', () => {
    const dates = [['2025-02-30', '2025-02-30'], ['2025-2-3', '2025-06-15'], [' 2025-02-03', '2025-06-15'],
      ['2025-02-03\n', '2025-06-15'], ['٢٠٢٥-٠٢-٠٣', '2025-06-15'], [20250203, '2025-06-15'], [undefined, '2025-06-15']];
    for (const [v, want] of dates) assert.equal(Core.check({ date: v }).date, want, String(v));
  });
});

test('item builder', () => {
  const it = Core.item({ id: 'i1', kind: 'tefillin', owner: 'p1', label: 'של ראש', note: '', since: '2020-01-01',
    months: '12', checks: [], off: true });
  assert.deepEqual(it, { id: 'i1', kind: 'tefillin', owner: 'p1', label: 'של ראש', note: '', since: '2020-01-01',
    months: 12, checks: [], off: true });
  assert.deepEqual(Object.keys(Core.item()), ['id', 'kind', 'owner', 'label', 'note', 'since', 'months', 'checks', 'off']);

  const kinds = [['tefillin', 'tefillin'], ['other', 'other'], ['Tefillin', 'mezuzah'], ['constructor', 'mezuzah'], [3, 'mezuzah']];
  for (const [v, want] of kinds) assert.equal(Core.item({ kind: v }).kind, want, String(v));

  const months = [[undefined, null], [null, null], ['', null], ['0', 1], [500, 240], [41.5, 42], ['abc', 42], [' ', 1], [false, 1]];
  for (const [v, want] of months) assert.equal(Core.item({ months: v }).months, want, String(v));

  const offs = [[true, true], ['true', false], [1, false], [undefined, false]];
  for (const [v, want] of offs) assert.equal(Core.item({ off: v }).off, want, String(v));

  assert.equal(Core.item({ since: '2024-13-40' }).since, '2024-13-40');
  assert.equal(Core.item({ since: '2024-1-4' }).since, '');
  assert.equal(Core.item({ owner: 5 }).owner, '');
  assert.equal(Core.item({ checks: 'x' }).checks.length, 0);
});

test('item keeps the last 60 stored checks, sorted stably by date', () => {
  // 65 checks stored newest first: positions 6..65 survive, whatever their dates.
  const raw = [];
  for (let k = 1; k <= 65; k++) {
    const day = 1 + ((65 - k) % 28);
    const month = 1 + Math.floor((65 - k) / 28);
    raw.push({ date: `2000-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`, note: 'n' + k });
  }
  const it = Core.item({ checks: raw });
  assert.equal(it.checks.length, 60);
  const notes = it.checks.map((c) => c.note);
  assert.deepEqual(new Set(notes), new Set(raw.slice(5).map((c) => c.note)));
  assert.deepEqual(notes, raw.slice(5).map((c) => c.note).reverse());

  const same = Core.item({ checks: [{ date: '2020-05-05', note: 'a' }, { date: '2020-01-01', note: 'b' },
    { date: '2020-05-05', note: 'c' }, { date: '2020-05-05', note: 'd' }] });
  assert.deepEqual(same.checks.map((c) => c.note), ['b', 'a', 'c', 'd']);
});

test('blank and normalize of values that hold no register', () => {
  const empty = { people: [], items: [],
    settings: { name: '', tef: 42, mez: 42, other: 42, soon: 60, sofer: '', soferPhone: '' } };
  assert.deepEqual(Core.blank(), empty);
  assert.notEqual(Core.blank(), Core.blank());
  for (const v of [null, undefined, 5, 'text', true, [], [{ people: [] }]]) assert.deepEqual(Core.normalize(v), empty);
  assert.equal(JSON.stringify(Core.normalize({})), '{"people":[],"items":[],"settings":{"name":"","tef":42,"mez":42,"other":42,"soon":60,"sofer":"","soferPhone":""}}');
});

test('normalize settings', () => {
  const cases = [
    [{}, { tef: 42, soon: 60 }],
    [{ tef: null, soon: null }, { tef: 1, soon: 0 }],
    [{ tef: '', mez: '300', other: 2.5, soon: 400 }, { tef: 1, mez: 240, other: 3, soon: 365 }],
    [{ tef: 'x', soon: -4 }, { tef: 42, soon: 0 }],
    [{ soon: 0.5 }, { soon: 1 }]
  ];
  for (const [s, want] of cases) {
    const got = Core.normalize({ settings: s }).settings;
    for (const k of Object.keys(want)) assert.equal(got[k], want[k], JSON.stringify(s) + ' ' + k);
  }
  const got = Core.normalize({ settings: { name: ' בית\nכנסת ', sofer: 's'.repeat(70), soferPhone: '1'.repeat(40) } }).settings;
  assert.equal(got.name, 'בית כנסת');
  assert.equal(got.sofer.length, 60);
  assert.equal(got.soferPhone.length, 30);
  assert.deepEqual(Object.keys(got), ['name', 'tef', 'mez', 'other', 'soon', 'sofer', 'soferPhone']);
  assert.equal(Core.normalize({ settings: null }).settings.tef, 42);
});

test('normalize owners, limits, and leaves the input untouched', () => {
  const people = [];
  for (let k = 0; k < 2001; k++) people.push({ id: 'p' + k, name: 'n' + k });
  const input = {
    people: [...people, null],
    items: [
      { id: 'a', owner: 'p0' }, { id: 'b', owner: 'p2000' }, { id: 'c', owner: 'nobody' }, { id: 'd', owner: 7 },
      { id: 'e', owner: 'p1999' }
    ],
    settings: {}
  };
  const before = JSON.stringify(input);
  const d = Core.normalize(input);
  assert.equal(JSON.stringify(input), before);
  assert.equal(d.people.length, 2000);
  assert.deepEqual(d.items.map((i) => i.owner), ['p0', '', '', '', 'p1999']);
  assert.notEqual(d.people[0], input.people[0]);

  const many = { items: Array.from({ length: 5003 }, (_, k) => ({ id: 'i' + k })) };
  const n = Core.normalize(many);
  assert.equal(n.items.length, 5000);
  assert.equal(n.items[4999].id, 'i4999');

  // A person whose id is replaced no longer owns the items that named the old one.
  const r = Core.normalize({ people: [{ id: 12, name: 'x' }, null, 'text'], items: [{ owner: 12 }, { owner: '12' }] });
  assert.equal(r.people.length, 3);
  assert.ok(r.people.every((p) => ID_FORM.test(p.id)));
  assert.deepEqual(r.people.map((p) => p.name), ['x', 'בעלים', 'בעלים']);
  assert.deepEqual(r.items.map((i) => i.owner), ['', '']);

  // A normalised document goes through again unchanged.
  const once = Core.normalize({ people: [{ id: 'p', name: ' a  b ' }], items: [{ id: 'i', owner: 'p', checks: [{ date: '2020-01-01', cost: 5 }] }] });
  assert.deepEqual(Core.normalize(JSON.parse(JSON.stringify(once))), once);
});

test('isPasul follows the latest check only, whatever the due day', () => {
  const at = (...results) => Core.item({
    kind: 'mezuzah', checks: results.map((r, n) => ({ date: `2024-0${n + 1}-01`, result: r }))
  });
  const cases = [
    [at(), false],
    [at('ok'), false],
    [at('bad'), true],
    [at('ok', 'bad'), true],
    [at('bad', 'replaced'), false],
    [at('bad', 'fixed'), false],
    [at('bad', 'ok'), false]
  ];
  for (const [i, want] of cases) assert.equal(Core.isPasul(i), want, JSON.stringify(i.checks));
  // the checks are kept in date order, so one entered late for an earlier day does not count as latest
  const late = Core.item({ checks: [{ date: '2024-05-01', result: 'bad' }, { date: '2023-01-01', result: 'ok' }] });
  assert.equal(Core.isPasul(late), true);
  // the due-date rule is untouched: a pasul item checked yesterday is still "ok" by status
  onDay('2024-06-01', () => assert.equal(Core.status(Core.blank(), at('ok', 'bad')).st, 'ok'));
  assert.equal(Core.isPasul(null), false);
});

test('countOf says one and two in words and any other number in digits', () => {
  const items = (n) => Core.countOf(n, 'פריט אחד', 'שני פריטים', 'פריטים');
  const checks = (n) => Core.countOf(n, 'בדיקה אחת', 'שתי בדיקות', 'בדיקות');
  assert.deepEqual([0, 1, 2, 3, 5, 11, 126].map(items),
    ['0 פריטים', 'פריט אחד', 'שני פריטים', '3 פריטים', '5 פריטים', '11 פריטים', '126 פריטים']);
  assert.deepEqual([1, 2, 7].map(checks), ['בדיקה אחת', 'שתי בדיקות', '7 בדיקות']);
  // without a word for two, two is a number like any other
  assert.equal(Core.countOf(2, 'איש אחד', '', 'אנשים'), '2 אנשים');
});
