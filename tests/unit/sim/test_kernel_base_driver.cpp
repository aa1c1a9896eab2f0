// The management library and the native base drivers, through the seam's calls.
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "kernel/base_driver.h"
#include "kor_types.h"
#include "model/selk/selk_model.h"
#include "model/vexa/vexa_registers.h"
#include "test_kernel_support.h"

using namespace hostsim::kernel;

namespace {

nlohmann::json baseHost() {
    nlohmann::json functions = nlohmann::json::array({
        {{"location", "0000:5e:00.0"},
         {"family", "40g"},
         {"device_id", "0x1572"},
         {"driver", "selkn"},
         {"memories", {{"nvm", 0x4000}}}},
        {{"location", "0000:5e:00.1"}, {"family", "40g"}, {"device_id", "0x1572"}, {"driver", "selkn"}},
        {{"location", "0000:af:00.0"}, {"family", "100g"}, {"device_id", "0x1592"}, {"driver", "vexan"}},
        {{"location", "0000:18:00.0"}, {"family", "gigabit"}, {"device_id", "0x1521"}, {"driver", "voskn"}},
    });
    nlohmann::json settings = {{"loaded_drivers", {"selkn", "vexan"}},
                               {"driver_versions", {{"selkn", "2.6.5.0-1OEM"}}}};
    return {{"settings", settings}, {"functions", functions}};
}

class BaseDriverTest : public simtest::KernelHostTest {
protected:
    void SetUp() override {
        makeHost(baseHost());
        ASSERT_EQ(0, open("selkn_DrvMgmtToKernel", &selkn_));
    }
    void TearDown() override {
        if (selkn_ != 0) {
            vmk_MgmtUserDestroy(selkn_);
        }
        KernelHostTest::TearDown();
    }

    int open(const char* name, VMK_MGMT_HANDLE* h, const char* vendor = "Ostra Corporation") {
        simtest::TestSignature s(name, vendor, false);
        errno = 0;
        const int rc = vmk_MgmtUserInit(&s.signature, 0, h);
        return rc == 0 ? 0 : errno;
    }

    // One invoke with the 8-byte input and the record; answers the invoke's errno or 0.
    template <typename Record>
    int invoke(VMK_MGMT_HANDLE h, uint64_t id, uint64_t input, Record& r) {
        errno = 0;
        return vmk_MgmtUserCallbackInvokeInt(h, 0, id, 2, &input, &r) == 0 ? 0 : errno;
    }

    // The handle the driver reports for bus/device/function.
    uint64_t handleOf(VMK_MGMT_HANDLE h, uint8_t bus, uint8_t dev, uint8_t fn) {
        auto list = std::make_unique<BaseDeviceListRecord>();
        memset(list.get(), 0, sizeof(*list));
        list->Status = kStatusPreset;
        EXPECT_EQ(0, invoke(h, kCallbackDeviceList, 0, *list));
        for (uint32_t i = 0; i < list->Count; ++i) {
            if (list->Devices[i].Bus == bus && list->Devices[i].DeviceFunction == (dev | fn << 5)) {
                return list->Devices[i].Handle;
            }
        }
        return 0;
    }

    BaseAccessRecord registerRequest(uint64_t handle, uint32_t op, uint32_t offset, uint32_t value = 0) {
        BaseAccessRecord r{};
        r.Command = kAccessCmdRegister;
        r.Register.Operation = op;
        r.Register.Offset = offset;
        r.Register.Value = value;
        r.Status = kStatusPreset;
        EXPECT_EQ(0, invoke(selkn_, kCallbackAccess, handle, r));
        return r;
    }

    // One NVM chunk; answers the record's status, data in/out through `data`.
    uint32_t nvm(uint64_t handle, uint32_t cmd, uint32_t config, uint32_t offset, std::vector<uint8_t>& data,
                 uint32_t* lengthBack = nullptr) {
        auto r = std::make_unique<BaseNvmRecord>();
        memset(r.get(), 0, sizeof(*r));
        r->Command = cmd;
        r->Config = config;
        r->Offset = offset;
        r->Length = (uint32_t)data.size();
        if (cmd == kNvmCmdWrite) {
            memcpy(r->Data, data.data(), std::min<size_t>(data.size(), sizeof(r->Data)));
        }
        r->Status = kStatusPreset;
        EXPECT_EQ(0, invoke(selkn_, kCallbackNvm, handle, *r));
        if (r->Status == 0) {
            memcpy(data.data(), r->Data, std::min<size_t>(data.size(), sizeof(r->Data)));
        }
        if (lengthBack != nullptr) {
            *lengthBack = r->Length;
        }
        return r->Status;
    }

