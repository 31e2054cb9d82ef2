// Runs at the creation of every document of the main window, before the
// page's own scripts: marks the page as running in the desktop app and takes
// the reload, back and forward shortcuts.
(function () {
  "use strict";

  // A second run in the same document must add nothing: the marker cannot be
  // defined twice, and a second listener would double every shortcut.
  if (window.__PLENORA_DESKTOP__) return;

  Object.defineProperty(window, "__PLENORA_DESKTOP__", {
    value: Object.freeze({ version: "__VERSION__" }),
  });

  var nav = window.navigator || {};
  var platform = nav.platform || nav.userAgent || "";
  var mac = /mac/i.test(platform);

  function editable(target) {
    if (!target) return false;
    if (target.isContentEditable) return true;
    var tag = target.tagName;
    return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT";
  }

  function isReload(e) {
    var primary = mac ? e.metaKey : e.ctrlKey;
    return primary && !e.shiftKey && !e.altKey &&
      typeof e.key === "string" && e.key.toLowerCase() === "r";
  }

  function isBack(e) {
    return mac ? e.metaKey && e.key === "[" : e.altKey && e.key === "ArrowLeft";
  }

  function isForward(e) {
    return mac ? e.metaKey && e.key === "]" : e.altKey && e.key === "ArrowRight";
  }

  // Only the default action is cancelled; the page's own listeners still
  // receive the key.
  window.addEventListener("keydown", function (e) {
    if (isReload(e)) {
      e.preventDefault();
      window.location.reload();
      return;
    }
    if (editable(e.target)) return;
    if (isBack(e)) {
      e.preventDefault();
      window.history.back();
    } else if (isForward(e)) {
      e.preventDefault();
      window.history.forward();
    }
  }, true);
})();
