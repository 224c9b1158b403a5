// Core: the register's data model and every rule about it (records, normalisation,
// dates and statuses, the scribe checklist, the calendar file, the sample household).
// Runs unchanged in the window's browser and under Node; touches no page element.
var Core = (function () {
  'use strict';

  var hasOwn = Object.prototype.hasOwnProperty;

  // ---------------------------------------------------------------- helpers

  var ESC_MAP = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  var ESC_RE = /[&<>"']/g;
  var ESC_ANY = /[&<>"']/;

  function textOf(v) {
    try { return String(v); } catch (e) { return ''; }
  }

  function esc(s) {
    if (s === null || s === undefined) return '';
    var t = textOf(s);
    return ESC_ANY.test(t) ? t.replace(ESC_RE, function (c) { return ESC_MAP[c]; }) : t;
  }

  // Identifier text: drop control and bidi-override characters, keep tab/LF/CR, cut.
  var STR_DROP = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u200E\u200F\u202A-\u202E]/g;
  function str(v, max) {
    if (typeof v !== 'string') return '';
    var lim = max === undefined ? 200 : max;
    return v.replace(STR_DROP, '').slice(0, lim);
  }

  // Display text on one line: controls and bidi marks become spaces, white space
  // runs become one space, trimmed, then cut (so a cut result may end in a space).
  var CLEAN_CTRL = /[\u0000-\u001F\u200E\u200F\u202A-\u202E]/g;
  var CLEAN_WS = /\s+/g;
  // Whether clean() would leave the text as it is (apart from the cut): no control
  // or bidi mark, no white space but single spaces inside.  Most stored texts are
  // clean already, and one test is much cheaper than the three replacements.
  // It may answer false for a text that is clean; the replacements then decide.
  var UNCLEAN = /[\u0000-\u001F\u00A0\u1680\u2000-\u200F\u2028-\u202F\u205F\u3000\uFEFF]|  |^ | $/;
  function looksClean(t) {
    return !UNCLEAN.test(t);
  }
  function clean(s, max) {
    var lim = max === undefined ? 80 : max;
    if (s === null || s === undefined) return '';
    var t = typeof s === 'string' ? s : textOf(s);
    if (!looksClean(t)) {
      t = t.replace(CLEAN_CTRL, ' ').replace(CLEAN_WS, ' ').trim();
    }
    return t.length > lim ? t.slice(0, lim) : t;
  }

  function num(v, lo, hi, def) {
    var n;
    try { n = Number(v); } catch (e) { return def; }
    if (!isFinite(n)) return def;
    return n < lo ? lo : n > hi ? hi : n;
  }

  function bool(v, def) {
    return typeof v === 'boolean' ? v : def;
  }

  function uid() {
    return Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
  }

  function byId(list, id) {
    if (!Array.isArray(list)) return null;
    for (var k = 0; k < list.length; k++) {
      var r = list[k];
      if (r && r.id === id) return r;
    }
    return null;
  }

  function r2(n) {
    var v;
    try { v = Number(n); } catch (e) { v = 0; }
    if (v !== v) v = 0;
    return Math.round(v * 100) / 100;
  }

  // Nearest integer, halves going up.
  function roundInt(n) {
    return Math.round(n);
  }

  // ---------------------------------------------------------------- vocabulary

  var KINDS = {
    tefillin: { emoji: '\uD83D\uDCFF', label: 'תפילין' },
    mezuzah: { emoji: '\uD83D\uDCDC', label: 'מזוזה' },
    other: { emoji: '\uD83D\uDCD6', label: 'אחר' }
  };

  var RESULTS = {
    ok: { emoji: '\u2713', label: 'כשר' },
    fixed: { emoji: '\uD83D\uDEE0\uFE0F', label: 'תוקן' },
    replaced: { emoji: '\uD83D\uDD04', label: 'הוחלף' },
    bad: { emoji: '\u26A0\uFE0F', label: 'נמצא פסול' }
  };

  var PLACES = ['דלת הכניסה', 'סלון', 'מטבח', 'חדר שינה', 'חדר ילדים',
    'חדר עבודה', 'מרפסת', 'מחסן', 'חדר אורחים', 'חדר מדרגות'];

  // ---------------------------------------------------------------- records

  var OWNERLESS_NAME = 'בעלים';

  var DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;
  function isDayKey(v) {
    return typeof v === 'string' && v.length === 10 && DAY_KEY.test(v);
  }

  function asObject(x) {
    return x !== null && typeof x === 'object' ? x : {};
  }

  function person(x) {
    x = asObject(x);
    return {
      id: str(x.id, 30) || uid(),
      name: clean(x.name, 60) || OWNERLESS_NAME,
      phone: clean(x.phone, 30),
      note: clean(x.note, 160)
    };
  }

  function check(x) {
    x = asObject(x);
    return {
      date: isDayKey(x.date) ? x.date : today(),
      by: clean(x.by, 60),
      result: typeof x.result === 'string' && hasOwn.call(RESULTS, x.result) ? x.result : 'ok',
      note: clean(x.note, 200),
      cost: r2(num(x.cost, 0, 1000000, 0))
    };
  }

  function byDate(a, b) {
    return a.date < b.date ? -1 : a.date > b.date ? 1 : 0;
  }

  function item(x) {
    return buildItem(x, false);
  }

  // latestOnly keeps only the check that the full, sorted list would end with
  // (the greatest date; of equal dates the one stored last).  The checklist needs
  // no more, and building 60 checks of 5,000 items for it would be wasted.
  function buildItem(x, latestOnly) {
    x = asObject(x);
    var m = x.months;
    var checks = [];
    var k;
    if (Array.isArray(x.checks)) {
      var src = x.checks.length > 60 ? x.checks.slice(x.checks.length - 60) : x.checks;
      if (latestOnly) {
        var best = -1;
        var bestDate = '';
        var now = null;
        for (k = 0; k < src.length; k++) {
          var e = src[k];
          var date = e !== null && typeof e === 'object' && isDayKey(e.date) ? e.date : (now || (now = today()));
          if (best < 0 || date >= bestDate) { best = k; bestDate = date; }
        }
        if (best >= 0) checks.push(check(src[best]));
      } else {
        for (k = 0; k < src.length; k++) checks.push(check(src[k]));
        // Stable: checks of one date keep their stored order.  Stored lists are
        // usually in order already, so look before sorting.
        for (k = 1; k < checks.length; k++) {
          if (checks[k - 1].date > checks[k].date) { checks.sort(byDate); break; }
        }
      }
    }
    return {
      id: str(x.id, 30) || uid(),
      kind: typeof x.kind === 'string' && hasOwn.call(KINDS, x.kind) ? x.kind : 'mezuzah',
      owner: str(x.owner, 30),
      label: clean(x.label, 60),
      note: clean(x.note, 200),
      since: isDayKey(x.since) ? x.since : '',
      months: m === null || m === undefined || m === '' ? null : roundInt(num(m, 1, 240, 42)),
      checks: checks,
      off: bool(x.off, false)
    };
  }

  function blank() {
    return {
      people: [],
      items: [],
      settings: { name: '', tef: 42, mez: 42, other: 42, soon: 60, sofer: '', soferPhone: '' }
    };
  }

  function normalize(x) {
    return normalizeDoc(x, false);
  }

  function normalizeDoc(x, latestOnly) {
    var d = blank();
    if (x === null || typeof x !== 'object' || Array.isArray(x)) return d;
    var k;
    if (Array.isArray(x.people)) {
      var ps = x.people.length > 2000 ? x.people.slice(0, 2000) : x.people;
      for (k = 0; k < ps.length; k++) d.people.push(person(ps[k]));
    }
    var known = new Set();
    for (k = 0; k < d.people.length; k++) known.add(d.people[k].id);
    if (Array.isArray(x.items)) {
      var is = x.items.length > 5000 ? x.items.slice(0, 5000) : x.items;
      for (k = 0; k < is.length; k++) {
        var it = buildItem(is[k], latestOnly);
        if (!known.has(it.owner)) it.owner = '';
        d.items.push(it);
      }
    }
    var s = asObject(x.settings);
    d.settings = {
      name: clean(s.name, 80),
      tef: roundInt(num(s.tef, 1, 240, 42)),
      mez: roundInt(num(s.mez, 1, 240, 42)),
      other: roundInt(num(s.other, 1, 240, 42)),
      soon: roundInt(num(s.soon, 0, 365, 60)),
      sofer: clean(s.sofer, 60),
      soferPhone: clean(s.soferPhone, 30)
    };
    return d;
  }

  // ---------------------------------------------------------------- dates

  function pad(n) {
    return n < 10 ? '0' + n : String(n);
  }

  function keyOf(y, m, d) {
    var ys = y >= 1000 ? String(y) : ('000' + y).slice(-4);
    return ys + '-' + pad(m) + '-' + pad(d);
  }

  function key(date) {
    return keyOf(date.getFullYear(), date.getMonth() + 1, date.getDate());
  }

  function today() {
    return key(new Date());
  }

  // Year, month and day of a day key; a part that is not all digits gives NaN.
  function keyParts(k) {
    var t = typeof k === 'string' ? k : textOf(k);
    return [digits(t, 0, 4), digits(t, 5, 7), digits(t, 8, 10)];
  }

  // The number written in units from..to-1 of t, or NaN unless all are ASCII digits.
  function digits(t, from, to) {
    if (t.length < to) return NaN;
    var n = 0;
    for (var k = from; k < to; k++) {
      var c = t.charCodeAt(k) - 48;
      if (c < 0 || c > 9) return NaN;
      n = n * 10 + c;
    }
    return n;
  }

  // The local date at midnight of a day key; a day past the month's end rolls over.
  function parse(k) {
    var p = keyParts(k);
    var d = new Date(2000, 0, 1);
    d.setFullYear(p[0], p[1] - 1, p[2]);
    d.setHours(0, 0, 0, 0);
    return d;
  }

  // The arithmetic below works on calendar day numbers (days since 1970-01-01),
  // which gives the same days as stepping local dates, without time-zone lookups
  // and untouched by daylight-saving changes.  Date.UTC rolls a day or month past
  // its end over, as the local date type does; the 400-year shift keeps years
  // 0 to 99 from being read as 1900 to 1999.
  var DAYS_400_YEARS = 146097;

  function dayNumber(k) {
    var t = typeof k === 'string' ? k : textOf(k);
    return Date.UTC(digits(t, 0, 4) + 400, digits(t, 5, 7) - 1, digits(t, 8, 10)) / 86400000 - DAYS_400_YEARS;
  }

  // Year, month (1 to 12) and day of a day number (the civil-from-days algorithm).
  function civil(z) {
    z += 719468;
    var era = Math.floor(z / DAYS_400_YEARS);
    var doe = z - era * DAYS_400_YEARS;
    var yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
    var doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
    var mp = Math.floor((5 * doy + 2) / 153);
    var d = doy - Math.floor((153 * mp + 2) / 5) + 1;
    var m = mp < 10 ? mp + 3 : mp - 9;
    return [yoe + era * 400 + (m <= 2 ? 1 : 0), m, d];
  }

  function keyOfDay(z) {
    var c = civil(z);
    return keyOf(c[0], c[1], c[2]);
  }

  function daysInMonth(y, m) {
    if (m === 2) return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0 ? 29 : 28;
    return m === 4 || m === 6 || m === 9 || m === 11 ? 30 : 31;
  }

  function addDays(k, n) {
    return keyOfDay(dayNumber(k) + n);
  }

  // Year, month and day of a day key, a day past its month's end rolled over as dayNumber does.
  function ymd(k) {
    var t = typeof k === 'string' ? k : textOf(k);
    var y = digits(t, 0, 4), m = digits(t, 5, 7), d = digits(t, 8, 10);
    if (y >= 0 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m)) return [y, m, d];
    return civil(dayNumber(t));
  }

  // The day of the month is kept, and clamped to the end of the resulting month.
  function addMonths(k, n) {
    var c = ymd(k);
    var total = c[0] * 12 + (c[1] - 1) + n;
    var y = Math.floor(total / 12);
    var m = total - y * 12 + 1;
    var dim = daysInMonth(y, m);
    return keyOf(y, m, c[2] < dim ? c[2] : dim);
  }

  // The day key of a typed or written day text, or "" for anything that is not a real day of
  // 1900 to 2100. Day, month and year in that order (d.m.yyyy, d/m/yyyy, d-m-yyyy), or a day key
  // (yyyy-m-d); the separators may differ; a time of day after the date, as spreadsheets write
  // it, is ignored, and so are white space and direction marks around it.
  var DAY_MARKS = /[\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;
  var DAY_DMY = /^(\d{1,2})[./-](\d{1,2})[./-](\d{4})(?:\s+\d{1,2}:\d{2}(?::\d{2})?)?$/;
  var DAY_YMD = /^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T]\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?Z?)?$/;
  function readDay(text) {
    if (typeof text !== 'string') return '';
    var t = text.replace(DAY_MARKS, '').trim(), m, y, mo, d;
    if ((m = DAY_DMY.exec(t))) { d = +m[1]; mo = +m[2]; y = +m[3]; }
    else if ((m = DAY_YMD.exec(t))) { y = +m[1]; mo = +m[2]; d = +m[3]; }
    else return '';
    if (y < 1900 || y > 2100 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo)) return '';
    return keyOf(y, mo, d);
  }

  function dShow(k) {
    if (!k) return '';
    var p = keyParts(k);
    return p[2] + '.' + p[1] + '.' + p[0];
  }

  function money(n) {
    var v = r2(n);
    var a = Math.abs(v);
    var digits = a % 1 !== 0 ? 2 : 0;
    var text = new Intl.NumberFormat('he-IL', {
      minimumFractionDigits: digits, maximumFractionDigits: 2
    }).format(a);
    return (v < 0 ? '\u2212' : '') + text + ' \u20AA';
  }

  // ---------------------------------------------------------------- Hebrew calendar

  var GEM = [[400, 'ת'], [300, 'ש'], [200, 'ר'], [100, 'ק'], [90, 'צ'], [80, 'פ'],
    [70, 'ע'], [60, 'ס'], [50, 'נ'], [40, 'מ'], [30, 'ל'], [20, 'כ'], [10, 'י'],
    [9, 'ט'], [8, 'ח'], [7, 'ז'], [6, 'ו'], [5, 'ה'], [4, 'ד'], [3, 'ג'], [2, 'ב'], [1, 'א']];

  function gem(n) {
    var r = Math.floor(Math.abs(Number(n) || 0)) % 1000;
    var out = '';
    for (var k = 0; k < GEM.length && r > 0; k++) {
      if (r === 15) { out += 'טו'; break; }
      if (r === 16) { out += 'טז'; break; }
      while (r >= GEM[k][0]) { out += GEM[k][1]; r -= GEM[k][0]; }
    }
    if (out.length >= 2) return out.slice(0, -1) + '\u05F4' + out.slice(-1);
    return out + '\u05F3';
  }

  // The day is formatted as the same calendar day at UTC noon in UTC, which names
  // the same Gregorian day as local midnight but does not depend on the zone.
  function calendarInstant(k) {
    var p = keyParts(k);
    var d = new Date(Date.UTC(2000, 0, 1, 12));
    d.setUTCFullYear(p[0], p[1] - 1, p[2]);
    return d;
  }

  var hebFormat = null;

  function hebParts(k) {
    if (!hebFormat) {
      hebFormat = new Intl.DateTimeFormat('he-u-ca-hebrew',
        { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });
    }
    if (hebFormat.resolvedOptions().calendar !== 'hebrew') throw new Error('no Hebrew calendar');
    var parts = hebFormat.formatToParts(calendarInstant(k));
    var out = { day: NaN, month: '', year: NaN };
    for (var j = 0; j < parts.length; j++) {
      var part = parts[j];
      if (part.type === 'day') out.day = Number(part.value);
      else if (part.type === 'month') out.month = part.value;
      else if (part.type === 'year') out.year = Number(part.value);
    }
    if (!(out.day > 0) || !(out.year > 0) || !out.month) throw new Error('unreadable Hebrew date');
    return out;
  }

  function heb(k) {
    try {
      var h = hebParts(k);
      return gem(h.day) + ' ב' + h.month + ' ' + gem(h.year);
    } catch (e) {
      return '';
    }
  }

  // Elul is the 29 days before the Hebrew new year (1 Tishrei), told by the calendar's own
  // arithmetic (the molad of Tishrei and its postponements, as in Reingold and Dershowitz,
  // "Calendrical Calculations"): the window asks at every start, and a Hebrew-calendar formatter
  // takes longer to make than the rest of the first drawing.
  function hebrewElapsedDays(y) {
    var months = Math.floor((235 * y - 234) / 19);
    var parts = 12084 + 13753 * months;
    var d = 29 * months + Math.floor(parts / 25920);
    return (3 * (d + 1)) % 7 < 3 ? d + 1 : d;
  }

  // The day number of 1 Tishrei of Hebrew year y.
  var HEBREW_EPOCH = -1373427 - 719163;  // 1 Tishrei of year 1, in days from 1970-01-01
  function hebrewNewYear(y) {
    var ny0 = hebrewElapsedDays(y - 1), ny1 = hebrewElapsedDays(y), ny2 = hebrewElapsedDays(y + 1);
    return HEBREW_EPOCH + ny1 + (ny2 - ny1 === 356 ? 2 : ny1 - ny0 === 382 ? 1 : 0);
  }

  function isElul(k) {
    var z = dayNumber(k || today());
    if (!isFinite(z)) return false;
    // the new year that ends an Elul falls in September or October of the same Gregorian year
    var ny = hebrewNewYear(civil(z)[0] + 3761);
    return z >= ny - 29 && z < ny;
  }

  // ---------------------------------------------------------------- status

  var ORDER = { late: 0, unknown: 1, soon: 2, ok: 3 };

  function settingsOf(d) {
    return (d && d.settings) || blank().settings;
  }

  function months(d, i) {
    if (i.months !== null && i.months !== undefined && i.months !== 0) return i.months;
    var s = settingsOf(d);
    if (i.kind === 'tefillin') return s.tef;
    if (i.kind === 'mezuzah') return s.mez;
    return s.other;
  }

  function last(i) {
    var c = i.checks;
    return c && c.length ? c[c.length - 1] : null;
  }

  // the day number of the last reference day asked for (lists ask for one day thousands of times)
  var refKey = null, refDay = 0;

  function status(d, i, t) {
    var ref = t || today();
    var l = last(i);
    var base = l ? l.date : i.since;
    if (!base) return { st: 'unknown', due: '', left: null };
    var due = addMonths(base, months(d, i));
    if (ref !== refKey) { refDay = dayNumber(ref); refKey = ref; }
    var left = dayNumber(due) - refDay;
    var st = left < 0 ? 'late' : left <= settingsOf(d).soon ? 'soon' : 'ok';
    return { st: st, due: due, left: left };
  }

  // An item whose latest check found it pasul stays flagged, whatever its due day, until a later
  // check records another result.
  function isPasul(i) {
    var l = i ? last(i) : null;
    return !!l && l.result === 'bad';
  }

  function list(d, t) {
    var ref = t || today();
    var items = (d && d.items) || [];
    var people = (d && d.people) || [];
    // Owner lookup by id, first person of an id winning, as byId would find it.
    var owners = new Map();
    for (var p = people.length - 1; p >= 0; p--) {
      if (people[p]) owners.set(people[p].id, people[p]);
    }
    // By status in ORDER, then by due day, in a stable order: one list per status, each sorted by
    // its due days (those of unknown state have none).
    var by = [[], [], [], []];
    for (var k = 0; k < items.length; k++) {
      var i = items[k];
      if (i.off) continue;
      var s = status(d, i, ref);
      by[ORDER[s.st]].push({ i: i, s: s, p: i.owner ? (owners.get(i.owner) || null) : null });
    }
    by[ORDER.late].sort(byDue);
    by[ORDER.soon].sort(byDue);
    by[ORDER.ok].sort(byDue);
    return by[0].concat(by[1], by[2], by[3]);
  }

  function byDue(a, b) {
    return a.s.due < b.s.due ? -1 : a.s.due > b.s.due ? 1 : 0;
  }

  function counts(d) {
    var c = { late: 0, soon: 0, ok: 0, unknown: 0 };
    var l = list(d);
    for (var k = 0; k < l.length; k++) c[l[k].s.st]++;
    return c;
  }

  function kindOf(i) {
    return hasOwn.call(KINDS, i.kind) ? KINDS[i.kind] : KINDS.mezuzah;
  }

  function title(i) {
    var t = kindOf(i).label;
    return i.label ? t + ' \u00B7 ' + i.label : t;
  }

  // A Hebrew count: one and two have words of their own ("פריט אחד", "שני פריטים"); any other
  // number stands before the plural ("5 פריטים").
  function countOf(n, one, two, many) {
    if (n === 1) return one;
    if (n === 2 && two) return two;
    return n + ' ' + many;
  }

  function leftText(s) {
    if (!s || s.st === 'unknown' || s.left === null || s.left === undefined) return 'לא ידוע מתי נבדק';
    var n = Math.abs(s.left);
    var amount = n >= 60 ? Math.round(n / 30.4) + ' חודשים' : n === 1 ? 'יום אחד' : n + ' ימים';
    if (s.left < 0) return 'עבר הזמן לפני ' + amount;
    if (s.left === 0) return 'היום';
    return 'בעוד ' + amount;
  }

  // ---------------------------------------------------------------- reminder at log-in

  // What the check at log-in needs of the register, which it reads while the window is closed:
  // every item in use in reminder order, with its due day (null when its state is unknown) and
  // its name (the title, and the owner's name when it has one), and the "soon" days. Items that are
  // fine today are in it too, since they fall due while the window stays closed. An item found
  // pasul is due on the day of that check, so the check at log-in counts it.
  function remindSummary(d, t) {
    var l = list(d, t);
    var items = [];
    for (var k = 0; k < l.length; k++) {
      var e = l[k];
      // an item found pasul is due since the day it was found so, whatever its time
      var due = isPasul(e.i) ? last(e.i).date : e.s.due || null;
      items.push({ due: due, name: e.p ? title(e.i) + ' \u00B7 ' + e.p.name : title(e.i) });
    }
    return { soon: settingsOf(d).soon, items: items };
  }

  // ---------------------------------------------------------------- scribe checklist

  var CREDIT = 'הופק בתוכנה החינמית "Tolvik" של Vorlen \u00B7 tolvik.example';

  function cssString(t) {
    return '"' + t.replace(/[\\"]/g, '\\$&') + '"';
  }

  // The credit line is printed in the page's bottom margin box, 10 mm below the
  // printable area, on every page.  (A fixed block pushed below the printable
  // area makes Chromium print it on an extra page of its own instead.)  On the
  // screen the block of class cr shows it at the bottom of the window.  The
  // empty top margin box keeps the browser's own header (date, title) off the
  // page, as the credit line keeps its footer (address, page numbers) off.
  var KIT_CSS = [
    '@page{size:A4 portrait;margin:12mm 12mm 15mm 12mm;@top-center{content:""}@bottom-center{content:' + cssString(CREDIT) +
      ';direction:rtl;vertical-align:bottom;padding-bottom:5mm;color:#8a93ab;font-size:8pt;' +
      'font-family:"Segoe UI",Arial,sans-serif}}',
    '*{box-sizing:border-box}',
    'body{margin:0;background:#fff;color:#18213d;font-family:"Segoe UI",Arial,sans-serif;font-size:10.5pt;' +
      '-webkit-print-color-adjust:exact;print-color-adjust:exact}',
    '.hd{display:flex;justify-content:space-between;align-items:flex-end;gap:6mm;' +
      'border-bottom:2.5px solid #0b1d49;padding-bottom:3mm;margin-bottom:4mm}',
    '.hd h1{margin:0;font-size:18pt;color:#0b1d49}',
    '.hd p{margin:0;color:#5a6788;text-align:left}',
    'table{width:100%;border-collapse:collapse}',
    'th{background:#0b1d49;color:#fff;padding:1.6mm 2mm;text-align:right;font-weight:600;font-size:9.5pt}',
    'td{padding:2mm;border-bottom:1px solid #e3e7f0;vertical-align:top}',
    // a long unbroken word of the user's (a title, a note, a name) wraps inside its cell rather
    // than push the table off the page; dates and the printed texts keep their words whole
    '.wh,.grp td,td small{overflow-wrap:anywhere}',
    '.hd h1{flex:none}',
    '.hd p{min-width:0;overflow-wrap:anywhere}',
    'small{font-size:8.5pt}',
    '.bx{display:inline-block;width:5mm;height:5mm;border:1.5px solid #5a6788;border-radius:1mm;' +
      'margin-left:1.5mm;vertical-align:middle}',
    '.res{white-space:nowrap;font-size:9pt;color:#5a6788}',
    '.late{color:#b3261e;font-weight:700}',
    '.grp td{background:#f2f5fb;font-weight:700;color:#0b1d49}',
    '.grp .ph{font-weight:400}',
    '.nt{width:35mm}',
    '.cr{position:fixed;bottom:0;left:0;right:0;text-align:center;color:#8a93ab;font-size:8pt}',
    '@media print{.cr{display:none}}'
  ].join('\n');

  var KIT_HEAD = '<table><thead><tr><th>#</th><th>מה</th><th>נבדק לאחרונה</th><th>מצב</th>' +
    '<th>תוצאת הבדיקה</th><th>הערות</th></tr></thead><tbody>';

  var KIT_BOXES = '<td class="res"><span class="bx"></span>כשר <span class="bx"></span>תוקן ' +
    '<span class="bx"></span>פסול</td>';

  function unpack(x) {
    return x;
  }

  function kitRow(n, e) {
    var i = e.i;
    var what = '<b>' + kindOf(i).emoji + ' ' + esc(title(i)) + '</b>';
    if (i.note) what += '<br><small>' + esc(i.note) + '</small>';
    var l = last(i);
    var seen = '—';
    if (l) {
      seen = esc(dShow(l.date));
      if (l.by) seen += '<br><small>' + esc(l.by) + '</small>';
    }
    return '<tr><td>' + n + '</td><td class="wh">' + what + '</td><td>' + seen + '</td>' +
      (e.s.st === 'late' ? '<td class="late">' : '<td>') + esc(leftText(e.s)) + '</td>' +
      KIT_BOXES + '<td class="nt"></td></tr>';
  }

  function groupRow(p) {
    var inner = p ? esc(p.name) : 'בלי שם';
    if (p && p.phone) inner += ' <bdi dir="ltr" class="ph">' + esc(p.phone) + '</bdi>';
    return '<tr class="grp"><td colspan="6">' + inner + '</td></tr>';
  }

  function kitParts(job) {
    job = asObject(job);
    var d = normalizeDoc(job.data, true);
    var ids = Array.isArray(job.ids) ? new Set(job.ids) : null;
    var t = today();
    var rows = list(d, t).filter(function (e) {
      return ids ? ids.has(e.i.id) : e.s.st !== 'ok';
    });

    var groups = new Map();
    for (var k = 0; k < rows.length; k++) {
      var gk = rows[k].p ? rows[k].p.id : '';
      var g = groups.get(gk);
      if (!g) { g = { p: rows[k].p, rows: [] }; groups.set(gk, g); }
      g.rows.push(rows[k]);
    }

    var s = d.settings;
    var lines = [esc(s.name)];
    if (s.sofer) lines.push('הסופר: ' + esc(s.sofer) + (s.soferPhone ? ' \u00B7 ' + esc(s.soferPhone) : ''));
    lines.push(esc(dShow(t)) + ' \u00B7 ' + esc(heb(t)));

    var out = ['<div class="hd"><h1>רשימה לבדיקה אצל הסופר</h1><p>' + lines.join('<br>') + '</p></div>', KIT_HEAD];
    var showGroups = !(groups.size === 1 && groups.has(''));
    var n = 0;
    groups.forEach(function (grp) {
      if (showGroups) out.push(groupRow(grp.p));
      for (var r = 0; r < grp.rows.length; r++) out.push(kitRow(++n, grp.rows[r]));
    });
    out.push('</tbody></table><div class="cr">' + esc(CREDIT) + '</div>');
    return { title: 'רשימה לסופר', css: KIT_CSS, body: out.join('') };
  }

  // ---------------------------------------------------------------- calendar file

  // Text value escaping; a carriage return (only an identifier can hold one) is
  // written as a line break too, so no value can end a content line early.
  function icsText(v) {
    return textOf(v).replace(/[\\;,]/g, '\\$&').replace(/\r\n|\r|\n/g, '\\n');
  }

  // The text with every lone UTF-16 surrogate replaced by U+FFFD.
  function wellFormed(t) {
    if (typeof t.toWellFormed === 'function') return t.toWellFormed();
    var out = '';
    for (var k = 0; k < t.length; k++) {
      var c = t.charCodeAt(k);
      if (c >= 0xD800 && c <= 0xDBFF && k + 1 < t.length) {
        var c2 = t.charCodeAt(k + 1);
        if (c2 >= 0xDC00 && c2 <= 0xDFFF) { out += t.substr(k, 2); k++; continue; }
      }
      out += c >= 0xD800 && c <= 0xDFFF ? '\uFFFD' : t[k];
    }
    return out;
  }

  var SURROGATE = /[\uD800-\uDFFF]/;

  // Folds one content line at 73 UTF-8 bytes without splitting a character; each
  // continuation line starts with one space, which counts as its first byte.
  function fold(line) {
    if (SURROGATE.test(line)) line = wellFormed(line);
    var n = line.length;
    if (n <= 24) return line;             // at most 3 bytes a unit: cannot exceed 73
    var pieces = null;
    var start = 0;
    var bytes = 0;
    for (var k = 0; k < n; k++) {
      var c = line.charCodeAt(k);
      var b = c < 0x80 ? 1 : c < 0x800 ? 2 : c >= 0xD800 && c <= 0xDBFF ? 4 : 3;
      if (bytes + b > 73) {
        (pieces || (pieces = [])).push(line.slice(start, k));
        start = k;
        bytes = 1;
      }
      bytes += b;
      if (b === 4) k++;                   // the low half of the pair
    }
    if (!pieces) return line;
    pieces.push(line.slice(start));
    return pieces.join('\r\n ');
  }

  function stamp(now) {
    return String(now.getUTCFullYear()) + pad(now.getUTCMonth() + 1) + pad(now.getUTCDate()) +
      'T' + pad(now.getUTCHours()) + pad(now.getUTCMinutes()) + '00Z';
  }

  function ics(d) {
    var t = today();
    var dtstamp = 'DTSTAMP:' + stamp(new Date());
    var s = settingsOf(d);
    // Lines of fixed ASCII text are short and need no folding; the others are folded as made.
    var lines = [
      'BEGIN:VCALENDAR',
      'VERSION:2.0',
      'PRODID:-//Vorlen//Tolvik//HE',
      'CALSCALE:GREGORIAN',
      fold('X-WR-CALNAME:' + icsText('בדיקת תפילין ומזוזות'))
    ];
    var sofer = s.sofer ? ' הסופר: ' + s.sofer + ' ' + s.soferPhone : '';
    var week = addDays(t, 7);
    var entries = list(d, t);
    for (var k = 0; k < entries.length; k++) {
      var e = entries[k];
      var i = e.i;
      var day = e.s.st === 'late' || e.s.st === 'unknown' ? week : e.s.due;
      var E = day.slice(0, 4) + day.slice(5, 7) + day.slice(8, 10);
      var next = addDays(day, 1);
      var N = next.slice(0, 4) + next.slice(5, 7) + next.slice(8, 10);
      var ttl = title(i);
      var l = last(i);
      var desc = 'תזכורת מהתוכנה Tolvik. ' +
        (l ? 'נבדק לאחרונה ב-' + dShow(l.date) + '.' : 'לא ידוע מתי נבדק.') + sofer;
      lines.push(
        'BEGIN:VEVENT',
        fold('UID:' + icsText(i.id) + '-' + E + '@vorlen'),
        dtstamp,
        'DTSTART;VALUE=DATE:' + E,
        'DTEND;VALUE=DATE:' + N,
        fold('SUMMARY:' + icsText('לבדוק: ' + ttl + (e.p ? ' (' + e.p.name + ')' : ''))),
        fold('DESCRIPTION:' + icsText(desc)),
        'BEGIN:VALARM',
        'TRIGGER:-P7D',
        'ACTION:DISPLAY',
        fold('DESCRIPTION:' + icsText('בעוד שבוע: לבדוק ' + ttl)),
        'END:VALARM',
        'END:VEVENT'
      );
    }
    lines.push('END:VCALENDAR');
    return lines.join('\r\n') + '\r\n';
  }

  // ---------------------------------------------------------------- sample household

  var SAMPLE_SOFER = 'הרב יוסף מזרחי';

  function sample() {
    var t = today();
    var back = function (m) { return addMonths(t, -m); };
    var d = blank();
    d.settings.name = 'משפחת כהן';
    d.settings.sofer = SAMPLE_SOFER;
    d.settings.soferPhone = '052-7384615';
    var home = person({ name: 'הבית', note: 'רחוב הרצל 12' });
    var father = person({ name: 'אבא', phone: '054-6123987' });
    var son = person({ name: 'נועם (בר מצווה)' });
    d.people.push(home, father, son);
    d.items.push(
      item({ kind: 'tefillin', owner: father.id, label: 'של ראש',
        checks: [{ date: back(46), by: SAMPLE_SOFER, result: 'ok' }] }),
      item({ kind: 'tefillin', owner: father.id, label: 'של יד',
        checks: [{ date: back(46), by: SAMPLE_SOFER, result: 'fixed', note: 'תוקן הרצועה' }] }),
      item({ kind: 'tefillin', owner: son.id, label: 'של ראש ושל יד', since: back(14),
        note: 'נקנו לבר המצווה' })
    );
    var mezuzot = [['דלת הכניסה', 41], ['סלון', 41], ['מטבח', 41], ['חדר שינה', 12],
      ['חדר ילדים', 12], ['מרפסת', 0]];
    for (var k = 0; k < mezuzot.length; k++) {
      var m = mezuzot[k][1];
      d.items.push(item({
        kind: 'mezuzah', owner: home.id, label: mezuzot[k][0],
        checks: m ? [{ date: back(m), by: SAMPLE_SOFER, result: k === 1 ? 'replaced' : 'ok', cost: 30 }] : []
      }));
    }
    return d;
  }

  return {
    esc: esc, clean: clean, num: num, uid: uid, byId: byId, today: today,
    parse: parse, readDay: readDay, addDays: addDays, addMonths: addMonths, dShow: dShow, heb: heb,
    r2: r2, money: money, KINDS: KINDS, RESULTS: RESULTS, PLACES: PLACES,
    person: person, check: check, item: item, blank: blank, normalize: normalize,
    months: months, last: last, status: status, isPasul: isPasul, list: list, counts: counts,
    title: title, countOf: countOf, leftText: leftText, isElul: isElul, remindSummary: remindSummary,
    kitParts: kitParts, unpack: unpack, CREDIT: CREDIT,
    ics: ics, sample: sample
  };
})();

if (typeof module === 'object' && module !== null) module.exports = Core;
