// NVM access of the older 10-gigabit generations on simulated hosts, in base-driver mode (each
// register access one management call):
// - the Tqe flash read through the host interface: 1024 bytes a command, each sending the
//   1792-byte buffer and reading the header and the data back; management calls per KiB beside
//   the count that sequence makes, and the wall time;
// - the Tqd flash read through its window (tool kernel driver, the window mapped) and over the
//   flash access register's SPI lines (base driver, no window): calls per KiB, wall time and
//   the wall ratio to the host-interface read of the same run;
// - a whole tqb EEPROM image written by the buffered path (the buffer write, then checksum and
//   CRCs) and by the word path (one word write each, then checksum and CRCs): virtual time,
//   management calls, and the word path's ratio to the buffered one.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_open_release.h"
#include "kor_ops_logic.h"
#include "kor_flash_window.h"
#include "kor_os.h"
#include "parvox_i.h"
#include "private/parvox_i_tqe.h"

namespace {

constexpr uint32_t kNvmFlags = 0x60000000;  // EEPROM and flash operations
constexpr uint32_t kReadBytes = 256 * 1024;
// One 1024-byte flash read command: the 1792-byte buffer written (448 dwords), the control
// register read and written to start it, one poll and the status read, the 12-byte header (3
// dwords) and the 1024 data bytes (256 dwords) read back, the firmware-status bit set (a read
// and a write). The semaphores taken around it come on top.
constexpr double kHostIfCallsPerKiB = 448 + 2 + 2 + 3 + 256 + 2;

// The window is read a byte at a time, each read one access; the ownership given up and taken
// again every 4096 bytes comes on top.
constexpr double kWindowCallsPerKiB = 1024;

struct Figures {
    double wall = 0;
    double virtualSeconds = 0;
    double calls = 0;
};

template <typename Step>
bool Measure(Step&& step, Figures* f) {
    const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
    const uint64_t virtual0 = KorGetTimeStamp();
    const double wall0 = bench::Now(CLOCK_MONOTONIC);
    const bool ok = step();
    f->wall = bench::Now(CLOCK_MONOTONIC) - wall0;
    f->virtualSeconds = (KorGetTimeStamp() - virtual0) / 1e9;
    f->calls = (double)(hostsim::kernel::MgmtInvokeCount() - calls0);
    return ok;
}

nlohmann::json Function(uint8_t bus, const char* device) {
    char location[32];
    snprintf(location, sizeof(location), "0000:%02x:00.0", bus);
    return {{"location", location},     {"family", "10g"},     {"device_id", device},
            {"subsystem_id", "0x0001"}, {"driver", "parvoxn"}, {"interface", "vmnic" + std::to_string(bus)}};
}

double gHostIfWallPerKiB = 0;

bool TqdFlashRead(const std::string& root, bool toolDriver) {
    const char* mode = toolDriver ? "window (tool driver)" : "SPI lines (base driver)";
    if (!bench::StartHost(
            root + (toolDriver ? "/tqd-tool" : "/tqd-base"), 1, [](uint8_t bus) { return Function(bus, "0x1528"); },
            toolDriver, toolDriver ? bench::kOsFlagsToolDriver : bench::kOsFlagsDriverless, KorParvoxRegisterModule)) {
        return false;
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
    bool ok = KorInitializeAdapter(bench::Location(1), nullptr, &handle, kNvmFlags) == KOR_SUCCESS;
    uint32_t size = 0;
    ok = ok && KorGetFlashSize(handle, &size) == KOR_SUCCESS && size != 0;
    // The SPI lines move a bit a register access: a smaller read tells the rate.
    const uint32_t bytes = toolDriver ? (size < kReadBytes ? size : kReadBytes) : 16 * 1024;
    std::vector<uint8_t> data(bytes);
    Figures f;
    ok = ok && Measure([&] { return KorMemReadFlashData(handle, 0, bytes, data.data(), nullptr) == KOR_SUCCESS; }, &f);
    if (handle != nullptr) {
        KorReleaseAdapter(handle);
    }
    bench::StopHost(KOR_PARVOX_MODULE_ID);
    if (!ok) {
        printf("Tqd flash read, %s: a step failed\n", mode);
        return false;
    }
    const double kib = bytes / 1024.0;
    printf("Tqd flash through the %s, %.0f KiB\n", mode, kib);
    if (toolDriver) {
        printf("  wall %.3f s  %.1f us/KiB  calls/KiB %.1f (sequence %.0f, ratio %.3f)  virtual %.3f s  "
               "wall/KiB ratio to the host interface %.2f\n",
               f.wall, f.wall * 1e6 / kib, f.calls / kib, kWindowCallsPerKiB, f.calls / kib / kWindowCallsPerKiB,
               f.virtualSeconds, gHostIfWallPerKiB > 0 ? (f.wall / kib) / gHostIfWallPerKiB : 0.0);
    } else {
        printf(
            "  wall %.3f s  %.1f us/KiB  calls/KiB %.1f  virtual %.3f s  wall/KiB ratio to the host interface %.2f\n",
            f.wall, f.wall * 1e6 / kib, f.calls / kib, f.virtualSeconds,
            gHostIfWallPerKiB > 0 ? (f.wall / kib) / gHostIfWallPerKiB : 0.0);
    }
    return true;
}

bool TqeHostInterfaceRead(const std::string& root) {
    if (!bench::StartHost(
            root + "/tqe", 1, [](uint8_t bus) { return Function(bus, "0x1563"); }, false, bench::kOsFlagsDriverless,
            KorParvoxRegisterModule)) {
        return false;
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
    bool ok = KorInitializeAdapter(bench::Location(1), nullptr, &handle, kNvmFlags) == KOR_SUCCESS;
    std::vector<uint8_t> data(kReadBytes);
    Figures f;
    ok = ok &&
         Measure(
             [&] {
                 return _KorParvoxHostIfReadFlashData(handle, 0, kReadBytes, data.data(), nullptr, 100) == KOR_SUCCESS;
             },
             &f);
    if (handle != nullptr) {
        KorReleaseAdapter(handle);
    }
    bench::StopHost(KOR_PARVOX_MODULE_ID);
    if (!ok) {
        printf("Tqe host-interface read: a step failed\n");
        return false;
    }
    const double kib = kReadBytes / 1024.0;
    gHostIfWallPerKiB = f.wall / kib;
    printf("Tqe flash through the host interface, %u KiB in 1024-byte commands (base driver)\n", kReadBytes / 1024);
    printf("  wall %.3f s  %.1f us/KiB  calls/KiB %.1f (sequence %.1f, ratio %.3f)  virtual %.3f s\n", f.wall,
           f.wall * 1e6 / kib, f.calls / kib, kHostIfCallsPerKiB, f.calls / kib / kHostIfCallsPerKiB, f.virtualSeconds);
    return true;
}

bool TqbImageWrite(const std::string& root) {
    if (!bench::StartHost(
            root + "/tqb", 1, [](uint8_t bus) { return Function(bus, "0x10FB"); }, false, bench::kOsFlagsDriverless,
            KorParvoxRegisterModule)) {
        return false;
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
    bool ok = KorInitializeAdapter(bench::Location(1), nullptr, &handle, kNvmFlags) == KOR_SUCCESS;
    uint32_t words = 0;
    ok = ok && KorGetEepromSize(handle, &words) == KOR_SUCCESS && words != 0;
    std::vector<uint16_t> image(words);
    ok = ok && KorReadEepromBuffer16(handle, 0, words, image.data()) == KOR_SUCCESS;
    Figures buffered;
    Figures byWord;
    // Each pass changes the ETrack words, so both write a new image over the whole EEPROM.
    image[0x2D] ^= 0x0101;
    ok = ok && Measure(
                   [&] {
                       return KorWriteShadowRamBuffer16(handle, 0, words, image.data()) == KOR_SUCCESS &&
                              KorUpdateEepromChecksumAndCrc(handle) == KOR_SUCCESS;
                   },
                   &buffered);
    image[0x2D] ^= 0x0101;
    ok = ok && Measure(
                   [&] {
                       for (uint32_t i = 0; i < words; ++i) {
                           if (KorWriteEeprom16(handle, i, image[i]) != KOR_SUCCESS) {
                               return false;
                           }
                       }
                       return KorUpdateEepromChecksumAndCrc(handle) == KOR_SUCCESS;
                   },
                   &byWord);
    std::vector<uint16_t> back(words);
    ok = ok && KorReadEepromBuffer16(handle, 0, words, back.data()) == KOR_SUCCESS && back[0x2D] == image[0x2D];
    if (handle != nullptr) {
        KorReleaseAdapter(handle);
    }
    bench::StopHost(KOR_PARVOX_MODULE_ID);
    if (!ok) {
        printf("tqb image write: a step failed\n");
        return false;
    }
    printf("tqb EEPROM image, %u words (base driver)\n", words);
    printf("  buffered path  virtual %.3f s  wall %.3f s  calls/word %.2f\n", buffered.virtualSeconds, buffered.wall,
           buffered.calls / words);
    printf("  word path      virtual %.3f s  wall %.3f s  calls/word %.2f  virtual ratio to buffered %.2f\n",
           byWord.virtualSeconds, byWord.wall, byWord.calls / words,
           buffered.virtualSeconds > 0 ? byWord.virtualSeconds / buffered.virtualSeconds : 0.0);
    return true;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_tengig_nvm_XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root == nullptr) {
        perror("mkdtemp");
        return 1;
    }
    const bool ok =
        TqeHostInterfaceRead(root) && TqdFlashRead(root, true) && TqdFlashRead(root, false) && TqbImageWrite(root);
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
