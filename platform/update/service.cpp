// The update service: settings, the update check and the verified download.
#include <fmt/format.h>

#include <algorithm>

#include "platform/path.h"
#include "platform/process.h"
#include "platform/update/http.h"
#include "platform/update/signature.h"
#include "platform/json.h"
#include "platform/updater.h"

namespace platform {
namespace {

// Default Accept values for the manifest request and the package download, added only when the
// caller's headers carry no Accept.
constexpr std::string_view ACCEPT_JSON = "application/json";
constexpr std::string_view ACCEPT_OCTETS = "application/octet-stream";
constexpr std::string_view ERR_DECODE_BODY = "error decoding response body: {}";
constexpr std::string_view ERR_SETTING_TYPE = "`{}` must be {}";
constexpr std::string_view ERR_SETTING_MISSING = "missing field `{}`";
constexpr std::string_view ERR_INSTALL_MODE = "unknown variant `{}`, expected one of `basicUi`, `quiet`, `passive`";
// The announced length is a hint for the first allocation only.
constexpr std::size_t PACKAGE_RESERVE_LIMIT = std::size_t{4} << 20;

// Compares header names with "accept" case-insensitively, so a caller's "ACCEPT" or "Accept"
// counts.
bool has_accept(const HttpHeaders& headers) {
    for (const auto& [name, value] : headers) {
        if (name.size() != 6) continue;
        bool same = true;
        for (std::size_t i = 0; i < 6; ++i) same = same && std::tolower(static_cast<unsigned char>(name[i])) == "accept"[i];
        if (same) return true;
    }
    return false;
}

// Takes the headers by value and appends Accept only when none is present, so the caller's own
// Accept always wins.
HttpHeaders with_accept(HttpHeaders headers, std::string_view accept) {
    if (!has_accept(headers)) headers.emplace_back("Accept", std::string(accept));
    return headers;
}

// Builds messages such as "`pubkey` must be a string".
Error setting_error(std::string_view key, std::string_view what) {
    return Error{fmt::format(fmt::runtime(ERR_SETTING_TYPE), key, what)};
}

}  // namespace

// Reads the updater's config section. Only pubkey is required; endpoints, the insecure transport
// flag, stallTimeout and the windows block keep UpdaterSettings' defaults when absent, and the
// first wrong type met ends parsing.
Result<UpdaterSettings> updater_settings_parse(const nlohmann::ordered_json& section) {
    if (!section.is_object()) return std::unexpected(setting_error(UPDATER_PLUGIN_NAME, "an object"));
    UpdaterSettings s;
    if (auto it = section.find("endpoints"); it != section.end()) {
        if (!it->is_array()) return std::unexpected(setting_error("endpoints", "a list of URLs"));
        for (const auto& e : *it) {
            if (!e.is_string()) return std::unexpected(setting_error("endpoints", "a list of URLs"));
            auto url = url_parse(e.get_ref<const std::string&>());
            if (!url) return std::unexpected(url.error());
            s.endpoints.push_back(std::move(*url));
        }
    }
    auto pubkey = section.find("pubkey");
    if (pubkey == section.end()) return fail(fmt::format(fmt::runtime(ERR_SETTING_MISSING), "pubkey"));
    if (!pubkey->is_string()) return std::unexpected(setting_error("pubkey", "a string"));
    s.pubkey = pubkey->get<std::string>();
    if (auto it = section.find("dangerousInsecureTransportProtocol"); it != section.end()) {
        if (!it->is_boolean()) return std::unexpected(setting_error("dangerousInsecureTransportProtocol", "a boolean"));
        s.dangerous_insecure_transport_protocol = it->get<bool>();
    }
    if (auto it = section.find("stallTimeout"); it != section.end()) {
        // stallTimeout must be a JSON integer from 1 to 86400 seconds, so 0 is rejected and so is
        // a float such as 30.0.
        if (!it->is_number_integer() || it->get<std::int64_t>() < 1 || it->get<std::int64_t>() > 86400)
            return std::unexpected(setting_error("stallTimeout", "a number of seconds from 1 to 86400"));
        s.stall_timeout = std::chrono::seconds(it->get<std::int64_t>());
    }
    if (auto it = section.find("windows"); it != section.end()) {
        if (!it->is_object()) return std::unexpected(setting_error("windows", "an object"));
        if (auto mode = it->find("installMode"); mode != it->end()) {
            if (!mode->is_string()) return std::unexpected(setting_error("installMode", "a string"));
            const auto& m = mode->get_ref<const std::string&>();
            // Names are case-sensitive, so "Quiet" is reported as an unknown variant.
            if (m == "basicUi") s.install_mode = InstallMode::BasicUi;
            else if (m == "quiet") s.install_mode = InstallMode::Quiet;
            else if (m == "passive") s.install_mode = InstallMode::Passive;
            else return fail(fmt::format(fmt::runtime(ERR_INSTALL_MODE), m));
        }
        if (auto args = it->find("installerArgs"); args != it->end()) {
            if (!args->is_array()) return std::unexpected(setting_error("installerArgs", "a list of strings"));
            for (const auto& a : *args) {
                if (!a.is_string()) return std::unexpected(setting_error("installerArgs", "a list of strings"));
                s.installer_args.push_back(a.get<std::string>());
            }
        }
    }
    // The https rule is checked only after every field is read, so a type error elsewhere is
    // reported before an http endpoint; the rule is skipped entirely when
    // dangerousInsecureTransportProtocol is true.
    if (!s.dangerous_insecure_transport_protocol)
        for (const auto& e : s.endpoints)
            if (e.scheme() != "https") return fail(std::string(ERR_INSECURE_ENDPOINT));
    return s;
}

namespace {
// When the plugin has no config section, a null JSON value is parsed instead; it fails the object
// check, so a missing section is an error that names the plugin.
Result<UpdaterSettings> settings_of(const AppHandle& app) {
    const auto& plugins = app_context(app).config.plugins;
    auto it = plugins.find(UPDATER_PLUGIN_NAME);
    auto parsed = updater_settings_parse(it == plugins.end() ? nlohmann::ordered_json() : *it);
    if (!parsed) return fail(fmt::format(fmt::runtime(ERR_SETTINGS), UPDATER_PLUGIN_NAME, parsed.error().text));
    return parsed;
}
}  // namespace

Plugin updater_plugin() {
    Plugin p;
    p.name = std::string(UPDATER_PLUGIN_NAME);
    // Settings are validated when the plugin starts and stored as shared app state; a bad section
    // makes init fail.
    p.init = [](AppHandle& app) -> Status {
        auto settings = settings_of(app);
        if (!settings) return std::unexpected(settings.error());
        state_manage(app, std::make_shared<UpdaterSettings>(std::move(*settings)));
        return ok();
    };
    return p;
}

Result<Updater> updater_from_config(const AppHandle& app) {
    auto settings = settings_of(app);
    if (!settings) return std::unexpected(settings.error());
    // An updater needs at least one endpoint, even though the settings parser accepts an empty or
    // absent list.
    if (settings->endpoints.empty()) return fail(std::string(ERR_NO_ENDPOINTS));
    auto exe = current_exe();
    // The extract path is the folder holding the running executable; failing to find either the
    // executable or its folder gives the same error.
    auto folder = exe ? path_parent(*exe) : std::nullopt;
    if (!folder) return fail(std::string(ERR_EXTRACT_PATH));
    Updater u;
    u.extract_path = std::move(*folder);
    const auto& ctx = app_context(app);
    u.current_version = ctx.package_info.version;
    u.product_name = ctx.package_info.name;
    u.install.mode = settings->install_mode;
    u.install.installer_args = settings->installer_args;
    auto args = process_args();
    // Drops the first process argument and keeps the rest for the relaunch after install.
    if (!args.empty()) u.install.relaunch_args.assign(args.begin() + 1, args.end());
    // Captures the app handle by value so the cleanup hook stays usable after this function
    // returns.
    u.install.before_exit = [app] { app_cleanup_before_exit(app); };
    u.settings = std::move(*settings);
    return u;
}

// Asks each endpoint in order and stops at the first that yields a valid manifest. Returns an
// empty optional on a 204 answer or when the manifest's version is not greater than the current
// one, and a release otherwise.
Result<std::optional<UpdateRelease>> update_check(const Updater& updater) {
    const std::string marker = bundle_type_marker();
    const std::string current = version_to_string(updater.current_version);
    HttpHeaders headers = with_accept(updater.headers, ACCEPT_JSON);
    std::optional<Error> last_error;
    std::optional<nlohmann::json> raw;
    std::optional<ReleaseManifest> manifest;
    for (const auto& endpoint : updater.settings.endpoints) {
        auto url = endpoint_substitute(endpoint, current, bundle_type_value(marker));
        if (!url) return std::unexpected(url.error());
        std::string body;
        update_detail::HttpSink sink{
            [](long status, std::int64_t) { return status >= 200 && status <= 299; },
            [&body](std::span<const std::uint8_t> chunk) {
                body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                return true;
            }};
        auto status = update_detail::http_get({url->href(), headers, updater.settings.dangerous_insecure_transport_protocol,
                                               updater.settings.stall_timeout},
                                              sink);
        if (!status) {
            // A body that cannot be read ends the check like one that cannot be parsed.
            if (status.error().stage == update_detail::HttpStage::Body) return std::unexpected(status.error().error);
            // Transport failures are remembered and the next endpoint is tried; if no endpoint
            // succeeds, the last such error is returned.
            last_error = status.error().error;
            continue;
        }
        // A non-2xx status moves on without replacing last_error, so an earlier endpoint's failure
        // can still be the one reported.
        if (*status < 200 || *status > 299) continue;
        if (*status == 204) return std::optional<UpdateRelease>{};
        auto json = parse_json(body);
        // Unlike a manifest that fails to interpret, invalid JSON ends the whole check instead of
        // trying the next endpoint.
        if (!json) return fail(fmt::format(fmt::runtime(ERR_DECODE_BODY), json.error().text));
        auto m = manifest_interpret(*json);
        if (!m) {
            last_error = m.error();
            continue;
        }
        last_error.reset();
        raw = std::move(*json);
        manifest = std::move(*m);
        break;
    }
    if (last_error) return std::unexpected(*last_error);
    // Reached when no endpoint produced a manifest and none recorded an error, for example when
    // every answer was outside 2xx.
    if (!manifest) return fail(std::string(ERR_NO_RELEASE));

    // The platform entry is looked up before the version test, so a manifest with no entry for
    // this platform is an error even when it offers no newer version.
    bool newer = version_order(manifest->version, updater.current_version) == std::strong_ordering::greater;
    auto keys = platform_keys(marker);
    auto entry = manifest_entry_for(*manifest, keys);
    if (!entry) return std::unexpected(entry.error());
    if (!newer) return std::optional<UpdateRelease>{};

    UpdateRelease r;
    r.version = manifest->version;
    r.version_text = version_to_string(manifest->version);
    r.current_version = current;
    r.date = manifest->pub_date;
    r.notes = manifest->notes;
    r.download_url = entry->url;
    r.signature = entry->signature;
    r.raw_manifest = std::move(*raw);
    r.headers = updater.headers;
    r.public_key = updater.settings.pubkey;
    r.product_name = updater.product_name;
    r.install = updater.install;
    r.insecure_transport = updater.settings.dangerous_insecure_transport_protocol;
    r.stall_timeout = updater.settings.stall_timeout;
    // target is set only for a platforms manifest, to the first key that has an entry; with a
    // fallback manifest it keeps its default.
    if (manifest->platforms)
        for (const auto& key : keys)
            if (std::any_of(manifest->platforms->begin(), manifest->platforms->end(),
                            [&](const auto& e) { return e.first == key; })) {
                r.target = key;
                break;
            }
    return std::optional<UpdateRelease>(std::move(r));
}

Result<std::vector<std::uint8_t>> update_download(const UpdateRelease& release) {
    // The signature and key are read first so that a prehashed package is
    // hashed while it arrives; their errors still come after the download's.
    if (release.download_url.scheme() != "https" && !(release.insecure_transport && release.download_url.scheme() == "http"))
        return fail(fmt::format(fmt::runtime(ERR_INSECURE_PACKAGE), release.download_url.href()));
    // A failed prepare is kept here and reported only after the download's own errors.
    auto check = update_detail::SignatureCheck::prepare(release.signature, release.public_key);
    std::vector<std::uint8_t> package;
    long status = 0;
    // The status callback records the status and rejects non-2xx answers; the body callback
    // appends each chunk and, for a prehashed signature, feeds it to the hash as it arrives.
    update_detail::HttpSink sink{
        [&](long s, std::int64_t length) {
            status = s;
            if (s < 200 || s > 299) return false;
            // A capacity hint only: the body decides the result and grows
            // the buffer as it arrives.
            if (length > 0) package.reserve(std::min(static_cast<std::uint64_t>(length), std::uint64_t{PACKAGE_RESERVE_LIMIT}));
            return true;
        },
        [&](std::span<const std::uint8_t> chunk) {
            package.insert(package.end(), chunk.begin(), chunk.end());
            if (check && check->prehashed()) check->update(chunk);
            return true;
        }};
    auto got = update_detail::http_get({release.download_url.href(), with_accept(release.headers, ACCEPT_OCTETS),
                                        release.insecure_transport, release.stall_timeout},
                                       sink);
    if (!got) return std::unexpected(got.error().error);
    // A non-2xx answer becomes an error naming the status with its reason, such as 404 Not Found.
    if (*got < 200 || *got > 299)
        return fail(fmt::format("`{}`", fmt::format(fmt::runtime(ERR_DOWNLOAD_STATUS), http_status_text(*got))));
    if (!check) return std::unexpected(check.error());
    // finish checks the whole package, or the running hash for a prehashed signature, before the
    // bytes are returned.
    auto verified = check->finish(package);
    if (!verified) return std::unexpected(verified.error());
    return package;
}

// The returned reference points into error, so it is valid only while error lives.
const std::string& update_error_text(const Error& error) { return error.display(); }

}  // namespace platform
