'use strict';
// Reminders to owners: who is due, the message, the SMS cut, the phone numbers, the letter.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Core, onDay } = require('./core_util.js');

const Messages = require(path.join(__dirname, '..', '..', 'web', 'messages.js'));

const DAY = '2026-03-10';

// A register of a beadle: David has one item of each state, Sarah one pasul item, Levi only fine
// items, the synagogue none at all; one item has no owner, one is not in use.
function register() {
  const d = Core.blank();
  d.settings.soon = 60;
  const david = Core.person({ id: 'david', name: 'דוד לוי', phone: '054-6123987' });
  const sarah = Core.person({ id: 'sarah', name: 'שרה' });
  const levi = Core.person({ id: 'levi', name: 'לוי' });
  const shul = Core.person({ id: 'shul', name: 'בית הכנסת' });
  d.people.push(david, sarah, levi, shul);
  const item = (x) => d.items.push(Core.item(x));
  item({ id: 'ok', kind: 'mezuzah', owner: 'david', label: 'מטבח', checks: [{ date: '2025-01-01' }] });
  item({ id: 'late', kind: 'tefillin', owner: 'david', label: 'של ראש', checks: [{ date: '2022-01-15' }] });
  item({ id: 'soon', kind: 'mezuzah', owner: 'david', label: 'סלון', checks: [{ date: '2022-11-01' }] });
  item({ id: 'unknown', kind: 'other', owner: 'david' });
  item({ id: 'bad', kind: 'mezuzah', owner: 'david', label: 'דלת הכניסה', checks: [{ date: '2026-01-01', result: 'bad' }] });
  item({ id: 'sarahBad', kind: 'tefillin', owner: 'sarah', checks: [{ date: '2025-06-01', result: 'bad' }] });
  item({ id: 'sarahFixed', kind: 'mezuzah', owner: 'sarah', checks: [{ date: '2025-06-01', result: 'bad' }, { date: '2025-07-01', result: 'fixed' }] });
  item({ id: 'leviOk', kind: 'tefillin', owner: 'levi', checks: [{ date: '2025-06-01' }] });
  item({ id: 'leviOff', kind: 'tefillin', owner: 'levi', off: true });
  item({ id: 'nobody', kind: 'mezuzah', label: 'מחסן' });
  return d;
}

test('the phone numbers follow the table the server is tested against', () => {
  const table = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'cases', 'phone_numbers.json'), 'utf8'));
  assert.ok(table.cases.length > 20);
  for (const [phone, number] of table.cases) assert.equal(Messages.phoneNumber(phone), number, phone);
  assert.equal(Messages.phoneNumber(null), '');
  assert.equal(Messages.phoneNumber(undefined), '');
});

test('the owners due are those with items late, unknown, soon or pasul, in the order of the people', () => {
  onDay(DAY, () => {
    const d = register();
    const due = Messages.owners(d);
    assert.deepEqual(due.map((o) => o.p.id), ['david', 'sarah']);
    // the pasul item first, then the reminder order; the fine item not at all
    assert.deepEqual(due[0].entries.map((e) => e.i.id), ['bad', 'late', 'unknown', 'soon']);
    // a later check after a pasul one ends it
    assert.deepEqual(due[1].entries.map((e) => e.i.id), ['sarahBad']);
    assert.equal(Messages.dueOf(d, d.people[1]).length, 1);
    assert.deepEqual(Messages.dueOf(d, d.people[2]), []);
    assert.deepEqual(Messages.dueOf(d, d.people[3]), []);
    // items not in use are left out, as everywhere
    d.items.find((i) => i.id === 'leviOff').off = false;
    assert.deepEqual(Messages.owners(d).map((o) => o.p.id), ['david', 'sarah', 'levi']);
  });
});

