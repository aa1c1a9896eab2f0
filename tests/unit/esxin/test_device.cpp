// Adapter OS side in driverless mode: connection, register access and NVM transport
// through a native base driver of a simulated host.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "debug_log_capture.h"
#include "kernel/mgmt_library.h"
#include "kor_os.h"
#include "model/device_model.h"
#include "test_os_fixture.h"

namespace {

using ostest::Adapter;
using ostest::Location;

// A device model that records every NVM transfer it is handed and can answer a scripted
// sequence before behaving as the plain model.
struct NvmLog {
    struct Entry {
        uint32_t command, config, offset, length;
    };
    std::vector<Entry> entries;
    std::deque<int> answers;
};
NvmLog g_log;

class RecordingModel : public hostsim::DeviceModel {
public:
    using DeviceModel::DeviceModel;
    int nvmAccess(hostsim::NvmRequest& request) override {
        g_log.entries.push_back({request.command, request.config, request.offset, (uint32_t)request.data.size()});
        if (!g_log.answers.empty()) {
            const int answer = g_log.answers.front();
            g_log.answers.pop_front();
            return answer;
        }
        return DeviceModel::nvmAccess(request);
    }
};

constexpr uint16_t kDeviceId = 0x1572;
constexpr uint32_t kFlags = 0x68001020;

class Device : public ostest::OsHost {
protected:
    void SetUp() override {
        OsHost::SetUp();
        hostsim::registerDeviceModel("recording",
                                     [](hostsim::Function& f) { return std::make_unique<RecordingModel>(f); });
        g_log = NvmLog{};
        nlohmann::json d = ostest::defaultHost();
        d["settings"]["time_mode"] = "virtual";
        for (auto& f : d["functions"]) {
            if (f["location"] == "0000:5e:00.0") {
                f["family"] = "recording";
            }
        }
        MakeHost(d);
        ASSERT_EQ(KorInitializeOsEx(0x01000001), KOR_SUCCESS);
        uint16_t count = 0;
        ASSERT_EQ(_KorOsSpecReadDeviceLocationsFromBaseDrivers(nullptr, &count), KOR_SUCCESS);
        adapter_ = Adapter(location_, kDeviceId);
        adapter_.ValidStamp = _KorGetAdapterStamp(&adapter_);
    }
    void TearDown() override {
        if (adapter_.OsContext != nullptr) {
            _KorReleaseAdapterOs(&adapter_);
        }
        OsHost::TearDown();
    }
    void Connect() {
        ASSERT_EQ(_KorInitializeAdapterOs(location_, &device_, &adapter_, kFlags), KOR_SUCCESS);
        g_log.entries.clear();
    }
    hostsim::Function& f() { return function("0000:5e:00.0"); }
    void SetFunctionFault(const char* knob, int64_t value) {
        f().update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }

