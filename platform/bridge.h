// The page bridge: how pages call native commands and receive their answers.
// Injected page scripts give every page a call function and a callback
// registry; calls travel as POST requests to the private IPC origin or, once
// that fails, as web messages; each carries the per-run invoke key and is
// judged by the permission check before any command runs.
//
// Threads: parsing, the check and the answers are pure or run on the UI
// thread; an AnswerSink may be called from any thread (it hops to the UI
// thread itself).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/bridge/names.h"
#include "platform/error.h"
#include "platform/json.h"
#include "platform/url.h"

namespace platform {

class CommandAuthority;

using Bytes = std::vector<std::uint8_t>;

// One HTTP header as it came: the value is raw bytes.
struct HttpHeader {
    std::string name;
    std::string value;
};
// Kept in arrival order; names compare case-insensitively.
using HeaderMap = std::vector<HttpHeader>;
std::optional<std::string_view> header_get(const HeaderMap& headers, std::string_view name);

// Reads a request's body once, at most `limit` bytes of it: `done` gets
// the bytes, or an error as soon as more than `limit` arrive (reading stops
// there: the rest is never kept) or the read fails. `done` runs on the UI
// thread.
using BodyReader = std::function<void(std::size_t limit, std::function<void(Result<Bytes>)> done)>;

// A request of a page to the IPC origin, and the answer to it.
struct IpcHttpRequest {
    std::string method;
    std::string url;  // the full request address
    HeaderMap headers;
    // The body: in memory, or, when read_body is set, still unread (a
    // backend that receives it as a stream reads it only once the call has
    // passed the permission check).
    Bytes body;
    BodyReader read_body;
};
struct IpcHttpResponse {
    int status = 200;
    HeaderMap headers;
    Bytes body;
};
// Called once per request; none drops the call: the backend ends the
// request as a failed network request, so no callback of the page runs.
using IpcResponder = std::function<void(std::optional<IpcHttpResponse>)>;

namespace bridge {

// ---- texts -----------------------------------------------------------------
inline constexpr std::string_view MISSING_HEADER = "missing {} header";
inline constexpr std::string_view HEADER_NOT_STRING = "{} header value must be a string";
inline constexpr std::string_view HEADER_NOT_NUMERIC = "{} header value must be a numeric string";
inline constexpr std::string_view ORIGIN_HEADER = "Origin";
inline constexpr std::string_view ORIGIN_NOT_URL = "Origin header is not a valid URL";
inline constexpr std::string_view CONTENT_TYPE_HEADER = "Content-Type";
inline constexpr std::string_view UNKNOWN_CONTENT_TYPE = "unknown content type";
inline constexpr std::string_view CONTENT_TYPE_NOT_IMPLEMENTED = "content type {} is not implemented";
inline constexpr std::string_view OCTET_STREAM = "application/octet-stream";
inline constexpr std::string_view JSON_TYPE = "application/json";
inline constexpr std::string_view TEXT_TYPE = "text/plain";
inline constexpr std::string_view WEBVIEW_GONE = "failed to acquire webview reference";
inline constexpr std::string_view PAGE_GONE = "the page that made the call is gone";
inline constexpr std::string_view METHOD_NOT_ALLOWED = "only POST and OPTIONS are allowed";
inline constexpr std::string_view NOT_ALLOWED_BY_ACL = "Command {} not allowed by ACL";
inline constexpr std::string_view COMMAND_NOT_FOUND = "Command {} not found";
inline constexpr std::string_view INVALID_ARGS = "invalid args `{}` for command `{}`: {}";
inline constexpr std::string_view MISSING_KEY = "command {} missing required key {}";
inline constexpr std::string_view BYTES_PAYLOAD = "command {} expected a value for key {} but the IPC call used a bytes payload";
inline constexpr std::string_view MISSING_CHANNEL_ID = "missing channel id header";
inline constexpr std::string_view DATA_NOT_FOUND = "data not found";
inline constexpr std::string_view INVALID_CHANNEL = "invalid channel value `{}`, expected a string in the `{}ID` format";
// The envelope reader's own messages.
inline constexpr std::string_view ENVELOPE_MISSING_FIELD = "missing field `{}`";
inline constexpr std::string_view ENVELOPE_BAD_FIELD = "invalid type for field `{}`: expected {}";
inline constexpr std::string_view ENVELOPE_NOT_OBJECT = "invalid type: expected a web message object";

// CALL_TOO_LARGE (names.h) with the limit.
std::string call_too_large();

// The size rule of values delivered inside a script.
inline constexpr std::size_t MAX_INLINE_JSON = 8191;
inline constexpr std::size_t MAX_INLINE_BYTES = 1023;

// ---- the per-run key -------------------------------------------------------

// 16 bytes of the operating system's random generator, Z85: 20 characters.
// Held in memory only: never logged, printed or stored.
std::string make_invoke_key();

// ---- calls and answers -----------------------------------------------------

using Body = std::variant<Json, Bytes>;

struct BridgeRequest {
    std::string command;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    std::string key;
    Url page;
    HeaderMap headers;
    Body body = Json::object();
    bool blocked = false;  // the page's protocol transport failed
};

struct BridgeAnswer {
    enum class Kind { Json, Bytes, Failure } kind = Kind::Json;
    std::string json;  // Kind::Json: JSON text
    Bytes bytes;       // Kind::Bytes
    Json failure;      // Kind::Failure: a message is a JSON string