test('the message: greeting, one line per item as the window names it, and the closing', () => {
  onDay(DAY, () => {
    const d = register();
    const [david, sarah] = Messages.owners(d);
    assert.equal(Messages.text(d, david.p, david.entries), [
      'שלום דוד לוי,',
      'יש לך 4 פריטים שכדאי לבדוק:',
      '• מזוזה · דלת הכניסה: ⚠️ פסול — להחליף',
      '• תפילין · של ראש: היה לבדוק עד 15.7.2025',
      '• אחר: לא ידוע מתי נבדק',
      '• מזוזה · סלון: לבדוק עד 1.5.2026',
      'בברכה',
    ].join('\n'));
    assert.match(Messages.text(d, sarah.p, sarah.entries), /^שלום שרה,\nיש לך פריט אחד שכדאי לבדוק:\n• תפילין: ⚠️ פסול — להחליף\n/);
    assert.match(Messages.text(d, david.p, david.entries.slice(0, 2)), /\nיש לך שני פריטים שכדאי לבדוק:\n/);

    const closing = (settings) => {
      Object.assign(d.settings, settings);
      return Messages.text(d, sarah.p, sarah.entries).split('\n').pop();
    };
    assert.equal(closing({ name: 'קהילת אור' }), 'בברכה, קהילת אור');
    assert.equal(closing({ sofer: 'הרב כהן' }), 'בברכה, הרב כהן');
    assert.equal(closing({ soferPhone: '052-1234567' }), 'בברכה, הרב כהן · 052-1234567');
  });
});

test('an SMS keeps whole lines within 600 characters and counts the rest', () => {
  onDay(DAY, () => {
    const d = register();
    d.settings.sofer = 'הרב יוסף מזרחי';
    d.settings.soferPhone = '052-7384615';
    for (let n = 0; n < 40; n++) {
      d.items.push(Core.item({ kind: 'mezuzah', owner: 'shul', label: 'חדר ' + (n + 1) + ' בקומה השנייה' }));
    }
    const shul = Messages.owners(d).find((o) => o.p.id === 'shul');
    const whole = Messages.text(d, shul.p, shul.entries);
    assert.ok(whole.length > 1500);
    const cut = Messages.sms(whole);
    assert.ok(cut.length <= Messages.SMS_MAX, cut.length);
    const lines = cut.split('\n');
    const kept = lines.filter((l) => l.startsWith('• ')).length;
    assert.ok(kept > 5);
    // every kept line is whole and in order, then the count of the rest, then the closing
    assert.deepEqual(lines.slice(2, 2 + kept), whole.split('\n').slice(2, 2 + kept));
    assert.equal(lines[2 + kept], 'ועוד ' + (40 - kept) + ' פריטים');
    assert.equal(lines.at(-1), 'בברכה, הרב יוסף מזרחי · 052-7384615');
    assert.ok(cut.length + whole.split('\n')[2 + kept].length + 1 > Messages.SMS_MAX, 'one more line would not fit');

    // a text that fits is sent as it is; the rest counts one and two in words
    assert.equal(Messages.sms(Messages.text(d, d.people[1], Messages.dueOf(d, d.people[1]))),
      Messages.text(d, d.people[1], Messages.dueOf(d, d.people[1])));
    const head = 'שלום,\n' + 'א'.repeat(560) + '\n';
    assert.equal(Messages.sms(head + '• ' + 'ב'.repeat(20) + '\n• ' + 'ג'.repeat(20) + '\nתודה'), head + 'ועוד שני פריטים\nתודה');
    assert.equal(Messages.sms(head + '• ' + 'ב'.repeat(30) + '\n• ב\nתודה'), head + 'ועוד שני פריטים\nתודה');
    assert.equal(Messages.sms(head + '• ב\n• ' + 'ג'.repeat(40) + '\nתודה'), head + '• ב\nועוד פריט אחד\nתודה');
    // a typed text without item lines is cut at the limit, never inside a character
    const typed = 'x'.repeat(598) + '😀' + 'y'.repeat(10);
    const cutTyped = Messages.sms(typed);
    assert.equal(cutTyped, 'x'.repeat(598) + '…');
    assert.equal(Messages.sms('y'.repeat(700)).length, Messages.SMS_MAX);
  });
});

test('the letter is the text as left, escaped, on an A5 page', () => {
  onDay(DAY, () => {
    const kit = Messages.letterParts({ to: 'דוד <b>', from: 'קהילת אור', text: 'שלום <script>x</script>\r\n• מזוזה & סלון' });
    assert.equal(kit.title, 'מכתב לדוד <b>');
    assert.match(kit.css, /size:A5 portrait/);
    assert.ok(kit.body.includes('<p class="tx">שלום &lt;script&gt;x&lt;/script&gt;\n• מזוזה &amp; סלון</p>'));
    assert.ok(kit.body.includes('<b>קהילת אור</b>'));
    assert.ok(kit.body.includes('10.3.2026'));
    assert.ok(!kit.body.includes('<b>דוד'));
    // whatever the print job holds, a page comes out
    for (const job of [null, 5, [], { text: 7 }]) assert.match(Messages.letterParts(job).body, /^<article class="letter" /);
  });
});