    VMK_MGMT_HANDLE selkn_ = 0;
};

// Which interfaces a signature reaches: only loaded drivers, with the exact name, vendor
// text and version, and the records the drivers take.
TEST_F(BaseDriverTest, InterfacesOpenOnlyWhenLoadedAndMatchedExactly) {
    struct Case {
        const char* name;
        const char* vendor;
        int error;
    } cases[] = {
        {"vexan_DrvMgmtToKernel", "Ostra Corporation", 0},
        {"voskn_DrvMgmtToKernel", "Ostra Corporation", ENOENT},   // driver not loaded
        {"selkn_DrvMgmtToKernel", "Ostra Corporation ", ENOENT},  // vendor with a blank
        {"selkn_DrvMgmtToKernel", "ostra corporation", ENOENT},
        {"selkn_ens_DrvMgmtToKernel", "Ostra Corporation", ENOENT},
        {"kor", "Ostra Corporation ", ENOENT},  // tool driver not loaded
    };
    for (const auto& c : cases) {
        VMK_MGMT_HANDLE h = 0;
        EXPECT_EQ(c.error, open(c.name, &h, c.vendor)) << c.name << " / '" << c.vendor << "'";
        EXPECT_EQ(c.error == 0, h != 0) << c.name;
        if (h != 0) {
            EXPECT_EQ(0, vmk_MgmtUserDestroy(h));
        }
    }

    simtest::TestSignature wrongVersion("selkn_DrvMgmtToKernel", "Ostra Corporation", false);
    wrongVersion.signature.Version = 0x01000903;
    VMK_MGMT_HANDLE h = 0;
    EXPECT_NE(0, vmk_MgmtUserInit(&wrongVersion.signature, 0, &h));
    EXPECT_EQ(EINVAL, errno);

    simtest::TestSignature wrongSize("selkn_DrvMgmtToKernel", "Ostra Corporation", false);
    wrongSize.callbacks[3].ParameterSizes[1] = 5004;
    EXPECT_NE(0, vmk_MgmtUserInit(&wrongSize.signature, 0, &h));
    EXPECT_EQ(EINVAL, errno);
}

TEST_F(BaseDriverTest, InvokeRejectsBadHandlesParametersAndUnloadedDrivers) {
    BaseDeviceListRecord list{};
    uint64_t input = 0;
    errno = 0;
    EXPECT_NE(0, vmk_MgmtUserCallbackInvokeInt(selkn_ + 1000, 0, 18, 2, &input, &list));
    EXPECT_EQ(EBADF, errno);
    EXPECT_NE(0, vmk_MgmtUserCallbackInvokeInt(selkn_, 0, 18, 1, &input));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_NE(0, vmk_MgmtUserCallbackInvokeInt(selkn_, 0, 20, 2, &input, &list));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_NE(0, vmk_MgmtUserCallbackInvokeInt(selkn_, 0, 18, 2, &input, nullptr));
    EXPECT_EQ(EFAULT, errno);

    // The driver goes away under an open connection.
    changeSettings([](hostsim::HostSettings& s) { s.loadedDrivers = {"vexan"}; });
    EXPECT_EQ(ENODEV, invoke(selkn_, kCallbackDeviceList, 0, list));
    VMK_MGMT_HANDLE again = 0;
    EXPECT_EQ(ENOENT, open("selkn_DrvMgmtToKernel", &again));

    EXPECT_EQ(0, vmk_MgmtUserDestroy(selkn_));
    EXPECT_NE(0, vmk_MgmtUserDestroy(selkn_));
    EXPECT_EQ(EBADF, errno);
    selkn_ = 0;
}

TEST_F(BaseDriverTest, DeviceListHoldsOnlyTheDriversFunctions) {
    auto list = std::make_unique<BaseDeviceListRecord>();
    memset(list.get(), 0xAB, sizeof(*list));
    list->Command = 0;
    list->Status = kStatusPreset;
    ASSERT_EQ(0, invoke(selkn_, kCallbackDeviceList, 0, *list));
    EXPECT_EQ(0u, list->Status);
    ASSERT_EQ(2, list->Count);
    EXPECT_EQ(0x5E, list->Devices[0].Bus);
    EXPECT_EQ(0x00, list->Devices[0].DeviceFunction);
    EXPECT_EQ(0x5E, list->Devices[1].Bus);
    EXPECT_EQ(0x20, list->Devices[1].DeviceFunction);  // function 1 in bits 5-7
    // Handles sit unaligned in the packed entries: read them by value.
    const uint64_t h0 = list->Devices[0].Handle;
    const uint64_t h1 = list->Devices[1].Handle;
    const uint64_t h2 = list->Devices[2].Handle;
    EXPECT_NE(0u, h0);
    EXPECT_NE(h0, h1);
    EXPECT_EQ(0u, h2);  // the rest of the table is cleared

    // Another driver's handle is unknown to this one.
    VMK_MGMT_HANDLE vexan = 0;
    ASSERT_EQ(0, open("vexan_DrvMgmtToKernel", &vexan));
    const uint64_t foreign = handleOf(vexan, 0xAF, 0, 0);
    ASSERT_NE(0u, foreign);
    EXPECT_EQ((uint32_t)-EBADF, registerRequest(foreign, kAccessOpRead, 0).Status);
    vmk_MgmtUserDestroy(vexan);
}

TEST_F(BaseDriverTest, RegisterAccessReachesTheModel) {
    const uint64_t h = handleOf(selkn_, 0x5E, 0, 1);
    ASSERT_NE(0u, h);
    BaseAccessRecord w = registerRequest(h, kAccessOpWrite, 0x8, 0xCAFEF00D);
    EXPECT_EQ(0u, w.Status);
    EXPECT_EQ(0xCAFEF00Du, active("0000:5e:00.1").storedRegister(0x8));
    EXPECT_EQ(0u, active("0000:5e:00.0").storedRegister(0x8));

    active("0000:5e:00.1").storeRegister(0x100, 0x12345678);
    BaseAccessRecord r = registerRequest(h, kAccessOpRead, 0x100);
    EXPECT_EQ(0u, r.Status);
    EXPECT_EQ(0x12345678u, r.Register.Value);

    // Errors: outside BAR0, an unknown operation, a model that refuses registers.
    EXPECT_NE(0u, registerRequest(h, kAccessOpRead, 0x200000).Status);
    EXPECT_EQ((uint32_t)-EINVAL, registerRequest(h, 11, 0).Status);
    setFunctionFault("0000:5e:00.1", "register_fail", 1);
    EXPECT_NE(0u, registerRequest(h, kAccessOpRead, 0x100).Status);
}

TEST_F(BaseDriverTest, ConfigurationAndDriverInformation) {
    const uint64_t h = handleOf(selkn_, 0x5E, 0, 0);
    hostsim::Function& f = active("0000:5e:00.0");

    BaseAccessRecord pci{};
    pci.Command = kAccessCmdPciData;
    pci.PciData.ByteOffset = 0x10;
    pci.PciData.DwordCount = 24;
    pci.Status = kStatusPreset;
    ASSERT_EQ(0, invoke(selkn_, kCallbackAccess, h, pci));
    EXPECT_EQ(0u, pci.Status);
    for (uint32_t i = 0; i < 24; ++i) {
        uint32_t dword = 0;
        memcpy(&dword, pci.PciData.Dwords + 4 * i, 4);  // packed from offset 7
        EXPECT_EQ(f.readConfig32(0x10 + 4 * i), dword) << i;
    }
    for (uint8_t bad : {0, 25}) {
        pci.PciData.DwordCount = bad;
        pci.Status = kStatusPreset;
        ASSERT_EQ(0, invoke(selkn_, kCallbackAccess, h, pci));
        EXPECT_EQ((uint32_t)-EINVAL, pci.Status) << (int)bad;
    }

    auto info = std::make_unique<BaseInfoRecord>();
    memset(info.get(), 0, sizeof(*info));
    info->Command = kInfoCmdPciConfig;
    info->Status = kStatusPreset;
    ASSERT_EQ(0, invoke(selkn_, kCallbackInfo, h, *info));
    EXPECT_EQ(0u, info->Status);
    EXPECT_EQ((0x1572u << 16) | KOR_MAKER_VENDOR_ID, info->ConfigDwords[0]);
    EXPECT_EQ(f.readConfig32(0x3C), info->ConfigDwords[15]);

    memset(info.get(), 0, sizeof(*info));
    info->Command = kInfoCmdDriverInfo;
    info->Status = kStatusPreset;
    ASSERT_EQ(0, invoke(selkn_, kCallbackInfo, 0, *info));
    EXPECT_STREQ("2.6.5.0-1OEM", info->Info.Version);

    // A driver without a version answers an empty text.
    VMK_MGMT_HANDLE vexan = 0;
    ASSERT_EQ(0, open("vexan_DrvMgmtToKernel", &vexan));
    memset(info.get(), 0x55, sizeof(*info));
    info->Command = kInfoCmdDriverInfo;
    ASSERT_EQ(0, invoke(vexan, kCallbackInfo, 0, *info));
    EXPECT_STREQ("", info->Info.Version);
    vmk_MgmtUserDestroy(vexan);
}

// The plain model's NVM transfers, on the default host's function of the selkn driver: while
// it lives, 40-gigabit functions get the plain model instead of their family's.
struct PlainFortyGigabitModel {
    PlainFortyGigabitModel() {
        hostsim::registerDeviceModel("40g", [](hostsim::Function&) { return nullptr; });
        hostsim::registerConfigDwords("40g", {});
    }
    ~PlainFortyGigabitModel() { hostsim::selk::registerSelkModel(); }
};

TEST_F(BaseDriverTest, NvmWritesPersistAndErase) {
    PlainFortyGigabitModel plain;
    const uint64_t h = handleOf(selkn_, 0x5E, 0, 0);
    const uint32_t config = (0x1572u << 16) | kTxSingle | 1;
    std::vector<uint8_t> data(kNvmMaxChunk);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = (uint8_t)(i * 7 + 3);
    }
    ASSERT_EQ(0u, nvm(h, kNvmCmdWrite, config, 0x1000, data));

