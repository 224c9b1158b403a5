// The all-items view: every item, with a search, an owner filter, a status filter and sorting
// by column (by owner and kind until a column is chosen).
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$, esc = Core.esc;
  var allRows = M.windowed($("aRows"), document.querySelector("[data-p=all] .tbl"), 0, M.rowGap(6), 50);
  var ORDER = { late: 0, unknown: 1, soon: 2, ok: 3 };
  // the sort key of a row by column; text keys are collated, the rest compared as they are
  var KEYS = {
    what: function (r) { return Core.title(r.i); },
    who: function (r) { return r.name; },
    last: function (r) { var c = Core.last(r.i); return c ? c.date : ""; },
    next: function (r) { return r.s.due || "9999"; },
    st: function (r) { return r.pasul ? -1 : r.i.off ? 9 : ORDER[r.s.st]; }
  };
  var TEXT = { what: true, who: true };
  // stable sort by collated key; each distinct key is collated once
  function sortByKey(rows) {
    var keys = Array.from(new Set(rows.map(function (r) { return r.key; }))).sort(M.collator().compare);
    var rank = new Map();
    keys.forEach(function (k, n) { rank.set(k, n); });
    rows.forEach(function (r) { r.rank = rank.get(r.key); });
    rows.sort(function (a, b) { return a.rank - b.rank; });
  }
  function sortRows(rows) {
    var by = S.sort.key;
    if (!by) { sortByKey(rows); return; }
    if (TEXT[by]) {
      rows.forEach(function (r) { r.key = KEYS[by](r); });
      sortByKey(rows);
    } else {
      rows.forEach(function (r) { r.rank = KEYS[by](r); });
      rows.sort(function (a, b) { return a.rank < b.rank ? -1 : a.rank > b.rank ? 1 : 0; });
    }
    if (!S.sort.up) rows.reverse();
  }
  function allRow(r) {
    var i = r.i, s = r.s;
    return '<tr class="click' + (i.off ? " off" : "") + '" tabindex="0" data-id="' + esc(i.id) + '">' +
      '<td class="ke" aria-hidden="true">' + M.kindEmoji(i.kind) + "</td>" +
      '<td title="' + esc(Core.title(i)) + '"><b>' + esc(Core.title(i)) + "</b></td>" +
      '<td title="' + esc(r.name) + '">' + esc(r.name) + "</td>" +
      "<td>" + M.lastText(i) + "</td>" +
      "<td>" + (s.due ? esc(Core.dShow(s.due)) + ' <span class="heb">' + esc(M.hebOf(s.due)) + "</span>" : "—") + "</td>" +
      '<td class="nw">' + (i.off ? "לא בשימוש" : M.chip(s, i)) + "</td></tr>";
  }
  function statusOf(r) { return r.i.off ? "off" : r.pasul ? "pasul" : r.s.st; }
  M.drawAll = function () {
    var D = S.D, map = M.peopleMap();
    var who = M.ownerFilter($("aP"), map), st = $("aS").value;
    var q = $("aQ").value.trim();
    var today = Core.today();
    var rows = [];
    D.items.forEach(function (i) {
      if (who !== "*" && i.owner !== who) return;
      var name = M.owner(i, map);
      if (!M.matches(i, name, q)) return;
      var r = { i: i, s: Core.status(D, i, today), name: name, key: name + i.kind, pasul: Core.isPasul(i) };
      // "pasul" is a status of its own here; the time's statuses hold the items in use
      if (st !== "*" && (st === "pasul" ? !r.pasul || i.off : st === "off" ? !i.off : i.off || r.s.st !== st)) return;
      rows.push(r);
    });
    sortRows(rows);
    var heads = document.querySelectorAll("[data-p=all] th");
    for (var n = 0; n < heads.length; n++) {
      var b = heads[n].querySelector("[data-sort]");
      if (b && b.getAttribute("data-sort") === S.sort.key) heads[n].setAttribute("aria-sort", S.sort.up ? "ascending" : "descending");
      else heads[n].removeAttribute("aria-sort");
    }
    if (!rows.length) {
      var filtered = q || who !== "*" || st !== "*";
      allRows.clear('<tr><td colspan="6" class="empty"><b>' + (filtered ? "לא נמצאו פריטים" : "עוד אין פריטים") + "</b></td></tr>");
      return;
    }
    allRows.show(rows, allRow);
  };
  M.statusOf = statusOf;
  document.querySelector("[data-p=all] thead").addEventListener("click", function (e) {
    var b = e.target.closest("[data-sort]");
    if (!b) return;
    var key = b.getAttribute("data-sort");
    S.sort = S.sort.key === key ? { key: key, up: !S.sort.up } : { key: key, up: true };
    M.drawAll();
  });
  $("aQ").addEventListener("input", M.drawAll);
  $("aP").addEventListener("change", M.drawAll);
  $("aS").addEventListener("change", M.drawAll);
  $("aRows").addEventListener("click", function (e) {
    var row = e.target.closest("tr[data-id]");
    if (!row) return;
    var i = M.itemById(row.getAttribute("data-id"));
    if (i) M.openItem(i);
  });
  $("aRows").addEventListener("keydown", M.rowKeys);
  $("addBtn2").addEventListener("click", function () { M.openItem(null); });
})(Main);
