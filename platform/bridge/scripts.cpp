// The page scripts every page runs before its own: the desktop flag, the call
// sender (which alone holds the invoke key), the window's metadata, the
// callback registry with invoke, and the command groups' page scripts.
//
// Every script captures the page functions it relies on before any page
// script runs, and builds the objects that carry the key without a
// prototype, so page code that replaces fetch, JSON.stringify or a setter of
// Object.prototype never sees the key.
#include <fmt/format.h>

#include "platform/bridge.h"

namespace platform::bridge {

namespace {

// Replaces every "@NAME@" of the template by its value.
std::string fill(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string>> values) {
    // Works on a copy of the template and handles each pair in turn, so a name may appear any
    // number of times. A token that has no pair stays as it is.
    std::string out(text);
    for (const auto& [name, value] : values) {
        std::string token = fmt::format("@{}@", name);
        // The search resumes just past the inserted value, so a value that holds its own token is
        // not scanned and replaced again. For example, if "@FLAG@" is found at 10 and replaced by
        // a 3-character literal, the next search starts at 13.
        for (auto at = out.find(token); at != std::string::npos; at = out.find(token, at + value.size()))
            out.replace(at, token.size(), value);
    }
    return out;
}

// Sets the desktop flag on window and, unless one exists, creates the bridge object with an empty
// plugins map. defineProperty leaves both properties non-writable and non-configurable, so page
// code cannot reassign or delete them. Every later script reads window[@BRIDGE@] and adds members
// to it.
constexpr std::string_view FLAG_SCRIPT = R"JS(Object.defineProperty(window, @FLAG@, {value: true});
if (!window[@BRIDGE@]) Object.defineProperty(window, @BRIDGE@, {value: {plugins: {}}});
)JS";

// Keeps the key in its closure and exposes only a non-writable bridge.postMessage. Each call first
// goes as a POST to origin/encoded-command, with the content type, callback id, error id and key
// as headers. The answer runs the callback id when RESPONSE_HEADER equals the OK value, else the
// error id. If the fetch or the read rejects, failed stays true from then on, and that call and
// all later ones go through window.ipc.postMessage. Size check with a limit of 10: "ab" passes at
// once (2×3 ≤ 10); eight "é" are refused once the count passes 10.
constexpr std::string_view SENDER_SCRIPT = R"JS((function () {
  var bridge = window[@BRIDGE@];
  var key = @KEY@;
  var origin = @ORIGIN@;
  // No call longer than the bridge takes is sent: the engine would carry
  // the whole of it to the shell before the shell could refuse it.
  var limit = @LIMIT@, tooLarge = @TOO_LARGE@;
  // Everything the sender calls is taken now, before any page script runs,
  // and called through apply: no page code (a replaced method, getter,
  // setter or Symbol.hasInstance) ever receives a value that holds the key.
  var apply = Reflect.apply;
  var fetchFn = window.fetch;
  var stringify = JSON.stringify;
  var encode = encodeURIComponent;
  var toText = String;
  var create = Object.create;
  var keys = Object.keys;
  var fromEntries = Object.fromEntries;
  var arrayFrom = Array.from;
  var isArray = Array.isArray;
  var isView = ArrayBuffer.isView;
  var getOwn = Object.getOwnPropertyDescriptor;
  var lowerCase = String.prototype.toLowerCase, charCodeAt = String.prototype.charCodeAt;
  var then = Promise.prototype.then;
  var Uint8ArrayType = Uint8Array, HeadersType = Headers;
  // Brand checks: internal slots that no page can fake or watch. The tag
  // comes first, so that only an object that claims to be a Map or a buffer
  // is tried (a failed try throws, which is slow).
  var tagOf = Object.prototype.toString;
  var mapSize = getOwn(Map.prototype, 'size').get;
  var headersHas = HeadersType.prototype.has, headersForEach = HeadersType.prototype.forEach;
  var mapForEach = Map.prototype.forEach;
  var bufferLength = getOwn(ArrayBuffer.prototype, 'byteLength').get;
  var typedArray = Object.getPrototypeOf(Uint8ArrayType.prototype);
  var viewTag = getOwn(typedArray, Symbol.toStringTag).get;
  var viewLength = getOwn(typedArray, 'byteLength').get, dataViewLength = getOwn(DataView.prototype, 'byteLength').get;
  var host = window.ipc;
  var post = host && host.postMessage;
  // Where the host gives them, a request to the IPC origin goes on only
  // with a ticket (good for one request) in its query.
  var permit = host && host.permit;
  var warn = console.warn;
  var failed = false;