    // A new process (a fresh Host over the same folder) reads the same bytes back, both
    // from the memory file and through the driver.
    KorSeamSetHostRoot(dir().c_str());
    auto reopened = hostsim::Host::open(dir());
    std::vector<uint8_t> stored(data.size());
    ASSERT_TRUE(reopened->function(*hostsim::PciLocation::parse("0000:5e:00.0"))
                    ->readMemory("nvm", 0x1000, stored.data(), (uint32_t)stored.size()));
    EXPECT_EQ(data, stored);
    std::vector<uint8_t> back(16);
    ASSERT_EQ(0u, nvm(h, kNvmCmdRead, config, 0x1004, back));
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 4));

    std::vector<uint8_t> erase(0x1000);
    ASSERT_EQ(0u, nvm(h, kNvmCmdWrite, (0x1572u << 16) | kTxErase | 1, 0x1000, erase));
    ASSERT_EQ(0u, nvm(h, kNvmCmdRead, config, 0x1004, back));
    EXPECT_EQ(std::vector<uint8_t>(16, 0xFF), back);
}

TEST_F(BaseDriverTest, NvmErrorAnswers) {
    PlainFortyGigabitModel plain;
    const uint64_t h = handleOf(selkn_, 0x5E, 0, 0);
    const uint32_t config = (0x1572u << 16) | kTxSingle | 1;

    // Chunk lengths the driver rejects come back as 0.
    for (size_t bad : {(size_t)0, (size_t)kNvmMaxChunk + 1}) {
        std::vector<uint8_t> d(bad);
        uint32_t length = 99;
        EXPECT_NE(0u, nvm(h, kNvmCmdRead, config, 0, d, &length));
        EXPECT_EQ(0u, length) << bad;
    }
    std::vector<uint8_t> d(8);
    EXPECT_EQ((uint32_t)-EINVAL, nvm(h, 13, config, 0, d));
    EXPECT_EQ((uint32_t)-EFAULT, nvm(h, kNvmCmdRead, config, 0x4000 - 4, d));  // past the end
    EXPECT_EQ((uint32_t)-EBADF, nvm(h + 0x100, kNvmCmdRead, config, 0, d));

    // Busy for two calls, then served.
    setFunctionFault("0000:5e:00.0", "nvm_busy", 2);
    EXPECT_EQ(kNvmStatusBusy, nvm(h, kNvmCmdRead, config, 0, d));
    EXPECT_EQ(kNvmStatusBusy, nvm(h, kNvmCmdRead, config, 0, d));
    EXPECT_EQ(0u, nvm(h, kNvmCmdRead, config, 0, d));

    setFunctionFault("0000:5e:00.0", "nvm_errno", EACCES);
    EXPECT_EQ((uint32_t)-EACCES, nvm(h, kNvmCmdWrite, config, 0, d));
}

