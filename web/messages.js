// Messages: reminders to the owners whose items are due, as plain text for WhatsApp, SMS and mail,
// and as a letter for the print page. Plain functions over the Core records; touches no page
// element, keeps no state. Runs in the window's browser, on the print page and under Node.
var Messages = (function () {
  'use strict';

  var C = typeof Core !== 'undefined' ? Core : require('./core.js');

  // An SMS holds at most this many characters; longer lists end in "ועוד N".
  var SMS_MAX = 600;
  var BULLET = '\u2022 ';
  var PASUL = '\u26A0\uFE0F פסול — להחליף';
  var UNKNOWN = 'לא ידוע מתי נבדק';

  // ---------------------------------------------------------------- phone numbers

  function digitsOf(t) {
    return t.replace(/[^0-9]/g, '');
  }

  // An Israeli number written with its leading 0: mobiles and 07X lines have ten digits, the land
  // lines of 02, 03, 04, 08 and 09 nine.
  function israeliNational(digits) {
    if (/^0[57]/.test(digits)) return digits.length === 10;
    if (/^0[23489]/.test(digits)) return digits.length === 9;
    return false;
  }

  // The phone in international form, digits only, or "" when it is no usable number. The server
  // builds the address it opens by the same rules (both are tested against one table).
  function phoneNumber(phone) {
    var text = String(phone === null || phone === undefined ? '' : phone).replace(/^[ \t]+|[ \t]+$/g, '');
    var digits;
    if (text.charAt(0) === '+' || digitsOf(text).slice(0, 2) === '00') {
      // "+972 (0)54…": the 0 in brackets is the national prefix, not dialled from abroad.
      digits = digitsOf(text.replace('(0)', ''));
      if (text.charAt(0) !== '+') digits = digits.slice(2);
      // "+972 054…": Israel's code written before the national 0, which is then not dialled.
      if (digits.slice(0, 4) === '9720') digits = '972' + digits.slice(4);
    } else {
      digits = digitsOf(text);
      // A leading 0 is a national prefix: an Israeli number of a known form gets its country
      // code; any other is no number, since no international number begins with 0.
      if (digits.charAt(0) === '0') digits = israeliNational(digits) ? '972' + digits.slice(1) : '';
    }
    return digits.length < 8 || digits.length > 15 ? '' : digits;
  }

  // ---------------------------------------------------------------- who is due

  // An item a reminder names: late, of unknown state, due within the "soon" days, or pasul.
  function isDue(e) {
    return e.s.st !== 'ok' || C.isPasul(e.i);
  }

  // The owners with items due, in the order of the people, each with those items: the pasul ones
  // first, then in reminder order.
  function owners(d, t) {
    var byOwner = new Map();
    var entries = C.list(d, t);
    for (var k = 0; k < entries.length; k++) {
      var e = entries[k];
      if (!e.p || !isDue(e)) continue;
      var group = byOwner.get(e.p.id);
      if (!group) byOwner.set(e.p.id, group = []);
      group.push(e);
    }
    var out = [];
    var people = (d && d.people) || [];
    for (var p = 0; p < people.length; p++) {
      var own = byOwner.get(people[p].id);
      // A second person of the same id owns nothing (as Core.byId finds owners).
      if (!own || own[0].p !== people[p]) continue;
      var pasul = own.filter(function (x) { return C.isPasul(x.i); });
      var rest = own.filter(function (x) { return !C.isPasul(x.i); });
      out.push({ p: people[p], entries: pasul.concat(rest) });
    }
    return out;
  }

  // The items due of one person (none when the person has none).
  function dueOf(d, person, t) {
    var all = owners(d, t);
    for (var k = 0; k < all.length; k++) if (all[k].p === person) return all[k].entries;
    return [];
  }

  // ---------------------------------------------------------------- the message

  function itemLine(e) {
    var what;
    if (C.isPasul(e.i)) what = PASUL;
    else if (e.s.st === 'unknown') what = UNKNOWN;
    else if (e.s.st === 'late') what = 'היה לבדוק עד ' + C.dShow(e.s.due);
    else what = 'לבדוק עד ' + C.dShow(e.s.due);
    return BULLET + C.title(e.i) + ': ' + what;
  }

  function closing(settings) {
    var s = settings || {};
    if (s.sofer) return 'בברכה, ' + s.sofer + (s.soferPhone ? ' \u00B7 ' + s.soferPhone : '');
    if (s.name) return 'בברכה, ' + s.name;
    return 'בברכה';
  }

  // The whole reminder to `person` about `entries` (from owners or dueOf), plain text in lines.
  function text(d, person, entries) {
    var lines = ['שלום ' + person.name + ',',
      'יש לך ' + C.countOf(entries.length, 'פריט אחד', 'שני פריטים', 'פריטים') + ' שכדאי לבדוק:'];
    for (var k = 0; k < entries.length; k++) lines.push(itemLine(entries[k]));
    lines.push(closing(d && d.settings));
    return lines.join('\n');
  }

  function more(n) {
    return 'ועוד ' + C.countOf(n, 'פריט אחד', 'שני פריטים', 'פריטים');
  }

  // The text cut for an SMS: whole item lines (those that begin with the bullet) are dropped from
  // the end and "ועוד N" stands in their place, until it fits; a text that still does not fit (one
  // typed by the user) is cut at the limit.
  function sms(t) {
    t = String(t).replace(/\r\n?/g, '\n');
    if (t.length <= SMS_MAX) return t;
    var lines = t.split('\n');
    var items = [];
    for (var k = 0; k < lines.length; k++) if (lines[k].indexOf(BULLET) === 0) items.push(k);
    for (var keep = items.length - 1; keep >= 0; keep--) {
      var dropped = items.slice(keep);
      var left = lines.filter(function (_, n) { return dropped.indexOf(n) < 0; });
      left.splice(items[keep], 0, more(dropped.length));
      var cut = left.join('\n');
      if (cut.length <= SMS_MAX) return cut;
    }
    var end = SMS_MAX - 1;
    var c = t.charCodeAt(end - 1);
    if (c >= 0xD800 && c <= 0xDBFF) end--;  // never half a character
    return t.slice(0, end) + '\u2026';
  }

  // ---------------------------------------------------------------- the letter

  var LETTER_CSS = [
    // the empty top margin box keeps the browser's own header (date, title) off the letter
    '@page{size:A5 portrait;margin:14mm 13mm 16mm 13mm;@top-center{content:""}@bottom-center{content:"' +
      C.CREDIT.replace(/[\\"]/g, '\\$&') + '";direction:rtl;vertical-align:bottom;padding-bottom:5mm;' +
      'color:#8a93ab;font-size:7pt;font-family:"Segoe UI",Arial,sans-serif}}',
    '*{box-sizing:border-box}',
    'body{margin:0;background:#fff;color:#18213d;font-family:"Segoe UI",Arial,sans-serif;font-size:11pt;' +
      'line-height:1.55}',
    '.letter{max-width:148mm;margin:0 auto;padding:6mm}',
    '@media print{.letter{padding:0}}',
    '.hd{display:flex;justify-content:space-between;align-items:flex-end;gap:4mm;' +
      'border-bottom:2px solid #0b1d49;padding-bottom:2mm;margin-bottom:6mm;color:#5a6788;font-size:9.5pt}',
    '.hd b{color:#0b1d49;font-size:12pt}',
    '.tx{white-space:pre-wrap;overflow-wrap:anywhere;margin:0}',
    '.cr{margin-top:10mm;text-align:center;color:#8a93ab;font-size:7.5pt}',
    '@media print{.cr{display:none}}'
  ].join('\n');

  // The print page's content for a letter: `job` holds `to` (the owner's name), `from` (the
  // household's name, may be empty) and `text` (the message as the user left it).
  function letterParts(job) {
    var j = job && typeof job === 'object' ? job : {};
    var to = C.clean(j.to, 60) || 'בעלים';
    var from = C.clean(j.from, 80);
    var t = C.today();
    var h = C.heb(t);
    var body = String(j.text === null || j.text === undefined ? '' : j.text).replace(/\r\n?/g, '\n');
    var hd = '<div class="hd"><b>' + C.esc(from || 'תזכורת לבדיקת תפילין ומזוזות') + '</b><span>' +
      C.esc(C.dShow(t)) + (h ? ' \u00B7 ' + C.esc(h) : '') + '</span></div>';
    return {
      title: 'מכתב ל' + to,
      css: LETTER_CSS,
      body: '<article class="letter" aria-label="' + C.esc('מכתב ל' + to) + '">' + hd + '<p class="tx">' +
        C.esc(body) + '</p><div class="cr">' + C.esc(C.CREDIT) + '</div></article>'
    };
  }

  return {
    SMS_MAX: SMS_MAX, PASUL: PASUL,
    phoneNumber: phoneNumber, owners: owners, dueOf: dueOf, text: text, sms: sms,
    letterParts: letterParts
  };
})();

if (typeof module === 'object' && module !== null) module.exports = Messages;