    static BridgeAnswer ok_json(std::string text) { return {Kind::Json, std::move(text), {}, {}}; }
    static BridgeAnswer ok_value(const Json& value) { return ok_json(value.dump()); }
    static BridgeAnswer ok_bytes(Bytes b) { return {Kind::Bytes, {}, std::move(b), {}}; }
    static BridgeAnswer fail_with(Json value) { return {Kind::Failure, {}, {}, std::move(value)}; }
    static BridgeAnswer error(std::string message) { return fail_with(Json(std::move(message))); }
};

// Where an answer goes; called at most once, from any thread.
using AnswerSink = std::function<void(BridgeAnswer)>;

// A request to the IPC origin as a call, or the fault text of the first
// check that fails.
Result<BridgeRequest> parse_bridge_request(const IpcHttpRequest& request);
// The same in two steps, so that the check runs before the body is read:
// every check of the request's address and headers, then the body read
// by the content type (at most MAX_CALL_BYTES).
struct CallHead {
    BridgeRequest request;  // its body still empty
    std::string content_type;
};
// The last address a page's calls came with and its parse: a page's calls
// name the same origin (or document address) each time, which is parsed
// once. A pure memo of the text's parse; one thread only.
class AddressMemo {
public:
    const std::optional<Url>& parse(std::string_view text);

private:
    std::string text_;
    std::optional<Url> url_;
};
// Takes the request's headers into the call; `origins` keeps the parse of
// the Origin header from the previous call.
Result<CallHead> parse_bridge_head(std::string_view url, HeaderMap headers, AddressMemo& origins);
Result<Body> parse_bridge_body(std::string_view content_type, Bytes body);
// A web message's text as a call from the page at `page`, or the reader's
// message.
Result<BridgeRequest> read_web_message_envelope(std::string_view text, const Url& page);

// The media type's essence (lower case type "/" subtype), or none when the
// text is not a media type.
std::optional<std::string> media_type_essence(std::string_view text);

// ---- the permission check ----------------------------------------------------

// True for pages of the front end's origin and of the private origins the
// backend serves itself (its IPC origin): scheme, host and port.
bool is_local_page(const Url& page, const Url& frontend, std::span<const Url> private_origins);

// A command text split into its group and command name.
struct CommandName {
    bool plugin = false;  // "plugin:" + group + "|" + name
    std::string group;
    std::string name;
    bool local_page = false;  // set by the check: the sending page passed the local-page test
};
CommandName split_command(std::string_view command);

// What the check needs to know of the program and of the receiving web view.
struct CheckContext {
    const CommandAuthority* authority = nullptr;
    std::string_view invoke_key;
    Url frontend;
    std::span<const Url> private_origins;  // what the backend serves itself
    std::string window_label;
    std::string webview_label;
};

// Runs a call that passed the check: false when no command of the group
// (or of the application) handles it.
using CommandDispatch = std::function<bool(const CommandName&, BridgeRequest&, AnswerSink&)>;

// The local-page test, the key check (a wrong key: nothing runs and no
// answer is sent, and false is returned), the grants, then dispatch. Every
// other path ends with exactly one answer.
bool handle_bridge_call(const CheckContext& check, BridgeRequest request, AnswerSink sink,
                        const CommandDispatch& dispatch);

// The same in two steps, for a call whose body is read only once it has
// passed: the check (which looks at everything but the body), then the
// dispatch of an admitted call.
struct Admission {
    enum class Kind { Dropped, Refused, Admitted } kind = Kind::Dropped;
    BridgeAnswer refusal;  // Refused
    CommandName name;      // Admitted
};
Admission admit_bridge_call(const CheckContext& check, const BridgeRequest& request);
void dispatch_bridge_call(const CommandName& name, BridgeRequest request, AnswerSink sink,
                          const CommandDispatch& dispatch);

// ---- web views -------------------------------------------------------------

// A large value parked for a page to fetch.
using StoredValue = std::variant<std::string /*JSON text*/, Bytes>;

// Whom an event is for, and which listeners it reaches.
struct EventTarget {
    enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow } kind = Kind::Any;
    std::string label;
};
Result<EventTarget> event_target_from_json(const Json& value);
Json event_target_to_json(const EventTarget& target);

// The bridge's state of one web view: its label, and what its current page
// made: the stored results parked for it and the event listeners it
// registered. Shared by its transports and commands; safe on any thread.
//
// Everything a page made lives as long as that page: when a new top-level
// document commits, page_committed drops the listeners and parked results
// and runs the clean-ups registered with at_page_end, so nothing of one page
// reaches the next (a remote one among them).
class WebViewBridge {
public:
    using Eval = std::function<Status(std::string)>;
    WebViewBridge(std::string label, Eval eval);

