// The update service: the release manifest, version rules, the signed
// package download and the installer step.
//
// Threads: everything here may be called on any thread. update_check and
// update_download block the calling thread for the network work (on the
// asynchronous run time that is one worker); update_install runs on the UI
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app.h"
#include "platform/error.h"
#include "platform/semver.h"
#include "platform/url.h"

namespace platform {

// The product token that every request of the update service sends.
inline constexpr std::string_view UPDATER_USER_AGENT = "shell-updater/2.0.0";
// The plug-in's name and the section of the plug-in settings it reads.
inline constexpr std::string_view UPDATER_PLUGIN_NAME = "updater";
// A transfer that moves fewer bytes a second than the rate for as long as
// the timeout ends with an error; a slow download that keeps moving is
// never cut off. The timeout is the "stallTimeout" setting (whole seconds).
inline constexpr long UPDATER_STALL_RATE = 64;
inline constexpr std::chrono::seconds UPDATER_STALL_TIMEOUT{180};

// ---- messages -----------------------------------------------------------
inline constexpr std::string_view ERR_NO_ENDPOINTS = "Updater does not have any endpoints set.";
inline constexpr std::string_view ERR_EXTRACT_PATH = "Failed to determine updater package extract path.";
inline constexpr std::string_view ERR_NO_RELEASE = "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view ERR_NO_PLATFORM =
    "None of the fallback platforms `{}` were found in the response `platforms` object";
inline constexpr std::string_view ERR_DOWNLOAD_STATUS = "Download request failed with status: {}";
inline constexpr std::string_view ERR_PUB_DATE = "invalid value for `pub_date`: {}";
inline constexpr std::string_view ERR_NO_URL = "the `url` field was not set on the updater response";
inline constexpr std::string_view ERR_NO_SIGNATURE = "the `signature` field was not set on the updater response";
inline constexpr std::string_view ERR_MINISIGN_ENCODING = "Invalid encoding in minisign data";
inline constexpr std::string_view ERR_KEY_MISMATCH = "The signature was created with a different key than the one provided";
inline constexpr std::string_view ERR_VERIFY_FAILED = "The signature verification failed";
inline constexpr std::string_view ERR_UNSUPPORTED_ALGORITHM =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view ERR_SIGNATURE_TEXT =
    "The signature text `{}` is not valid UTF-8 once decoded: it must be the Base64 of the whole .minisig "
    "file that `minisign -S` wrote for the package";
inline constexpr std::string_view ERR_INSECURE_ENDPOINT =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view ERR_INSECURE_PACKAGE =
    "The update package address must use a secure protocol like `https`: {}";
inline constexpr std::string_view ERR_SETTINGS = "invalid settings in the plugin section `plugins.{}`: {}";
inline constexpr std::string_view ERR_BINARY_FORMAT = "invalid updater binary format";
inline constexpr std::string_view ERR_NOT_IN_ARCHIVE = "binary for the current target not found in the archive";
inline constexpr std::string_view ERR_UNSAFE_ENTRY =
    "the archive entry `{}` would be extracted outside the temporary folder";
inline constexpr std::string_view ERR_INSTALL_UNSUPPORTED =
    "Windows installer packages cannot be installed on this system";

// ---- settings -----------------------------------------------------------
enum class InstallMode { BasicUi, Quiet, Passive };

// The update component's section of the plug-in settings.
struct UpdaterSettings {
    std::vector<Url> endpoints;
    std::string pubkey;
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
    bool dangerous_insecure_transport_protocol = false;
    std::chrono::seconds stall_timeout = UPDATER_STALL_TIMEOUT;
};

// Reads the section; a non-https endpoint is refused unless the insecure
// transport switch is on.
Result<UpdaterSettings> updater_settings_parse(const nlohmann::ordered_json& section);

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct InstallSettings {
    InstallMode mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
    std::vector<std::string> relaunch_args;  // the program's arguments after the program path
    std::function<void()> before_exit;       // the framework's pre-exit clean-up
};

// A point in time of the whole RFC 3339 range (years 0000 to 9999 in any
// offset), in UTC: whole seconds since 1970-01-01 and the nanoseconds into
// that second.
struct UtcTime {
    std::chrono::sys_seconds seconds;
    std::uint32_t nanoseconds = 0;
    friend bool operator==(const UtcTime&, const UtcTime&) = default;
};

// A release that the update check found strictly newer than the running one.
struct UpdateRelease {
    Version version;                     // the new version
    std::string version_text;            // as the parsed version prints it
    std::string current_version;         // the running version
    std::optional<UtcTime> date;         // "pub_date"
    std::optional<std::string> notes;
    Url download_url;
    std::string signature;               // the manifest's signature text
    nlohmann::json raw_manifest;
    HttpHeaders headers;                 // the configured request headers
    std::string public_key;
    std::string product_name;
    InstallSettings install;
    std::string target;                  // the platform key used
    // The transport settings of the check, used again for the download.
    bool insecure_transport = false;
    std::chrono::seconds stall_timeout = UPDATER_STALL_TIMEOUT;
};

struct Updater {
    UpdaterSettings settings;
    Version current_version;
    std::string product_name;
    HttpHeaders headers;
    InstallSettings install;
    std::string extract_path;  // the running program's folder
};

// ---- the service ----------------------------------------------------------
// The update plug-in: its initialisation reads and checks the settings.
Plugin updater_plugin();
// An updater from the application's settings, package information and
// arguments.
Result<Updater> updater_from_config(const AppHandle& app);
// None when no newer release exists. Blocks the calling thread.
Result<std::optional<UpdateRelease>> update_check(const Updater& updater);
// The verified package bytes. Blocks the calling thread.
Result<std::vector<std::uint8_t>> update_download(const UpdateRelease& release);
Status update_verify_signature(std::span<const std::uint8_t> data, std::string_view signature_text,
                               std::string_view public_key_text);
// The display text of any error of the service.
const std::string& update_error_text(const Error& error);
// Starts the installer and ends the process with status 0; returns only an
// error. UI thread.
Status update_install(const UpdateRelease& release, std::span<const std::uint8_t> package);

// ---- the rules, one by one --------------------------------------------------
// The packaging marker stored in the executable and what it names.
std::string bundle_type_marker();
std::optional<std::string> bundle_installer_name(std::string_view marker);  // "msi", none when unknown
std::string bundle_type_value(std::string_view marker);                     // "msi" ... "unknown"
// The keys of "platforms" tried, in order.
std::vector<std::string> platform_keys(std::string_view marker);
// The endpoint with its {{...}} variables filled in.
Result<Url> endpoint_substitute(const Url& endpoint, std::string_view current_version, std::string_view bundle_type);

struct ReleaseManifest {
    Version version;
    std::optional<std::string> notes;
    std::optional<UtcTime> pub_date;
    struct Entry {
        Url url;
        std::string signature;
    };
    std::optional<std::vector<std::pair<std::string, Entry>>> platforms;  // in document order
    std::optional<Entry> fallback;  // top-level "url" and "signature"
};
Result<ReleaseManifest> manifest_interpret(const nlohmann::json& value);
// The entry for the first key present; the error names the keys tried.
Result<ReleaseManifest::Entry> manifest_entry_for(const ReleaseManifest& m, const std::vector<std::string>& keys);
// A time in RFC 3339 form, as UTC.
Result<UtcTime> rfc3339_parse(std::string_view text);
// "404 Not Found"; an unregistered code prints "<unknown status code>".
std::string http_status_text(long code);

enum class PackageFormat { Zip, Nsis, Msi };
Result<PackageFormat> package_format(std::span<const std::uint8_t> bytes);
std::string quote_for_msi_property(std::string_view argument);
std::string quote_for_nsis_arg(std::string_view argument);
std::vector<std::string> msi_arguments(const std::string& package_path, const InstallSettings& install);
std::vector<std::string> nsis_arguments(const InstallSettings& install);
// SYSTEMROOT + "\System32\msiexec.exe", or the bare name.
std::string msiexec_program();

}  // namespace platform

namespace platform::native {

// ---- seams of the update service, defined by each backend -----------------
// An extra certificate-authority file trusted beside the platform's store
// (none outside tests). Any thread.
std::optional<std::string> tls_extra_ca_file();
// A status that answers a request to the URL without any network traffic,
// or none to send it; asked again for every redirect followed. The headless
// backend sends only to the loopback and answers everything else itself.
// Any thread.
std::optional<long> http_answer_locally(const std::string& url);
// Whether this system can run the installer packages. UI thread.
Status installer_supported();
// Starts the installer program with the parameter text, not waiting for
// it and not examining the result. UI thread.
void installer_start(const std::string& program, const std::string& parameters);

}  // namespace platform::native
