// Answers over the two transports: HTTP responses of the IPC origin and
// scripts evaluated in the calling page.
#include <fmt/format.h>

#include "platform/bridge.h"
#include "platform/bridge/internal.h"

namespace platform::bridge {

namespace {

constexpr std::string_view ALLOW_ORIGIN_HEADER = "Access-Control-Allow-Origin";
constexpr std::string_view EXPOSE_HEADERS_HEADER = "Access-Control-Expose-Headers";
constexpr int STATUS_OK = 200;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A request that is itself the channel fetch command, or that is marked blocked, is answered by an
// evaluated runCallback script rather than a channel.
bool may_use_channel(const BridgeRequest& request) {
    return request.command != CHANNEL_FETCH_COMMAND && !request.blocked;
}

}  // namespace

// Returns the text as a single-quoted JavaScript literal; for example, a'b becomes 'a\'b'. Angle
// brackets are escaped so the literal cannot close an enclosing script element. Other control
// bytes and DEL become \xNN escapes. Bytes from 0x80 up are copied unchanged, so UTF-8 text stays
// UTF-8.
std::string js_string(std::string_view text) {
    std::string out = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\'': out += "\\'"; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '<': out += "\\x3c"; break;
            case '>': out += "\\x3e"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += fmt::format("\\x{:02x}", c);
                } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
                    // The line and paragraph separators.
                    out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
                    // U+2028 and U+2029 end a line inside string literals of older JavaScript
                    // engines. Their two continuation bytes were consumed together with the lead
                    // byte.
                    i += 2;
                } else {
                    out.push_back(char(c));
                }
        }
    }
    out.push_back('\'');
    return out;
}

// Any origin may read the answer. RESPONSE_HEADER must be exposed because a cross-origin fetch
// otherwise hides it from readAnswer, which needs it to choose between the callback and the error
// id.
void add_cors_headers(IpcHttpResponse& response) {
    response.headers.push_back({std::string(ALLOW_ORIGIN_HEADER), "*"});
    response.headers.push_back({std::string(EXPOSE_HEADERS_HEADER), std::string(RESPONSE_HEADER)});
}

IpcHttpResponse protocol_text_response(int status, std::string_view text) {
    IpcHttpResponse response;
    response.status = status;
    response.headers.push_back({std::string(CONTENT_TYPE_HEADER), std::string(TEXT_TYPE)});
    response.body = bytes_of(text);
    add_cors_headers(response);
    return response;
}

// The status is 200 for every kind, failures included. Success and failure differ only in the
// RESPONSE_HEADER value.
IpcHttpResponse answer_over_protocol(const BridgeAnswer& answer) {
    IpcHttpResponse response;
    response.status = STATUS_OK;
    auto set = [&](std::string_view type, std::string_view outcome) {
        response.headers.push_back({std::string(CONTENT_TYPE_HEADER), std::string(type)});
        response.headers.push_back({std::string(RESPONSE_HEADER), std::string(outcome)});
    };
    switch (answer.kind) {
        case BridgeAnswer::Kind::Json:
            response.body = bytes_of(answer.json);
            set(JSON_TYPE, RESPONSE_OK);
            break;
        case BridgeAnswer::Kind::Bytes:
            response.body = answer.bytes;
            set(OCTET_STREAM, RESPONSE_OK);
            break;
        case BridgeAnswer::Kind::Failure:
            response.body = bytes_of(answer.failure.dump());
            set(JSON_TYPE, RESPONSE_ERROR);
            break;
    }
    add_cors_headers(response);
    return response;
}

// The argument is inserted as it stands, so it must already be a JavaScript expression, such as
// JSON text or a bytes_array literal.
std::string run_callback_script(std::uint32_t id, std::string_view argument) {
    return fmt::format("window[{}].runCallback({}, {})", js_string(BRIDGE_GLOBAL), id, argument);
}

// Writes the bytes as an array literal of decimal numbers: bytes 1, 2, 3 give [1,2,3], and no
// bytes give [].
std::string bytes_array(const Bytes& bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(',');
        out += std::to_string(bytes[i]);
    }
    out.push_back(']');
    return out;
}

// A failure always runs the error id by script. Bytes go by channel when allowed, else as an array
// literal.
void answer_over_web_message(WebViewBridge& webview, const BridgeRequest& request, const BridgeAnswer& answer) {
    switch (answer.kind) {
        case BridgeAnswer::Kind::Failure:
            (void)webview.eval(run_callback_script(request.error, answer.failure.dump()));
            return;
        case BridgeAnswer::Kind::Bytes:
            if (may_use_channel(request)) channel_send(webview, request.callback, answer.bytes);
            else (void)webview.eval(run_callback_script(request.callback, bytes_array(answer.bytes)));
            return;
        case BridgeAnswer::Kind::Json: {
            // Only the first character is checked: "{…}" or "[…]" counts as structured, while
            // "42", "null" or a quoted string is evaluated inline.
            bool structured = !answer.json.empty() && (answer.json.front() == '{' || answer.json.front() == '[');
            if (may_use_channel(request) && structured) channel_send(webview, request.callback, answer.json);
            else (void)webview.eval(run_callback_script(request.callback, answer.json));
            return;
        }
    }
}

}  // namespace platform::bridge
