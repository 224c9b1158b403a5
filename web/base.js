// Shared window client: server calls, messages, busy cover, dialogs, links,
// the about dialog with the first-run terms, news and the heartbeat. The page sets TOKEN, the run
// token every call carries, and may have asked for the state already (STATE_ASKED: a promise of
// its reply, or of what answers like one: ok, status and json()).
var Base = (function () {
  "use strict";

  var NO_SERVER = "התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.";
  var FAILED = "משהו לא הצליח. נסו שוב.";
  var ALIVE_MS = 5000;
  // keepalive requests may carry at most 64 KiB in all
  var KEEPALIVE_MAX = 60000;

  var lastFocus = [];
  var toastTimer = 0;
  var news = null;

  function $(id) { return document.getElementById(id); }
  function noop() {}

  // opts: keepalive (a request made while the page goes away), headers (more request headers)
  function api(path, body, opts) {
    var headers = { "X-Token": TOKEN, "Content-Type": "application/json" };
    if (opts && opts.headers) Object.keys(opts.headers).forEach(function (k) { headers[k] = opts.headers[k]; });
    var init = {
      method: body === undefined ? "GET" : "POST",
      headers: headers,
      cache: "no-store"
    };
    if (body !== undefined) {
      init.body = JSON.stringify(body);
      // a request made while the page goes away must outlive it
      if (opts && opts.keepalive && new Blob([init.body]).size <= KEEPALIVE_MAX) init.keepalive = true;
    }
    return answer(fetch(path, init));
  }

  // The value of a call's reply; a failure is an Error in the user's words, with the status of a
  // reply that came. A reply that cannot be read, or is no JSON, counts as an empty one.
  function answer(sent) {
    return sent.then(function (res) {
      return res.json().then(null, function () { return {}; }).then(function (value) {
        if (!res.ok) {
          var msg = value && typeof value.error === "string" && value.error ? value.error : FAILED;
          var failure = new Error(msg);
          // the caller tells a refused token (403) from a failure of the work itself
          failure.status = res.status;
          throw failure;
        }
        return value;
      });
    }, function () {
      throw new Error(NO_SERVER);
    });
  }

  function link(url) { api("/api/link", { url: url }).catch(noop); }

  function button(label, cls, run) {
    var b = document.createElement("button");
    b.type = "button";
    b.className = cls;
    b.textContent = label;
    b.addEventListener("click", run);
    return b;
  }

  // Message bar. While it shows, the window keeps the strip it stands in free (--toast-room), so
  // it never covers the end of the page. While a dialog is open the bar stands inside it, below
  // its buttons, so it never covers them; a red message shown there closes with the dialog.
  function hideToast() {
    clearTimeout(toastTimer);
    toastTimer = 0;
    $("toast").hidden = true;
    placeToast();
  }
  // Out of a dialog the bar comes before the page's content in Tab order, so its buttons are in
  // reach within the time it shows.
  function placeToast() {
    var bar = $("toast"), top = topOverlay(), dlg = top && top.querySelector(".dlg");
    if (dlg && !bar.hidden) {
      if (bar.parentNode !== dlg) dlg.appendChild(bar);
      bar.classList.add("inDlg");
    } else {
      var main = document.querySelector("main");
      if (main && bar.nextElementSibling !== main) main.parentNode.insertBefore(bar, main);
      bar.classList.remove("inDlg");
    }
    keepToastRoom();
  }
  function keepToastRoom() {
    var bar = $("toast");
    if (bar.hidden || bar.classList.contains("inDlg")) {
      document.documentElement.style.removeProperty("--toast-room");
      return;
    }
    var top = bar.getBoundingClientRect().top;
    document.documentElement.style.setProperty("--toast-room", Math.ceil(innerHeight - top + 12) + "px");
  }
  window.addEventListener("resize", keepToastRoom);

  // opts: ms, how long it shows (buttons give it 12 s, a text alone 5 s)
  function toast(text, buttons, bad, opts) {
    var bar = $("toast"), box = $("toastBtns");
    $("toastText").textContent = text == null ? "" : String(text);
    box.textContent = "";
    (buttons || []).forEach(function (b) {
      box.appendChild(button(b.label, "btn", function () { hideToast(); if (b.run) b.run(); }));
    });
    bar.classList.toggle("bad", !!bad);
    bar.hidden = false;
    placeToast();
    clearTimeout(toastTimer);
    toastTimer = setTimeout(hideToast, opts && opts.ms ? opts.ms : buttons && buttons.length ? 12000 : 5000);
  }

  function busy(text) {
    $("busyText").textContent = text || "רגע...";
    $("busy").hidden = !text;
  }

  // Dialogs
  function shown(el) { return el.getClientRects().length > 0; }

  // What a dialog's fields hold, to tell whether anything was changed since it was opened.
  var formAt = {};
  function formState(ov) {
    var all = ov.querySelectorAll("input, select, textarea"), out = [];
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      // a field the page keeps out of sight and out of reach (a calendar's helper) is not the user's
      if (el.type === "file" || el.type === "hidden" || el.getAttribute("aria-hidden") === "true") continue;
      out.push(el.type === "checkbox" || el.type === "radio" ? el.checked : el.value);
    }
    return JSON.stringify(out);
  }
  // Takes the dialog's fields as they are now as its unchanged state.
  function keep(id) {
    var ov = $(id);
    if (ov) formAt[id] = formState(ov);
  }
  function changed(id) {
    var ov = $(id);
    return !!ov && ov.hasAttribute("data-ask") && formAt[id] !== undefined && formState(ov) !== formAt[id];
  }

  // The focus goes back to the element that had it; when a redraw has replaced that element, to
  // the one standing in its place (same id, or the same button of the same row).
  var MARKS = ["data-ck", "data-ed", "data-add", "data-del", "data-f", "data-day", "data-chip"];
  function placeOf(el) {
    if (!el || !el.closest || el === document.body) return "";
    if (el.id) return "#" + CSS.escape(el.id);
    var mark = MARKS.filter(function (m) { return el.hasAttribute(m); })[0];
    var own = mark ? "[" + mark + (el.getAttribute(mark) ? '="' + CSS.escape(el.getAttribute(mark)) + '"' : "") + "]" : "";
    var row = el.closest("[data-id]");
    var box = el.closest("[id]");
    if (!row) return box && own ? "#" + CSS.escape(box.id) + " " + own : "";
    var at = '[data-id="' + CSS.escape(row.getAttribute("data-id")) + '"]';
    var scope = row.parentElement && row.parentElement.closest("[id]");
    if (scope) at = "#" + CSS.escape(scope.id) + " " + at;
    return el === row ? at : mark ? at + " " + own : "";
  }
  function focusBack(entry) {
    if (!entry) return;
    var el = entry.el;
    if (!el || !el.focus || !document.contains(el)) el = entry.place ? document.querySelector(entry.place) : null;
    if (!el) return;
    try { el.focus(); } catch (e) { /* it cannot take the focus */ }
  }

  // The overlay on top: the last open one in page order (overlays share one stacking level).
  function topOverlay() {
    var open = document.querySelectorAll(".ov:not([hidden])");
    return open.length ? open[open.length - 1] : null;
  }
  function focusables(ov) {
    var all = ov.querySelectorAll("a[href], button, input, select, textarea, [tabindex]"), out = [];
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      if (el.disabled || el.tabIndex < 0 || !shown(el) || (el.tagName === "INPUT" && el.type === "hidden")) continue;
      // only the chosen radio button of a group takes the focus by Tab
      if (el.type === "radio" && !el.checked && ov.querySelector('input[type=radio][name="' + el.name + '"]:checked')) continue;
      out.push(el);
    }
    return out;
  }

  function firstField(ov) {
    var chosen = ov.getAttribute("data-focus");
    if (chosen && $(chosen) && shown($(chosen))) return $(chosen);
    var all = ov.querySelectorAll("input, textarea, select, button"), i, el;
    for (i = 0; i < all.length; i++) {
      el = all[i];
      if (!shown(el) || el.disabled) continue;
      if (el.tagName === "INPUT" && el.type === "hidden") continue;
      if (el.tagName === "BUTTON" && el.classList.contains("x")) continue;
      return el;
    }
    all = ov.querySelectorAll("button");
    for (i = 0; i < all.length; i++) if (shown(all[i])) return all[i];
    return null;
  }

  function open(id) {
    var ov = $(id);
    if (!ov) return;
    var had = document.activeElement;
    lastFocus.push({ el: had, place: placeOf(had) });
    ov.hidden = false;
    keep(id);
    placeToast();
    setTimeout(function () {
      // the user may already be in one of its fields (clicked or typed there): the focus stays
      if (ov.hidden || ov.contains(document.activeElement)) return;
      var el = firstField(ov);
      if (el) el.focus();
    }, 30);
  }

  function close(id) {
    var ov = $(id);
    if (!ov || ov.hidden) return;
    var bar = $("toast");
    if (ov.contains(bar) && bar.classList.contains("bad")) bar.hidden = true;
    ov.hidden = true;
    delete formAt[id];
    placeToast();
    focusBack(lastFocus.pop());
  }

  // A close asked for by the user (the close and cancel buttons, the backdrop, Escape): a dialog
  // marked data-ask whose fields were changed asks first, and can save instead.
  function leave(id) {
    if (!changed(id)) { close(id); return; }
    var saveBtn = $(id).querySelector("[data-enter]");
    ask("לסגור בלי לשמור?", "מה שהוקלד או שונה בחלון הזה לא יישמר.", "לסגור בלי לשמור", function () { close(id); },
        saveBtn ? { label: "💾 לשמור", run: function () { saveBtn.click(); } } : null);
  }

  function firstRunShown() { return !$("firstRun").hidden && !$("about").hidden; }

  document.addEventListener("click", function (e) {
    var t = e.target;
    if (!(t instanceof Element)) return;
    var closer = t.closest("[data-close]");
    if (closer) { leave(closer.getAttribute("data-close")); return; }
    if (t.classList.contains("ov")) {
      if (t.id !== "about") leave(t.id);
      return;
    }
    var a = t.closest("a[href]");
    if (a && a.getAttribute("href").indexOf("https://") === 0) {
      e.preventDefault();
      link(a.getAttribute("href"));
    }
  });

  // Tab and Shift+Tab cycle inside the dialog on top; Enter in a text field presses the
  // dialog's save button (data-enter).
  var tabBack = false;
  function onTab(e, top) {
    tabBack = e.shiftKey;
    var els = focusables(top);
    if (!els.length) { e.preventDefault(); return; }
    var at = els.indexOf(document.activeElement);
    if (at < 0 || (e.shiftKey && at === 0) || (!e.shiftKey && at === els.length - 1)) {
      e.preventDefault();
      els[e.shiftKey ? els.length - 1 : 0].focus();
    }
  }
  var TEXTY = ["text", "number", "search", "tel", "email", "url"];
  document.addEventListener("keydown", function (e) {
    var top = topOverlay();
    if (e.key === "Tab" && top) { onTab(e, top); return; }
    if (e.key === "Enter" && top && !e.isComposing && e.target.tagName === "INPUT" &&
        TEXTY.indexOf(e.target.type) >= 0 && top.contains(e.target)) {
      var saveBtn = top.querySelector("[data-enter]");
      if (saveBtn && shown(saveBtn) && !saveBtn.disabled) { e.preventDefault(); saveBtn.click(); }
      return;
    }
    if (e.key !== "Escape") return;
    if (top && !(top.id === "about" && firstRunShown())) {
      leave(top.id);
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    if (!$("toast").hidden) hideToast();
  });
  // the focus that leaves the dialog on top some other way (past the page's end) comes back
  document.addEventListener("focusin", function (e) {
    var top = topOverlay();
    if (!top || top.contains(e.target)) return;
    var els = focusables(top);
    if (els.length) els[tabBack ? els.length - 1 : 0].focus();
  });

  // opts: calm (a harmless confirmation: the answer is not in the alarm style, and has the focus;
  // otherwise the focus starts on the safe answer), noCancel (the choices are the answers)
  function ask(title, text, yes, run, alt, opts) {
    opts = opts || {};
    $("askTitle").textContent = title;
    $("askText").textContent = text;
    var y = $("askYes"), a = $("askAlt");
    y.textContent = yes || "כן";
    y.className = opts.calm ? "btn gold" : "btn alert";
    a.className = opts.calm ? "btn" : "btn gold";
    $("askNo").hidden = !!opts.noCancel;
    $("askDlg").setAttribute("data-focus", opts.calm || opts.noCancel ? "askYes" : "askNo");
    y.onclick = function () { close("askDlg"); if (run) run(); };
    if (alt) {
      a.textContent = alt.label;
      a.hidden = false;
      a.onclick = function () { close("askDlg"); if (alt.run) alt.run(); };
    } else {
      a.hidden = true;
      a.onclick = null;
    }
    open("askDlg");
  }

  // A field's error, said next to it and tied to it (aria-invalid, aria-describedby); a false
  // text clears it.
  function fieldError(id, text) {
    var el = $(id), mid = id + "Err", msg = $(mid);
    if (!el) return;
    var described = (el.getAttribute("aria-describedby") || "").split(/\s+/).filter(function (x) { return x && x !== mid; });
    if (!text) {
      el.removeAttribute("aria-invalid");
      el.classList.remove("bad");
      if (msg) msg.remove();
      if (described.length) el.setAttribute("aria-describedby", described.join(" "));
      else el.removeAttribute("aria-describedby");
      return;
    }
    if (!msg) {
      msg = document.createElement("span");
      msg.id = mid;
      msg.className = "ferr";
      var after = el.closest(".dayrow") || el;
      after.parentNode.insertBefore(msg, after.nextSibling);
    }
    msg.textContent = text;
    el.setAttribute("aria-invalid", "true");
    el.classList.add("bad");
    el.setAttribute("aria-describedby", [mid].concat(described).join(" "));
  }

  // About dialog and first run
  function showAbout(first) {
    $("firstRun").hidden = !first;
    $("aboutX").hidden = !!first;
    open("about");
  }

  $("aboutX").addEventListener("click", function () { close("about"); });
  $("agree").addEventListener("change", function () { $("startBtn").disabled = !this.checked; });
  $("siteBtn").addEventListener("click", function () {
    var a = document.querySelector(".sig a");
    if (a) link(a.getAttribute("href"));
  });
  $("toastX").addEventListener("click", hideToast);

  // Update check and announcements
  function checkUpdates(quiet) {
    var out = $("updText");
    if (!quiet) { out.hidden = false; out.textContent = "בודקים..."; }
    return api("/api/news").then(function (r) {
      news = r || {};
      if (!Array.isArray(news.ads)) news.ads = [];
      var download = function () { link(news.url); };
      if (!quiet) {
        var t;
        if (news.error) t = "לא הצלחנו לבדוק עכשיו. אולי אין חיבור לאינטרנט.";
        else if (news.newer) t = "יש גרסה חדשה: " + news.latest + (news.notes ? ". " + news.notes : "");
        else t = "יש לכם את הגרסה החדשה ביותר.";
        out.textContent = t;
        if (news.newer) {
          out.appendChild(document.createElement("br"));
          out.appendChild(button("⬇ להורדת הגרסה החדשה", "btn gold", download));
        }
      } else if (news.newer) {
        toast("יש גרסה חדשה של התוכנה (" + news.latest + "). העבודות השמורות יישארו.",
              [{ label: "⬇ להורדה", run: download }]);
      }
      showAd();
    }).catch(function () {
      if (!quiet) out.textContent = "לא הצלחנו לבדוק עכשיו.";
    });
  }

  $("updBtn").addEventListener("click", function () { checkUpdates(false); });

  function showAd() {
    var bar = $("news");
    if (!bar) return;
    if (!news || !news.ads || !news.ads.length) { bar.hidden = true; bar.textContent = ""; return; }
    var ad = news.ads[0] || {};
    bar.textContent = "";
    var icon = document.createElement("span");
    icon.className = "mega";
    icon.textContent = "📣";
    bar.appendChild(icon);
    var p = document.createElement("p");
    if (ad.title) {
      var b = document.createElement("b");
      b.textContent = ad.title;
      p.appendChild(b);
      p.appendChild(document.createTextNode(" "));
    }
    p.appendChild(document.createTextNode(ad.text || ""));
    bar.appendChild(p);
    if (ad.link) bar.appendChild(button(ad.label || "לפרטים", "btn gold", function () { link(ad.link); }));
    var x = button("×", "x", function () {
      api("/api/adseen", { id: ad.id }).catch(noop);
      news.ads.shift();
      showAd();
    });
    x.setAttribute("aria-label", "סגירת ההודעה");
    bar.appendChild(x);
    bar.hidden = false;
  }

  // Heartbeat. Timers of a page hidden for minutes are throttled to one
  // wake-up a minute, which the server's activity watch would take for a
  // closed window; a dedicated worker's timers keep their rhythm.
  var heartbeatStarted = false;
  var heartbeatWorker = null;
  function heartbeat() {
    if (heartbeatStarted) return;
    heartbeatStarted = true;
    var url = location.origin + "/alive";
    try {
      var code = "var u='';function beat(){fetch(u,{cache:'no-store'}).catch(function(){});}" +
        "onmessage=function(e){if(u)return;u=e.data;setInterval(beat," + ALIVE_MS + ");};";
      var src = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
      var w = new Worker(src);
      w.postMessage(url);
      heartbeatWorker = w;
      return;
    } catch (e) { /* no workers here: fall back to a page timer */ }
    setInterval(function () { fetch(url, { cache: "no-store" }).catch(noop); }, ALIVE_MS);
  }

  function start(aboutText, onReady) {
    $("aboutText").textContent = aboutText || "";
    var asked = typeof STATE_ASKED !== "undefined" && STATE_ASKED ? answer(STATE_ASKED) : api("/api/state");
    // making the heartbeat's worker takes a while: it starts once the state is drawn and the
    // window has a moment
    var beat = function () {
      if (window.requestIdleCallback) requestIdleCallback(heartbeat, { timeout: 1000 });
      else setTimeout(heartbeat, 0);
    };
    asked.then(beat, beat);
    return asked.then(function (st) {
      $("startBtn").onclick = function () {
        api("/api/accept", {}).catch(noop);
        close("about");
        if (onReady && onReady.firstRunDone) onReady.firstRunDone();
      };
      if (!st || !st.prefs || st.prefs.accepted !== true) showAbout(true);
      setTimeout(function () { checkUpdates(true); }, 1500);
      return st;
    });
  }

  return {
    $: $, api: api, toast: toast, busy: busy, open: open, close: close, keep: keep,
    ask: ask, showAbout: showAbout, start: start, fieldError: fieldError
  };
})();
