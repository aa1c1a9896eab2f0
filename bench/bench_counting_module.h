// What the register-count benchmarks share: their own adapter module, which claims the
// functions on a run of buses, maps one BAR of each and reaches its registers through wrappers
// that count every register read and write; the simulated host started with the OS layer on it,
// with or without the tool kernel driver; and the monotonic clock and counted step the
// measurements are taken with. What differs between the benchmarks (the family's module, the
// buses, the MAC type, the BAR and the window mapped) is the CountingModule they register.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "vosk_mac_types.h"
#include "host/host.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "seam/host_paths.h"

namespace bench {

constexpr uint32_t kCountingOsFlags = 0x01000001;  // quiet, base drivers only (the tool driver is connected after)
constexpr uint32_t kCountingWindow = 0x20000;      // the register window mapped of each function
constexpr uint32_t kMemoryBar = 2;                 // the BAR type of a memory-mapped register window

// The counting module's parameters.
struct CountingModule {
    KOR_MODULE_ID module = KOR_TREMIX_MODULE_ID;
    uint8_t firstBus = 0;  // claims the functions on buses firstBus .. firstBus + buses - 1
    uint8_t buses = 1;
    KOR_MAC_TYPE macType = 0;
    bool setsAdapterMacType = false;  // also stores the MAC type in the adapter it opens
    uint32_t barIndex = 0;
    uint32_t barType = kMemoryBar;
    uint32_t window = kCountingWindow;
};

// The module registered now, and the register calls counted since the last reset.
inline CountingModule gCountingModule;
inline uint64_t gRegisterCalls = 0;

namespace counting {

inline KOR_STATUS _Read(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    gRegisterCalls++;
    *value = KorReadRegister32Ex(adapter, adapter->RegisterBase + offset);
    return KOR_SUCCESS;
}
inline KOR_STATUS _Write(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    gRegisterCalls++;
    return KorWriteRegister32Ex(adapter, adapter->RegisterBase + offset, value) ? KOR_SUCCESS : 1;
}
inline bool _Claims(KOR_DEVICE_LOCATION location) {
    return location.Bus >= gCountingModule.firstBus && location.Bus - gCountingModule.firstBus < gCountingModule.buses;
}
inline KOR_STATUS _MacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    *macType = _Claims(location) ? gCountingModule.macType : 0;
    return KOR_SUCCESS;
}
inline KOR_STATUS _Initialize(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle, uint32_t) {
    if (!_Claims(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (gCountingModule.setsAdapterMacType) {
        adapter->MacType = gCountingModule.macType;
    }
    const uint64_t physical =
        device != nullptr ? KorGetDeviceBarAddress(device, gCountingModule.barIndex, gCountingModule.barType) : 0;
    void* mapped = nullptr;
    uint32_t length = gCountingModule.window;
    if (physical == 0 || KorMmapAddress(&mapped, physical, &length) != KOR_SUCCESS) {
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    adapter->RegisterBase = (uintptr_t)mapped;
    adapter->Operations.ReadMacRegister32 = _Read;
    adapter->Operations.WriteMacRegister32 = _Write;
    return KOR_SUCCESS;
}
inline bool _Present() { return true; }
inline uint32_t _InterfaceVersion() { return KorModuleInterfaceVersions[gCountingModule.module]; }
inline const KOR_MODULE_INTERFACE kInterface = {_Claims, nullptr,  _MacType,          _Initialize, nullptr,
                                                nullptr, _Present, _InterfaceVersion, nullptr,     nullptr};

}  // namespace counting

inline void RegisterCountingModule(const CountingModule& module) {
    gCountingModule = module;
    _KorRegisterModule(module.module, &counting::kInterface);
}
inline void UnregisterCountingModule() { _KorRegisterModule(gCountingModule.module, nullptr); }

// Makes the host at `host` from `description`, starts the OS layer on it (connecting the tool
// kernel driver when `toolDriver`) and registers `module`. Says on stdout which step failed.
inline bool StartCountingHost(const std::string& host, const nlohmann::json& description, bool toolDriver,
                              const CountingModule& module) {
    hostsim::Host::create(host, description);
    KorSeamSetHostRoot(host.c_str());
    if (KorInitializeOsEx(kCountingOsFlags) != KOR_SUCCESS) {
        printf("OS layer start failed\n");
        return false;
    }
    if (toolDriver) {
        if (KorInitializeZtDriverConnection(false) != KOR_SUCCESS) {
            printf("tool driver connection failed\n");
            KorExitOs();
            return false;
        }
        _KorOsSpecSetZtDriverMode();
    }
    RegisterCountingModule(module);
    return true;
}

// Undoes StartCountingHost (the adapters opened on it released first).
inline void StopCountingHost(bool toolDriver) {
    UnregisterCountingModule();
    if (toolDriver) {
        _KorOsSpecExitZtDriver();
    }
    KorExitOs();
}

// Runs `run` in a scratch directory /tmp/NAME.XXXXXX, first with the registers through the base
// driver and then through the tool kernel driver, and removes the directory. The exit status.
inline int RunBaseThenToolDriver(const char* name, bool (*run)(const std::string& dir, bool toolDriver)) {
    std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return 1;
    }
    const bool ok = run(pattern, false) && run(pattern, true);
    std::filesystem::remove_all(pattern);
    return ok ? 0 : 1;
}

inline double Now() {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// One measured step: its wall time and the register calls it made.
struct Counted {
    double wall = 0;
    uint64_t calls = 0;
};

// Runs `step` with the register count reset, fills `counted` and returns what `step` returned.
template <typename Step>
auto CountCalls(Step&& step, Counted* counted) {
    gRegisterCalls = 0;
    const double start = Now();
    auto result = step();
    counted->wall = Now() - start;
    counted->calls = gRegisterCalls;
    return result;
}

}  // namespace bench