  function has(brand, value, args) {
    try { apply(brand, value, args || []); return true; } catch (e) { return false; }
  }
  function isMap(value) { return apply(tagOf, value, []) === '[object Map]' && has(mapSize, value); }
  function isBuffer(value) { return apply(tagOf, value, []) === '[object ArrayBuffer]' && has(bufferLength, value); }
  function isBytes(value) { return apply(viewTag, value, []) === 'Uint8Array'; }
  function each(list, fn) { for (var i = 0; i < list.length; i++) fn(list[i]); }

  // Texts and numbers (the key among them) are returned before anything
  // else is looked at.
  function replacer(name, value) {
    if (value === null || typeof value !== 'object') return value;
    if (isMap(value)) return fromEntries(value);
    if (isBytes(value)) return arrayFrom(value);
    if (isBuffer(value)) return arrayFrom(new Uint8ArrayType(value));
    var toIpc = value[@TO_IPC@];
    if (typeof toIpc === 'function') return apply(toIpc, value, []);
    return value;
  }

  // Whether a text's UTF-8 form is longer than the limit: a text of n
  // units takes n to 3n bytes, so only a long one is looked at unit by unit.
  function textTooLarge(text) {
    var size = text.length;
    if (size > limit) return true;
    if (size * 3 <= limit) return false;
    for (var i = 0; i < text.length && size <= limit; i++) {
      var unit = apply(charCodeAt, text, [i]);
      if (unit < 0x80) continue;
      if (unit < 0x800) { size += 1; continue; }
      // A surrogate pair takes four bytes, a lone surrogate three.
      if ((unit & 0xFC00) === 0xD800 && (apply(charCodeAt, text, [i + 1]) & 0xFC00) === 0xDC00) i++;
      size += 2;
    }
    return size > limit;
  }

  function refuse(message) { bridge.runCallback(message.error, tooLarge); }

  // The body and whether it is longer than the limit, by the buffers' own
  // lengths (no getter the page may replace).
  function encodeBody(payload) {
    var octets = 'application/octet-stream';
    if (isBuffer(payload)) return {type: octets, data: payload, tooLarge: apply(bufferLength, payload, []) > limit};
    if (isView(payload)) {
      var length = apply(viewTag, payload, []) === undefined ? dataViewLength : viewLength;
      return {type: octets, data: payload, tooLarge: apply(length, payload, []) > limit};
    }
    if (isArray(payload)) {
      var bytes = new Uint8ArrayType(payload);
      return {type: octets, data: bytes, tooLarge: apply(viewLength, bytes, []) > limit};
    }
    var text = stringify(payload, replacer);
    return {type: 'application/json', data: text, tooLarge: typeof text === 'string' && textTooLarge(text)};
  }

  function callerHeaders(options) {
    var headers = create(null);
    var given = options && options.headers;
    if (!given) return headers;
    var copy = function (value, name) { headers[name] = value; };
    if (apply(tagOf, given, []) === '[object Headers]' && has(headersHas, given, ['a'])) apply(headersForEach, given, [copy]);
    else if (isMap(given)) apply(mapForEach, given, [copy]);
    else each(keys(given), function (name) { headers[name] = given[name]; });
    return headers;
  }

  function put(headers, name, value) {
    var lower = apply(lowerCase, name, []);
    each(keys(headers), function (given) { if (apply(lowerCase, toText(given), []) === lower) delete headers[given]; });
    headers[name] = value;
  }

  function sendWebMessage(message) {
    var options = create(null);
    options.headers = callerHeaders(message.options);
    options.customProtocolIpcBlocked = failed;
    var envelope = create(null);
    envelope.cmd = message.cmd;
    envelope.callback = message.callback;
    envelope.error = message.error;
    envelope.payload = message.payload;
    envelope.options = options;
    envelope[@KEY_FIELD@] = key;
    var text = stringify(envelope, replacer);
    if (textTooLarge(text)) refuse(message);
    else if (post) apply(post, host, [text]);
  }

  function readAnswer(response) {
    var ok = response.headers.get(@RESPONSE_HEADER@) === @OK@;
    var type = (response.headers.get('Content-Type') || '').split(',')[0];
    var read = type === 'application/json' ? response.json() : type === 'text/plain' ? response.text() : response.arrayBuffer();
    return apply(then, read, [function (data) { return {ok: ok, data: data}; }]);
  }