// The 100-gigabit driver's register channel (an opened stand-alone transfer of module 0 and 1,
// 2 or 4 bytes at a BAR0 offset): each access takes or gives the register's bytes it names
// and no others of the record, a narrow write keeps the register's other bytes, and a
// transfer of as few bytes that is no such access reaches the NVM instead.
TEST_F(BaseDriverTest, RegisterAccessesOverTheNvmChannelTakeOnlyTheirBytes) {
    VMK_MGMT_HANDLE vexan = 0;
    ASSERT_EQ(0, open("vexan_DrvMgmtToKernel", &vexan));
    const uint64_t h = handleOf(vexan, 0xAF, 0, 0);
    ASSERT_NE(0u, h);
    const uint32_t channel = (0x1592u << 16) | kTxOpen;
    const uint32_t reg = hostsim::vexa::kRegCsrData;  // a plain register: it keeps what is written
    constexpr uint8_t kUntouched = 0xA5;
    auto r = std::make_unique<BaseNvmRecord>();
    // One transfer of `bytes`; the record's data bytes past them must stay as they were set.
    auto transfer = [&](uint32_t cmd, uint32_t config, uint32_t offset, std::vector<uint8_t> bytes) {
        memset(r.get(), 0, sizeof(*r));
        memset(r->Data, kUntouched, sizeof(r->Data));
        r->Command = cmd;
        r->Config = config;
        r->Offset = offset;
        r->Length = (uint32_t)bytes.size();
        if (cmd == kNvmCmdWrite) {
            memcpy(r->Data, bytes.data(), bytes.size());
        }
        r->Status = kStatusPreset;
        EXPECT_EQ(0, invoke(vexan, kCallbackNvm, h, *r));
        for (size_t i = bytes.size(); i < 16; ++i) {
            EXPECT_EQ(kUntouched, r->Data[i]) << "byte " << i << " of a transfer of " << bytes.size() << " at 0x"
                                              << std::hex << offset;
        }
        return r->Status;
    };
    auto readBack = [&](uint32_t offset, uint32_t length) {
        std::vector<uint8_t> bytes(length);
        const uint32_t status = transfer(kNvmCmdRead, channel, offset, bytes);
        EXPECT_EQ(0u, status) << std::hex << offset;
        bytes.assign(r->Data, r->Data + length);
        return bytes;
    };
    using Bytes = std::vector<uint8_t>;

    ASSERT_EQ(0u, transfer(kNvmCmdWrite, channel, reg, {0x44, 0x33, 0x22, 0x11}));
    struct Read {
        uint32_t offset, length;
        Bytes expected;
    };
    for (const Read& c : {Read{reg, 4, {0x44, 0x33, 0x22, 0x11}}, Read{reg + 2, 2, {0x22, 0x11}},
                          Read{reg + 3, 1, {0x11}}, Read{reg + 1, 1, {0x33}}}) {
        EXPECT_EQ(c.expected, readBack(c.offset, c.length)) << std::hex << c.offset << " " << c.length;
    }
    ASSERT_EQ(0u, transfer(kNvmCmdWrite, channel, reg + 1, {0x99}));
    EXPECT_EQ((Bytes{0x44, 0x99, 0x22, 0x11}), readBack(reg, 4));
    ASSERT_EQ(0u, transfer(kNvmCmdWrite, channel, reg + 2, {0x77, 0x66}));
    EXPECT_EQ((Bytes{0x44, 0x99, 0x77, 0x66}), readBack(reg, 4));

    // Two bytes across the register's end are refused; so is every access while the
    // registers fail; neither hands back a byte.
    EXPECT_EQ((uint32_t)-EINVAL, transfer(kNvmCmdRead, channel, reg + 3, Bytes(2)));
    EXPECT_EQ(kUntouched, r->Data[0]);
    setFunctionFault("0000:af:00.0", "register_fail", 1);
    EXPECT_EQ((uint32_t)-EIO, transfer(kNvmCmdRead, channel, reg, Bytes(4)));
    EXPECT_EQ(kUntouched, r->Data[0]);
    EXPECT_EQ((uint32_t)-EIO, transfer(kNvmCmdWrite, channel, reg, {1, 2, 3, 4}));
    setFunctionFault("0000:af:00.0", "register_fail", 0);
    EXPECT_EQ((Bytes{0x44, 0x99, 0x77, 0x66}), readBack(reg, 4));

    // Not the channel: another transaction or module reads the NVM's (erased) bytes at that
    // offset, a length of 3 is no register access either.
    for (uint32_t config : {(0x1592u << 16) | kTxSingle, channel | 1}) {
        ASSERT_EQ(0u, transfer(kNvmCmdRead, config, reg, Bytes(2))) << std::hex << config;
        EXPECT_EQ((Bytes{0xFF, 0xFF}), Bytes(r->Data, r->Data + 2)) << std::hex << config;
    }
    ASSERT_EQ(0u, transfer(kNvmCmdRead, channel, reg, Bytes(3)));
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF}), Bytes(r->Data, r->Data + 3));
    vmk_MgmtUserDestroy(vexan);
}

