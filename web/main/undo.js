// Taking a change back: a deep copy of the register before it, and "↩ לבטל" on the message bar
// after it, which puts that copy back exactly and saves it.
(function (M) {
  "use strict";
  var S = M.state;
  var UNDO_MS = 12000;
  M.snapshot = function () { return JSON.parse(JSON.stringify(S.D)); };
  // before: a snapshot taken before the change; text: what the change was, shown with the offer
  M.offerUndo = function (before, text) {
    var copy = JSON.stringify(before);
    Base.toast(text, [{ label: "↩ לבטל", run: function () {
      // the dialogs hold records of the register being replaced
      ["askDlg", "pDlg", "sDlg", "cDlg", "iDlg"].forEach(Base.close);
      S.EDIT = S.CK = S.PE = S.afterP = null;
      S.D = JSON.parse(copy);
      M.save(true);
      M.draw();
      Base.toast("↩ בוטל. הרשימה חזרה למה שהיה לפני.");
    } }], false, { ms: UNDO_MS });
  };
})(Main);