    KOR_DEVICE_LOCATION location_ = Location(0x5e, 0, 0, true, 0);
    KorAdapter adapter_{};
    KOR_DEVICE device_{};
};

TEST_F(Device, InitializationConnectsToTheOwningDriverAndReleaseUndoesIt) {
    ASSERT_EQ(_KorInitializeAdapterOs(location_, &device_, &adapter_, kFlags), KOR_SUCCESS);
    ASSERT_NE(adapter_.OsContext, nullptr);
    EXPECT_EQ(adapter_.OsContext->BaseDriver, _KorOsSpecFindBaseDriverInterface("selkn"));
    EXPECT_NE(adapter_.OsContext->DeviceHandle, 0u);
    EXPECT_EQ(adapter_.ConnectionMarker, KOR_MARKER_NATIVE);
    EXPECT_EQ(adapter_.ConnectionKind, KOR_CONNECTION_BASE_DRIVER);
    EXPECT_EQ(adapter_.OpenedDriverless, 1);
    EXPECT_EQ(device_.Signature, KOR_RECORD_SIGNATURE);
    EXPECT_EQ(device_.VendorId, KOR_MAKER_VENDOR_ID);
    EXPECT_EQ(device_.DeviceId, kDeviceId);
    EXPECT_EQ(device_.Revision, 2);
    EXPECT_EQ(_KorOsSpecGetAdapterOsContext(&adapter_, __FILE__, __LINE__), adapter_.OsContext);

    EXPECT_EQ(_KorReleaseAdapterOs(&adapter_), KOR_SUCCESS);
    EXPECT_EQ(adapter_.OsContext, nullptr);
    EXPECT_EQ(adapter_.ConnectionMarker, KOR_MARKER_NONE);
    EXPECT_EQ(_KorReleaseAdapterOs(&adapter_), 0xC86A2001u);
    EXPECT_EQ(_KorReleaseAdapterOs(nullptr), 0xC86A2001u);
}

// The driver's name and version are read in a driverless bring-up only for its debug line
// (a host command each, and a driver request): with the line's classes off they are not asked.
TEST_F(Device, TheDriversNameAndVersionAreAskedOnlyForTheBringUpLine) {
    constexpr uint32_t kBringUpClasses = 0x4200;
    const char* kLine = "94/0/0 initialized with base driver 'selkn' in version '";
    uint64_t calls[2] = {};
    std::string logs[2];
    for (int on = 0; on < 2; ++on) {
        logs[on] = lumora_test::CaptureDebugLog([&] {
            if (on == 0) {
                KorSetDebugPrintMask(~kBringUpClasses);
            }
            const uint64_t before = hostsim::kernel::MgmtInvokeCount();
            ASSERT_EQ(_KorInitializeAdapterOs(location_, &device_, &adapter_, kFlags), KOR_SUCCESS);
            calls[on] = hostsim::kernel::MgmtInvokeCount() - before;
        });
        ASSERT_EQ(_KorReleaseAdapterOs(&adapter_), KOR_SUCCESS);
    }
    EXPECT_NE(logs[1].find(kLine), std::string::npos) << logs[1];
    EXPECT_EQ(logs[0].find("initialized with base driver"), std::string::npos) << logs[0];
    EXPECT_EQ(logs[0].find("base driver version"), std::string::npos) << logs[0];
    EXPECT_LT(calls[0], calls[1]) << "the version is not asked of the driver";
}

TEST_F(Device, InitializationFailuresLeaveNoContext) {
#if defined(KOR_TRACK_ALLOCATIONS)
    const int64_t before = KorGetOutstandingAllocations();
#endif
    EXPECT_EQ(_KorInitializeAdapterOs(location_, nullptr, &adapter_, kFlags), KOR_INVALID_PARAMETER);
    KorAdapter invalid = adapter_;
    invalid.ValidStamp = 0;
    EXPECT_EQ(_KorInitializeAdapterOs(location_, &device_, &invalid, kFlags), KOR_INVALID_PARAMETER);

    // A function whose driver (selkn_ens) has no open interface.
    KorAdapter orphan = Adapter(Location(0x77, 0, 0, true, 5), kDeviceId);
    orphan.ValidStamp = _KorGetAdapterStamp(&orphan);
    EXPECT_EQ(_KorInitializeAdapterOs(orphan.Location, &device_, &orphan, kFlags), 0xC86A2050u);
    EXPECT_EQ(orphan.OsContext, nullptr);
    EXPECT_EQ(orphan.ConnectionMarker, KOR_MARKER_NONE);
#if defined(KOR_TRACK_ALLOCATIONS)
    EXPECT_EQ(KorGetOutstandingAllocations(), before);
#endif
}

TEST_F(Device, RegisterReadsAndWritesReachTheModel) {
    Connect();
    const uintptr_t base = adapter_.RegisterBase;
    EXPECT_TRUE(_KorOsSpecWriteRegisterViaBaseDriver(&adapter_, base + 0x100, 0x12345678, 4));
    EXPECT_EQ(f().storedRegister(0x100), 0x12345678u);
    f().storeRegister(0x204, 0xCAFEF00D);
    EXPECT_EQ(_KorOsSpecReadRegisterViaBaseDriver(&adapter_, base + 0x204, 4), 0xCAFEF00Du);

    // A refused access: the value 0 and the process-wide status, or false.
    SetFunctionFault("register_fail", 1);
    KorLastRegisterAccessStatus = 0;
    EXPECT_EQ(_KorOsSpecReadRegisterViaBaseDriver(&adapter_, base + 0x204, 4), 0u);
    EXPECT_EQ(KorLastRegisterAccessStatus, 0xC86A2054u);
    EXPECT_FALSE(_KorOsSpecWriteRegisterViaBaseDriver(&adapter_, base + 0x100, 1, 4));

    KorAdapter invalid = adapter_;
    invalid.ValidStamp = 0;
    EXPECT_EQ(_KorOsSpecReadRegisterViaBaseDriver(&invalid, base + 0x204, 4), 0u);
    EXPECT_FALSE(_KorOsSpecWriteRegisterViaBaseDriver(&invalid, base, 0, 4));
}

// Each register access, served, failed or refused, answers and logs its own line: the
// trace of a served one, the driver's answer of a failed one, the reason of a refusal.
TEST_F(Device, RegisterAccessesLogWhatTheyDidAndWhyTheyWereRefused) {
    Connect();
    const uintptr_t base = adapter_.RegisterBase;
    const uintptr_t at = base + 0x204;
    f().storeRegister(0x204, 0xCAFEF00D);
    auto text = [](const char* format, auto... args) {
        char line[300];
        snprintf(line, sizeof(line), format, args...);
        return std::string(line);
    };
    const char* kRead = "_KorOsSpecReadRegisterViaNativeBaseDriver";
    const char* kWrite = "_KorOsSpecWriteRegisterViaBaseDriver";
    KOR_OS_DEVICE_CONTEXT* const context = adapter_.OsContext;
    KOR_BASE_DRIVER_INTERFACE* const driver = context->BaseDriver;
    KorAdapter invalid = adapter_;
    invalid.ValidStamp = 0;

    struct Case {
        const char* what;
        std::function<bool()> access;  // true when it answered as it should
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"served read",
         [&] { return _KorOsSpecReadRegisterViaBaseDriver(&adapter_, at, 4) == 0xCAFEF00D; },
         {text("%s: Reading %p address from the adapter 94/0/0\n", kRead, (void*)at),
          text("%s: Read 0xCAFEF00D from %p address from the adapter 94/0/0\n", kRead, (void*)at)},
         {}},
        {"served write",
         [&] { return _KorOsSpecWriteRegisterViaBaseDriver(&adapter_, at, 0x12345678, 4); },
         {text("%s: Write %p address with value 0x12345678 to the adapter 94/0/0 success\n", kWrite, (void*)at)},
         {}},
        {"failed read",
         [&] {
             SetFunctionFault("register_fail", 1);
             KorLastRegisterAccessStatus = 0;
             const bool zero = _KorOsSpecReadRegisterViaBaseDriver(&adapter_, at, 4) == 0;
             return zero && KorLastRegisterAccessStatus == 0xC86A2054u;
         },
         {text("%s: Cannot read from %p address from the adapter 94/0/0. VMK Result = 0, Req Status = %d\n", kRead,
               (void*)at, -EIO)},
         {"success"}},
        {"failed write",
         [&] { return !_KorOsSpecWriteRegisterViaBaseDriver(&adapter_, at, 1, 4); },
         {text("%s: Cannot write %p address with value 0x1 to the adapter 94/0/0. VMK Result = 0 Req status = %d\n",
               kWrite, (void*)at, -EIO)},
         {"success"}},
        {"no interface",
         [&] {
             SetFunctionFault("register_fail", 0);
             context->BaseDriver = nullptr;
             const bool refused = _KorOsSpecReadRegisterViaBaseDriver(&adapter_, at, 4) == 0 &&
                                  !_KorOsSpecWriteRegisterViaBaseDriver(&adapter_, at, 1, 4);
             context->BaseDriver = driver;
             return refused;
         },
         {text("%s: base driver interface not set!\n", kRead), text("%s: base driver interface not set!\n", kWrite)},
         {"Reading", "Cannot"}},
        {"no context",
         [&] {
             adapter_.OsContext = nullptr;
             const bool refused = _KorOsSpecReadRegisterViaBaseDriver(&adapter_, at, 4) == 0 &&
                                  !_KorOsSpecWriteRegisterViaBaseDriver(&adapter_, at, 1, 4);
             adapter_.OsContext = context;
             return refused;
         },
         {text("%s: KorAdapter OsContext is NULL!\n", kRead), text("%s: KorAdapter structure is not valid!\n", kWrite)},
         {"Reading", "Cannot"}},
        {"invalid record",
         [&] {
             return _KorOsSpecReadRegisterViaBaseDriver(&invalid, at, 4) == 0 &&
                    !_KorOsSpecWriteRegisterViaBaseDriver(&invalid, at, 1, 4);
         },
         {"ERROR - Adapter handle is not valid\n",
          "_KorOsSpecReadRegisterViaBaseDriver: KorAdapter structure is not valid!\n",
          "ERROR - Adapter handle is not valid\n", text("%s: KorAdapter structure is not valid!\n", kWrite)},
         {"Reading", "Cannot"}},
        {"invalid record, native entries",
         [&] {
             return _KorOsSpecReadRegisterViaNativeBaseDriver(&invalid, at, 4) == 0 &&
                    !_KorOsSpecWriteRegisterViaNativeBaseDriver(&invalid, at, 1, 4);
         },
         {"ERROR - Adapter handle is not valid\n", "ERROR - Adapter handle is not valid\n",
          text("%s: KorAdapter structure is not valid!\n", kWrite)},
         {"Reading", "Cannot", "_KorOsSpecReadRegisterViaBaseDriver"}},
        {"write into the window's last bytes",
         [&] {
             adapter_.FlashWindowAddress = base + 0x1000;
             adapter_.FlashWindowSize = 0x100;
             f().storeRegister(0x10FC, 0xAABBCCDD);
             const bool written = _KorOsSpecWriteRegisterViaBaseDriver(&adapter_, base + 0x10FE, 0x1122, 4);
             adapter_.FlashWindowAddress = 0;
             adapter_.FlashWindowSize = 0;
             return written && f().storedRegister(0x10FC) == 0x1122CCDDu;
         },
         {text("%s: Reading last DWORD (Value = 0xAABBCCDD) to write not aligned bytes to the adapter 94/0/0\n",
               kWrite),
          text("%s: Write %p address with value 0x1122CCDD to the adapter 94/0/0 success\n", kWrite,
               (void*)(base + 0x10FC))},
         {}},
    };
    // One log for all cases (opening a log is not cheap), each case's part after its marker.
    std::vector<bool> answered;
    const std::string whole = lumora_test::CaptureDebugLog([&] {
        for (const Case& c : cases) {
            KorDebugPrint(0x1, "=== case %s\n", c.what);
            answered.push_back(c.access());
        }
    });
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_TRUE(i < answered.size() && answered[i]) << c.what;
        const size_t start = whole.find(std::string("=== case ") + c.what + "\n");
        ASSERT_NE(start, std::string::npos) << c.what;
        const size_t end = i + 1 < std::size(cases) ? whole.find("=== case ", start + 1) : std::string::npos;
        const std::string log = whole.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t from = 0;
        for (const std::string& line : c.lines) {
            const size_t found = log.find(line, from);
            EXPECT_NE(found, std::string::npos) << c.what << ": no line (in order) " << line << "in\n" << log;
            from = found == std::string::npos ? from : found + line.size();
        }
        for (const std::string& word : c.absent) {
            EXPECT_EQ(log.find(word), std::string::npos) << c.what << ": " << word << " in\n" << log;
        }
    }
}

