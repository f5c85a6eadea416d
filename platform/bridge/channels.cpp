// Values for page callbacks: the inline size rule, the stored results a page
// fetches with the channel fetch command, and channels named by arguments.
#include <sodium.h>

#include <charconv>

#include <fmt/format.h>

#include "platform/bridge.h"
#include "platform/bridge/internal.h"

namespace platform::bridge {

namespace {

// A string is treated as JSON text and an inline candidate when its length is at most
// MAX_INLINE_JSON; any other value is read as Bytes and compared with MAX_INLINE_BYTES. Both
// limits are inclusive, so a value exactly at the limit still goes inline.
bool fits_inline(const StoredValue& value) {
    if (const auto* json = std::get_if<std::string>(&value)) return json->size() <= MAX_INLINE_JSON;
    return std::get<Bytes>(value).size() <= MAX_INLINE_BYTES;
}

// JSON text is spliced into the script as it stands, so it must already be a valid expression.
// Bytes become an array literal wrapped as `new Uint8Array([...]).buffer`, which gives the page an
// ArrayBuffer rather than a typed array.
std::string inline_value(const StoredValue& value) {
    if (const auto* json = std::get_if<std::string>(&value)) return *json;
    return fmt::format("new Uint8Array({}).buffer", bytes_array(std::get<Bytes>(value)));
}

// The page fetches the parked value and hands the result to `then`, a
// function expression of the fetched value.
std::string fetch_script(std::uint32_t stored_id, std::string_view then) {
    // Doubled braces are fmt escapes. For id 42 this yields roughly
    // `window["…"].invoke("plugin:…|fetch", null, {headers: {"Shell-Channel-Id": "42"}})`, with
    // the id sent as decimal text that channel_fetch parses back. A failed fetch is only logged in
    // the page's console.
    return fmt::format("window[{0}].invoke({1}, null, {{headers: {{{2}: {3}}}}}).then({4}).catch(console.error)",
                       js_string(BRIDGE_GLOBAL), js_string(CHANNEL_FETCH_COMMAND), js_string(CHANNEL_ID_HEADER),
                       js_string(std::to_string(stored_id)), then);
}

// Parks the value for the page to fetch; the fetched value reaches the
// callback as `argument`, an expression of `value`. A web view that is gone,
// or a page that is, takes its parked value with it.
void park(WebViewBridge& webview, std::uint64_t page, const StoredValue& value, std::uint32_t callback,
          std::string_view argument) {
    // The value is stored before the script runs, so the id already exists when the page fetches
    // it.
    std::uint32_t id = webview.store(value);
    // `argument` is spliced inside a function whose parameter is named `value`, so it can refer to
    // the fetched value.
    auto then = fmt::format("function (value) {{ {}; }}", run_callback_script(callback, argument));
    // When the script cannot run, nothing will ever fetch the id. Taking the value back keeps it
    // from lingering until the next page commit.
    if (!webview.eval_in_page(page, fetch_script(id, then))) (void)webview.take(id);
}

// A stored result's id: random, never 0, never one in use.
std::uint32_t random_id() {
    // A function-local static runs sodium_init once, even with concurrent first calls.
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();  // no random generator: nothing can be trusted
    // randombytes_random can return 0 or an id already in use; store's loop rejects both.
    return randombytes_random();
}

// `value` is an expression spliced unquoted: value "value" with index 3 gives `{message: value,
// index: 3}`.
std::string channel_message(std::string_view value, std::uint32_t index) {
    return fmt::format("{{message: {}, index: {}}}", value, index);
}

}  // namespace

// An empty `eval` makes every later eval fail with WEBVIEW_GONE instead of calling through.
WebViewBridge::WebViewBridge(std::string label, Eval eval) : label_(std::move(label)), eval_(std::move(eval)) {}

Status WebViewBridge::eval(std::string script) const {
    if (!eval_) return fail(std::string(WEBVIEW_GONE));
    return eval_(std::move(script));
}

// page_ is a generation counter that page_committed raises; callers capture it to target one page.
std::uint64_t WebViewBridge::page() const {
    std::lock_guard lock(mutex_);
    return page_;
}

Status WebViewBridge::eval_in_page(std::uint64_t page, std::string script) const {
    // A script captured for an earlier page fails with PAGE_GONE rather than running in the page
    // that replaced it.
    if (this->page() != page) return fail(std::string(PAGE_GONE));
    return eval(std::move(script));
}

// Clean-ups wait for the next page_committed, run once there, and are then dropped.
void WebViewBridge::at_page_end(std::function<void()> clean_up) {
    std::lock_guard lock(mutex_);
    page_end_.push_back(std::move(clean_up));
}

void WebViewBridge::page_committed() {
    std::vector<std::function<void()>> clean_ups;
    // The swapped-out values are destroyed when this function returns, after the lock is released.
    std::map<std::uint32_t, StoredValue> stored;
    {
        std::lock_guard lock(mutex_);
        ++page_;
        stored.swap(stored_);
        listeners_.clear();
        // Because the list is swapped out first, a clean-up that registers another clean-up adds
        // it for the new page.
        clean_ups.swap(page_end_);
    }
    // Outside the lock: a clean-up may call the bridge again.
    for (auto& clean_up : clean_ups) clean_up();
}

// The whole search for a fresh id runs under the lock, so two concurrent stores cannot pick the
// same id.
std::uint32_t WebViewBridge::store(StoredValue value) {
    std::lock_guard lock(mutex_);
    std::uint32_t id = random_id();
    while (id == 0 || stored_.contains(id)) id = random_id();
    stored_.emplace(id, std::move(value));
    return id;
}

// Taking removes the entry, so each stored value can be fetched at most once; a second fetch of
// the id finds nothing.
std::optional<StoredValue> WebViewBridge::take(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = stored_.find(id);
    if (it == stored_.end()) return std::nullopt;
    StoredValue value = std::move(it->second);
    stored_.erase(it);
    return value;
}

void channel_send(WebViewBridge& webview, std::uint32_t callback, const StoredValue& value) {
    // The page is read once, so the inline and parked paths both target the page that was current
    // at the call.
    std::uint64_t page = webview.page();
    if (fits_inline(value)) (void)webview.eval_in_page(page, run_callback_script(callback, inline_value(value)));
    else park(webview, page, value, callback, "value");
}

// The header must be whole decimal digits fitting in 32 bits. "42" is accepted; "42x", "", "-1"
// and "4294967296" all answer DATA_NOT_FOUND, the same answer as an unknown id.
BridgeAnswer channel_fetch(WebViewBridge& webview, const BridgeRequest& request) {
    auto header = header_get(request.headers, CHANNEL_ID_HEADER);
    if (!header) return BridgeAnswer::error(std::string(MISSING_CHANNEL_ID));
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), id);
    if (ec != std::errc() || end != header->data() + header->size())
        return BridgeAnswer::error(std::string(DATA_NOT_FOUND));
    auto value = webview.take(id);
    if (!value) return BridgeAnswer::error(std::string(DATA_NOT_FOUND));
    // JSON text is answered as JSON and bytes as bytes, both moved out of the value just taken.
    if (auto* json = std::get_if<std::string>(&*value)) return BridgeAnswer::ok_json(std::move(*json));
    return BridgeAnswer::ok_bytes(std::move(std::get<Bytes>(*value)));
}

