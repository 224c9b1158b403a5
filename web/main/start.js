// Start-up: the header's buttons, the spreadsheet window's page object, and the first drawing
// once the server's state is in, with the start-up reminder.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$;
  $("aboutBtn").addEventListener("click", function () { Base.showAbout(false); });
  $("updTop").addEventListener("click", function () { Base.showAbout(false); $("updBtn").click(); });

  // snapshot() and offerUndo(before, text) let the import be taken back like any other change
  M.page = {
    doc: function () { return S.D; }, picked: M.picked, err: M.err, folder: M.folder, savedIn: M.savedIn,
    changed: function () { M.save(true); M.draw(); },
    snapshot: M.snapshot, offerUndo: M.offerUndo
  };
  SheetWindow.attach(M.page);

  // the view is first drawn with the state: drawn before it, it would show an empty register for a
  // moment and lay the page out twice
  // the page marks itself ready when the state is drawn, and settled once the start-up reminder
  // (if any) has been shown
  function settled() { document.body.setAttribute("data-settled", "1"); }
  function remindAtStart() {
    // the counts of the "now" view when it has just drawn this register (it shows at start), else
    // counted again: late, unknown, and found pasul (counted once)
    var D = S.D, drawn = S.nowCounts && S.nowCounts.doc === D ? S.nowCounts : null;
    var c = drawn ? drawn.c : Core.counts(D);
    var n = drawn ? drawn.remind : Core.list(D).filter(function (e) { return e.s.st === "late" || e.s.st === "unknown" || Core.isPasul(e.i); }).length;
    if (!(n > 0)) { settled(); return; }
    setTimeout(function () {
      var text = "🔔 יש " + M.items(n) + " שכדאי לבדוק.";
      var buttons = [{ label: "📋 רשימה לסופר", run: function () { $("soferBtn").click(); } }];
      // once, to a user with late items who has not yet answered: the reminder at log-in
      if (c.late > 0 && S.REMIND === null) {
        text += " אפשר לקבל תזכורת גם כשהתוכנה סגורה.";
        buttons.push({ label: "🔔 להזכיר", run: function () { M.setRemind(true).then(function () {
          Base.toast("✓ התוכנה תזכיר גם כשהיא סגורה. אפשר לשנות בהגדרות.");
        }, M.err); } });
        buttons.push({ label: "לא, תודה", run: function () { M.setRemind(false).catch(M.err); } });
      }
      Base.toast(text, buttons);
      settled();
    }, 1200);
  }
  Base.start(M.ABOUT, {
    firstRunDone: function () {
      if (S.DAMAGED) { M.offerBackup(); return; }
      // with a register there already (the preferences were lost), there is nothing to start with
      if (M.holdings().length) return;
      Base.ask("להתחיל עם דוגמה?", "אפשר לראות בית לדוגמה (" + M.sampleText() + "), ולמחוק אותה אחר כך בלחיצה אחת. או להתחיל ריק.",
        "🧪 עם דוגמה", M.loadSample, { label: "➕ להתחיל ריק", run: function () { M.tab("ppl"); } }, { calm: true, noCancel: true });
    }
  }).then(function (st) {
    document.documentElement.classList.remove("early");
    S.D = Core.normalize(st ? st.data : null);
    S.REV = st && typeof st.revision === "number" ? st.revision : null;
    if (st && typeof st.docs === "string" && st.docs) S.FOLDER = st.docs;
    S.DAMAGED = !!(st && st.damaged);
    S.REMIND = st && st.prefs && typeof st.prefs.remind === "boolean" ? st.prefs.remind : null;
    M.draw();
    // a summary lost or left by another version is made again at each start
    if (!S.DAMAGED) M.sendSummary(false);
    document.body.setAttribute("data-ready", "1");
    if (S.DAMAGED) {
      if ($("about").hidden) M.offerBackup();
      settled();
      return;
    }
    M.offerUnsaved();
    remindAtStart();
  }, function (e) {
    document.documentElement.classList.remove("early");
    M.draw();
    M.err(e);
    settled();
  });
})(Main);
