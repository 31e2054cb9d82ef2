// Runs in a frame whose origin is not its top document's, before the frame's
// own scripts. WebKitGTK does not tell the program which frame asks for a
// permission, so it would ask about, and answer from, the top site's: here the
// frame's requests are refused as if the user had blocked them, and never
// leave the frame. Methods are replaced on their prototypes, so no copy of the
// engine's own stays reachable from the frame.
(function () {
  "use strict";

  var later = setTimeout;

  function refusal() {
    return new DOMException("Not allowed in a frame of another site", "NotAllowedError");
  }

  function replace(owner, name, replacement) {
    var descriptor = owner && Object.getOwnPropertyDescriptor(owner, name);
    if (!descriptor || typeof descriptor.value !== "function") return null;
    var original = descriptor.value;
    descriptor.value = replacement;
    Object.defineProperty(owner, name, descriptor);
    return original;
  }

  // Method definitions: not constructible, named, as the engine's own are.
  var refused = {
    read() { return Promise.reject(refusal()); },
    readText() { return Promise.reject(refusal()); },
    getUserMedia(constraints) { return Promise.reject(refusal()); },
    getDisplayMedia(options) { return Promise.reject(refusal()); },
    requestPermission(callback) {
      if (typeof callback === "function") later(callback, 0, "denied");
      return Promise.resolve("denied");
    },
  };
  if (typeof Clipboard === "function") {
    replace(Clipboard.prototype, "read", refused.read);
    replace(Clipboard.prototype, "readText", refused.readText);
  }
  if (typeof MediaDevices === "function") {
    replace(MediaDevices.prototype, "getUserMedia", refused.getUserMedia);
    replace(MediaDevices.prototype, "getDisplayMedia", refused.getDisplayMedia);
  }
  if (typeof Notification === "function") {
    replace(Notification, "requestPermission", refused.requestPermission);
  }

  if (typeof Geolocation === "function") {
    var ErrorType = typeof GeolocationPositionError === "function" ? GeolocationPositionError : Object;
    var denied = function () {
      return Object.create(ErrorType.prototype, {
        code: { value: 1 },
        message: { value: "Not allowed in a frame of another site" },
      });
    };
    var watches = 0;
    var fail = function (error) {
      if (typeof error === "function") later(error, 0, denied());
    };
    var located = {
      getCurrentPosition(success, error, options) { fail(error); },
      watchPosition(success, error, options) { fail(error); return ++watches; },
    };
    replace(Geolocation.prototype, "getCurrentPosition", located.getCurrentPosition);
    replace(Geolocation.prototype, "watchPosition", located.watchPosition);
  }

  // The engine answers a query from the top site's state; the frame's is denied.
  if (typeof Permissions === "function") {
    var asked = ["camera", "microphone", "geolocation", "notifications", "clipboard-read"];
    var query = null;
    var queried = {
      query(descriptor) {
        // Read once: the engine and this check see the same name.
        var read = descriptor !== null && typeof descriptor === "object"
          ? Object.assign({}, descriptor) : descriptor;
        return query.call(this, read).then(function (status) {
          if (read && asked.indexOf(read.name) >= 0)
            Object.defineProperty(status, "state", { value: "denied", configurable: true });
          return status;
        });
      },
    };
    query = replace(Permissions.prototype, "query", queried.query);
  }
})();
