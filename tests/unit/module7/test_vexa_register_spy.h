// A spy between the module and one adapter's register slots: it records every write, runs
// hooks around writes, answers chosen reads with a value or a failure, and passes everything
// else on to the adapter's own slots.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kor_adapter.h"

namespace vexatest {

struct RegisterSpy {
    KOR_STATUS (*read)(KOR_ADAPTER_HANDLE, uint32_t, uint32_t*) = nullptr;
    KOR_STATUS (*write)(KOR_ADAPTER_HANDLE, uint32_t, uint32_t) = nullptr;
    std::map<uint32_t, uint32_t> answers;  // reads answered with this value
    std::set<uint32_t> failing;            // reads that fail
    std::function<void(uint32_t, uint32_t)> beforeWrite;
    std::function<void(uint32_t, uint32_t)> afterWrite;
    std::vector<std::pair<uint32_t, uint32_t>> writes;

    // Writes to `offset` whose value has `bits` under `mask` (every write with the defaults).
    size_t WritesOf(uint32_t offset, uint32_t mask = 0, uint32_t bits = 0) const {
        size_t n = 0;
        for (const auto& w : writes) {
            n += w.first == offset && (w.second & mask) == bits ? 1 : 0;
        }
        return n;
    }
    // The recorded writes to the given registers, in order.
    std::vector<std::pair<uint32_t, uint32_t>> WritesTo(const std::set<uint32_t>& offsets) const {
        std::vector<std::pair<uint32_t, uint32_t>> picked;
        for (const auto& w : writes) {
            if (offsets.count(w.first) != 0) {
                picked.push_back(w);
            }
        }
        return picked;
    }
};

inline RegisterSpy* g_spy = nullptr;
constexpr KOR_STATUS kSpyReadFailed = 0xC86A0003;

inline KOR_STATUS SpyRead(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (g_spy->failing.count(offset) != 0) {
        return kSpyReadFailed;
    }
    auto it = g_spy->answers.find(offset);
    if (it != g_spy->answers.end()) {
        *value = it->second;
        return KOR_SUCCESS;
    }
    return g_spy->read(handle, offset, value);
}

inline KOR_STATUS SpyWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    g_spy->writes.emplace_back(offset, value);
    if (g_spy->beforeWrite)
        g_spy->beforeWrite(offset, value);
    const KOR_STATUS status = g_spy->write(handle, offset, value);
    if (g_spy->afterWrite)
        g_spy->afterWrite(offset, value);
    return status;
}

// Installs a spy on an adapter's register slots for the life of the object.
class ScopedSpy {
public:
    explicit ScopedSpy(KOR_ADAPTER_HANDLE handle) : adapter_(_KorGetAdapterFromHandle(handle)) {
        spy_.read = adapter_->Operations.ReadMacRegister32;
        spy_.write = adapter_->Operations.WriteMacRegister32;
        adapter_->Operations.ReadMacRegister32 = SpyRead;
        adapter_->Operations.WriteMacRegister32 = SpyWrite;
        g_spy = &spy_;
    }
    ~ScopedSpy() {
        adapter_->Operations.ReadMacRegister32 = spy_.read;
        adapter_->Operations.WriteMacRegister32 = spy_.write;
        g_spy = nullptr;
    }
    ScopedSpy(const ScopedSpy&) = delete;
    ScopedSpy& operator=(const ScopedSpy&) = delete;

    RegisterSpy* operator->() { return &spy_; }
    RegisterSpy& operator*() { return spy_; }
    std::vector<std::pair<uint32_t, uint32_t>> WritesTo(const std::set<uint32_t>& offsets) const {
        return spy_.WritesTo(offsets);
    }

private:
    KorAdapter* adapter_;
    RegisterSpy spy_;
};

}  // namespace vexatest
