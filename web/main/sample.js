// The sample register: shown on a first run, or from the empty now view, and removed again
// with its settings in one action.
(function (M) {
  "use strict";
  var S = M.state;
  // What the register holds beyond an empty one, in words: people, items, changed settings.
  M.holdings = function () {
    var D = S.D, parts = [], blank = Core.blank().settings;
    if (D.people.length) parts.push(Core.countOf(D.people.length, "איש או מקום אחד", "", "אנשים ומקומות"));
    if (D.items.length) parts.push(M.items(D.items.length));
    if (Object.keys(blank).some(function (k) { return D.settings[k] !== blank[k]; })) parts.push("ההגדרות ששונו");
    return parts;
  };
  // The sample in words, from what it holds: "3 פריטי תפילין ו-6 מזוזות".
  M.sampleText = function () {
    var d = Core.sample(), tef = 0, mez = 0;
    d.items.forEach(function (i) { if (i.kind === "tefillin") tef++; else if (i.kind === "mezuzah") mez++; });
    var a = Core.countOf(tef, "פריט תפילין אחד", "שני פריטי תפילין", "פריטי תפילין");
    var b = Core.countOf(mez, "מזוזה אחת", "שתי מזוזות", "מזוזות");
    return a + (/^\d/.test(b) ? " ו-" : " ו") + b;
  };
  // The sample replaces the whole register: one that holds anything is replaced only after a question.
  M.askSample = function () {
    var parts = M.holdings();
    if (!parts.length) { M.loadSample(); return; }
    var last = parts.pop();
    var what = parts.length ? parts.join(", ") + (/^\d/.test(last) ? " ו-" : " ו") + last : last;
    Base.ask("להחליף את הרשימה בדוגמה?", "הדוגמה מחליפה את כל מה שיש עכשיו, ויימחקו: " + what + ".",
             "🧪 להחליף בדוגמה", M.loadSample);
  };
  M.loadSample = function () {
    S.D = Core.sample();
    M.save(true);
    M.draw();
    Base.toast("זו דוגמה. כשמסיימים להסתכל, מוחקים אותה בלחיצה אחת, וגם בהגדרות.",
      [{ label: "🧹 למחוק את הדוגמה", run: M.askClearSample }]);
  };

  // What of the register is the sample's: its people and places (by name) with the items they
  // hold as the sample made them (kind, label, note, and checks only by the sample's scribe), and
  // the settings still as the sample set them. What the user added or changed stays.
  M.sampleParts = function () {
    var D = S.D, sample = Core.sample(), names = new Map(), marks = new Set();
    sample.people.forEach(function (p) { names.set(p.name + "\n" + p.phone + "\n" + p.note, p.id); });
    var sampleOwner = new Map(sample.people.map(function (p) { return [p.id, p.name]; }));
    var mark = function (i, who) { return [i.kind, i.label, i.note, who].join("\n"); };
    sample.items.forEach(function (i) { marks.add(mark(i, sampleOwner.get(i.owner) || "")); });
    var scribe = sample.settings.sofer, map = M.peopleMap();
    var items = D.items.filter(function (i) {
      var who = i.owner && map.get(i.owner) ? map.get(i.owner).name : "";
      return marks.has(mark(i, who)) && i.checks.every(function (c) { return c.by === scribe; });
    });
    var gone = new Set(items);
    var people = D.people.filter(function (p) {
      return names.has(p.name + "\n" + p.phone + "\n" + p.note) && !D.items.some(function (i) { return i.owner === p.id && !gone.has(i); });
    });
    var settings = Object.keys(sample.settings).filter(function (k) {
      return D.settings[k] === sample.settings[k] && sample.settings[k] !== Core.blank().settings[k];
    });
    return { items: items, people: people, settings: settings, any: items.length + people.length + settings.length > 0 };
  };
  M.askClearSample = function () {
    var parts = M.sampleParts();
    if (!parts.any) { Base.toast("אין כאן דוגמה למחוק."); return; }
    Base.ask("למחוק את הדוגמה?", "יימחקו " + M.items(parts.items.length) + ", השמות וההגדרות של הדוגמה. מה שהוספתם או שיניתם בעצמכם יישאר.",
      "🧹 למחוק את הדוגמה", function () {
        var before = M.snapshot(), items = new Set(parts.items), people = new Set(parts.people), blank = Core.blank().settings;
        S.D.items = S.D.items.filter(function (i) { return !items.has(i); });
        S.D.people = S.D.people.filter(function (p) { return !people.has(p); });
        parts.settings.forEach(function (k) { S.D.settings[k] = blank[k]; });
        S.D = Core.normalize(S.D);
        M.save(true);
        M.draw();
        M.offerUndo(before, "🧹 הדוגמה נמחקה.");
      });
  };
  Base.$("sClearSample").addEventListener("click", M.askClearSample);
})(Main);
