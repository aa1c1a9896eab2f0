#include "test_fake_adapter_fixture.h"

#include <cstdio>

#include "core/vem_options.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "support.h"

namespace fakeadapter {
namespace {

// The module the running test registered; its interface's entries answer from it.
const FakeModule* gModule = nullptr;

bool _Claims(KOR_DEVICE_LOCATION location) { return gModule != nullptr && location.Bus == gModule->bus; }
KOR_STATUS _MacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    *macType = _Claims(location) ? gModule->macType() : 0;
    return KOR_SUCCESS;
}
KOR_STATUS _Initialize(KOR_DEVICE_LOCATION location, KOR_DEVICE*, KOR_ADAPTER_HANDLE handle, uint32_t) {
    if (!_Claims(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    adapter->MacType = gModule->macType();
    gModule->installSlots(adapter);
    return KOR_SUCCESS;
}
bool _Present() { return true; }
uint32_t _InterfaceVersion() { return KorModuleInterfaceVersions[gModule->slot]; }
const KOR_MODULE_INTERFACE kInterface = {_Claims, nullptr,  _MacType,          _Initialize, nullptr,
                                         nullptr, _Present, _InterfaceVersion, nullptr,     nullptr};

KOR_DEVICE_LOCATION _Location() {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = gModule->bus;
    return location;
}

}  // namespace

void FakeAdapterTest::StartFake(const FakeModule& module) {
    gModule = &module;
    VemClearOptionFlags(0xFFFFFFFFu);
    char location[16];
    snprintf(location, sizeof(location), "0000:%02x:00.0", module.bus);
    const nlohmann::json description = {
        {"settings", {{"loaded_drivers", {"vexan"}}, {"driver_versions", {{"vexan", "1.9.0.0"}}}}},
        {"functions", {{{"location", location}, {"family", "40g"}, {"driver", "vexan"}, {"device_id", "0x1592"}}}}};
    ASSERT_NO_FATAL_FAILURE(StartOs(description));
    slot_ = module.slot;
    saved_ = _KorGetRegisteredModule(slot_);
    ASSERT_EQ(_KorRegisterModule(slot_, &kInterface), KOR_SUCCESS);
    registered_ = true;
    logPath_ = tmp_.str() + "/user.log";
    VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
    VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
    ASSERT_EQ(VemOpenLogFile(logPath_.c_str()), 0u);
}

void FakeAdapterTest::OpenAdapter() {
    const KOR_DEVICE_LOCATION location = _Location();
    ASSERT_EQ(KorInitializeAdapter(location, nullptr, &handle_, 0), KOR_SUCCESS);
    record_ = std::make_unique<VEM_DEVICE>();
    device_ = record_.get();
    node_.AdapterHandle = handle_;
    node_.Location = location;
}

void FakeAdapterTest::TearDown() {
    VemCloseLogFile();
    VemClearOptionFlags(0xFFFFFFFFu);
    if (handle_ != nullptr) {
        EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
    }
    if (registered_) {
        _KorRegisterModule(slot_, saved_);
    }
    gModule = nullptr;
    SimulatedHostTest::TearDown();
}

std::string FakeAdapterTest::Log() {
    VemCloseLogFile();
    std::string text = lumora_test::readFile(logPath_);
    VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
    VemOpenLogFile(logPath_.c_str());
    return text;
}

}  // namespace fakeadapter