TEST_F(Device, AccessesPastTheFlashWindowEndUseItsLastDword) {
    Connect();
    const uint32_t s = 0x100;
    adapter_.FlashWindowAddress = adapter_.RegisterBase + 0x1000;
    adapter_.FlashWindowSize = s;
    const uintptr_t w = adapter_.FlashWindowAddress;
    f().storeRegister(0x1000 + s - 4, 0xAABBCCDD);

    struct Case {
        uintptr_t address;
        uint32_t expected;
    };
    const Case reads[] = {
        {w + s - 4, 0xAABBCCDD}, {w + s - 3, 0x00AABBCC}, {w + s - 2, 0x0000AABB}, {w + s - 1, 0x000000AA}};
    for (const Case& c : reads) {
        EXPECT_EQ(_KorOsSpecReadRegisterViaBaseDriver(&adapter_, c.address, 2), c.expected)
            << "offset " << (c.address - w);
    }

    // A 2-byte write at the last byte but one keeps the low bytes of the last dword.
    EXPECT_TRUE(_KorOsSpecWriteRegisterViaBaseDriver(&adapter_, w + s - 2, 0x1122, 2));
    EXPECT_EQ(f().storedRegister(0x1000 + s - 4), 0x1122CCDDu);
    EXPECT_EQ(f().storedRegister(0x1000 + s), 0u);
}

