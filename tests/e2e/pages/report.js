// Served by the e2e service at /__harness/report.js. report(data) posts JSON to the
// page's own origin, where the test waits for it; keepalive lets it outlive a navigation.
window.report = function report(data) {
  return fetch("/__report", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(data),
    keepalive: true,
  }).catch(function () {});
};

// What the page can see of the desktop marker, as plain JSON.
window.markerInfo = function markerInfo() {
  var m = window.__PLENORA_DESKTOP__;
  return {
    present: "__PLENORA_DESKTOP__" in window,
    version: m && m.version,
    frozen: !!m && Object.isFrozen(m),
  };
};
