// Reminders to owners: the dialog with one owner's message, and the list of every owner whose
// items are due. Messages makes the text; the server builds and opens the address of each
// channel. Who was sent to is kept for this window only; nothing about sending is stored.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$, esc = Core.esc;
  var sent = new Set();  // ids of the people sent to from this window
  var shown = null;      // the person whose message the dialog holds
  var listed = [];       // the owners of the list, as drawn
  var CHANNELS = { whatsapp: "WhatsApp", sms: "SMS", mail: "דוא״ל" };
  var count = function (n) { return Core.countOf(n, "פריט אחד", "שני פריטים", "פריטים"); };

  // The owners with items due, by person id, for the people view's buttons.
  M.remindable = function () {
    var by = new Map();
    Messages.owners(S.D).forEach(function (o) { by.set(o.p.id, o); });
    return by;
  };
  M.remindButton = function (p) {
    // in a narrow window the word gives way to the row's other columns; the name stays whole
    return '<button type="button" class="btn sbtn" data-rm aria-label="' + esc("📨 תזכורת ל" + p.name) +
      '" title="📨 תזכורת">📨<span class="rmWord"> תזכורת</span></button>';
  };

  // Sends `text` to `p` on `channel` through the server; an SMS is cut to what it holds.
  function send(p, channel, text) {
    var body = channel === "sms" ? Messages.sms(text) : text;
    return Base.api("/api/message", { channel: channel, phone: p.phone, text: body }).then(function () {
      sent.add(p.id);
      Base.toast("📨 ההודעה ל" + p.name + " נפתחה ב-" + CHANNELS[channel] + ".");
      drawList();
    }, M.err);
  }

  function copied() { Base.toast("✓ ההודעה הועתקה. אפשר להדביק אותה בכל תוכנה."); }
  // Where the page is not given the clipboard: the field's own text, selected and copied.
  function copyBySelection() {
    var field = $("rmText");
    field.focus();
    field.select();
    if (document.execCommand("copy")) copied();
    else Base.toast("לא הצלחתי להעתיק. אפשר לסמן את הטקסט ולהעתיק (Ctrl+C).", null, true);
  }
  function copy(text) {
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).then(copied, copyBySelection);
    else copyBySelection();
  }

  // The letter: the print window opens on it and prints, as the scribe's list does.
  function print(p, text) {
    Base.api("/api/print", { data: { to: p.name, from: S.D.settings.name, text: text }, parts: ["letter"] }).catch(M.err);
  }

  // The message dialog of one owner.
  M.openReminder = function (p) {
    shown = p;
    var n = Messages.phoneNumber(p.phone);
    $("rmT").textContent = "📨 תזכורת ל" + p.name;
    $("rmText").value = Messages.text(S.D, p, Messages.dueOf(S.D, p));
    $("rmWa").hidden = $("rmSms").hidden = !n;
    $("rmWa").setAttribute("aria-label", "WhatsApp ל" + p.name);
    $("rmSms").setAttribute("aria-label", "SMS ל" + p.name);
    $("rmTo").innerHTML = n ? "ל" + esc(p.name) + ' בטלפון <bdi dir="ltr">+' + esc(n) + "</bdi>"
      : esc(p.phone ? "למספר " + p.phone + " אי אפשר לשלוח WhatsApp או SMS. אפשר לתקן אותו בכרטיס של " + p.name + "."
        : "אין ל" + p.name + " מספר טלפון: אפשר לשלוח בדוא״ל, להעתיק או להדפיס.");
    Base.open("rmDlg");
  };

  function listRow(o, k) {
    var p = o.p, n = Messages.phoneNumber(p.phone);
    var btn = function (ch) {
      return '<button type="button" class="btn sbtn" data-k="' + k + '" data-ch="' + ch + '" aria-label="' +
        esc(CHANNELS[ch] + " ל" + p.name) + '">' + CHANNELS[ch] + "</button>";
    };
    return '<li' + (sent.has(p.id) ? ' class="sent"' : "") + '><span class="who"><b>' + esc(p.name) + "</b>" +
      (sent.has(p.id) ? ' <span class="done">✓ נשלח</span>' : "") + "<small>" + esc(count(o.entries.length)) +
      (n ? ' · <bdi dir="ltr">+' + esc(n) + "</bdi>" : " · אין טלפון") + '</small></span><span class="acts">' +
      (n ? btn("whatsapp") + btn("sms") : "") + btn("mail") +
      '<button type="button" class="btn sbtn" data-k="' + k + '" data-edit aria-label="' +
      esc("✏️ ההודעה ל" + p.name) + '">✏️ ההודעה</button></span></li>';
  }
  function drawList() {
    if ($("rmAll").hidden) return;
    listed = Messages.owners(S.D);
    var done = listed.filter(function (o) { return sent.has(o.p.id); }).length;
    $("rmAllHint").textContent = listed.length
      ? "למי שיש פריטים שכדאי לבדוק: " + listed.length + ". נשלח מהחלון הזה: " + done + "."
      : "✓ אין כרגע למי לשלוח תזכורת.";
    $("rmList").innerHTML = listed.map(listRow).join("");
  }
  M.openReminders = function () {
    Base.open("rmAll");
    drawList();
  };

  $("rmDlg").addEventListener("click", function (e) {
    var b = e.target.closest("button");
    if (!b || !shown) return;
    var text = $("rmText").value;
    if (b.hasAttribute("data-ch")) send(shown, b.getAttribute("data-ch"), text);
    else if (b.id === "rmCopy") copy(text);
    else if (b.id === "rmPrint") print(shown, text);
  });
  $("rmList").addEventListener("click", function (e) {
    var b = e.target.closest("button[data-k]");
    var o = b && listed[Number(b.getAttribute("data-k"))];
    if (!o) return;
    if (b.hasAttribute("data-edit")) M.openReminder(o.p);
    else send(o.p, b.getAttribute("data-ch"), Messages.text(S.D, o.p, o.entries));
  });
  $("rmAllBtn").addEventListener("click", M.openReminders);
})(Main);