TEST_F(Device, NvmTransfersAreChunkedAndCarryTheConfigurationWord) {
    Connect();
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = (uint8_t)(i * 7 + 3);
    }
    ASSERT_EQ(_KorBaseDriverNvmWriteCommand(&adapter_, 2, 0x7, 0x15, 100, data.data(), 10000), KOR_SUCCESS);
    ASSERT_EQ(g_log.entries.size(), 3u);
    const uint32_t offsets[3] = {100, 4196, 8292};
    const uint32_t lengths[3] = {4096, 4096, 1808};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_log.entries[i].command, 12u);
        // device id, preservation 3 (low two bits of 7), single shot 0x300, module 0x15
        EXPECT_EQ(g_log.entries[i].config, (uint32_t)kDeviceId << 16 | 0x3000 | 0x300 | 0x15);
        EXPECT_EQ(g_log.entries[i].offset, offsets[i]);
        EXPECT_EQ(g_log.entries[i].length, lengths[i]);
    }
    std::vector<uint8_t> stored(10000);
    ASSERT_TRUE(f().readMemory("nvm", 100, stored.data(), 10000));
    EXPECT_EQ(stored, data);

    std::vector<uint8_t> back(10000, 0);
    g_log.entries.clear();
    ASSERT_EQ(_KorBaseDriverReadNvm(&adapter_, 0x15, 100, back.data(), 10000), KOR_SUCCESS);
    EXPECT_EQ(back, data);
    ASSERT_EQ(g_log.entries.size(), 3u);
    EXPECT_EQ(g_log.entries[0].config, (uint32_t)kDeviceId << 16 | 0x300 | 0x15);
}

