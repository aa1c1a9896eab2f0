// The gigabit NVM through the gigabit module itself, on a simulated host in virtual time, in both
// modes (registers through the base driver, and through the tool kernel driver):
// - gqai 0x1521's EEPROM read word by word: register calls per word beside the EEPROM read
//   register's floor (one write that starts the read, one read that finds it done);
// - the EEPROM image writer with a few words changed: EEPROM words written per changed word
//   (the floor is 1, the checksum word it recomputes counted apart);
// - gqab 0x1533's whole flash read: FLSW register calls per KiB beside the floor of two calls a
//   dword (a data read, and the control read that finds the cycle done);
// - gqab's combo update by the update tool's own run with -u, in a child process each pass on a
//   fresh host: wall and CPU time and peak resident memory, beside a plain copy of the image
//   file (the reference, measured in the same run).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_child_run.h"
#include "bench_file_copy.h"
#include "commands/image_command.h"
#include "host/host.h"
#include "kor_adapter.h"
#include "kor_adapter_modules.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "run/lumora_run.h"
#include "seam/host_paths.h"

namespace {

using bench::CopySeconds;
using bench::Now;

constexpr uint32_t kOsFlags = 0x01000001;      // quiet, driverless (the tool driver connected after)
constexpr uint32_t kOpenFlags = 0x60000000;    // the EEPROM and flash operations
constexpr const char* kGqab = "0000:30:00.0";  // the gigabit preset's gqab
constexpr uint8_t kGqaiBus = 0x18;
constexpr uint8_t kGqabBus = 0x30;
constexpr double kEerdFloor = 2;
constexpr double kFlswFloorPerKib = 2 * 1024 / 4.0;
constexpr uint32_t kFlswFirst = 0x12048;  // control, data and burst count
constexpr uint32_t kFlswLast = 0x12050;
constexpr uint32_t kChangedWords = 4;
constexpr uint32_t kFirstChangedWord = 0x200;  // a plain data area, outside what the writer keeps
constexpr int kPasses = 3;

// ---- Counting wrappers around the module's own slots --------------------------------------------
decltype(KOR_ADAPTER_OPERATIONS::ReadMacRegister32) gRead = nullptr;
decltype(KOR_ADAPTER_OPERATIONS::WriteMacRegister32) gWrite = nullptr;
decltype(KOR_ADAPTER_OPERATIONS::WriteEeprom16) gWriteWord = nullptr;
uint64_t gCalls = 0;
uint64_t gFlswCalls = 0;
uint64_t gWordsWritten = 0;

void CountOffset(uint32_t offset) {
    gCalls++;
    if (offset >= kFlswFirst && offset <= kFlswLast) {
        gFlswCalls++;
    }
}
KOR_STATUS CountedRead(KOR_ADAPTER_HANDLE h, uint32_t offset, uint32_t* value) {
    CountOffset(offset);
    return gRead(h, offset, value);
}
KOR_STATUS CountedWrite(KOR_ADAPTER_HANDLE h, uint32_t offset, uint32_t value) {
    CountOffset(offset);
    return gWrite(h, offset, value);
}
KOR_STATUS CountedWordWrite(KOR_ADAPTER_HANDLE h, uint32_t word, uint16_t value) {
    gWordsWritten++;
    return gWriteWord(h, word, value);
}

// Puts the counters in the adapter's register and word-write slots (the module's own stay
// underneath; a later slot filling would put them back, which none of the steps does).
void Count(KOR_ADAPTER_HANDLE h) {
    KOR_ADAPTER_OPERATIONS& ops = _KorGetAdapterFromHandle(h)->Operations;
    gRead = ops.ReadMacRegister32;
    gWrite = ops.WriteMacRegister32;
    gWriteWord = ops.WriteEeprom16;
    ops.ReadMacRegister32 = CountedRead;
    ops.WriteMacRegister32 = CountedWrite;
    ops.WriteEeprom16 = CountedWordWrite;
}

nlohmann::json Description() {
    nlohmann::json d = hostsim::Host::preset("gigabit");
    d["settings"]["time_mode"] = "virtual";
    d["settings"]["tool_driver"] = {{"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
    nlohmann::json kept = nlohmann::json::array();
    for (const nlohmann::json& f : d["functions"]) {
        if (f["location"] == "0000:18:00.0" || f["location"] == kGqab) {
            kept.push_back(f);
        }
    }
    d["functions"] = kept;
    return d;
}

bool StartOs(const std::string& host, bool toolDriver) {
    setenv("HOSTSIM_DIR", host.c_str(), 1);
    KorSeamSetHostRoot(host.c_str());
    if (KorInitializeOsEx(kOsFlags) != KOR_SUCCESS || KorRegisterAdapterModules() != KOR_SUCCESS) {
        return false;
    }
    if (toolDriver) {
        if (KorInitializeZtDriverConnection(false) != KOR_SUCCESS) {
            return false;
        }
        _KorOsSpecSetZtDriverMode();
    }
    return true;
}

void StopOs(bool toolDriver) {
    if (toolDriver) {
        _KorOsSpecExitZtDriver();
    }
    KorExitOs();
}

KOR_ADAPTER_HANDLE OpenAt(uint8_t bus) {
    KOR_DEVICE_LOCATION at = {};
    at.Bus = bus;
    KOR_ADAPTER_HANDLE h = nullptr;
    return KorInitializeAdapter(at, nullptr, &h, kOpenFlags) == KOR_SUCCESS ? h : nullptr;
}

// The in-process figures of one mode.
bool Measure(const std::string& host, bool toolDriver) {
    hostsim::Host::create(host, Description());
    if (!StartOs(host, toolDriver)) {
        printf("the OS layer did not start\n");
        return false;
    }
    bool ok = true;
    KOR_ADAPTER_HANDLE gqai = OpenAt(kGqaiBus);
    KOR_ADAPTER_HANDLE gqab = OpenAt(kGqabBus);
    ok = gqai != nullptr && gqab != nullptr;
    uint32_t words = 0;
    ok = ok && KorGetEepromSize(gqai, &words) == KOR_SUCCESS && words != 0;

    // The EEPROM read, word by word.
    std::vector<uint16_t> image(words);
    double readWall = 0, callsPerWord = 0;
    if (ok) {
        Count(gqai);
        gCalls = 0;
        const double start = Now(CLOCK_MONOTONIC);
        for (uint32_t i = 0; i < words && ok; i++) {
            ok = KorReadEeprom16(gqai, i, &image[i]) == KOR_SUCCESS;
        }
        readWall = Now(CLOCK_MONOTONIC) - start;
        callsPerWord = (double)gCalls / words;
    }

    // The image writer with a few words changed.
    uint64_t written = 0;
    if (ok) {
        // The writer is given the device's words as they are (as the update road does), so that
        // it can leave the unchanged ones alone.
        std::vector<uint16_t> current = image;
        for (uint32_t i = 0; i < kChangedWords; i++) {
            image[kFirstChangedWord + i] ^= 0x5A5A;
        }
        gWordsWritten = 0;
        ok = KorWriteEepromImage(gqai, image.data(), words, 1, current.data()) == KOR_SUCCESS;
        written = gWordsWritten;
    }

    // gqab's whole flash through the module's flash read.
    double flashKib = 0, flashWall = 0, flswPerKib = 0;
    if (ok) {
        Count(gqab);
        uint32_t size = 0;
        KorGetFlashSize(gqab, &size);
        std::vector<uint8_t> flash(size != 0 ? size : 2u << 20);
        uint32_t length = (uint32_t)flash.size();
        gFlswCalls = 0;
        const double start = Now(CLOCK_MONOTONIC);
        ok = KorReadFlashImage(gqab, flash.data(), &length) == KOR_SUCCESS && length != 0;
        flashWall = Now(CLOCK_MONOTONIC) - start;
        flashKib = length / 1024.0;
        flswPerKib = flashKib > 0 ? gFlswCalls / flashKib : 0;
    }
    for (KOR_ADAPTER_HANDLE h : {gqai, gqab}) {
        if (h != nullptr) {
            KorReleaseAdapter(h);
        }
    }
    StopOs(toolDriver);
    const char* mode = toolDriver ? "tool driver" : "base driver";
    if (!ok) {
        printf("%s: a step failed\n", mode);
        return false;
    }
    printf("%s:\n", mode);
    printf("  gqai EEPROM read   %5u words  calls/word %6.2f (EERD floor %.0f: one write, one read; ratio %.3f)  "
           "%.2f us/word\n",
           words, callsPerWord, kEerdFloor, callsPerWord / kEerdFloor, readWall * 1e6 / words);
    printf("  gqai image write   %u words changed: %llu words written, %.2f per changed word (floor 1; with the "
           "checksum word %.2f)\n",
           kChangedWords, (unsigned long long)written, (double)written / kChangedWords,
           (double)written / (kChangedWords + 1));
    printf("  gqab flash read    %.0f KiB  FLSW calls/KiB %.1f (floor %.0f: two a dword; ratio %.3f)  %.3f s\n",
           flashKib, flswPerKib, kFlswFloorPerKib, flswPerKib / kFlswFloorPerKib, flashWall);
    return true;
}

// ---- The combo update, in a child process -------------------------------------------------------
struct Figures {
    bool ok = false;
    uint32_t code = 0;
    double wall = 0;
    double cpu = 0;
    double peakRssKib = 0;
    double baseRssKib = 0;
};

double RssKib() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_maxrss;
}

uint32_t RunTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return LumoraMain((int)args.size(), argv.data());
}

Figures Update(const std::string& host, const std::string& config, bool toolDriver) {
    Figures f;
    if (chdir(host.c_str()) != 0 || !StartOs(host, false)) {
        return f;
    }
    std::vector<std::string> args = {"lumoran64e", "-u",     "-c", config,
                                     "-location",  "00:048", "-l", host + "/update.log"};
    if (toolDriver) {
        args.push_back("-debug_zt_driver");
    }
    f.baseRssKib = RssKib();
    const double wall0 = Now(CLOCK_MONOTONIC);
    const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    f.code = RunTool(args);
    f.wall = Now(CLOCK_MONOTONIC) - wall0;
    f.cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    f.peakRssKib = RssKib();
    KorExitOs();
    std::ifstream log(host + "/update.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    f.ok = f.code == 0 && text.find("\tFlash update successful.\n") != std::string::npos;
    return f;
}

Figures InChild(const std::string& pristine, const std::string& host, const std::string& config, bool toolDriver) {
    return bench::RunInChild<Figures>(pristine, host,
                                      [&](const std::string& h) { return Update(h, config, toolDriver); });
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_gigabit_nvm.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    bool ok = Measure(root + "/base", false) && Measure(root + "/tool", true);

    // The combo image for gqab, made from a host as the update finds it.
    const std::string pristine = root + "/pristine";
    hostsim::Host::create(pristine, Description());
    const std::string image = root + "/combo.bin";
    std::ostringstream out, err;
    ok = ok && hostsim::runImageCommand({"image", pristine, kGqab, "--raw", "--nvm-version", "1.64", "--etrack",
                                         "0x80000D60", "--fw-version", "3.20", "-o", image},
                                        out, err) == 0;
    const std::string config = root + "/update.cfg";
    {
        std::ofstream cfg(config);
        cfg << "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: 1E6C\n\tDEVICE: 1533\n"
               "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: "
            << image << "\nEND DEVICE\n";
    }
    double copy = -1;
    for (int pass = 0; ok && pass < kPasses; ++pass) {
        const double t = CopySeconds(image, root + "/copy.bin");
        if (t >= 0 && (copy < 0 || t < copy)) {
            copy = t;
        }
    }
    const double imageKib = ok ? (double)std::filesystem::file_size(image) / 1024.0 : 0;
    if (ok) {
        printf("reference: plain copy of the %.0f KiB combo image, best of %d: %.4f s\n", imageKib, kPasses, copy);
    }
    for (const bool toolDriver : {false, true}) {
        Figures best;
        for (int pass = 0; ok && pass < kPasses; ++pass) {
            const Figures f = InChild(pristine, root + "/update", config, toolDriver);
            if (!f.ok) {
                printf("combo update failed (exit %u); see %s/update\n", f.code, root.c_str());
                return 1;
            }
            if (!best.ok || f.wall < best.wall) {
                best = f;
            }
        }
        if (ok) {
            printf("gqab combo update (lumoran64e -u), %s, best of %d: wall %.3f s  cpu %.3f s  peak RSS %.1f MiB "
                   "(%.1f MiB before; growth %.2fx the image)\n    ratio to the plain copy: wall %.1f\n",
                   toolDriver ? "tool driver" : "base driver", kPasses, best.wall, best.cpu, best.peakRssKib / 1024.0,
                   best.baseRssKib / 1024.0, (best.peakRssKib - best.baseRssKib) / imageKib, best.wall / copy);
        }
    }
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
