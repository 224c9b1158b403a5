// The people view: each person or place, what they hold and what of it needs checking.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$, esc = Core.esc;
  var pplRows = M.windowed($("pRows"), document.querySelector("[data-p=ppl] .tbl"), 0, M.rowGap(7), 55);

  // The buttons at the end of a person's row, each with a data- mark of its own; a click on one
  // runs its entry in ROW_ACTIONS (a click elsewhere on the row opens the person).
  function rowButtons(p) {
    return '<button type="button" class="btn sbtn" data-add aria-label="' + esc("➕ פריט של " + p.name) + '">➕ פריט</button>';
  }
  var ROW_ACTIONS = {
    "data-add": function (p) { M.openItem(null, p.id); }
  };
  function pplRow(p, by) {
    var c = by.get(p.id) || { tef: 0, mez: 0, need: 0 };
    var need = c.need > 0 ? '<span class="st" style="--c:' + M.COL.late + '">' + c.need + "</span>"
                          : '<span class="st" style="--c:' + M.COL.ok + '">✓</span>';
    return '<tr class="click" tabindex="0" data-id="' + esc(p.id) + '">' +
      "<td><b>" + esc(p.name) + "</b></td>" +
      '<td class="ltr nw" dir="ltr">' + esc(p.phone) + "</td>" +
      '<td title="' + esc(p.note) + '">' + esc(p.note) + "</td>" +
      "<td>" + c.tef + "</td><td>" + c.mez + "</td><td>" + need + "</td>" +
      "<td>" + rowButtons(p) + "</td></tr>";
  }
  M.drawPpl = function () {
    var D = S.D;
    if (!D.people.length) {
      pplRows.clear('<tr><td colspan="7" class="empty"><b>עוד אין שמות</b>מוסיפים את מי שהתפילין שלו, ואת הבית או בית הכנסת (למזוזות).</td></tr>');
      return;
    }
    var today = Core.today();
    var by = new Map();
    D.items.forEach(function (i) {
      if (i.off || !i.owner) return;
      var c = by.get(i.owner);
      if (!c) { c = { tef: 0, mez: 0, need: 0 }; by.set(i.owner, c); }
      if (i.kind === "tefillin") c.tef++;
      else if (i.kind === "mezuzah") c.mez++;
      if (Core.status(D, i, today).st !== "ok" || Core.isPasul(i)) c.need++;
    });
    pplRows.show(D.people, function (p) { return pplRow(p, by); });
  };
  $("pRows").addEventListener("click", function (e) {
    var row = e.target.closest("tr[data-id]");
    if (!row) return;
    var p = Core.byId(S.D.people, row.getAttribute("data-id"));
    if (!p) return;
    var marks = Object.keys(ROW_ACTIONS);
    for (var n = 0; n < marks.length; n++) {
      if (e.target.closest("[" + marks[n] + "]")) { ROW_ACTIONS[marks[n]](p); return; }
    }
    M.openPerson(p, null);
  });
  $("pRows").addEventListener("keydown", M.rowKeys);
  $("pAdd").addEventListener("click", function () { M.openPerson(null, null); });
})(Main);