  function sendProtocol(message) {
    var body = encodeBody(message.payload);
    if (body.tooLarge) return refuse(message);
    var headers = callerHeaders(message.options);
    put(headers, 'Content-Type', body.type);
    put(headers, @CALLBACK_HEADER@, toText(message.callback));
    put(headers, @ERROR_HEADER@, toText(message.error));
    put(headers, @KEY_HEADER@, key);
    var init = create(null);
    init.method = 'POST';
    init.body = body.data;
    init.headers = headers;
    var ticket = permit ? apply(permit, host, [key]) : '';
    var address = origin + '/' + encode(message.cmd) + (ticket ? '?' + ticket : '');
    var answered = apply(then, apply(fetchFn, window, [address, init]), [readAnswer]);
    apply(then, answered, [function (answer) {
      bridge.runCallback(answer.ok ? message.callback : message.error, answer.data);
    }, function (reason) {
      apply(warn, console, ['[bridge] the IPC origin failed (' + reason + '): this page uses web messages from now on']);
      failed = true;
      sendWebMessage(message);
    }]);
  }

  Object.defineProperty(bridge, 'postMessage', {value: function (message) {
    if (failed) sendWebMessage(message);
    else sendProtocol(message);
  }});
})();
)JS";

// Gives the bridge a non-writable metadata object in which the current window and the current web
// view both carry the settings' one label.
constexpr std::string_view METADATA_SCRIPT =
    R"JS(Object.defineProperty(window[@BRIDGE@], 'metadata', {value: {currentWindow: {label: @LABEL@}, currentWebview: {label: @LABEL@}}});
)JS";

// Builds the page-facing bridge on top of postMessage. invoke registers two one-shot callbacks
// under random 32-bit ids, and each one unregisters the other when it runs, so whichever id an
// answer names settles the promise and leaves neither id behind. runCallback with an unknown id
// only warns. Ids come from batches of 64: nextRandom starts at 64, so the first call fills the
// batch and every 64th call after that refills it. An id already in the map is drawn again.
constexpr std::string_view CORE_SCRIPT = R"JS((function () {
  var bridge = window[@BRIDGE@];
  function deepFreeze(object) {
    Object.getOwnPropertyNames(object).forEach(function (name) {
      var value = object[name];
      if (value !== null && typeof value === 'object') deepFreeze(value);
    });
    return Object.freeze(object);
  }
  function define(name, value) { Object.defineProperty(bridge, name, {value: value}); }

  define(@PATTERN@, deepFreeze({pattern: 'brownfield'}));
  define('ipc', function (message) { bridge.postMessage(message); });

  var callbacks = new Map();
  // Drawn from the random generator a batch at a time: filling a fresh
  // one-number array for each id costs more than the call it is for.
  var getRandomValues = Crypto.prototype.getRandomValues, cryptoObject = window.crypto, applyFn = Reflect.apply;
  var randomIds = new Uint32Array(64), nextRandom = randomIds.length;
  function randomId() {
    if (nextRandom === randomIds.length) {
      applyFn(getRandomValues, cryptoObject, [randomIds]);
      nextRandom = 0;
    }
    return randomIds[nextRandom++];
  }
  define('callbacks', callbacks);
  define('transformCallback', function (callback, once) {
    var id = randomId();
    while (callbacks.has(id)) id = randomId();
    callbacks.set(id, function (data) {
      if (once) callbacks.delete(id);
      return callback && callback(data);
    });
    return id;
  });
  define('unregisterCallback', function (id) { callbacks.delete(id); });
  define('runCallback', function (id, data) {
    var callback = callbacks.get(id);
    if (callback) callback(data);
    else console.warn('[bridge] no callback with the id ' + id);
  });
  define('convertFileSrc', function (filePath, protocol) {
    return 'http://' + (protocol === undefined ? 'asset' : protocol) + '.localhost/' + encodeURIComponent(filePath);
  });

  var queue = [];
  var timer = null;
  function flush() {
    if (!bridge.ipc) return;
    if (timer !== null) { clearInterval(timer); timer = null; }
    while (queue.length) bridge.ipc(queue.shift());
  }
  define('invoke', function (cmd, payload, options) {
    if (payload === undefined) payload = {};
    return new Promise(function (resolve, reject) {
      var callback = bridge.transformCallback(function (result) { resolve(result); bridge.unregisterCallback(error); }, true);
      var error = bridge.transformCallback(function (reason) { reject(reason); bridge.unregisterCallback(callback); }, true);
      queue.push({cmd: cmd, callback: callback, error: error, payload: payload, options: options});
      if (bridge.ipc) flush();
      else if (timer === null) timer = setInterval(flush, 50);
    });
  });

  Object.defineProperty(window, @LISTENERS_FUNCTION@, {value: function (eventData, ids) {
    var table = window[@LISTENERS_OBJECT@];
    var listeners = table && table[eventData.event];
    if (!listeners) return;
    ids.forEach(function (id) {
      var listener = listeners[id];
      if (!listener) return;
      eventData.id = id;
      bridge.runCallback(listener.handlerId, eventData);
    });
  }});
})();
)JS";

