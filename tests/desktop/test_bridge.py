"""The page bridge in the real engine: the fixture's own page scripts call
native commands through the injected bridge and report what they saw."""

import os
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture, page  # noqa: E402
from harness import Desktop  # noqa: E402

BRIDGE = "__SHELL_BRIDGE__"
DESKTOP_FLAG = "__DESKTOP_SHELL__"
KEY_FIELD = "__SHELL_INVOKE_KEY__"
KEY_HEADER = "Shell-Invoke-Key"
CALLS = 20
NAMES = {"bridge": BRIDGE, "flag": DESKTOP_FLAG, "key_field": KEY_FIELD, "key_header": KEY_HEADER, "calls": CALLS}

# Helpers every test page shares: listen to an event, emit one.
COMMON = textwrap.dedent("""
    <script>
    var bridge = window['%(bridge)s'];
    function listen(event, handler) {
      return bridge.invoke('plugin:event|listen',
        {event: event, target: {kind: 'Any'}, handler: bridge.transformCallback(handler)});
    }
    function emit(event, payload) { return bridge.invoke('plugin:event|emit', {event: event, payload: payload}); }
    </script>
""") % NAMES

# Calls made while the page is still parsing its head arrive in the order
# made (the listener sees the emits in order). A call with a made-up key
# over the IPC origin gets no answer: its request fails and no callback runs.
ORDER_PAGE = COMMON + textwrap.dedent("""
    <script>
    var seen = [];
    var forged = {callbacks: 0, request: 'pending'};
    listen('seq', function (e) {
      seen.push(e.payload);
      if (seen.length < %(calls)d) return;
      var ok = bridge.transformCallback(function () { forged.callbacks++; }, true);
      var fail = bridge.transformCallback(function () { forged.callbacks++; }, true);
      fetch('ipc://localhost/' + encodeURIComponent('plugin:event|emit'), {method: 'POST', body: '{"event":"seq"}',
        headers: {'Content-Type': 'application/json', 'Shell-Callback': String(ok), 'Shell-Error': String(fail),
                  '%(key_header)s': 'made-up-key-00000000'}})
        .then(function () { forged.request = 'answered'; }, function () { forged.request = 'failed'; })
        .then(function () { return emit('after-forged', null); })
        .then(function () {
          fixtureReport('order', {seen: seen, flag: window['%(flag)s'] === true, forged: forged,
            label: bridge.metadata.currentWindow.label, sep: bridge.plugins.path.sep,
            delimiter: bridge.plugins.path.delimiter});
        });
    });
    for (var i = 0; i < %(calls)d; i++) emit('seq', i);
    </script>
""") % NAMES

# The quick-capture window's page: its own label, its one grant.
CAPTURE_PAGE = COMMON + textwrap.dedent("""
    <script>
    bridge.invoke('plugin:window|title').then(function () { return 'granted'; }, function (e) { return e; })
      .then(function (title) {
        fixtureReport('capture-bridge', {label: bridge.metadata.currentWindow.label, title: title});
      });
    </script>
""") % NAMES

# An opaque-origin frame calls: its Origin header is "null".
NULL_ORIGIN_PAGE = COMMON + textwrap.dedent("""
    <script>
    window.addEventListener('message', function (e) { fixtureReport('frame', e.data); });
    </script>
    <iframe sandbox="allow-scripts" srcdoc="<script>
      var b = window['%(bridge)s'];
      if (!b) parent.postMessage({bridge: false}, '*');
      else b.invoke('plugin:event|emit', {event: 'x'}).then(
        function () { parent.postMessage({bridge: true, outcome: 'resolved'}, '*'); },
        function (e) { parent.postMessage({bridge: true, outcome: 'rejected', reason: String(e)}, '*'); });
    </script>"></iframe>
""") % NAMES

