// The option ROM of an FLB file whose versions and CIVD equal the adapter's (which runs the
// option ROM this file gave it): the inventory
// builds the option ROM from the file and compares it with the running bank. Bytes that
// differ ask for the update (and the update writes what the file holds into the free bank);
// equal bytes skip it as the same version. The inventory leaves the flash alone either way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "log/vem_log.h"
#include "model/function.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_option_rom.h"
#include "model/vexa/vexa_option_rom_signature.h"
#include "modules/vem_module_state.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_update.h"
#include "support.h"
#include "test_vexa_device_fixture.h"

namespace {

namespace sim = hostsim::vexa;

const char kRequired[] = "\tOROM update is required.\n";
const char kUpToDate[] = "\tOROM is up to date.\n";

class OromFlbVerify : public vexadevice::VexaDeviceHost {
protected:
    void SetUp() override {
        VexaDeviceHost::SetUp();
        logPath_ = tmp_.str() + "/verify.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(logPath_.c_str()), 0u);
    }
    void TearDown() override {
        VemCloseLogFile();
        VexaDeviceHost::TearDown();
    }
    std::string Log() {
        VemCloseLogFile();
        const std::string text = lumora_test::readFile(logPath_);
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile(logPath_.c_str()), 0u);
        return text;
    }
    std::vector<uint8_t> Flash(uint32_t offset, uint32_t length) {
        hostsim::FlashStore store(Fn().folder() + "/memory/flash.bin", 16u << 20);
        std::vector<uint8_t> bytes(length, 0);
        EXPECT_TRUE(store.read(offset, bytes.data(), length));
        return bytes;
    }
    std::string logPath_;
};

const sim::ModuleGeometry& Banks() { return *sim::factoryModule(sim::kModuleOrom); }

// The running bank as the update of the package's own option ROM leaves it: the chain and its
// CIVD record, zeros, and the signature record ending the bank.
std::vector<uint8_t> WrittenBank(const sim::FactoryImageOptions& options) {
    std::vector<uint8_t> bank(Banks().bankSize, 0);
    const std::vector<uint8_t> chain = sim::buildFactoryOptionRom(options.deviceId, options.versions.oromVersion);
    std::copy(chain.begin(), chain.end(), bank.begin());
    const std::vector<uint8_t> signature = sim::buildOptionRomSignature(options);
    std::copy(signature.begin(), signature.end(), bank.end() - (std::ptrdiff_t)signature.size());
    return bank;
}

// Where the UEFI image's driver body begins in an FLB file: the image (55 AA) whose driver
// starts with "MZ" 0x200 bytes in.
size_t UefiImageAt(const std::vector<uint8_t>& bytes) {
    for (size_t p = 0; p + 0x202 < bytes.size(); ++p) {
        if (bytes[p] == 0x55 && bytes[p + 1] == 0xAA && bytes[p + 0x200] == 'M' && bytes[p + 0x201] == 'Z') {
            return p;
        }
    }
    return std::string::npos;
}

TEST_F(OromFlbVerify, EqualVersionsAreDecidedByTheBytes) {
    constexpr uint32_t kChangedByte = 0x300;  // inside the UEFI driver body, no version field
    struct Case {
        const char* what;
        bool change;
        uint32_t state, reason;
        const char* line;
        const char* absent;
    } cases[] = {
        {"the same bytes", false, VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION, kUpToDate, kRequired},
        {"a byte differs", true, VEM_MODULE_UPDATE_REQUIRED, 0, kRequired, kUpToDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Start());
        const sim::FactoryImageOptions options;
        {
            // The adapter runs the option ROM this package gave it before.
            const std::vector<uint8_t> bank = WrittenBank(options);
            hostsim::FlashStore store(Fn().folder() + "/memory/flash.bin", 16u << 20);
            ASSERT_TRUE(store.replace(Banks().firstBank, bank.data(), (uint32_t)bank.size()));
        }
        std::vector<uint8_t> flb = sim::buildSignedOptionRomFlb(options);
        const size_t uefi = UefiImageAt(flb);
        ASSERT_NE(uefi, std::string::npos);
        if (c.change) {
            flb[uefi + kChangedByte] ^= 0xFF;
        }
        ASSERT_NO_FATAL_FAILURE(ConfigureOptionRom(flb));
        device_->OromModule.ImageCivd = options.versions.oromVersion;
        device_->OromModule.ModuleState = {};
        const std::vector<uint8_t> running = Flash(Banks().firstBank, Banks().bankSize);
        const std::vector<uint8_t> free = Flash(Banks().firstBank + Banks().bankSize, Banks().bankSize);

        EXPECT_EQ(_VemInventoryOrom(device_), 0u);
        EXPECT_EQ(device_->OromModule.Civd, options.versions.oromVersion) << "the adapter runs the same combo";
        EXPECT_EQ(device_->OromModule.ModuleState.State, c.state);
        EXPECT_EQ(device_->OromModule.ModuleState.Reason, c.reason);
        const std::string log = Log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find(c.absent), std::string::npos) << log;

        // The inventory only reads: both banks stay as they were.
        EXPECT_EQ(Flash(Banks().firstBank + Banks().bankSize, Banks().bankSize), free) << "nothing written";
        EXPECT_EQ(Flash(Banks().firstBank, Banks().bankSize), running);
        if (c.change) {
            // The update that follows writes the file's option ROM into the free bank; the running
            // bank stays.
            ASSERT_EQ(_VemUpdateOrom(device_), 0u);
            EXPECT_EQ(device_->OromModule.ModuleState.State, VEM_MODULE_DONE);
            const std::vector<uint8_t> written = Flash(Banks().firstBank + Banks().bankSize, Banks().bankSize);
            const size_t inBank = UefiImageAt(running);
            ASSERT_NE(inBank, std::string::npos);
            EXPECT_EQ(written[inBank + kChangedByte], (uint8_t)(running[inBank + kChangedByte] ^ 0xFF));
            EXPECT_EQ(Flash(Banks().firstBank, Banks().bankSize), running);
        }
        TearDown();
        SetUp();
    }
}

}  // namespace
