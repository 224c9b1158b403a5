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
    var i = e.i, s = e.s, pasul = M.flag(i), name = M.rowName(i, map);
    var sub = [M.owner(i, map), i.note].filter(Boolean).map(esc).join(" · ");
    return '<div class="it" data-id="' + esc(i.id) + '" style="--c:' + M.COL[pasul ? "late" : s.st] + '">' +
      '<div class="ke" aria-hidden="true">' + M.kindEmoji(i.kind) + "</div>" +
      '<div class="tt"><b title="' + esc(Core.title(i)) + '">' + esc(Core.title(i)) + '</b><div class="mini">' + sub + "</div></div>" +
      '<div class="lt"><div class="mini">נבדק לאחרונה</div>' + M.lastText(i) + "</div>" +
      // a pasul item's flag stands above its time left, in place of the due day
      '<div class="sc">' + (pasul ? pasul + "<div>" + M.chip(s) + "</div>"
        : M.chip(s) + (s.due ? '<div class="mini">' + esc(Core.dShow(s.due)) + "</div>" : "")) + "</div>" +
      '<div class="acts"><button type="button" class="btn sbtn" data-ck aria-label="' + esc("✓ נבדק: " + name) + '">✓ נבדק</button>' +
      '<button type="button" class="ib" data-ed aria-label="' + esc("עריכה: " + name) + '" title="עריכה">✏️</button></div></div>';
  }

  M.drawNow = function () {
    var D = S.D, F = S.F;
    $("elul").hidden = !elulToday();
    var all = Core.list(D);
    // the same counts as Core.counts(D), from the list at hand, and the pasul ones besides; and
    // what the start-up reminder counts: late, unknown, or found pasul (each once)
    var c = { late: 0, soon: 0, ok: 0, unknown: 0, pasul: 0 }, remind = 0;
    all.forEach(function (e) {
      var st = e.s.st, pasul = Core.isPasul(e.i);
      c[st]++;
      if (pasul) c.pasul++;
      if (pasul || st === "late" || st === "unknown") remind++;
    });
    S.nowCounts = { doc: D, c: c, remind: remind };
    // the search and the owner filter narrow the list and the counts on the cards alike
    var map = M.peopleMap(), who = M.ownerFilter($("nP"), map), q = $("nQ").value.trim();
    var list = who === "*" && !q ? all : all.filter(function (e) {
      return (who === "*" || e.i.owner === who) && M.matches(e.i, M.owner(e.i, map), q);
    });
    if (list !== all) {
      c = { late: 0, soon: 0, ok: 0, unknown: 0 };
      list.forEach(function (e) { c[e.s.st]++; });
    }
    $("cards").innerHTML = CARDS.map(function (k) {
      return '<button type="button" class="kc' + (F === k[0] ? " on" : "") + '" aria-pressed="' + (F === k[0]) + '" data-f="' + k[0] +
        '" style="--c:' + M.COL[k[0]] + '"><span class="cap">' + k[1] + '</span><b class="n">' + c[k[0]] + "</b></button>";
    }).join("");
    $("nowF").hidden = !D.items.length;
    if (!D.items.length) {
      setTitle("");
      nowRows.clear('<div class="empty"><b>עוד אין פריטים</b>מוסיפים את התפילין והמזוזות פעם אחת, ומאז התוכנה זוכרת מתי לבדוק.' +
        '<div class="row"><button id="e1" class="btn gold" type="button">➕ פריט חדש</button>' +
        '<button id="e2" class="btn" type="button">🧪 לראות דוגמה</button></div></div>');
      return;
    }
    // the status chosen, else what needs looking at (M.needs), where what was found pasul comes
    // first: it needs replacing, not only a check
    var first = [], rest = [];
    for (var n = 0; n < list.length; n++) {
      var e = list[n], pasul = Core.isPasul(e.i);
      if (F ? e.s.st !== F : e.s.st === "ok" && !pasul) continue;
      (pasul && !F ? first : rest).push(e);
    }
    var rows = first.length ? first.concat(rest) : rest;
    setTitle(F ? M.LBL[F] + " (" + rows.length + ")" : (rows.length ? "צריך לבדוק (" + rows.length + ")" : ""));
    if (!rows.length) {
      nowRows.clear(list !== all ? '<div class="empty"><b>לא נמצאו פריטים</b></div>'
        : '<div class="empty"><b>✓ הכל בסדר</b>אין כרגע מה לבדוק. התוכנה תזכיר כשיגיע הזמן.</div>');
      return;
    }
    nowRows.show(rows, function (e) { return nowRow(e, map); });
  };

  // an empty heading is no heading
  function setTitle(t) {
    $("nowT").textContent = t;
    $("nowT").hidden = !t;
  }
  $("nQ").addEventListener("input", function () { M.drawNow(); });
  $("nP").addEventListener("change", function () { M.drawNow(); });
  M.lazyOwners($("nP"));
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
