// The register's sync with the server: saving, a refused save, the register saved by another
// window, and the summary the reminder at log-in reads.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$;

  function send(keep) {
    S.saveT = 0;
    if (S.sending && !keep) { S.queued = true; return; }
    S.queued = false;
    // What waits for these changes to be stored is said only when they are; a refused or failed
    // save says its own message instead.
    var saved = S.onSaved;
    S.onSaved = [];
    var opts = { keepalive: !!keep };
    if (S.REV !== null) {
      opts.headers = { "X-Revision": String(S.REV), "X-Window": S.WIN, "X-Save-Seq": String(++S.SEQ) };
    }
    S.sending++;
    Base.api("/api/data", S.D, opts).then(function (r) {
      S.sending--;
      if (r && typeof r.revision === "number" && (S.REV === null || r.revision > S.REV)) S.REV = r.revision;
      sendSummary(keep);
      saved.forEach(function (say) { say(); });
      if (S.queued && !S.sending) send(false);
    }, function (e) {
      S.sending--;
      if (e.status === 403) restarted(true);
      else saveFailed(e);
    });
  }

  // The program this window came from is no longer the one answering (it was restarted or
  // upgraded, and the running copy refuses this window's token): the window says so and loads
  // again from the running copy. A change not saved goes along, to be offered again there.
  var UNSAVED = "tolvik-unsaved";
  function restarted(unsaved) {
    if (S.gone) return;
    S.gone = true;
    clearTimeout(S.saveT);
    S.saveT = 0;
    if (unsaved) {
      try { sessionStorage.setItem(UNSAVED, JSON.stringify(S.D)); } catch (e) { /* offered as lost below */ }
    }
    ["askDlg", "bkDlg", "pDlg", "sDlg", "cDlg", "iDlg", "xDlg"].forEach(Base.close);
    var text = "התוכנה הופעלה מחדש" + (unsaved ? ", והשינוי האחרון לא נשמר" : "") + ". החלון נטען מחדש...";
    Base.toast(text, null, true, { ms: 60000 });
    Base.busy(text);
    setTimeout(function () { location.reload(); }, 1500);
  }
  // After such a reload: the change the window held is offered again, or said to be lost.
  M.offerUnsaved = function () {
    var text = null;
    try { text = sessionStorage.getItem(UNSAVED); sessionStorage.removeItem(UNSAVED); } catch (e) { return; }
    if (!text) return;
    var held;
    try { held = Core.normalize(JSON.parse(text)); } catch (e) { held = null; }
    if (!held) { Base.toast("השינוי האחרון לא נשמר, ואי אפשר לשחזר אותו.", null, true); return; }
    if (JSON.stringify(held) === JSON.stringify(S.D)) return;
    Base.ask("השינוי האחרון לא נשמר", "התוכנה הופעלה מחדש לפני שהשינוי האחרון נשמר, ולכן הוא לא נשמר. לשמור אותו עכשיו?",
      "💾 לשמור אותו עכשיו", function () {
        S.D = held;
        save(true, function () { Base.toast("✓ השינוי נשמר."); });
        M.draw();
      }, null, { calm: true });
  };
  // A refused save from an older copy shows the register as stored; any other failure keeps the
  // copy here, which goes again with the next change.
  function saveFailed(e) {
    var plain = function () {
      Base.toast("השמירה לא הצליחה: " + e.message, null, true);
      if (S.queued && !S.sending) send(false);
    };
    if (S.REV === null) { plain(); return; }
    Base.api("/api/state").then(function (st) {
      if (!st || typeof st.revision !== "number" || st.revision === S.REV) { plain(); return; }
      reload(st);
      Base.toast(e.message + " מוצגת עכשיו הרשימה כפי שנשמרה שם.", null, true);
    }, plain);
  }
  function reload(st) {
    clearTimeout(S.saveT);
    S.saveT = 0;
    S.queued = false;
    // the dialogs hold records of the copy that is being replaced
    ["askDlg", "bkDlg", "pDlg", "sDlg", "cDlg", "iDlg"].forEach(Base.close);
    S.EDIT = S.CK = S.PE = S.afterP = null;
    S.D = Core.normalize(st.data);
    S.REV = st.revision;
    M.draw();
  }
  // A window that comes to the front checks whether another window has saved since, and shows
  // that when it holds nothing unsaved of its own.
  function idle() { return !S.saveT && !S.sending && !S.queued && !document.querySelector(".ov:not([hidden])"); }
  function checkStored() {
    if (S.REV === null || S.checking || !idle()) return;
    S.checking = true;
    var had = S.REV;
    Base.api("/api/state").then(function (st) {
      S.checking = false;
      if (!st || typeof st.revision !== "number" || st.revision === S.REV || S.REV !== had || !idle()) return;
      reload(st);
      Base.toast("הרשימה עודכנה לפי מה שנשמר בחלון אחר.");
    }, function (e) {
      S.checking = false;
      if (e.status === 403) restarted(false);
    });
  }
  window.addEventListener("focus", checkStored);

  // While the reminder at log-in is on, each save is followed by the register's summary, which
  // the check at log-in reads.
  // The summary names the revision it was made from, so a stale window's never replaces a newer one.
  function sendSummary(keep) {
    if (S.REMIND !== true) return;
    var summary = Core.remindSummary(S.D);
    if (S.REV !== null) summary.revision = S.REV;
    Base.api("/api/summary", summary, { keepalive: !!keep }).catch(function () {});
  }
  function setRemind(on) {
    return Base.api("/api/remind", { on: on }).then(function () {
      S.REMIND = on;
      $("sRemind").checked = on;
      sendSummary(false);
    });
  }
  // Saves the register soon (at once with `now`); `onSaved` runs when it is stored.
  function save(now, onSaved) {
    if (onSaved) S.onSaved.push(onSaved);
    clearTimeout(S.saveT);
    S.saveT = 0;
    if (now) send(false);
    else S.saveT = setTimeout(function () { send(false); }, 300);
  }
  function flush() {
    if (!S.saveT && !S.queued) return;
    clearTimeout(S.saveT);
    send(true);
    sendSummary(true);  // the window may be gone before the save's reply
  }
  window.addEventListener("pagehide", flush);
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden") flush();
    else checkStored();
  });

  M.save = save;
  M.sendSummary = sendSummary;
  M.setRemind = setRemind;
})(Main);