// Every request of up to one callback chunk (a register access, a flash word, an NVM page)
// is built without a heap block, and a shorter request after a longer one still carries only
// its own bytes; a longer request takes one block, whose refusal sends nothing.
TEST_F(Device, ChunkSizedRequestsTakeNoAllocationAndLongerOnesKeepTheirFailure) {
#if !defined(KOR_TRACK_ALLOCATIONS)
    GTEST_SKIP() << "allocations are counted in the sanitizer build only";
#else
    Connect();
    std::vector<uint8_t> page(4096);
    for (size_t i = 0; i < page.size(); ++i) {
        page[i] = (uint8_t)(i * 13 + 1);
    }
    const uint32_t dword = 0xA1B2C3D4;
    struct Case {
        const char* what;
        bool write;
        uint32_t kind, offset, length;
        const void* data;
    };
    const Case cases[] = {
        {"page write", true, 3, 0x2000, 4096, page.data()}, {"dword write after a page", true, 3, 0x2000, 4, &dword},
        {"page read", false, 3, 0x2000, 4096, nullptr},     {"dword read after a page", false, 3, 0x2000, 4, nullptr},
        {"byte read", false, 3, 0x2003, 1, nullptr},        {"erase of a page", true, 5, 0, 4096, nullptr},
    };
    std::vector<uint8_t> expected = page;
    memcpy(expected.data(), &dword, sizeof(dword));
    for (const Case& c : cases) {
        g_log.entries.clear();
        std::vector<uint8_t> read(c.length, 0xEE);
        const uint64_t serial = KorGetAllocationSerial();
        const KOR_STATUS status =
            c.write ? _KorBaseDriverNvmWriteCommand(&adapter_, c.kind, 0, 0, c.offset, c.data, c.length)
                    : _KorBaseDriverNvmReadCommand(&adapter_, c.kind, 0, c.offset, read.data(), c.length);
        ASSERT_EQ(status, KOR_SUCCESS) << c.what;
        EXPECT_EQ(KorGetAllocationSerial(), serial) << c.what << " allocated";
        ASSERT_EQ(g_log.entries.size(), 1u) << c.what;
        EXPECT_EQ(g_log.entries[0].length, c.length) << c.what;
        EXPECT_EQ(g_log.entries[0].offset, c.offset) << c.what;
        if (!c.write) {
            const std::vector<uint8_t> want(expected.begin() + (c.offset - 0x2000),
                                            expected.begin() + (c.offset - 0x2000) + c.length);
            EXPECT_EQ(read, want) << c.what;
        }
    }

    // Longer than a chunk: one block, and a refused block sends nothing and leaves the
    // transaction state as it was.
    std::vector<uint8_t> longer(4097, 0x5A);
    uint64_t serial = KorGetAllocationSerial();
    ASSERT_EQ(_KorBaseDriverNvmWriteCommand(&adapter_, 3, 0, 0, 0x100, longer.data(), 4097), KOR_SUCCESS);
    EXPECT_EQ(KorGetAllocationSerial(), serial + 1);
    g_log.entries.clear();
    KorSetAllocationFault(1, false);
    EXPECT_EQ(_KorBaseDriverNvmReadCommand(&adapter_, 0, 0, 0x100, longer.data(), 4097), 0xC86A2013u);
    KorSetAllocationFault(0, false);
    EXPECT_TRUE(g_log.entries.empty());
    EXPECT_EQ(*_KorOsSpecNvmReadState(), 0);
#endif
}