# The page calls over the IPC origin ("/") and then with the IPC origin
# blocked by its content security policy ("/blocked"): there the first call
# is re-sent as a web message, every later one goes by web message only (one
# violation in all). Before calling, the page sets every trap it can for the
# key: setters and getters on Object.prototype, Symbol.hasInstance on every
# constructor, and a wrapper around every method of the built-in prototypes
# and namespaces that records its receiver and arguments; afterwards every
# key-like token in any global, member, function source or trap is tried as
# the key of a forged call, as is a made-up key.
CSP = "default-src 'self' 'unsafe-inline'"
BLOCKED_PAGE = COMMON + textwrap.dedent("""
    <script>
    var violations = 0;
    document.addEventListener('securitypolicyviolation', function () { violations++; });
    var trapped = [], trapping = true, inTrap = false;
    var realApply = Reflect.apply, realConstruct = Reflect.construct, realDefine = Object.defineProperty;
    var realDescriptor = Object.getOwnPropertyDescriptor, realNames = Object.getOwnPropertyNames;
    var realHasInstance = Function.prototype[Symbol.hasInstance], realPush = Array.prototype.push;
    var realStringify = JSON.stringify;
    function record(value) {
      if (typeof value === 'string') { realApply(realPush, trapped, [value]); return; }
      if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return;
      try {
        var text = realStringify(value);
        if (typeof text === 'string') realApply(realPush, trapped, [text]);
      } catch (e) {}
      try {
        realNames(value).forEach(function (n) {
          var d = realDescriptor(value, n);
          if (d && typeof d.value === 'string') realApply(realPush, trapped, [d.value]);
        });
      } catch (e) {}
    }
    function trap(value) {
      if (!trapping || inTrap) return;
      inTrap = true;
      try { record(value); } catch (e) {} finally { inTrap = false; }
    }
    // Symbol.hasInstance on every constructor: the value tested reaches it.
    [Map, Set, WeakMap, Uint8Array, ArrayBuffer, DataView, Headers, Request, Response, Blob, FormData,
     URLSearchParams, Object, Array, Function, Promise, String, Number, Boolean, Date, RegExp, Error, Symbol]
      .forEach(function (C) {
        realDefine(C, Symbol.hasInstance, {configurable: true, value: function (v) {
          trap(v); return realApply(realHasInstance, this, [v]); }});
      });
    // Every method of the built-ins: its receiver and arguments.
    function wrap(holder, name) {
      var d = realDescriptor(holder, name);
      if (!d || typeof d.value !== 'function' || name === 'constructor' || !d.configurable) return;
      var real = d.value;
      realDefine(holder, name, {configurable: true, writable: true, enumerable: d.enumerable, value: function () {
        trap(this);
        for (var i = 0; i < arguments.length; i++) trap(arguments[i]);
        return new.target ? realConstruct(real, arguments, new.target) : realApply(real, this, arguments);
      }});
    }
    var TypedArray = Object.getPrototypeOf(Uint8Array);
    [Object, Object.prototype, Array, Array.prototype, String, String.prototype, Function.prototype, Promise,
     Promise.prototype, Map.prototype, Set.prototype, Headers.prototype, Request.prototype, Response.prototype,
     JSON, Reflect, ArrayBuffer, ArrayBuffer.prototype, TypedArray, TypedArray.prototype, Uint8Array.prototype,
     Symbol.prototype, Number.prototype, console, window]
      .forEach(function (holder) {
        realNames(holder).forEach(function (name) { if (holder !== window || /^(fetch|encodeURIComponent|String|setTimeout|setInterval)$/.test(name)) wrap(holder, name); });
        [Symbol.iterator, Symbol.toPrimitive].forEach(function (s) { wrap(holder, s); });
      });
    realDefine(Object.prototype, 'toJSON', {configurable: true, get: function () { trap(this); return undefined; }});
    realDefine(Object.prototype, 'then', {configurable: true, get: function () { trap(this); return undefined; }});
    ['%(key_header)s', '%(key_field)s', 'headers', 'body'].forEach(function (name) {
      Object.defineProperty(Object.prototype, name, {configurable: true,
        set: function (v) { trap(v); Object.defineProperty(this, name, {value: v, writable: true, enumerable: true}); }});
    });
    ['signal', 'referrer', 'credentials', 'mode'].forEach(function (name) {
      Object.defineProperty(Object.prototype, name, {configurable: true, get: function () { trap(this); return undefined; }});
    });
    var stringifyTrapped = JSON.stringify;
    JSON.stringify = function (v, r, s) { var t = realApply(stringifyTrapped, JSON, [v, r, s]); trap(t); return t; };
    try { window.webkit.messageHandlers.shellIpc.postMessage = function (t) { trap(t); }; } catch (e) { trap(String(e)); }

    function texts() {
      var out = trapped.slice(), seen = new Set();
      function walk(value, depth) {
        if (value === null || value === undefined || depth > 4 || seen.has(value)) return;
        if (typeof value === 'string') { out.push(value); return; }
        if (typeof value === 'function') { seen.add(value); out.push(Function.prototype.toString.call(value)); }
        if (typeof value !== 'object' && typeof value !== 'function') return;
        seen.add(value);
        var names = [];
        try { names = Object.getOwnPropertyNames(value); } catch (e) { return; }
        names.forEach(function (n) {
          out.push(n);
          var d = Object.getOwnPropertyDescriptor(value, n);
          if (d && 'value' in d) walk(d.value, depth + 1);
          else if (d) { walk(d.get, depth + 1); walk(d.set, depth + 1); }
        });
        if (value instanceof Map) value.forEach(function (v) { walk(v, depth + 1); });
      }
      Object.getOwnPropertyNames(window).forEach(function (n) {
        out.push(n);
        var d = Object.getOwnPropertyDescriptor(window, n);
        if (d && 'value' in d && (n.indexOf('__') === 0 || n === 'ipc' || typeof d.value === 'string'))
          walk(d.value, 0);
        else if (d && 'value' in d && typeof d.value === 'function') out.push(Function.prototype.toString.call(d.value));
      });
      return out;
    }
    // Every 20-character run of the key's alphabet.
    function tokens(list) {
      var found = new Set(), run = /[0-9a-zA-Z.\\-:+=^!\\/*?&<>()\\[\\]{}@%%$#]{20,}/g;
      list.forEach(function (text) {
        if (typeof text !== 'string') return;
        (text.match(run) || []).forEach(function (r) { for (var i = 0; i + 20 <= r.length; i++) found.add(r.substr(i, 20)); });
      });
      return Array.from(found);
    }
    function forge(key, event, ok, fail) {
      var message = {cmd: 'plugin:event|emit', callback: ok || 1, error: fail || 2,
                     payload: {event: event, payload: null}, options: {customProtocolIpcBlocked: true}};
      message['%(key_field)s'] = key;
      window.ipc.postMessage(realStringify(message));
    }

    var leaks = 0, forgedCallbacks = 0, answers = [];
    listen('leak', function () { leaks++; })
      .then(function () { return emit('one', 1); })
      .then(function (v) { answers.push(v); return emit('two', 2); })
      .then(function (v) {
        answers.push(v);
        trapping = false;
        var list = tokens(texts());
        list.forEach(function (t) { forge(t, 'leak'); });
        var ok = bridge.transformCallback(function () { forgedCallbacks++; }, true);
        var fail = bridge.transformCallback(function () { forgedCallbacks++; }, true);
        forge('made-up-key-00000000', 'leak', ok, fail);
        return emit('done', null).then(function () {
          return fixtureReport('blocked', {violations: violations, answers: answers, leaks: leaks, tried: list.length,
            forgedCallbacks: forgedCallbacks, trapped: trapped.length,
            texts: list.length ? undefined : texts().length});
        }).then(function () { if (location.pathname === '/') location.href = '/blocked'; });
      });
    </script>
""") % NAMES


