// The all-items view: every item, by owner and kind, with a search and an owner filter.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$, esc = Core.esc;
  var allRows = M.windowed($("aRows"), document.querySelector("[data-p=all] .tbl"), 0, M.rowGap(6), 50);
  var aOptions = "";
  // stable sort by collated key; each distinct key is collated once
  function sortByKey(rows) {
    var keys = Array.from(new Set(rows.map(function (r) { return r.key; }))).sort(M.collator.compare);
    var rank = new Map();
    keys.forEach(function (k, n) { rank.set(k, n); });
    rows.forEach(function (r) { r.rank = rank.get(r.key); });
    rows.sort(function (a, b) { return a.rank - b.rank; });
  }
  function allRow(r) {
    var i = r.i, s = r.s;
    return '<tr class="click' + (i.off ? " off" : "") + '" tabindex="0" data-id="' + esc(i.id) + '">' +
      '<td class="ke">' + M.kindEmoji(i.kind) + "</td>" +
      '<td title="' + esc(Core.title(i)) + '"><b>' + esc(Core.title(i)) + "</b></td>" +
      '<td title="' + esc(r.name) + '">' + esc(r.name) + "</td>" +
      "<td>" + M.lastText(i) + "</td>" +
      "<td>" + (s.due ? esc(Core.dShow(s.due)) + ' <span class="heb">' + esc(M.hebOf(s.due)) + "</span>" : "—") + "</td>" +
      '<td class="nw">' + (i.off ? "לא בשימוש" : M.chip(s)) + "</td></tr>";
  }
  M.drawAll = function () {
    var D = S.D, sel = $("aP"), prev = sel.value;
    var map = M.peopleMap();
    var options = '<option value="*">של כולם</option>' + D.people.map(function (p) {
      return '<option value="' + esc(p.id) + '">' + esc(p.name) + "</option>";
    }).join("");
    // the same options again would only cost a relayout of a long select
    if (options !== aOptions) { sel.innerHTML = options; aOptions = options; }
    sel.value = prev && (prev === "*" || map.has(prev)) ? prev : "*";
    var who = sel.value;
    var q = $("aQ").value.trim();
    var today = Core.today();
    var rows = [];
    D.items.forEach(function (i) {
      if (who !== "*" && i.owner !== who) return;
      var name = M.owner(i, map);
      if (q && (Core.title(i) + " " + name + " " + i.note).indexOf(q) < 0) return;
      rows.push({ i: i, s: Core.status(D, i, today), name: name, key: name + i.kind });
    });
    sortByKey(rows);
    if (!rows.length) {
      allRows.clear('<tr><td colspan="6" class="empty"><b>אין פריטים</b></td></tr>');
      return;
    }
    allRows.show(rows, allRow);
  };
  $("aQ").addEventListener("input", M.drawAll);
  $("aP").addEventListener("change", M.drawAll);
  $("aRows").addEventListener("click", function (e) {
    var row = e.target.closest("tr[data-id]");
    if (!row) return;
    var i = M.itemById(row.getAttribute("data-id"));
    if (i) M.openItem(i);
  });
  $("aRows").addEventListener("keydown", M.rowKeys);
  $("addBtn2").addEventListener("click", function () { M.openItem(null); });
})(Main);