TEST_F(Device, TransactionStatesOpenContinueCloseAndRefuse) {
    Connect();
    uint8_t byte = 0;
    ASSERT_EQ(_KorBaseDriverNvmReadCommand(&adapter_, 1, 0, 0, &byte, 1), KOR_SUCCESS);
    ASSERT_EQ(_KorBaseDriverNvmReadCommand(&adapter_, 1, 0, 1, &byte, 1), KOR_SUCCESS);
    // A single shot while a read is open is refused before anything is sent.
    EXPECT_EQ(_KorBaseDriverNvmReadCommand(&adapter_, 3, 0, 2, &byte, 1), KOR_INVALID_PARAMETER);
    // Writes keep their own state.
    ASSERT_EQ(_KorBaseDriverNvmWriteCommand(&adapter_, 3, 0, 0, 8, &byte, 1), KOR_SUCCESS);
    ASSERT_EQ(_KorBaseDriverNvmReadCommand(&adapter_, 2, 0, 3, &byte, 1), KOR_SUCCESS);
    EXPECT_EQ(*_KorOsSpecNvmReadState(), 0);

    const uint32_t codes[] = {0x100, 0x000, 0x300, 0x200};
    ASSERT_EQ(g_log.entries.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_log.entries[i].config & 0xF00, codes[i]) << "transfer " << i;
    }

    // A failing opening command closes the state again.
    g_log.answers = {-EIO};
    EXPECT_NE(_KorBaseDriverNvmReadCommand(&adapter_, 0, 0, 0, &byte, 1), KOR_SUCCESS);
    EXPECT_EQ(*_KorOsSpecNvmReadState(), 0);
    EXPECT_EQ(_KorBaseDriverNvmReadCommand(&adapter_, 0, 0, 0, &byte, 1), KOR_SUCCESS);
    EXPECT_EQ(*_KorOsSpecNvmReadState(), 1);
}

