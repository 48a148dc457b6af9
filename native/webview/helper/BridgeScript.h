#pragma once

/// The user script injected at document start into every page of the helper's web view. It
/// defines `window.__JUCE__.backend`:
/// - `emitEvent(id, record)`: page to native. Small records go through the script message
///   handler "tamberloBridge"; records of 256 Ki characters of JSON and more are POSTed in parts
///   of 4 Mi characters, side by side, to tamberlo://app/__bridge/emit/<record>/<part>/<parts>,
///   so no huge string crosses the script-message path; the helper joins the parts.
///   Order is kept: while a POST is in flight, later records queue behind it.
/// - `addEventListener(id, handler)` returns a token; `removeEventListener(token)` drops it.
/// - `__deliver(id, record)` and `__deliverLarge(id, n, parts)` are called by the helper; large
///   records are fetched in parts from tamberlo://app/__bridge/<n>/<part>, side by side, and
///   joined. Handlers see every event in order.
/// An event with no handler registered for it is dropped quietly.
namespace tamberlo::webview
{
inline constexpr const char* bridgeScript = R"JS(
(function () {
  "use strict";
  if (window.__JUCE__ && window.__JUCE__.backend) return;
  const bridgeRoot = "tamberlo://app/__bridge/";
  const largeTextLength = 256 * 1024;
  const partLength = 4 * 1024 * 1024;
  const sessionKey = Math.random().toString(36).slice(2);
  let nextRecord = 1;
  const listeners = new Map();
  let nextToken = 1;
  let outgoing = Promise.resolve();
  let outgoingPending = 0;
  let incoming = Promise.resolve();
  let incomingPending = 0;

  function dispatch(id, record) {
    const forId = listeners.get(id);
    if (!forId) return;
    for (const handler of Array.from(forId.values())) {
      try {
        handler(record);
      } catch (error) {
        console.error("event handler for " + id + " failed", error);
      }
    }
  }

  function postSmall(text) {
    window.webkit.messageHandlers.tamberloBridge.postMessage(text);
  }

  // Posted in parts side by side; a cut never splits a surrogate pair. Each part is started in
  // its own task (encoding a part's body blocks the page for a few milliseconds), so the page's
  // timers and input keep running between parts.
  function postLarge(text) {
    const key = sessionKey + "-" + nextRecord++;
    const cuts = [0];
    while (cuts[cuts.length - 1] < text.length) {
      let cut = Math.min(text.length, cuts[cuts.length - 1] + partLength);
      const code = text.charCodeAt(cut - 1);
      if (cut < text.length && code >= 0xd800 && code < 0xdc00) cut++;
      cuts.push(cut);
    }
    const parts = cuts.length - 1;
    const posts = [];
    function postPart(k) {
      const body = text.slice(cuts[k], cuts[k + 1]);
      return fetch(bridgeRoot + "emit/" + key + "/" + k + "/" + parts, { method: "POST", body: body }).then(
        function (response) {
          if (!response.ok) throw new Error("bridge refused a record: " + response.status);
        },
      );
    }
    function startFrom(k) {
      if (k === parts) return Promise.all(posts);
      posts.push(postPart(k));
      return new Promise(function (resolve) {
        setTimeout(resolve, 0);
      }).then(function () {
        return startFrom(k + 1);
      });
    }
    return startFrom(0);
  }

  function queueOutgoing(text) {
    outgoingPending++;
    outgoing = outgoing
      .then(function () {
        return text.length < largeTextLength ? postSmall(text) : postLarge(text);
      })
      .catch(function (error) {
        console.error("emitEvent failed", error);
      })
      .finally(function () {
        outgoingPending--;
      });
  }

  function queueIncoming(work) {
    incomingPending++;
    incoming = incoming
      .then(work)
      .catch(function (error) {
        console.error("native event failed", error);
      })
      .finally(function () {
        incomingPending--;
      });
  }

  const backend = {
    emitEvent: function (id, record) {
      const text = JSON.stringify({ id: String(id), payload: record === undefined ? null : record });
      if (outgoingPending === 0 && text.length < largeTextLength) postSmall(text);
      else queueOutgoing(text);
    },
    addEventListener: function (id, handler) {
      const key = String(id);
      if (!listeners.has(key)) listeners.set(key, new Map());
      const token = nextToken++;
      listeners.get(key).set(token, handler);
      return [key, token];
    },
    removeEventListener: function (token) {
      if (!Array.isArray(token)) return;
      const forId = listeners.get(token[0]);
      if (forId) forId.delete(token[1]);
    },
    __deliver: function (id, record) {
      if (incomingPending === 0) dispatch(id, record);
      else queueIncoming(function () { dispatch(id, record); });
    },
    __deliverLarge: function (id, n, parts) {
      queueIncoming(function () {
        const texts = [];
        for (let k = 0; k < parts; k++) {
          texts.push(fetch(bridgeRoot + n + "/" + k).then(function (response) { return response.text(); }));
        }
        return Promise.all(texts).then(function (all) {
          dispatch(id, JSON.parse(all.join("")));
        });
      });
    },
  };

  window.__JUCE__ = window.__JUCE__ || {};
  window.__JUCE__.backend = backend;
})();
)JS";
} // namespace tamberlo::webview