    const std::string& label() const { return label_; }
    // Queues a script in the page; fails when the web view is gone.
    Status eval(std::string script) const;

    // The current page: a number that changes at every commit, so that an
    // answer or a channel message meant for a page is dropped once that page
    // is gone.
    std::uint64_t page() const;
    // Queues a script in the page only while it is still `page`.
    Status eval_in_page(std::uint64_t page, std::string script) const;
    // The one place where a page's end is acted on: runs `clean_up` once,
    // when the current page ends (the next commit), on the thread that
    // reports the commit (the UI thread). Resources a page made (images,
    // menus, trays ...) register their release here.
    void at_page_end(std::function<void()> clean_up);
    // A new top-level document committed in the web view.
    void page_committed();

    // Parks a value under a fresh id, drawn at random (no page can guess
    // another call's id).
    std::uint32_t store(StoredValue value);
    // The value under the id, removed.
    std::optional<StoredValue> take(std::uint32_t id);

    void add_listener(const std::string& event, std::uint32_t event_id, EventTarget target);
    void remove_listener(const std::string& event, std::uint32_t event_id);
    // The ids of this page's listeners of the event that a value sent to
    // `target` reaches, in registration order.
    std::vector<std::uint32_t> listeners_reached(const std::string& event, const EventTarget& target) const;

private:
    struct Listener {
        std::uint32_t id;
        EventTarget target;
    };
    std::string label_;
    Eval eval_;
    mutable std::mutex mutex_;
    std::uint64_t page_ = 0;
    std::map<std::uint32_t, StoredValue> stored_;
    std::map<std::string, std::vector<Listener>, std::less<>> listeners_;
    std::vector<std::function<void()>> page_end_;
};

// ---- answers ---------------------------------------------------------------

// The HTTP response of an answer; every response of the IPC origin also
// carries the CORS headers.
IpcHttpResponse answer_over_protocol(const BridgeAnswer& answer);
IpcHttpResponse protocol_text_response(int status, std::string_view text);
void add_cors_headers(IpcHttpResponse& response);

// Evaluates the answer's scripts in the calling page.
void answer_over_web_message(WebViewBridge& webview, const BridgeRequest& request, const BridgeAnswer& answer);

// Delivers a JSON text or bytes to a page callback: inline when small,
// otherwise parked and fetched by the page with CHANNEL_FETCH_COMMAND.
void channel_send(WebViewBridge& webview, std::uint32_t callback, const StoredValue& value);

// The stored value named by the request's CHANNEL_ID_HEADER, removed.
BridgeAnswer channel_fetch(WebViewBridge& webview, const BridgeRequest& request);

// A page callback named by a command argument ("__CHANNEL__:" + id). Each
// value sent reaches the page as {message, index}; dropping the channel
// sends {end: true, index} with the next index.
class Channel {
public:
    Channel(std::shared_ptr<WebViewBridge> webview, std::uint32_t id);
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel();

    std::uint32_t id() const { return id_; }
    void send_json(std::string json_text);
    void send_bytes(Bytes bytes);

private:
    void send(const StoredValue& value);

    std::weak_ptr<WebViewBridge> webview_;
    std::uint64_t page_;  // the page whose callback it names
    std::uint32_t id_;
    std::uint32_t index_ = 0;
};
Result<std::unique_ptr<Channel>> channel_from_arg(const std::shared_ptr<WebViewBridge>& webview, const Json& value);

// ---- events to pages -------------------------------------------------------

// The page script that stores a listener of the event under its id.
std::string listener_registration_script(std::string_view event, std::uint32_t event_id, const EventTarget& target,
                                         std::uint32_t handler);
// The page script that hands the event to the page's listeners with the ids.
std::string event_delivery_script(std::string_view event, const Json& payload, const std::vector<std::uint32_t>& ids);
// Event names: alphanumeric characters, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view event);
inline constexpr std::string_view INVALID_EVENT_NAME =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// ---- the page scripts --------------------------------------------------------

struct PageScriptSettings {
    std::string label;          // the window's (and web view's) label
    std::string invoke_key;
    std::string ipc_origin;     // the origin the backend serves the protocol transport on
    std::string path_separator;
    std::string path_delimiter;
};
// The scripts every page runs before its own, in order.
std::vector<std::string> page_scripts(const PageScriptSettings& settings);

// A JavaScript string literal of the text (single-quoted, every character
// that could end or bend it escaped).
std::string js_string(std::string_view text);

}  // namespace bridge
}  // namespace platform