TEST_F(Device, BusyCloseLeavesTheWriteOpenForARetry) {
    Connect();
    uint8_t byte = 0x5A;
    ASSERT_EQ(_KorBaseDriverNvmWriteCommand(&adapter_, 0, 0, 0, 0, &byte, 1), KOR_SUCCESS);
    g_log.answers = {-EBUSY};
    EXPECT_EQ(_KorBaseDriverNvmWriteCommand(&adapter_, 2, 0, 0, 1, &byte, 1), 0xC86A2045u);
    EXPECT_EQ(*_KorOsSpecNvmWriteState(), 1);
    ASSERT_EQ(_KorBaseDriverNvmWriteCommand(&adapter_, 2, 0, 0, 1, &byte, 1), KOR_SUCCESS);
    EXPECT_EQ(g_log.entries.back().config & 0xF00, 0x200u);
    EXPECT_EQ(*_KorOsSpecNvmWriteState(), 0);
}

TEST_F(Device, BusyDriverIsAskedUpTo120Times) {
    Connect();
    uint8_t byte = 0;
    g_log.answers.assign(119, 4096);
    const uint64_t start = KorGetTimeStamp();
    EXPECT_EQ(_KorBaseDriverReadNvm(&adapter_, 0, 0, &byte, 1), KOR_SUCCESS);
    EXPECT_EQ(g_log.entries.size(), 120u);
    // 119 pauses of 500 ms on the host's (virtual) clock.
    EXPECT_GE(KorGetTimeStamp() - start, 119ull * 500 * 1000000);

    g_log.entries.clear();
    g_log.answers.assign(120, 4096);
    EXPECT_EQ(_KorBaseDriverReadNvm(&adapter_, 0, 0, &byte, 1), 0xC86A2062u);
    EXPECT_EQ(g_log.entries.size(), 120u);

    // A read answered after busy answers holds what the driver answered at last, as one
    // answered at once.
    uint8_t plain[4] = {};
    ASSERT_EQ(_KorBaseDriverReadNvm(&adapter_, 0, 0, plain, sizeof(plain)), KOR_SUCCESS);
    ASSERT_NE(memcmp(plain, "\0\0\0\0", 4), 0);
    uint8_t afterBusy[4] = {};
    g_log.answers.assign(3, 4096);
    ASSERT_EQ(_KorBaseDriverReadNvm(&adapter_, 0, 0, afterBusy, sizeof(afterBusy)), KOR_SUCCESS);
    EXPECT_EQ(memcmp(afterBusy, plain, sizeof(plain)), 0);
}

TEST_F(Device, DriverErrorNumbersMapToStatuses) {
    struct Case {
        int error;
        KOR_STATUS status;
    };
    const Case cases[] = {{EPERM, 0xC86A2035},  {EACCES, 0xC86A2035}, {ESRCH, 0xC86A0003}, {EBADF, 0xC86A2016},
                          {ENOTTY, 0xC86A2016}, {EAGAIN, 0xC86A2045}, {EBUSY, 0xC86A2045}, {ENOMEM, 0xC86A0002},
                          {EFAULT, 0xC86A2017}, {EINVAL, 1},          {EIO, 0xC86A4009},   {ENOENT, 0xC86A4009}};
    for (const Case& c : cases) {
        EXPECT_EQ(_KorOsSpecMapErrnoToStatus(c.error, 0xC86A2017), c.status) << "errno " << c.error;
    }
    EXPECT_EQ(_KorOsSpecMapErrnoToStatus(EFAULT, 0xC86A2052), 0xC86A2052u);

    // The same through a real transfer.
    Connect();
    uint8_t byte = 0;
    g_log.answers = {-EACCES};
    EXPECT_EQ(_KorBaseDriverNvmWriteCommand(&adapter_, 3, 0, 0, 0, &byte, 1), 0xC86A2035u);

    // Answers that are no negated error number are the driver's unknown failure; the one
    // whose negation does not fit an int must not be negated at all.
    for (const int answer : {INT32_MIN, 5, INT32_MAX}) {
        g_log.answers = {answer};
        EXPECT_EQ(_KorBaseDriverNvmWriteCommand(&adapter_, 3, 0, 0, 0, &byte, 1), 0xC86A4009u) << answer;
    }
}