// Gives pages a frozen, non-writable unregisterListener. It looks up window[@LISTENERS_OBJECT@] by
// event and id, the same table the core script's listener function reads. A missing table, event
// or id returns silently. Otherwise the listener's callback id is dropped from the bridge before
// its entry is deleted, so no later dispatch reaches it.
constexpr std::string_view EVENT_GROUP_SCRIPT = R"JS(Object.defineProperty(window, @EVENT_PLUGIN@, {value: Object.freeze({
  unregisterListener: function (event, eventId) {
    var table = window[@LISTENERS_OBJECT@];
    var listeners = table && table[event];
    var listener = listeners && listeners[eventId];
    if (!listener) return;
    window[@BRIDGE@].unregisterCallback(listener.handlerId);
    delete listeners[eventId];
  }
})});
)JS";

constexpr std::string_view PATH_GROUP_SCRIPT =
    R"JS(Object.defineProperty(window[@BRIDGE@].plugins, 'path', {value: Object.freeze({sep: @SEP@, delimiter: @DELIMITER@}), enumerable: true});
)JS";

}  // namespace

// Builds the six page scripts for one web view. The key, IPC origin, window label and path
// separators come from s; the rest come from the bridge's constants. All six templates share one
// table of values, and each template uses only the names it contains.
std::vector<std::string> page_scripts(const PageScriptSettings& s) {
    // Every value except LIMIT goes through js_string, so it lands in a script as a quoted
    // literal. LIMIT goes in as bare digits because the sender compares sizes against it as a
    // number. A call whose JSON text or body exceeds the limit is not sent; its error id runs with
    // the TOO_LARGE text instead.
    std::initializer_list<std::pair<std::string_view, std::string>> values = {
        {"FLAG", js_string(DESKTOP_FLAG)},
        {"BRIDGE", js_string(BRIDGE_GLOBAL)},
        {"PATTERN", js_string(PATTERN_MEMBER)},
        {"EVENT_PLUGIN", js_string(EVENT_PLUGIN_GLOBAL)},
        {"TO_IPC", js_string(TO_IPC_METHOD)},
        {"KEY", js_string(s.invoke_key)},
        {"LIMIT", std::to_string(MAX_CALL_BYTES)},
        {"TOO_LARGE", js_string(call_too_large())},
        {"ORIGIN", js_string(s.ipc_origin)},
        {"KEY_FIELD", js_string(KEY_FIELD)},
        {"KEY_HEADER", js_string(KEY_HEADER)},
        {"CALLBACK_HEADER", js_string(CALLBACK_HEADER)},
        {"ERROR_HEADER", js_string(ERROR_HEADER)},
        {"RESPONSE_HEADER", js_string(RESPONSE_HEADER)},
        {"OK", js_string(RESPONSE_OK)},
        {"LABEL", js_string(s.label)},
        {"LISTENERS_OBJECT", js_string(LISTENERS_OBJECT)},
        {"LISTENERS_FUNCTION", js_string(LISTENERS_FUNCTION)},
        {"SEP", js_string(s.path_separator)},
        {"DELIMITER", js_string(s.path_delimiter)},
    };
    // The sender reads window[@BRIDGE@] as soon as it runs, so the flag script must run before it.
    // The sender's refuse and answer handling call bridge.runCallback only at call time, so the
    // sender may come before the core script that defines runCallback.
    return {fill(FLAG_SCRIPT, values),   fill(SENDER_SCRIPT, values),      fill(METADATA_SCRIPT, values),
            fill(CORE_SCRIPT, values),   fill(EVENT_GROUP_SCRIPT, values), fill(PATH_GROUP_SCRIPT, values)};
}

}  // namespace platform::bridge