# A call's headers given as a plain object, a Map and Headers reach the
# command alike (the channel fetch reads its id from them): over the IPC
# origin at "/", by web message at "/blocked".
HEADERS_PAGE = COMMON + textwrap.dedent("""
    <script>
    var kinds = {object: {'Shell-Channel-Id': '7'}, map: new Map([['Shell-Channel-Id', '7']]),
                 headers: new Headers({'Shell-Channel-Id': '7'}), none: undefined};
    var seen = {};
    Object.keys(kinds).reduce(function (done, kind) {
      return done.then(function () {
        return bridge.invoke('plugin:__shell_channel__|fetch', null, {headers: kinds[kind]})
          .then(function (v) { seen[kind] = v; }, function (e) { seen[kind] = String(e); });
      });
    }, Promise.resolve()).then(function () {
      return fixtureReport('headers', seen);
    }).then(function () { if (location.pathname === '/') location.href = '/blocked'; });
    </script>
""") % NAMES


class Bridge(unittest.TestCase):
    def test_calls_in_order_labels_and_a_forged_request(self):
        with Desktop() as desktop, Fixture() as web:
            web.add_page("/", ORDER_PAGE)
            web.add_page("/capture", CAPTURE_PAGE, title="Velmo capture")
            desktop.start()
            data = web.wait_for("order", path="/", timeout=60)["data"]
            self.assertEqual(data["seen"], list(range(CALLS)))
            self.assertTrue(data["flag"])
            self.assertEqual((data["label"], data["sep"], data["delimiter"]), ("main", "/", ":"))
            # The made-up key: the request fails as a network request would, no callback runs.
            self.assertEqual(data["forged"], {"callbacks": 0, "request": "failed"})
            capture = web.wait_for("capture-bridge", path="/capture", timeout=60)["data"]
            self.assertEqual(capture, {"label": "capture",
                                       "title": "Command plugin:window|title not allowed by ACL"})

    def test_opaque_origin_frame_is_told_the_origin_is_not_a_url(self):
        with Desktop() as desktop, Fixture() as web:
            web.add_page("/", NULL_ORIGIN_PAGE)
            desktop.start()
            data = web.wait_for("frame", path="/", timeout=60)["data"]
            self.assertEqual(data, {"bridge": True, "outcome": "rejected",
                                    "reason": "Origin header is not a valid URL"})

    def test_headers_of_every_kind_reach_the_command_on_both_transports(self):
        with Desktop() as desktop, Fixture() as web:
            web.add_page("/", HEADERS_PAGE)
            web.add_route("/blocked", page(HEADERS_PAGE), headers={"Content-Security-Policy": CSP})
            desktop.start()
            for path in ("/", "/blocked"):
                data = web.wait_for("headers", path=path, timeout=60)["data"]
                self.assertEqual(data, {"object": "data not found", "map": "data not found",
                                        "headers": "data not found", "none": "missing channel id header"}, path)

    def test_blocked_ipc_origin_switches_to_web_messages_and_the_key_stays_hidden(self):
        with Desktop() as desktop, Fixture() as web:
            web.add_page("/", BLOCKED_PAGE)
            web.add_route("/blocked", page(BLOCKED_PAGE), headers={"Content-Security-Policy": CSP})
            desktop.start()
            for path, violations in (("/", 0), ("/blocked", 1)):
                data = web.wait_for("blocked", path=path, timeout=120)["data"]
                self.assertEqual(data["violations"], violations, path)
                self.assertEqual(data["answers"], [None, None], path)
                self.assertGreater(data["trapped"], 0, path)
                self.assertGreater(data["tried"], 0, path)
                self.assertEqual(data["leaks"], 0, path)
                self.assertEqual(data["forgedCallbacks"], 0, path)


if __name__ == "__main__":
    unittest.main()