TEST_F(Device, NvmRefusesAdaptersWithoutAUsableConnection) {
    Connect();
    uint8_t byte = 0;
    adapter_.ConnectionMarker = KOR_MARKER_TOOL_DRIVER;
    EXPECT_EQ(_KorBaseDriverReadNvm(&adapter_, 0, 0, &byte, 1), 0xC86A2016u);
    adapter_.ConnectionMarker = KOR_MARKER_NATIVE;
    KOR_BASE_DRIVER_INTERFACE* saved = adapter_.OsContext->BaseDriver;
    adapter_.OsContext->BaseDriver = nullptr;
    EXPECT_EQ(_KorBaseDriverReadNvm(&adapter_, 0, 0, &byte, 1), 0xC86A8024u);
    adapter_.OsContext->BaseDriver = saved;
    EXPECT_TRUE(g_log.entries.empty());
}

TEST_F(Device, EepromWordsEraseAndAdminQueue) {
    Connect();
    const uint16_t word = 0xBEEF;
    ASSERT_EQ(_KorBaseDriverWriteEeprom16(&adapter_, 3, 5, &word), KOR_SUCCESS);
    uint16_t back = 0;
    ASSERT_EQ(_KorBaseDriverReadEeprom16(&adapter_, 5, &back), KOR_SUCCESS);
    EXPECT_EQ(back, 0xBEEF);
    EXPECT_EQ(g_log.entries[0].offset, 10u);
    EXPECT_EQ(g_log.entries[0].length, 2u);
    // Without a word only the one-byte marker goes out.
    ASSERT_EQ(_KorBaseDriverWriteEeprom16(&adapter_, 3, 6, nullptr), KOR_SUCCESS);
    EXPECT_EQ(g_log.entries.back().length, 1u);
    EXPECT_EQ(_KorBaseDriverReadEeprom16(&adapter_, 5, nullptr), KOR_INVALID_PARAMETER);

    // Erase: code 0x400 with the module, from offset 0, no data.
    g_log.entries.clear();
    ASSERT_EQ(_KorBaseDriverEraseNvmModule(&adapter_, 0x22, 64), KOR_SUCCESS);
    ASSERT_EQ(g_log.entries.size(), 1u);
    EXPECT_EQ(g_log.entries[0].config & 0xFFF, 0x422u);
    EXPECT_EQ(g_log.entries[0].offset, 0u);
    EXPECT_EQ(g_log.entries[0].length, 64u);
    uint8_t erased[64];
    ASSERT_TRUE(f().readMemory("nvm", 0, erased, sizeof(erased)));
    EXPECT_EQ(erased[10], 0xFF);

    // An admin-queue command and its result; an event read with that opcode.
    const uint8_t command[32] = {0x01, 0x07, 0xAA};
    g_log.entries.clear();
    ASSERT_EQ(_KorBaseDriverSendAqCommand(&adapter_, 0x0701, command, sizeof(command)), KOR_SUCCESS);
    EXPECT_EQ(g_log.entries[0].config & 0xFFF, 0xF00u);
    EXPECT_EQ(g_log.entries[0].offset, 0x701u);
    uint8_t result[32] = {};
    ASSERT_EQ(_KorBaseDriverReadAqDescriptor(&adapter_, 0, result, sizeof(result)), KOR_SUCCESS);
    EXPECT_EQ(memcmp(result, command, sizeof(command)), 0);
    f().model().queueEvent({0x09, 0x08});
    ASSERT_EQ(_KorBaseDriverReadAqDescriptor(&adapter_, 0x0809, result, sizeof(result)), KOR_SUCCESS);
    EXPECT_EQ(g_log.entries.back().config & 0xF00, 0xE00u);
    EXPECT_EQ(g_log.entries.back().offset, 0x809u);
    EXPECT_EQ(result[0], 0x09);
}

}  // namespace
