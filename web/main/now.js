// The "now" view: the counts by status and the items that need checking.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$, esc = Core.esc;
  var CARDS = [
    ["late", "⏰ הגיע הזמן לבדוק"], ["soon", "🔔 מתקרב"],
    ["unknown", "❔ לא ידוע מתי נבדק"], ["ok", "✓ בסדר"]
  ];
  var nowRows = M.windowed($("nowList"), window, 8, M.gridGap, 69);

  // making the Hebrew-calendar formatter is slow; the answer changes once a day
  var elulDay = "", elulIs = false;
  function elulToday() {
    var t = Core.today();
    if (t !== elulDay) { elulIs = Core.isElul(); elulDay = t; }
    return elulIs;
  }

  function nowRow(e, map) {
    var i = e.i, s = e.s;
    var sub = [M.owner(i, map), i.note].filter(Boolean).map(esc).join(" · ");
    return '<div class="it" data-id="' + esc(i.id) + '" style="--c:' + M.COL[s.st] + '">' +
      '<div class="ke">' + M.kindEmoji(i.kind) + "</div>" +
      '<div class="tt"><b title="' + esc(Core.title(i)) + '">' + esc(Core.title(i)) + '</b><div class="mini">' + sub + "</div></div>" +
      '<div class="lt"><div class="mini">נבדק לאחרונה</div>' + M.lastText(i) + "</div>" +
      "<div>" + M.chip(s) + (s.due ? '<div class="mini">' + esc(Core.dShow(s.due)) + "</div>" : "") + "</div>" +
      '<div class="acts"><button type="button" class="btn sbtn" data-ck aria-label="' + esc("✓ נבדק: " + Core.title(i)) + '">✓ נבדק</button>' +
      '<button type="button" class="ib" data-ed aria-label="' + esc("עריכה: " + Core.title(i)) + '" title="עריכה">✏️</button></div></div>';
  }

  M.drawNow = function () {
    var D = S.D, F = S.F;
    $("elul").hidden = !elulToday();
    var list = Core.list(D);
    // the same counts as Core.counts(D), from the list at hand
    var c = { late: 0, soon: 0, ok: 0, unknown: 0 };
    list.forEach(function (e) { c[e.s.st]++; });
    S.nowCounts = { doc: D, c: c };
    $("cards").innerHTML = CARDS.map(function (k) {
      return '<button type="button" class="kc' + (F === k[0] ? " on" : "") + '" aria-pressed="' + (F === k[0]) + '" data-f="' + k[0] +
        '" style="--c:' + M.COL[k[0]] + '"><span class="cap">' + k[1] + '</span><b class="n">' + c[k[0]] + "</b></button>";
    }).join("");
    if (!D.items.length) {
      $("nowT").textContent = "";
      nowRows.clear('<div class="empty"><b>עוד אין פריטים</b>מוסיפים את התפילין והמזוזות פעם אחת, ומאז התוכנה זוכרת מתי לבדוק.' +
        '<div class="row"><button id="e1" class="btn gold" type="button">➕ להוסיף</button>' +
        '<button id="e2" class="btn" type="button">🧪 לראות דוגמה</button></div></div>');
      return;
    }
    var map = M.peopleMap();
    var rows = list.filter(function (e) { return F ? e.s.st === F : e.s.st !== "ok"; });
    $("nowT").textContent = F ? M.LBL[F] + " (" + rows.length + ")" : (rows.length ? "צריך לבדוק (" + rows.length + ")" : "");
    if (!rows.length) {
      nowRows.clear('<div class="empty"><b>✓ הכל בסדר</b>אין כרגע מה לבדוק. התוכנה תזכיר כשיגיע הזמן.</div>');
      return;
    }
    nowRows.show(rows, function (e) { return nowRow(e, map); });
  };

  $("cards").addEventListener("click", function (e) {
    var b = e.target.closest("[data-f]");
    if (!b) return;
    var f = b.getAttribute("data-f");
    S.F = S.F === f ? "" : f;
    M.drawNow();
  });
  $("nowList").addEventListener("click", function (e) {
    if (e.target.closest("#e1")) { M.openItem(null); return; }
    if (e.target.closest("#e2")) { M.askSample(); return; }
    var row = e.target.closest(".it");
    if (!row) return;
    var i = M.itemById(row.getAttribute("data-id"));
    if (!i) return;
    if (e.target.closest("[data-ck]")) M.openCheck(i);
    else M.openItem(i);
  });
  $("addBtn").addEventListener("click", function () { M.openItem(null); });
})(Main);
