// Sheet: the register as a spreadsheet and back (CSV writing, reading and column matching), and
// the scribe list as a Word document model. Plain functions over the Core records; touches no
// page element, keeps no state. Runs in the window's browser and under Node.
var Sheet = (function () {
  'use strict';

  var C = typeof Core !== 'undefined' ? Core : require('./core.js');

  // The data model's limits, and the largest file that is read.
  var MAX_ITEMS = 5000;
  var MAX_PEOPLE = 2000;
  var MAX_BYTES = 10 * 1024 * 1024;

  var STATUS_LABELS = { late: 'הגיע הזמן', soon: 'מתקרב', ok: 'בסדר', unknown: 'לא ידוע' };

  // ---------------------------------------------------------------- columns

  // Each column: its key, the export's Hebrew header, and every header that names it on import
  // (compared after headerKey). The export's own header is always one of them. Columns marked
  // `computed` are written for the reader and skipped on import (they follow from the others).
  var COLUMNS = [
    { key: 'kind', head: 'סוג', names: ['סוג', 'סוג הפריט', 'פריט', 'מה', 'kind', 'type', 'item'] },
    { key: 'owner', head: 'של מי', names: ['של מי', 'בעלים', 'שם', 'שם הבעלים', 'owner', 'name', 'who'] },
    { key: 'phone', head: 'טלפון', names: ['טלפון', 'נייד', 'פלאפון', 'פלפון', 'טלפון נייד', 'מספר טלפון', 'טל\'',
      'phone', 'mobile', 'cell', 'tel', 'telephone'] },
    { key: 'label', head: 'איפה / איזה', names: ['איפה / איזה', 'איפה/איזה', 'איפה', 'איזה', 'מיקום', 'מקום',
      'תיאור', 'where', 'which', 'label', 'location', 'place', 'description'] },
    { key: 'since', head: 'נקנה או נכתב', names: ['נקנה או נכתב', 'נקנה או נכתב בתאריך', 'נקנה', 'נכתב',
      'תאריך קנייה', 'since', 'bought', 'written', 'purchased'] },
    { key: 'months', head: 'כל כמה חודשים', names: ['כל כמה חודשים', 'לבדוק כל כמה חודשים', 'חודשים',
      'interval', 'months', 'interval (months)', 'interval in months', 'every months'] },
    { key: 'date', head: 'נבדק לאחרונה', names: ['נבדק לאחרונה', 'בדיקה אחרונה', 'תאריך בדיקה', 'תאריך הבדיקה',
      'נבדק', 'last check', 'last checked', 'checked', 'check date', 'last check date'] },
    { key: 'result', head: 'תוצאה', names: ['תוצאה', 'תוצאת הבדיקה', 'result', 'outcome', 'last result'] },
    { key: 'by', head: 'מי בדק', names: ['מי בדק', 'בודק', 'הבודק', 'סופר', 'הסופר', 'checked by', 'by',
      'checker', 'scribe'] },
    { key: 'due', head: 'הבדיקה הבאה', computed: true, names: ['הבדיקה הבאה', 'next check', 'due', 'next check date'] },
    { key: 'status', head: 'מצב', computed: true, names: ['מצב', 'status'] },
    { key: 'note', head: 'הערה', names: ['הערה', 'הערות', 'note', 'notes', 'comment', 'comments', 'remarks'] },
    // the item's identifier, so that a file exported and imported again finds its items
    { key: 'id', head: 'מזהה', names: ['מזהה', 'id'] }
  ];

  // A word as compared: without niqqud, cantillation and direction marks, every geresh and
  // gershayim form as the ASCII apostrophe and double quote (two apostrophes count as a double
  // quote), lower case, one space between words, trimmed.
  var MARKS = /[\u0591-\u05BD\u05BF\u05C1\u05C2\u05C4\u05C5\u05C7\u200E\u200F\u202A-\u202E\u2066-\u2069\uFEFF]/g;
  var GERESH = /[\u05F3`\u00B4\u2018\u2019\u2032]/g;
  var GERSHAYIM = /[\u05F4\u201C\u201D\u201E\u2033]|''/g;
  function wordKey(s) {
    var t = String(s);
    // the compatibility forms split Hebrew presentation letters into letter and points
    if (/[^\u0000-\u05FF]/.test(t)) t = t.normalize('NFKD');
    return t.replace(MARKS, '').replace(GERESH, "'").replace(GERSHAYIM, '"').replace(/\s+/g, ' ').trim().toLowerCase();
  }

  // A cell looked up in a word table: as wordKey, a maqaf or hyphen between words as a space,
  // without closing punctuation.
  function tableKey(s) {
    return wordKey(s).replace(/\s*[-\u05BE]\s*/g, ' ').replace(/\s*[.!?,;:]+$/, '');
  }

  // A header cell as compared: as a word, without a closing colon or star.
  function headerKey(s) {
    return wordKey(s).replace(/\s*[:*]+$/, '');
  }

  var BY_HEADER = new Map();
  COLUMNS.forEach(function (col) {
    col.names.forEach(function (n) { BY_HEADER.set(headerKey(n), col); });
  });

  function table(words) {
    var m = new Map();
    Object.keys(words).forEach(function (k) {
      words[k].forEach(function (w) { m.set(tableKey(w), k); });
    });
    return m;
  }

  // The words people write for a kind: the keys, the Hebrew labels and their variants. A kind
  // cell that begins with a word of TEFILLIN_WORDS or MEZUZAH_WORDS names that kind, and the
  // rest of the cell ("תפילין ר״ת", "מזוזה קטנה") is the item's label. Any other word names
  // the kind "other" and is kept as the label ("ספר תורה", "מגילת אסתר").
  var TEFILLIN_WORDS = ['tefillin', 'תפילין', 'תפלין', 'tefilin', 'tfilin', 'phylacteries'];
  var MEZUZAH_WORDS = ['mezuzah', 'מזוזה', 'מזוזות', 'mezuza', 'mezuzot', 'mezuzos', 'mezuzahs'];
  var KIND_WORDS = table({
    tefillin: TEFILLIN_WORDS,
    mezuzah: MEZUZAH_WORDS,
    other: ['other', 'אחר', 'אחרת']
  });
  var KIND_PREFIX = table({ tefillin: TEFILLIN_WORDS, mezuzah: MEZUZAH_WORDS });
  var FIRST_WORD = /^([^\s,:\-\u05BE(]+)([\s,:\-\u05BE(]+)([\s\S]*)$/;

  // The words people write for a result.
  var RESULT_WORDS = table({
    ok: ['ok', 'כשר', 'כשרה', 'כשרים', 'כשרות', 'תקין', 'תקינה', 'תקינים', 'תקינות', 'בסדר', '✓', 'kosher', 'kasher', 'good'],
    fixed: ['fixed', 'תוקן', 'תוקנה', 'תוקנו', 'תיקון', 'repaired'],
    bad: ['bad', 'נמצא פסול', 'נמצאה פסולה', 'פסול', 'פסולה', 'פסולים', 'פסולות', 'נפסל', 'נפסלה', 'נפסלו', 'לא כשר',
      'לא כשרה', 'לא כשרים', 'pasul', 'invalid'],
    replaced: ['replaced', 'הוחלף', 'הוחלפה', 'הוחלפו', 'חדש', 'חדשה', 'חדשים', 'חדשות']
  });

  // The kind a kind cell names, and the label it carries: { kind, label }. An empty cell is a
  // mezuzah.
  function kindOf(text) {
    if (text === '') return { kind: 'mezuzah', label: '' };
    var kind = KIND_WORDS.get(tableKey(text));
    if (kind) return { kind: kind, label: '' };
    var m = FIRST_WORD.exec(text);
    if (m && (kind = KIND_PREFIX.get(tableKey(m[1])))) {
      var rest = m[3];
      if (m[2].indexOf('(') >= 0) rest = rest.replace(/\)\s*$/, '');
      return { kind: kind, label: rest.trim() };
    }
    return { kind: 'other', label: text };
  }

  // The result a result cell names, or '' for a word that is in no table.
  function resultOf(text) {
    return RESULT_WORDS.get(tableKey(text)) || '';
  }

  // ---------------------------------------------------------------- writing

  // A cell that a spreadsheet would take for a formula gets a leading apostrophe.
  var FORMULA_START = /^[=+\-@\t\r]/;
  var NEEDS_QUOTES = /[",\r\n]/;

  function csvCell(v) {
    var t = v === null || v === undefined ? '' : String(v);
    if (FORMULA_START.test(t)) t = "'" + t;
    return NEEDS_QUOTES.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
  }

  function csvLine(cells) {
    return cells.map(csvCell).join(',') + '\r\n';
  }

  // The items in use in the all-items view's order: by the owner's name followed by the kind key,
  // as the Hebrew collation orders them, stable.
  function order(d) {
    var owners = new Map();
    for (var p = d.people.length - 1; p >= 0; p--) owners.set(d.people[p].id, d.people[p]);
    var rows = [];
    d.items.forEach(function (i, n) {
      if (i.off) return;
      var o = i.owner ? owners.get(i.owner) || null : null;
      rows.push({ i: i, p: o, key: (o ? o.name : '') + i.kind, n: n });
    });
    var collator = new Intl.Collator('he');
    var keys = Array.from(new Set(rows.map(function (r) { return r.key; }))).sort(collator.compare);
    var rank = new Map();
    keys.forEach(function (k, n) { rank.set(k, n); });
    rows.sort(function (a, b) { return rank.get(a.key) - rank.get(b.key) || a.n - b.n; });
    return rows;
  }

  // The CSV text of the items in use: a header row, then one row per item; dates as day keys.
  function toCsv(d) {
    var t = C.today();
    var out = [csvLine(COLUMNS.map(function (c) { return c.head; }))];
    order(d).forEach(function (r) {
      var i = r.i, l = C.last(i), s = C.status(d, i, t);
      var cells = {
        kind: C.KINDS[i.kind] ? C.KINDS[i.kind].label : C.KINDS.mezuzah.label,
        owner: r.p ? r.p.name : '',
        phone: r.p ? r.p.phone : '',
        label: i.label,
        since: i.since,
        months: i.months === null || i.months === undefined ? '' : i.months,
        date: l ? l.date : '',
        result: l && C.RESULTS[l.result] ? C.RESULTS[l.result].label : '',
        by: l ? l.by : '',
        due: s.due,
        status: STATUS_LABELS[s.st],
        note: i.note,
        id: i.id
      };
      out.push(csvLine(COLUMNS.map(function (c) { return cells[c.key]; })));
    });
    return out.join('');
  }

  // ---------------------------------------------------------------- reading

  var MESSAGES = {
    tooBig: 'הקובץ גדול מדי: אפשר לייבא גיליון של עד 10 MB.',
    empty: 'הקובץ ריק.',
    headersOnly: 'בקובץ יש רק שורת כותרות, בלי פריטים.',
    binary: 'הקובץ לא נראה כמו גיליון. שומרים את הגיליון בתור CSV ומייבאים את קובץ ה-CSV.',
    excel: 'זה קובץ Excel. שומרים אותו קודם בתור CSV (״שמירה בשם״, סוג הקובץ CSV) ומייבאים את קובץ ה-CSV.',
    noColumns: 'בשורה הראשונה לא נמצאו כותרות מוכרות. צריך לפחות עמודה ״סוג״ או ״איפה / איזה״.',
    noRows: 'אין בקובץ שורות שאפשר לייבא.'
  };

  function startsWith(bytes, sig) {
    if (bytes.length < sig.length) return false;
    for (var k = 0; k < sig.length; k++) if (bytes[k] !== sig[k]) return false;
    return true;
  }

  // How much of the bytes is UTF-8: the bytes of well-formed sequences beyond ASCII, and the
  // bytes that start no well-formed sequence.
  function utf8Count(bytes) {
    var good = 0, bad = 0, n = bytes.length;
    for (var k = 0; k < n;) {
      var b = bytes[k];
      if (b < 0x80) { k++; continue; }
      var len = 0, lo = 0x80, hi = 0xBF;
      if (b >= 0xC2 && b <= 0xDF) len = 2;
      else if (b >= 0xE0 && b <= 0xEF) { len = 3; if (b === 0xE0) lo = 0xA0; else if (b === 0xED) hi = 0x9F; }
      else if (b >= 0xF0 && b <= 0xF4) { len = 4; if (b === 0xF0) lo = 0x90; else if (b === 0xF4) hi = 0x8F; }
      var ok = len > 0 && k + len <= n && bytes[k + 1] >= lo && bytes[k + 1] <= hi;
      for (var j = 2; ok && j < len; j++) ok = bytes[k + j] >= 0x80 && bytes[k + j] <= 0xBF;
      if (ok) { good += len; k += len; } else { bad++; k++; }
    }
    return { good: good, bad: bad };
  }

  // How many characters of a text could not be read (the decoders put U+FFFD in their place).
  function replacedIn(t) {
    var n = 0;
    for (var k = t.indexOf('\uFFFD'); k >= 0; k = t.indexOf('\uFFFD', k + 1)) n++;
    return n;
  }

  // The share of the bytes beyond ASCII that must be well-formed UTF-8 for the file to be read
  // as UTF-8 (the rest replaced by U+FFFD): Hebrew in Windows-1255 makes hardly any.
  var UTF8_SHARE = 0.9;

  // The file's text and how it was read: UTF-16 by its byte-order mark; UTF-8 with or without
  // one when most of it is UTF-8, its ill-formed bytes replaced; otherwise Windows-1255.
  // { text, encoding, replaced } or { error }. A file that is an Excel workbook or holds binary
  // data is refused.
  function decode(bytes) {
    if (bytes.length > MAX_BYTES) return { error: MESSAGES.tooBig };
    if (startsWith(bytes, [0xFF, 0xFE]) || startsWith(bytes, [0xFE, 0xFF])) {
      var t16 = new TextDecoder(bytes[0] === 0xFF ? 'utf-16le' : 'utf-16be').decode(bytes);
      return /[\u0000-\u0008\u000E-\u001F]/.test(t16) ? { error: MESSAGES.binary } :
        { text: t16, encoding: 'UTF-16', replaced: replacedIn(t16) };
    }
    if (startsWith(bytes, [0x50, 0x4B, 0x03, 0x04]) || startsWith(bytes, [0xD0, 0xCF, 0x11, 0xE0])) {
      return { error: MESSAGES.excel };
    }
    var controls = 0;
    for (var k = 0; k < bytes.length; k++) {
      var b = bytes[k];
      if (b === 0) return { error: MESSAGES.binary };
      if (b < 0x20 && b !== 9 && b !== 10 && b !== 13 && b !== 0x0C && b !== 0x1A) controls++;
    }
    if (controls > 8 && controls * 100 > bytes.length) return { error: MESSAGES.binary };
    var u = utf8Count(bytes), text, encoding;
    if (u.bad === 0 || u.good >= UTF8_SHARE * (u.good + u.bad)) {
      text = new TextDecoder('utf-8').decode(bytes);
      encoding = 'UTF-8';
    } else {
      text = new TextDecoder('windows-1255').decode(bytes);
      encoding = 'Windows-1255';
    }
    if (text.charCodeAt(0) === 0xFEFF) text = text.slice(1);
    return { text: text, encoding: encoding, replaced: replacedIn(text) };
  }

  // The separator of a line (outside quotes): the most frequent of tab, semicolon and comma;
  // comma when there is none.
  function separatorOf(line) {
    var n = { '\t': 0, ';': 0, ',': 0 }, quoted = false;
    for (var k = 0; k < line.length; k++) {
      var c = line[k];
      if (c === '"') quoted = !quoted;
      else if (!quoted && n[c] !== undefined) n[c]++;
    }
    var best = ',';
    ['\t', ';'].forEach(function (c) { if (n[c] > n[best]) best = c; });
    return best;
  }

  // Whether a row's cells name the kind or the where/which column: the header row.
  function isHeader(cells) {
    return cells.some(function (h) {
      var col = BY_HEADER.get(headerKey(h));
      return col && (col.key === 'kind' || col.key === 'label');
    });
  }

  // How many lines may stand above the header row (a title, a date, blank lines).
  var HEADER_SEARCH = 10;

  // The separator of the header line: the first of the text's first lines that, cut at its own
  // separator, names a known column; else of the first line. A first line "sep=X", as Excel
  // writes it, names it.
  function separatorOfText(lines) {
    for (var k = 0; k < lines.length; k++) {
      var sep = separatorOf(lines[k]);
      var cells = lines[k].split(sep).map(function (c) { return c.replace(/^\s*"|"\s*$/g, ''); });
      if (isHeader(cells)) return sep;
    }
    return separatorOf(lines[0]);
  }

  // The text's records: each a list of cells with the row number a spreadsheet shows (from 1).
  // Quoted cells may hold separators, doubled quotes and line breaks; a quote inside an
  // unquoted cell is taken as it is. A quote left open to the end of the text is an error.
  function records(text) {
    var firstEnd = text.search(/\r|\n/);
    var first = firstEnd < 0 ? text : text.slice(0, firstEnd);
    var sep, pos = 0;
    var hint = /^sep=(.)$/i.exec(first);
    if (hint) {
      sep = hint[1];
      pos = firstEnd < 0 ? text.length : firstEnd + (text.slice(firstEnd, firstEnd + 2) === '\r\n' ? 2 : 1);
    } else {
      sep = separatorOfText(text.slice(0, 64 * 1024).split(/\r\n|\r|\n/, HEADER_SEARCH));
    }
    var rows = [], cells = [], cell = '', n = text.length, row = 1;
    var atStart = true;
    while (pos < n) {
      var c = text[pos];
      if (atStart && c === '"') {
        var open = row, end = pos + 1, piece = '';
        for (;;) {
          var q = text.indexOf('"', end);
          if (q < 0) return { error: 'בשורה ' + open + ' נפתחו מרכאות שלא נסגרו עד סוף הקובץ.' };
          piece += text.slice(end, q);
          if (text[q + 1] === '"') { piece += '"'; end = q + 2; continue; }
          end = q + 1;
          break;
        }
        cell += piece;
        pos = end;
        atStart = false;
        continue;
      }
      if (c === sep) {
        cells.push(cell); cell = ''; atStart = true; pos++;
      } else if (c === '\r' || c === '\n') {
        cells.push(cell); cell = ''; atStart = true;
        rows.push({ row: row, cells: cells });
        cells = [];
        row++;
        pos += c === '\r' && text[pos + 1] === '\n' ? 2 : 1;
      } else {
        var stop = pos;
        while (stop < n && text[stop] !== sep && text[stop] !== '\r' && text[stop] !== '\n') stop++;
        cell += text.slice(pos, stop);
        pos = stop;
        atStart = false;
      }
    }
    if (cells.length || cell !== '' || !atStart) {
      cells.push(cell);
      rows.push({ row: row, cells: cells });
    }
    return { sep: sep, rows: rows };
  }

  // A cell's text as imported: without the apostrophe that the formula guard puts before
  // a formula character.
  function unguard(t) {
    return t.length > 1 && t[0] === "'" && FORMULA_START.test(t.slice(1)) ? t.slice(1) : t;
  }

  function shown(t) {
    return '״' + (t.length > 40 ? t.slice(0, 40) + '…' : t) + '״';
  }

  // The label of a row: what the kind cell carries ("ר״ת" of "תפילין ר״ת", "ספר תורה"), then
  // the where/which cell, unless it says the same.
  function labelOf(fromKind, cell) {
    if (!fromKind) return cell;
    if (!cell || wordKey(cell).indexOf(wordKey(fromKind)) >= 0) return cell || fromKind;
    return fromKind + ', ' + cell;
  }

  // The export's header of each column, by key.
  var HEAD = {};
  COLUMNS.forEach(function (c) { HEAD[c.key] = c.head; });

  // One data row as an item with its owner's name and phone, the identifier the sheet gives it,
  // and what was read otherwise than written; or the reason it cannot be read at all, when it
  // holds nothing to make an item from. t: today's day key.
  function rowItem(get, t) {
    var kindText = get('kind'), labelText = get('label');
    if (kindText === '' && labelText === '') return { problem: 'אין בשורה סוג ואין איפה / איזה' };
    var notes = [];
    var k = kindOf(kindText);
    var sinceText = get('since'), since = C.readDay(sinceText);
    if (sinceText !== '' && !since) {
      notes.push('תאריך לא תקין בעמודה ״' + HEAD.since + '״: ' + shown(sinceText) + ', לא נרשם');
    }
    var monthsText = get('months'), months = null;
    if (monthsText !== '') {
      months = Number(monthsText.replace(',', '.'));
      if (!isFinite(months)) {
        months = null;
        notes.push('מספר חודשים לא תקין: ' + shown(monthsText) + ', נבדק כמו שכתוב בהגדרות');
      }
    }
    var dateText = get('date'), date = C.readDay(dateText), resultText = get('result'), by = get('by');
    var checks = [];
    if (dateText !== '' && !date) {
      notes.push('תאריך לא תקין בעמודה ״' + HEAD.date + '״: ' + shown(dateText) + ', הבדיקה לא נרשמה');
    } else if (!date && (resultText !== '' || by !== '')) {
      notes.push('יש תוצאה או מי בדק, בלי תאריך בדיקה: הבדיקה לא נרשמה');
    }
    if (date) {
      var result = resultText === '' ? 'ok' : resultOf(resultText);
      if (!result) {
        result = 'ok';
        notes.push('תוצאה לא מוכרת: ' + shown(resultText) + ', נקראה ״' + C.RESULTS.ok.label + '״');
      }
      if (date > t) notes.push('תאריך הבדיקה ' + C.dShow(date) + ' עוד לא הגיע');
      checks.push({ date: date, by: by, result: result, note: '', cost: 0 });
    }
    var it = C.item({
      kind: k.kind, label: labelOf(k.label, labelText), note: get('note'), since: since, months: months, checks: checks
    });
    return { item: it, ownerName: C.clean(get('owner'), 60), phone: C.clean(get('phone'), 30),
      id: C.clean(get('id'), 30), notes: notes };
  }

  function number(n) {
    return new Intl.NumberFormat('he-IL').format(n);
  }

  function push(map, key, value) {
    var list = map.get(key);
    if (list) list.push(value); else map.set(key, [value]);
  }

  // The key by which an imported row and an item of the register are the same item: the
  // owner's name, the kind and the label, each compared as words.
  function itemKey(ownerKey, kind, label) {
    return ownerKey + '\u0001' + kind + '\u0001' + wordKey(label);
  }

  // What importing the rows into d would do, found the same way for the preview and for the
  // import itself. A row is an item of the register when the sheet's identifier column names
  // it, else when an item in use has the same owner (by name), kind and label; each item is
  // matched by one row at most, so two like rows are two items. A row so matched adds its check
  // when the item has none of that date and result, and its note when the item has none; any
  // other row is a new item. People are matched by name; a phone fills an empty one.
  // { add: [{r, id}], gain: [{r, item, check, note}], same: [{r, item, note}], newPeople: Map of
  //   name key to {name, phone}, phones: Map of person to phone, overItems, overPeople }
  function match(d, rows) {
    var people = new Map(), ownerKey = new Map(), byId = new Map(), ids = new Set(), pool = new Map();
    var k;
    for (k = 0; k < d.people.length; k++) {
      var who = d.people[k], nk = wordKey(who.name);
      if (!people.has(nk)) people.set(nk, who);
      if (!ownerKey.has(who.id)) ownerKey.set(who.id, nk);
    }
    for (k = 0; k < d.items.length; k++) {
      var i = d.items[k];
      ids.add(i.id);
      if (!byId.has(i.id)) byId.set(i.id, i);
      if (!i.off) push(pool, itemKey(i.owner ? ownerKey.get(i.owner) || '' : '', i.kind, i.label), i);
    }
    var roomItems = Math.max(0, MAX_ITEMS - d.items.length);
    var roomPeople = Math.max(0, MAX_PEOPLE - d.people.length);
    var out = { add: [], gain: [], same: [], newPeople: new Map(), phones: new Map(), overItems: 0, overPeople: 0 };
    var claimed = new Set(), sheetIds = new Set();
    rows.forEach(function (r) {
      var ok = r.ownerName ? wordKey(r.ownerName) : '';
      var target = null;
      var ownId = r.id && !sheetIds.has(r.id);
      if (ownId) {
        sheetIds.add(r.id);
        var named = byId.get(r.id);
        if (named && !claimed.has(named)) target = named;
      }
      if (!target) {
        var list = pool.get(itemKey(ok, r.item.kind, r.item.label));
        while (list && list.length && !target) {
          var c = list.shift();
          if (!claimed.has(c)) target = c;
        }
      }
      if (target) {
        claimed.add(target);
        var ch = r.item.checks[0];
        var check = ch && !target.checks.some(function (x) { return x.date === ch.date && x.result === ch.result; }) ? ch : null;
        var note = r.item.note && !target.note ? r.item.note : '';
        (check ? out.gain : out.same).push({ r: r, item: target, check: check, note: note });
      } else {
        if (out.add.length >= roomItems) { out.overItems++; return; }
        if (ok && !people.has(ok) && !out.newPeople.has(ok)) {
          if (out.newPeople.size >= roomPeople) { out.overPeople++; return; }
          out.newPeople.set(ok, { name: r.ownerName, phone: '' });
        }
        // an identifier of the sheet that the register does not use stays the item's
        var id = ownId && !ids.has(r.id) ? r.id : '';
        if (id) ids.add(id);
        out.add.push({ r: r, id: id });
      }
      if (r.phone && ok) {
        var p = people.get(ok);
        if (p) {
          if (!p.phone && !out.phones.has(p)) out.phones.set(p, r.phone);
        } else {
          var np = out.newPeople.get(ok);
          if (np && !np.phone) np.phone = r.phone;
        }
      }
    });
    return out;
  }

  // The first rows as read, for the preview: the used columns' headers and up to three rows.
  var SAMPLE_ROWS = 3;
  function sampleOf(head, at, rows, top) {
    var cols = Object.keys(at).map(function (key) { return at[key]; }).sort(function (a, b) { return a - b; });
    var cut = function (t) { var c = C.clean(t, 1000); return c.length > 24 ? c.slice(0, 24) + '…' : c; };
    var pick = function (cells) { return cols.map(function (n) { return cut(n < cells.length ? cells[n] : ''); }); };
    var out = { head: pick(head.cells), rows: [] };
    for (var r = top + 1; r < rows.length && out.rows.length < SAMPLE_ROWS; r++) out.rows.push(pick(rows[r].cells));
    return out;
  }

  // Reads a file's bytes against the document d and tells what importing it would do, without
  // changing anything: { error } for a file that cannot be used at all, otherwise
  // { encoding, replaced, sample: {head, rows}, columns: [headers used], unused: [headers not used],
  //   rows: [rows read, for apply], problems: [{row, text}] (rows not read), notes: [{row, text}]
  //   (rows read otherwise than written), added, gaining, same: [{row, title, owner, check, note}],
  //   newPeople, phones, refused: [texts] }.
  function plan(d, bytes) {
    var dec = decode(bytes);
    if (dec.error) return { error: dec.error };
    if (!/\S/.test(dec.text)) return { error: MESSAGES.empty };
    var rec = records(dec.text);
    if (rec.error) return { error: rec.error };
    var rows = rec.rows.filter(function (r) { return r.cells.some(function (c) { return c.trim() !== ''; }); });
    if (!rows.length) return { error: MESSAGES.empty };

    // the header row is the first that names a known column; rows above it are titles
    var top = 0;
    while (top < rows.length - 1 && top < HEADER_SEARCH - 1 && !isHeader(rows[top].cells)) top++;
    if (!isHeader(rows[top].cells)) top = 0;
    var head = rows[top], at = {}, columns = [], unused = [];
    head.cells.forEach(function (h, n) {
      var col = BY_HEADER.get(headerKey(h));
      if (col && !col.computed && at[col.key] === undefined) {
        at[col.key] = n;
        columns.push(h.trim());
      } else if (!col && h.trim() !== '') {
        unused.push(h.trim());
      }
    });
    if (at.kind === undefined && at.label === undefined) {
      return { error: MESSAGES.noColumns + ' נקרא: ' + shown(head.cells.map(function (c) { return c.trim(); }).join(', ')) + '.' };
    }
    if (rows.length === top + 1) return { error: MESSAGES.headersOnly };

    var t = C.today(), read = [], problems = [], notes = [];
    for (var r = top + 1; r < rows.length; r++) {
      var cells = rows[r].cells, row = rows[r].row, lost = false;
      var one = rowItem(function (key) {
        var n = at[key];
        if (n === undefined || n >= cells.length) return '';
        var v = unguard(cells[n].trim());
        if (v.indexOf('\uFFFD') >= 0) lost = true;
        return v;
      }, t);
      if (one.problem) { problems.push({ row: row, text: one.problem }); continue; }
      if (lost) one.notes.unshift('יש בשורה תו שלא נקרא (\uFFFD)');
      one.notes.forEach(function (text) { notes.push({ row: row, text: text }); });
      read.push({ row: row, item: one.item, ownerName: one.ownerName, phone: one.phone, id: one.id });
    }

    var m = match(d, read), names = new Map();
    d.people.forEach(function (p) { if (!names.has(p.id)) names.set(p.id, p.name); });
    var entry = function (e) {
      var i = e.item || e.r.item;
      return { row: e.r.row, title: C.title(i), owner: e.item ? names.get(i.owner) || '' : e.r.ownerName,
        check: e.check || null, note: !!e.note };
    };
    var refused = [];
    if (m.overItems) refused.push(number(m.overItems) + ' שורות לא ייובאו: ברשימה יכולים להיות עד ' + number(MAX_ITEMS) + ' פריטים.');
    if (m.overPeople) refused.push(number(m.overPeople) + ' שורות לא ייובאו: ברשימה יכולים להיות עד ' + number(MAX_PEOPLE) + ' אנשים ומקומות.');
    return {
      encoding: dec.encoding, replaced: dec.replaced, sample: sampleOf(head, at, rows, top), columns: columns, unused: unused,
      rows: read, problems: problems, notes: notes,
      added: m.add.map(entry), gaining: m.gain.map(entry), same: m.same.map(entry),
      newPeople: m.newPeople.size, phones: m.phones.size, refused: refused
    };
  }

  // A check put into an item's list in date order (after the checks of its day), the list kept
  // to the latest 60.
  function addCheck(i, c) {
    var k = i.checks.length;
    while (k > 0 && i.checks[k - 1].date > c.date) k--;
    i.checks.splice(k, 0, C.check(c));
    if (i.checks.length > 60) i.checks.splice(0, i.checks.length - 60);
  }

  // Imports a plan's rows into the document d in place, matched against d as it is now (as
  // the plan was against d then). Gives the numbers of items added, items that gained a check,
  // items that gained a note, people added and phones filled. Records made in one millisecond
  // differ only in uid's random part, so each new identifier also carries its running number.
  function apply(d, p) {
    var m = match(d, p.rows), owners = new Map(), n = 0;
    d.people.forEach(function (x) { var k = wordKey(x.name); if (!owners.has(k)) owners.set(k, x); });
    m.newPeople.forEach(function (x, k) {
      var who = C.person({ id: C.uid() + (n++).toString(36), name: x.name, phone: x.phone });
      d.people.push(who);
      owners.set(k, who);
    });
    m.phones.forEach(function (phone, who) { who.phone = phone; });
    m.add.forEach(function (a, k) {
      var it = C.item(a.r.item);
      it.id = a.id || C.uid() + k.toString(36);
      var ok = a.r.ownerName ? wordKey(a.r.ownerName) : '';
      it.owner = ok ? owners.get(ok).id : '';
      d.items.push(it);
    });
    var notes = 0;
    m.gain.concat(m.same).forEach(function (e) {
      if (e.check) addCheck(e.item, e.check);
      if (e.note) { e.item.note = e.note; notes++; }
    });
    return { items: m.add.length, checks: m.gain.length, notes: notes, people: m.newPeople.size, phones: m.phones.size };
  }

  // ---------------------------------------------------------------- the scribe list as Word

  var NAVY = '0B1D49', MUTED = '5A6788', LATE = 'B3261E', GROUP = 'F2F5FB';

  function run(text, o) {
    var r = { text: text };
    if (o) for (var k in o) r[k] = o[k];
    return r;
  }
  function cell(paras, shade) {
    var c = { paras: paras };
    if (shade) c.shade = shade;
    return c;
  }

  // The checklist of the printed scribe list, for /api/docx: the same title, header lines,
  // columns, rows and owner groups, the table's header row repeated on each page.
  function scribeDoc(d, ids) {
    var t = C.today();
    var pick = Array.isArray(ids) ? new Set(ids) : null;
    var rows = C.list(d, t).filter(function (e) { return pick ? pick.has(e.i.id) : e.s.st !== 'ok'; });
    var groups = new Map();
    rows.forEach(function (e) {
      var key = e.p ? e.p.id : '';
      if (!groups.has(key)) groups.set(key, { p: e.p, rows: [] });
      groups.get(key).rows.push(e);
    });
    var s = d.settings;
    var lines = [s.name];
    if (s.sofer) lines.push('הסופר: ' + s.sofer + (s.soferPhone ? ' \u00B7 ' + s.soferPhone : ''));
    lines.push(C.dShow(t) + ' \u00B7 ' + C.heb(t));

    var headCells = ['#', 'מה', 'נבדק לאחרונה', 'מצב', 'תוצאת הבדיקה', 'הערות'].map(function (h) {
      return cell([[run(h, { b: true, color: 'FFFFFF', size: 10 })]], NAVY);
    });
    var table = [headCells];
    var showGroups = !(groups.size === 1 && groups.has(''));
    var n = 0;
    groups.forEach(function (g) {
      if (showGroups) {
        // a table cell cannot span the row: the name stands in the wide column
        var name = [run(g.p ? g.p.name : 'בלי שם', { b: true, color: NAVY })];
        if (g.p && g.p.phone) name.push(run(' ' + g.p.phone, { color: NAVY }));
        table.push([0, 1, 2, 3, 4, 5].map(function (k) { return cell(k === 1 ? [name] : [], GROUP); }));
      }
      g.rows.forEach(function (e) {
        var i = e.i, l = C.last(i);
        // without the kind's emoji, which a word processor may lack a font for
        var what = [[run(C.title(i), { b: true })]];
        if (i.note) what.push([run(i.note, { size: 9, color: MUTED })]);
        var seen = l ? [[run(C.dShow(l.date))]] : [[run('—')]];
        if (l && l.by) seen.push([run(l.by, { size: 9, color: MUTED })]);
        var late = e.s.st === 'late';
        table.push([
          cell([[run(String(++n))]]),
          cell(what),
          cell(seen),
          cell([[run(C.leftText(e.s), late ? { b: true, color: LATE, size: 10 } : { size: 10 })]]),
          cell([[run('☐ כשר ☐ תוקן ☐ פסול', { size: 9, color: MUTED })]]),
          cell([])
        ]);
      });
    });
    return {
      title: 'רשימה לסופר',
      credit: C.CREDIT,
      blocks: [
        { t: 'h1', runs: [run('רשימה לבדיקה אצל הסופר', { color: NAVY })] },
        { t: 'p', runs: [run(lines.join('\n'), { color: MUTED, size: 11 })], space: 8 },
        { t: 'table', rows: table, head: true, widths: [5, 25, 16, 17, 20, 17] }
      ]
    };
  }

  return {
    MAX_BYTES: MAX_BYTES, MESSAGES: MESSAGES, COLUMNS: COLUMNS.map(function (c) { return c.head; }),
    toCsv: toCsv, line: csvLine, order: order, decode: decode, records: records, wordKey: wordKey,
    kindOf: kindOf, resultOf: resultOf, plan: plan, apply: apply, scribeDoc: scribeDoc
  };
})();

if (typeof module === 'object' && module !== null) module.exports = Sheet;
