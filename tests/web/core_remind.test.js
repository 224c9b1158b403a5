'use strict';
// The summary of the register that the check at log-in reads while the window is closed.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Core, onDay } = require('./core_util.js');

const TODAY = '2025-03-10';

test('the sample household: every item in use, in reminder order, with its due day and owner', () => {
  onDay(TODAY, () => {
    const d = Core.sample();
    const s = Core.remindSummary(d);
    const list = Core.list(d);
    assert.equal(s.soon, 60);
    assert.equal(s.items.length, 9);
    assert.deepEqual(s.items.map((e) => e.due), list.map((e) => e.s.due || null));
    // the unknown one (no check, no since) has no due day; every other one a day key
    assert.deepEqual(s.items.filter((e) => e.due === null).map((e) => e.name), ['מזוזה · מרפסת · הבית']);
    assert.ok(s.items.every((e) => e.due === null || /^\d{4}-\d{2}-\d{2}$/.test(e.due)));
    assert.deepEqual(s.items.slice(0, 2).map((e) => e.name), ['תפילין · של ראש · אבא', 'תפילין · של יד · אבא']);
    // what reaches the server is plain JSON of exactly two members
    assert.deepEqual(Object.keys(JSON.parse(JSON.stringify(s))).sort(), ['items', 'soon']);
  });
});

test('edge registers: none, all off, every status, no owner, the soon days', () => {
  onDay(TODAY, () => {
    assert.deepEqual(Core.remindSummary(Core.normalize(null)), { soon: 60, items: [] });
    const off = Core.normalize({ items: [{ kind: 'tefillin', since: '2000-01-01', off: true }, { kind: 'mezuzah', off: true }] });
    assert.deepEqual(Core.remindSummary(off), { soon: 60, items: [] });

    const d = Core.normalize({
      people: [{ id: 'p1', name: 'בית הכנסת' }],
      settings: { soon: 10, mez: 12, tef: 12, other: 12 },
      items: [
        { kind: 'mezuzah', label: 'בסדר', since: '2025-01-01', owner: 'p1' },     // due 2026-01-01: ok
        { kind: 'mezuzah', label: 'מתקרב', since: '2024-03-15' },                  // due 2025-03-15: soon
        { kind: 'other', label: 'לא ידוע', owner: 'p1' },                          // unknown
        { kind: 'tefillin', label: 'מאחר', checks: [{ date: '2024-01-01', result: 'ok' }] }, // 2025-01-01: late
        { kind: 'tefillin', label: 'כבוי', since: '2000-01-01', off: true },
        { kind: 'mezuzah', label: 'מאחר יותר', since: '2023-06-30' }               // 2024-06-30: late
      ]
    });
    assert.deepEqual(Core.remindSummary(d), {
      soon: 10,
      items: [
        { due: '2024-06-30', name: 'מזוזה · מאחר יותר' },
        { due: '2025-01-01', name: 'תפילין · מאחר' },
        { due: null, name: 'אחר · לא ידוע · בית הכנסת' },
        { due: '2025-03-15', name: 'מזוזה · מתקרב' },
        { due: '2026-01-01', name: 'מזוזה · בסדר · בית הכנסת' }
      ]
    });
  });
});

test('an item found pasul is due on the day it was found so, until a later check', () => {
  onDay(TODAY, () => {
    const d = Core.normalize({
      settings: { soon: 10, mez: 12 },
      items: [
        { kind: 'mezuzah', label: 'פסולה', checks: [{ date: '2025-01-01', result: 'ok' }, { date: '2025-03-01', result: 'bad' }] },
        { kind: 'mezuzah', label: 'הוחלפה', checks: [{ date: '2025-02-01', result: 'bad' }, { date: '2025-03-05', result: 'replaced' }] }
      ]
    });
    assert.deepEqual(Core.remindSummary(d).items, [
      { due: '2025-03-01', name: 'מזוזה · פסולה' },
      { due: '2026-03-05', name: 'מזוזה · הוחלפה' }
    ]);
  });
});
