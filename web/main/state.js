// The main window's shared state and the small helpers every part of it uses. Each file of the
// window adds its functions to Main; they call one another through it, so the order of the
// files matters only for what runs while the page loads.
var Main = (function () {
  "use strict";
  var esc = Core.esc, $ = Base.$;
  var M = {}, S;
  // Everything the window remembers between events.
  S = M.state = {
    // the register as this window holds it
    D: Core.blank(),
    // the revision of the stored register this copy was made from (null when the server named
    // none), the saves on their way, and the number of this window's last save: a save from an
    // older revision than the stored one is refused, so two windows never silently undo each
    // other's changes. One save is on its way at a time; changes made meanwhile wait (`queued`)
    // and go together in the next one, and only the closing flush goes at once, with the next number.
    // `onSaved`: what to say once the save that carries the latest changes is stored.
    REV: null, saveT: 0, sending: 0, checking: false, SEQ: 0, queued: false, onSaved: [],
    WIN: Array.prototype.map.call(crypto.getRandomValues(new Uint8Array(12)), function (b) {
      return (b < 16 ? "0" : "") + b.toString(16);
    }).join(""),
    DAMAGED: false,
    // the reminder at log-in: the user's answer (true, false, or null before any)
    REMIND: null,
    // the output folder as the server names it (the state's "docs"); this only until the state is in
    FOLDER: "__TITLE__",
    // the now view's status filter ("" for what needs checking) and its last counts
    F: "", nowCounts: null,
    // the records the open dialogs work on
    EDIT: null, CK: null, PE: null, afterP: null,
    // the scribe list's rows with their ticks, since a long list shows only some of its boxes
    PICK: [],
    // the all-items view's order: a column's key and direction, or none for owner and kind
    sort: { key: "", up: true }
  };
  M.ABOUT = "__TITLE__: רושמים את התפילין והמזוזות של הבית (או של המתפללים, לגבאי), ומתי נבדקו. התוכנה מראה מה הגיע הזמן לבדוק, מדפיסה רשימה לסופר, ומוסיפה ליומן תזכורת לכל בדיקה.";
  M.COL = { late: "#ff8a7f", soon: "#f0c04f", ok: "#7ee2a8", unknown: "#9fb3e0" };
  M.LBL = { late: "הגיע הזמן", soon: "מתקרב", ok: "בסדר", unknown: "לא ידוע" };
  M.PRE = { late: "⏰ ", soon: "🔔 ", ok: "✓ ", unknown: "❔ " };
  // Hebrew order. The collator is made on first use: making the first one takes longer than
  // drawing the first view, which sorts nothing by name.
  var collator = null;
  M.collator = function () { return collator || (collator = new Intl.Collator("he")); };

  var KIND = Core.KINDS, RES = Core.RESULTS;
  M.kindEmoji = function (k) { return (KIND[k] || KIND.mezuzah || { emoji: "" }).emoji; };
  M.resLabel = function (r) { return (RES[r] || { label: "" }).label; };

  M.rval = function (name) {
    var r = document.querySelector('input[name="' + name + '"]:checked');
    return r ? r.value : "";
  };
  M.setR = function (name, value) {
    var all = document.querySelectorAll('input[name="' + name + '"]');
    for (var i = 0; i < all.length; i++) if (all[i].value === value) { all[i].checked = true; return; }
  };
  M.folder = function () { Base.api("/api/folder", {}).catch(function () {}); };
  // "… נשמר בתיקייה "<folder>"." with the folder isolated, so a path keeps its own direction
  M.savedIn = function (what) { return what + ' נשמר בתיקייה "\u2068' + M.state.FOLDER + '\u2069".'; };
  M.err = function (e) {
    Base.busy("");
    Base.toast(e && e.message ? e.message : "משהו לא הצליח. נסו שוב.", null, true);
  };
  M.peopleMap = function () {
    var m = new Map(), people = M.state.D.people;
    for (var i = 0; i < people.length; i++) if (!m.has(people[i].id)) m.set(people[i].id, people[i]);
    return m;
  };
  M.owner = function (i, map) {
    if (!i.owner) return "";
    var p = map ? map.get(i.owner) : Core.byId(M.state.D.people, i.owner);
    return p ? p.name : "";
  };
  // The time left; for an item found pasul, the flag above it.
  M.PASUL = "⚠️ פסול — להחליף";
  M.flag = function (i) {
    return i && !i.off && Core.isPasul(i) ? '<span class="st pasul" style="--c:' + M.COL.late + '">' + M.PASUL + "</span>" : "";
  };
  M.chip = function (s, i) {
    return M.flag(i) + '<span class="st" style="--c:' + M.COL[s.st] + '">' + M.PRE[s.st] + esc(Core.leftText(s)) + "</span>";
  };
  // An entry of Core.list that needs looking at: its time has come near, or it was found pasul.
  M.needs = function (e) { return e.s.st !== "ok" || Core.isPasul(e.i); };
  // The name a row's buttons carry: the item and its owner, since a register has many alike.
  M.rowName = function (i, map) {
    var who = M.owner(i, map);
    return who ? Core.title(i) + " · " + who : Core.title(i);
  };
  // The people in Hebrew order, for the lists to choose an owner from.
  M.peopleSorted = function () {
    var compare = M.collator().compare;
    return S.D.people.slice().sort(function (a, b) { return compare(a.name, b.name); });
  };
  M.ownerOptionsHTML = function () {
    return M.peopleSorted().map(function (p) {
      return '<option value="' + esc(p.id) + '">' + esc(p.name) + "</option>";
    }).join("");
  };
  // A search by owner, title or place (the title holds the place), and the item's note.
  M.matches = function (i, name, q) {
    return !q || (Core.title(i) + " " + name + " " + i.note).indexOf(q) >= 0;
  };
  // Fills an owner filter ("*" for everyone) with the people in Hebrew order, keeping its choice.
  // A lazy one holds only its choice until it takes the focus (M.lazyOwners): laying out a select
  // of thousands of names costs a view's redraw tens of milliseconds.
  M.ownerFilter = function (sel, map) {
    var prev = sel.value;
    var full = !sel.hasAttribute("data-lazy") || document.activeElement === sel;
    var chosen = prev && prev !== "*" && map.has(prev) ? map.get(prev) : null;
    var options = '<option value="*">של כולם</option>' + (full ? M.ownerOptionsHTML()
      : chosen ? '<option value="' + esc(chosen.id) + '">' + esc(chosen.name) + "</option>" : "");
    // the same options again would only cost a relayout of a long select
    if (options !== sel.getAttribute("data-options")) { sel.innerHTML = options; sel.setAttribute("data-options", options); }
    sel.value = prev && (prev === "*" || map.has(prev)) ? prev : "*";
    return sel.value;
  };
  M.lazyOwners = function (sel) {
    sel.setAttribute("data-lazy", "");
    var fill = function () { M.ownerFilter(sel, M.peopleMap()); };
    sel.addEventListener("focus", fill);
    sel.addEventListener("mousedown", fill);
  };
  M.items = function (n) { return Core.countOf(n, "פריט אחד", "שני פריטים", "פריטים"); };
  M.checks = function (n) { return Core.countOf(n, "בדיקה אחת", "שתי בדיקות", "בדיקות"); };
  // After a change the focus stays among the rows of a list: on the row it was on, else the
  // one now at its place, else the last.
  M.rowFocus = function (boxId, id) {
    var box = $(boxId), rows = box ? box.querySelectorAll("[data-id]") : [], at = -1;
    for (var n = 0; n < rows.length; n++) if (rows[n].getAttribute("data-id") === id) at = n;
    return function () {
      if (!box || (document.activeElement && document.activeElement !== document.body && box.contains(document.activeElement))) return;
      var all = box.querySelectorAll("[data-id]");
      var row = box.querySelector('[data-id="' + CSS.escape(id) + '"]') || all[Math.max(0, Math.min(at, all.length - 1))];
      if (!row) return;
      var el = row.hasAttribute("tabindex") ? row : row.querySelector("[data-ck], button, input");
      if (el) el.focus();
    };
  };
  M.lastText = function (i) {
    var c = Core.last(i);
    return c ? esc(Core.dShow(c.date)) + " · " + esc(M.resLabel(c.result)) : "—";
  };
  M.itemById = function (id) { return Core.byId(M.state.D.items, id); };
  M.byDate = function (a, b) { return a.date < b.date ? -1 : a.date > b.date ? 1 : 0; };
  // the Hebrew date of a day never changes, and making it is the slow part of a redraw
  var hebMemo = new Map();
  M.hebOf = function (k) {
    var v = hebMemo.get(k);
    if (v === undefined) { v = Core.heb(k); hebMemo.set(k, v); }
    return v;
  };
  return M;
})();