TEST_F(BaseDriverTest, FailingCallbackKnobStopsDelivery) {
    const uint64_t h = handleOf(selkn_, 0x5E, 0, 1);
    setFunctionFault("0000:5e:00.1", "fail_callback", 16);
    BaseAccessRecord r{};
    r.Command = kAccessCmdRegister;
    r.Register.Operation = kAccessOpRead;
    r.Status = kStatusPreset;
    EXPECT_EQ(EIO, invoke(selkn_, kCallbackAccess, h, r));
    EXPECT_EQ(kStatusPreset, r.Status);
    // Other functions and other callbacks are still served.
    EXPECT_EQ(0u, registerRequest(handleOf(selkn_, 0x5E, 0, 0), kAccessOpRead, 0).Status);
    BaseInfoRecord info{};
    info.Command = kInfoCmdPciConfig;
    EXPECT_EQ(0, invoke(selkn_, kCallbackInfo, h, info));

    changeSettings([](hostsim::HostSettings& s) { s.faults["fail_callback"] = 18; });
    BaseDeviceListRecord list{};
    EXPECT_EQ(EIO, invoke(selkn_, kCallbackDeviceList, 0, list));
}

// A run of requests of one handle and callback is served from what the first one of them
// checked; every change of the host between two of them must still be seen by the next one,
// and undoing it must serve that handle again.
TEST_F(BaseDriverTest, AChangeBetweenTwoRequestsOfOneHandleReachesTheNext) {
    const uint64_t h = handleOf(selkn_, 0x5E, 0, 1);
    ASSERT_NE(0u, h);
    active("0000:5e:00.1").storeRegister(0x100, 0x600DF00D);
    struct Case {
        const char* what;
        std::function<void(bool on)> change;
        int invokeAnswer;        // of the request after the change
        uint32_t recordStatus;   // its record's status
    };
    auto functionFault = [this](bool on) {
        setFunctionFault("0000:5e:00.1", "fail_callback", on ? (int64_t)kCallbackAccess : 0);
    };
    auto hostFault = [this](bool on) {
        changeSettings([on](hostsim::HostSettings& s) {
            if (on) {
                s.faults["fail_callback"] = (int64_t)kCallbackAccess;
            } else {
                s.faults.erase("fail_callback");
            }
        });
    };
    auto slotPower = [this](bool on) {
        active("0000:5e:00.1").update([on](hostsim::FunctionDescription& d) { d.slotPowerOff = on; });
    };
    auto unload = [this](bool on) {
        changeSettings([on](hostsim::HostSettings& s) {
            s.loadedDrivers = on ? std::vector<std::string>{"vexan"} : std::vector<std::string>{"selkn", "vexan"};
        });
    };
    const Case cases[] = {
        {"the function's fail_callback knob", functionFault, EIO, kStatusPreset},
        {"the host-wide fail_callback knob", hostFault, EIO, kStatusPreset},
        {"the slot's power cut", slotPower, 0, (uint32_t)-EBADF},
        {"the driver unloaded", unload, ENODEV, kStatusPreset},
    };
    auto request = [&](int* answer) {
        BaseAccessRecord r{};
        r.Command = kAccessCmdRegister;
        r.Register.Operation = kAccessOpRead;
        r.Register.Offset = 0x100;
        r.Status = kStatusPreset;
        *answer = invoke(selkn_, kCallbackAccess, h, r);
        return r;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int answer = -1;
        for (int i = 0; i < 3; ++i) {
            BaseAccessRecord r = request(&answer);
            ASSERT_EQ(0, answer);
            ASSERT_EQ(0u, r.Status);
            EXPECT_EQ(0x600DF00Du, r.Register.Value);
        }
        c.change(true);
        BaseAccessRecord r = request(&answer);
        EXPECT_EQ(c.invokeAnswer, answer);
        EXPECT_EQ(c.recordStatus, r.Status);
        c.change(false);
        r = request(&answer);
        EXPECT_EQ(0, answer);
        EXPECT_EQ(0u, r.Status);
        EXPECT_EQ(0x600DF00Du, r.Register.Value);
    }
}

}  // namespace
