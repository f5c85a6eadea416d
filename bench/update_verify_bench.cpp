// Signature verification of a 256 MiB update package: this service against
// `minisign -V` on the same file in the same run, and the peak resident
// memory of downloading and verifying it from a local HTTPS server.
//
//   update_verify_bench            runs everything and prints the figures
//   update_verify_bench --download URL SIGNATURE PUBKEY CAFILE
//                                  (internal) one download in a fresh process
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>

#include "platform/sim/update_sim.h"
#include "platform/updater.h"
#include "tests/updater/update_fixture.h"

namespace {

using namespace update_test;
using Clock = std::chrono::steady_clock;

// 256 << 20 is 268435456 bytes, or 256 MiB; the child's reported size must equal it exactly, or
// main fails.
constexpr std::size_t PACKAGE_SIZE = 256u << 20;
// Each timed step runs this many times, and only the fastest run counts.
constexpr int ROUNDS = 3;

// Returns the process's peak resident set so far, which getrusage reports in KiB on Linux. The
// value only grows, so download_once reads it once before and once after the download.
long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The child's work: argv[2] to argv[5] are the package URL, the signature, the public key and the
// CA file. On failure it writes an error to stderr and returns 1.
int download_once(char** argv) {
    platform::sim::set_extra_ca_file(std::string(argv[5]));
    platform::UpdateRelease release;
    release.download_url = *platform::url_parse(argv[2]);
    release.signature = argv[3];
    release.public_key = argv[4];
    long before = peak_rss_kib();
    auto start = Clock::now();
    auto got = platform::update_download(release);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!got) {
        std::fprintf(stderr, "download failed: %s\n", got.error().text.c_str());
        return 1;
    }
    // main parses this line with the matching format "%ld %ld %zu %lf".
    std::printf("%ld %ld %zu %.3f\n", before, peak_rss_kib(), got->size(), seconds);
    return 0;
}

// Returns the fastest of ROUNDS runs, so a run slowed by other work on the machine does not set
// the figure.
template <class F>
double best_seconds(F f) {
    double best = 1e9;
    for (int i = 0; i < ROUNDS; ++i) {
        auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // The same executable serves as the download child when it is started with exactly five
    // arguments after the program name.
    if (argc == 6 && std::string(argv[1]) == "--download") return download_once(argv);
    if (sodium_init() < 0) return 1;

    TempDir dir;
    std::string package(PACKAGE_SIZE, '\0');
    // The seed's first byte is 7 and the rest are zero, so the deterministic generator makes the
    // same package on every run.
    unsigned char seed[randombytes_SEEDBYTES] = {7};
    randombytes_buf_deterministic(package.data(), package.size(), seed);
    package[0] = 'M';
    package[1] = 'Z';
    write_file(dir / "package.exe", package);
    MinisignKey key;
    const std::string signature = key.sign(dir / "package.exe");
    const std::string pubkey = key.pubkey();
    const double mib = static_cast<double>(PACKAGE_SIZE) / (1u << 20);

    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
    // Aborts on a failed check, so no speed is ever printed for a verification that did not
    // succeed.
    double ours = best_seconds([&] {
        if (!platform::update_verify_signature(bytes, signature, pubkey)) std::abort();
    });
    // minisign reads the public key file, the package and the .minisig signature file beside it;
    // -q keeps its output quiet.
    const std::string cli = "minisign -V -q -p " + quote(key.pub_file()) + " -m " + quote(dir / "package.exe") +
                            " -x " + quote(dir / "package.exe.minisig");
    double tool = best_seconds([&] { sh(cli); });
    std::printf("verify %.0f MiB (prehashed), best of %d:\n", mib, ROUNDS);
    std::printf("  update service  %8.1f MiB/s  (%.3f s)\n", mib / ours, ours);
    std::printf("  minisign -V     %8.1f MiB/s  (%.3f s, file from the page cache, process start included)\n",
                mib / tool, tool);
    // A ratio above 1 means the service is faster: minisign at 1.0 s and the service at 0.5 s give
    // 2.00.
    std::printf("  ratio service/minisign  %.2f\n", tool / ours);

    // Download and verify in a fresh process, so its peak is this work's.
    TestCa ca;
    HttpsServer server(ca);
    server.put("/package.exe", package);
    package.clear();
    package.shrink_to_fit();
    // Runs this executable again through /proc/self/exe with the download arguments. The signature
    // and public key go in unquoted, so each must be a single word to arrive as argv[3] and
    // argv[4].
    const std::string command = quote(fs::read_symlink("/proc/self/exe")) + " --download " +
                                quote(server.url("/package.exe")) + " " + signature + " " + pubkey + " " +
                                quote(ca.ca_file());
    auto out = sh(command);
    long before = 0, peak = 0;
    std::size_t size = 0;
    double seconds = 0;
    if (std::sscanf(out.c_str(), "%ld %ld %zu %lf", &before, &peak, &size, &seconds) != 4 || size != PACKAGE_SIZE) {
        std::fprintf(stderr, "unexpected download result: %s\n", out.c_str());
        return 1;
    }
    const double package_kib = static_cast<double>(PACKAGE_SIZE) / 1024;
    std::printf("download and verify %.0f MiB from the local server: %.2f s (%.1f MiB/s)\n", mib, seconds, mib / seconds);
    std::printf("  peak resident memory %.1f MiB = %.3f x package (%.1f MiB before the download)\n", peak / 1024.0,
                peak / package_kib, before / 1024.0);
    // 1.2 times 262144 KiB is about 314573 KiB, or roughly 307 MiB.
    std::printf("  target: peak under 1.2 x package: %s\n", peak < 1.2 * package_kib ? "met" : "NOT met");
    return 0;
}
