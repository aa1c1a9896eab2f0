// The update library's PHY copy of a backup on a 40-gigabit board whose Rask PHY (0x158A)
// keeps its NVM in an EEPROM behind the PHY: the copy holds the EEPROM byte for byte, read
// through the 40-gigabit module while it holds the EEPROM's arbitration.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backup/vem_backup.h"
#include "host/host.h"
#include "host_fixture.h"
#include "kor_adapter.h"
#include "kor_adapter_modules.h"
#include "kor_ops_logic.h"
#include "long_pass.h"
#include "model/flash_store.h"
#include "model/function.h"
#include "model/rask_eeprom.h"
#include "model/selk/selk_identity.h"

namespace {

constexpr uint8_t kRaskBus = 0x60;
constexpr uint32_t kNvmFlags = 0x60000000;

class BackupSelkRask : public lumora_test::SimulatedHostTest {};

// Each byte of the EEPROM is read through four firmware commands: seconds in the g++ build,
// too long for the sanitizer build, where the module's tests of the EEPROM bridge stand in.
TEST_F(BackupSelkRask, ThePhyCopyHoldsTheRaskEepromByteForByte) {
    LUMORA_LONG_PASS_IN_GXX_BUILD("a byte-by-byte EEPROM read through the firmware");
    nlohmann::json description = hostsim::Host::preset("empty");
    description["settings"] = hostsim::Host::preset("default")["settings"];
    description["settings"]["time_mode"] = "virtual";
    hostsim::PciLocation location;
    location.bus = kRaskBus;
    hostsim::FunctionDescription d = hostsim::selk::makeFunctionDescription(location, 0x158A, "00:1e:6c:00:60:00");
    d.driver = "selkn";
    d.interfaceName = "vmnic4";
    description["functions"] = {hostsim::toJson(d)};
    ASSERT_NO_FATAL_FAILURE(StartOs(description));
    ASSERT_EQ(KorRegisterAdapterModules(), KOR_SUCCESS);

    // A recognisable content: no two neighbouring 256-byte pages alike, not the erased value.
    std::vector<uint8_t> eeprom(hostsim::kRaskEepromSize);
    for (uint32_t i = 0; i < eeprom.size(); ++i) {
        eeprom[i] = (uint8_t)(i * 7 + (i >> 8) * 13 + 1);
    }
    {
        hostsim::Function* function = host().function(location);
        ASSERT_NE(function, nullptr);
        hostsim::FlashStore store(hostsim::RaskEeprom::path(*function), hostsim::kRaskEepromSize);
        ASSERT_TRUE(store.replace(0, eeprom.data(), (uint32_t)eeprom.size()));
    }
    KOR_DEVICE_LOCATION where = {};
    where.Bus = kRaskBus;
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(KorInitializeAdapter(where, nullptr, &handle, kNvmFlags), KOR_SUCCESS);
    const std::string path = tmp_.str() + "/rask_phy.bin";
    const VEM_STATUS status = _VemBackupSinglePhyNvm(handle, path.c_str());
    KorReleaseAdapter(handle);
    ASSERT_EQ(status, VEM_STATUS_SUCCESS);
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(saved.size(), eeprom.size());
    size_t wrong = 0;
    for (size_t i = 0; i < saved.size(); ++i) {
        wrong += saved[i] != eeprom[i];
    }
    EXPECT_EQ(wrong, 0u) << "the file holds the PHY's EEPROM byte for byte";
}

}  // namespace
