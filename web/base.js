var TOKEN = "__TOKEN__";
// Shared window client: server calls, messages, busy cover, dialogs, links,
// the about dialog with the first-run terms, news and the heartbeat.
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

  function api(path, body, opts) {
    var init = {
      method: body === undefined ? "GET" : "POST",
      headers: { "X-Token": TOKEN, "Content-Type": "application/json" },
      cache: "no-store"
    };
    if (body !== undefined) {
      init.body = JSON.stringify(body);
      // a request made while the page goes away must outlive it
      if (opts && opts.keepalive && new Blob([init.body]).size <= KEEPALIVE_MAX) init.keepalive = true;
    }
    return fetch(path, init).then(function (res) {
      return res.text().then(function (text) {
        var value;
        try { value = JSON.parse(text); } catch (e) { value = {}; }
        if (!res.ok) {
          var msg = value && typeof value.error === "string" && value.error ? value.error : FAILED;
          throw new Error(msg);
        }
        return value;
      }, function () {
        if (!res.ok) throw new Error(FAILED);
        return {};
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

  // Message bar
  function hideToast() {
    clearTimeout(toastTimer);
    toastTimer = 0;
    $("toast").hidden = true;
  }

  function toast(text, buttons, bad) {
    var bar = $("toast"), box = $("toastBtns");
    $("toastText").textContent = text == null ? "" : String(text);
    box.textContent = "";
    (buttons || []).forEach(function (b) {
      box.appendChild(button(b.label, "btn", function () { hideToast(); if (b.run) b.run(); }));
    });
    bar.classList.toggle("bad", !!bad);
    bar.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(hideToast, buttons && buttons.length ? 12000 : 5000);
  }

  function busy(text) {
    $("busyText").textContent = text || "רגע...";
    $("busy").hidden = !text;
  }

  // Dialogs
  function shown(el) { return el.getClientRects().length > 0; }

  function firstField(ov) {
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
    lastFocus.push(document.activeElement);
    ov.hidden = false;
    setTimeout(function () {
      if (ov.hidden) return;
      var el = firstField(ov);
      if (el) el.focus();
    }, 30);
  }

  function close(id) {
    var ov = $(id);
    if (!ov || ov.hidden) return;
    ov.hidden = true;
    var back = lastFocus.pop();
    if (back && back.focus && document.contains(back)) {
      try { back.focus(); } catch (e) { /* it cannot take the focus */ }
    }
  }

  function firstRunShown() { return !$("firstRun").hidden && !$("about").hidden; }

  document.addEventListener("click", function (e) {
    var t = e.target;
    if (!(t instanceof Element)) return;
    var closer = t.closest("[data-close]");
    if (closer) { close(closer.getAttribute("data-close")); return; }
    if (t.classList.contains("ov")) {
      if (t.id !== "about") close(t.id);
      return;
    }
    var a = t.closest("a[href]");
    if (a && a.getAttribute("href").indexOf("https://") === 0) {
      e.preventDefault();
      link(a.getAttribute("href"));
    }
  });

  document.addEventListener("keydown", function (e) {
    if (e.key !== "Escape") return;
    var open = document.querySelectorAll(".ov:not([hidden])");
    var top = open.length ? open[open.length - 1] : null;
    if (top && !(top.id === "about" && firstRunShown())) {
      close(top.id);
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    if (!$("toast").hidden) hideToast();
  });

  function ask(title, text, yes, run, alt) {
    $("askTitle").textContent = title;
    $("askText").textContent = text;
    var y = $("askYes"), a = $("askAlt");
    y.textContent = yes || "כן";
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
    heartbeat();
    return api("/api/state").then(function (st) {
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
    $: $, api: api, toast: toast, busy: busy, open: open, close: close,
    ask: ask, showAbout: showAbout, start: start
  };
})();