// The web view is held weakly and its page is captured once, so every message of this channel goes
// to that page only. A null web view gives page 0, and every later send does nothing.
Channel::Channel(std::shared_ptr<WebViewBridge> webview, std::uint32_t id)
    : webview_(webview), page_(webview ? webview->page() : 0), id_(id) {}

// The end marker carries the number of messages sent: after three sends it is `{end: true, index:
// 3}`.
Channel::~Channel() {
    if (auto webview = webview_.lock())
        (void)webview->eval_in_page(page_, run_callback_script(id_, fmt::format("{{end: true, index: {}}}", index_)));
}

void Channel::send(const StoredValue& value) {
    auto webview = webview_.lock();
    // The index advances even when the web view is gone, so indexes stay consecutive and the final
    // index equals the number of sends.
    std::uint32_t index = index_++;
    if (!webview) return;
    if (fits_inline(value))
        (void)webview->eval_in_page(page_, run_callback_script(id_, channel_message(inline_value(value), index)));
    else park(*webview, page_, value, id_, channel_message("value", index));
}

void Channel::send_json(std::string json_text) { send(StoredValue(std::move(json_text))); }

void Channel::send_bytes(Bytes bytes) { send(StoredValue(std::move(bytes))); }

// Only a JSON string of the form "__CHANNEL__:<decimal u32>" is accepted, for example
// "__CHANNEL__:17". A bare prefix, a trailing "17a" or an out-of-range "4294967296" is rejected.
Result<std::unique_ptr<Channel>> channel_from_arg(const std::shared_ptr<WebViewBridge>& webview, const Json& value) {
    // The error text shows the argument as JSON, together with the expected prefix.
    auto invalid = [&] { return fail(fmt::format(fmt::runtime(INVALID_CHANNEL), value.dump(), CHANNEL_PREFIX)); };
    if (!value.is_string()) return invalid();
    std::string_view text = value.get_ref<const std::string&>();
    if (!text.starts_with(CHANNEL_PREFIX)) return invalid();
    text.remove_prefix(CHANNEL_PREFIX.size());
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return invalid();
    // The web view may be null here; Channel then sends nothing.
    return std::make_unique<Channel>(webview, id);
}

}  // namespace platform::bridge
