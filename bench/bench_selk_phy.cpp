// The external PHYs of the 40-gigabit boards: register accesses per checksummed combined I2C
// transfer of the EEPROM PHY (0x37D3) against "some hundred" a transfer, PHY register accesses
// per Qrln RAM word of the Rask PHY (0x158A) against three a word, and the wall and CPU time of
// a full 0x8000-word Qrln upload and of a 64 KB write of the EEPROM PHY's EEPROM, each beside a
// reference of the same run (as many plain PHY register writes as the upload makes; the 64 KB
// read of the same EEPROM).
#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "model/selk/selk_i2c.h"
#include "model/selk/selk_identity.h"
#include "private/selk_i_phy_rask.h"
#include "seam/host_paths.h"
#include "selk_i.h"

namespace {

constexpr uint32_t kOsFlagsDriverless = 0x01000001;  // quiet, base drivers only
constexpr uint32_t kNvmFlags = 0x60000000;           // EEPROM and flash
constexpr uint8_t kEepromPhyBus = 1;
constexpr uint8_t kRaskBus = 2;
constexpr uint32_t kTransfers = 200;
constexpr double kReferenceAccessesPerTransfer = 100;  // "some hundred register accesses"
constexpr double kReferenceAccessesPerWord = 3;        // address-incremented write, go, one busy poll

double Now(clockid_t clock) {
    timespec t = {};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
    void Start() {
        wall = Now(CLOCK_MONOTONIC);
        cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
    }
    void Stop() {
        wall = Now(CLOCK_MONOTONIC) - wall;
        cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    }
};

// The adapter's register and PHY register slots, wrapped to count the calls.
KOR_SLOT_ReadMacRegister32 g_readMac = nullptr;
KOR_SLOT_WriteMacRegister32 g_writeMac = nullptr;
KOR_SLOT_ReadPhyRegister16Ex g_readPhy = nullptr;
KOR_SLOT_WritePhyRegister16Ex g_writePhy = nullptr;
uint64_t g_macAccesses = 0;
uint64_t g_phyAccesses = 0;

KOR_STATUS CountReadMac(KOR_ADAPTER_HANDLE h, uint32_t offset, uint32_t* value) {
    ++g_macAccesses;
    return g_readMac(h, offset, value);
}
KOR_STATUS CountWriteMac(KOR_ADAPTER_HANDLE h, uint32_t offset, uint32_t value) {
    ++g_macAccesses;
    return g_writeMac(h, offset, value);
}
KOR_STATUS CountReadPhy(KOR_ADAPTER_HANDLE h, uint32_t device, uint32_t reg, uint16_t* value) {
    ++g_phyAccesses;
    return g_readPhy(h, device, reg, value);
}
KOR_STATUS CountWritePhy(KOR_ADAPTER_HANDLE h, uint32_t device, uint32_t reg, uint16_t value) {
    ++g_phyAccesses;
    return g_writePhy(h, device, reg, value);
}

// The firmware commands on their way to the module's send route.
selk_status (*g_send)(selk_hw*, selk_aq_desc*, void*, uint16_t, selk_asq_cmd_details*) = nullptr;
uint64_t g_commands = 0;
selk_status CountSend(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t size, selk_asq_cmd_details* details) {
    ++g_commands;
    return g_send(hw, desc, buffer, size, details);
}

void Count(KOR_ADAPTER_HANDLE handle) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    if (g_send == nullptr) {
        g_send = context->Hw.osdep.send_aq_cmd;
    }
    context->Hw.osdep.send_aq_cmd = CountSend;
    KOR_ADAPTER_OPERATIONS& ops = _KorGetAdapterFromHandle(handle)->Operations;
    g_readMac = ops.ReadMacRegister32;
    g_writeMac = ops.WriteMacRegister32;
    g_readPhy = ops.ReadPhyRegister16Ex;
    g_writePhy = ops.WritePhyRegister16Ex;
    ops.ReadMacRegister32 = CountReadMac;
    ops.WriteMacRegister32 = CountWriteMac;
    ops.ReadPhyRegister16Ex = CountReadPhy;
    ops.WritePhyRegister16Ex = CountWritePhy;
}

bool StartHost(const std::string& dir) {
    nlohmann::json description = hostsim::Host::preset("empty");
    description["settings"] = hostsim::Host::preset("default")["settings"];
    description["settings"]["time_mode"] = "virtual";
    for (const auto& [bus, deviceId] : {std::pair{kEepromPhyBus, 0x37D3}, std::pair{kRaskBus, 0x158A}}) {
        hostsim::PciLocation location;
        location.bus = bus;
        hostsim::FunctionDescription d = hostsim::selk::makeFunctionDescription(
            location, (uint16_t)deviceId, "00:1e:6c:00:00:0" + std::to_string(bus));
        d.driver = "selkn";
        d.interfaceName = "vmnic" + std::to_string(bus);
        description["functions"].push_back(hostsim::toJson(d));
    }
    hostsim::Host::create(dir, description);
    KorSeamSetHostRoot(dir.c_str());
    return KorInitializeOsEx(kOsFlagsDriverless) == KOR_SUCCESS && KorSelkRegisterModule() == KOR_SUCCESS;
}

KOR_STATUS Open(uint8_t bus, KOR_ADAPTER_HANDLE* handle) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = bus;
    return KorInitializeAdapter(location, nullptr, handle, kNvmFlags);
}

bool CombinedTransfers(KOR_ADAPTER_HANDLE handle) {
    g_macAccesses = 0;
    g_phyAccesses = 0;
    Timing t;
    t.Start();
    for (uint32_t i = 0; i < kTransfers; ++i) {
        uint16_t value = 0;
        if (KorReadI2CCombined(handle, hostsim::selk::kEepromPhyI2cAddress, &value, 0) != KOR_SUCCESS) {
            return false;
        }
    }
    t.Stop();
    const double perTransfer = (double)g_macAccesses / kTransfers;
    printf("combined I2C read (0x37D3)        %u transfers  register accesses per transfer %.1f  reference %.0f  "
           "ratio %.2f  wall %.3f ms per transfer\n",
           kTransfers, perTransfer, kReferenceAccessesPerTransfer, perTransfer / kReferenceAccessesPerTransfer,
           t.wall * 1e3 / kTransfers);
    return true;
}

bool EepromWrite(KOR_ADAPTER_HANDLE handle) {
    // The whole EEPROM as the PHY reports it (64 KB less the byte the PHY keeps for itself).
    KOR_PHY_EEPROM_INFO info = {};
    if (KorGetPhyEepromInfo(handle, &info) != KOR_SUCCESS || info.Size == 0) {
        return false;
    }
    const uint32_t kEepromBytes = info.Size;
    std::vector<uint8_t> image(kEepromBytes);
    for (uint32_t i = 0; i < kEepromBytes; ++i) {
        image[i] = (uint8_t)(i * 13 + 5);
    }
    image[0] = 0xA5;  // a valid image
    std::vector<uint8_t> back(kEepromBytes);
    Timing write;
    Timing read;
    g_commands = 0;
    write.Start();
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status == KOR_SUCCESS) {
        status = KorWritePhyEepromImage(handle, image.data(), kEepromBytes, 0, nullptr);
        KorReleasePhyFlashOwnership(handle);
    }
    write.Stop();
    const uint64_t writeCommands = g_commands;
    read.Start();
    const KOR_STATUS readBack = KorReadPhyEepromImage(handle, back.data(), kEepromBytes, nullptr);
    read.Stop();
    if (status != KOR_SUCCESS || readBack != KOR_SUCCESS || back != image) {
        printf("EEPROM write of %u bytes failed: 0x%X, read 0x%X, %s\n", kEepromBytes, status, readBack,
               back == image ? "same" : "differs");
        return false;
    }
    printf("EEPROM write %u bytes (0x37D3)  wall %9.3f ms  cpu %9.3f ms  firmware commands per byte %.2f  "
           "reference: its read wall %9.3f ms  ratio %.2f\n",
           kEepromBytes, write.wall * 1e3, write.cpu * 1e3, (double)writeCommands / kEepromBytes, read.wall * 1e3,
           write.wall / (read.wall > 0 ? read.wall : 1e-9));
    return true;
}

bool QrlnUpload(KOR_ADAPTER_HANDLE handle) {
    std::vector<uint16_t> words(KOR_SELK_QRLN_MAX_WORDS);
    for (uint32_t i = 0; i < words.size(); ++i) {
        words[i] = (uint16_t)(i * 7 + 1);
    }
    g_phyAccesses = 0;
    Timing upload;
    upload.Start();
    const KOR_STATUS status =
        _KorSelkRaskUploadQrlnFirmware(handle, words.data(), (uint32_t)words.size(), false, nullptr);
    upload.Stop();
    const double perWord = (double)g_phyAccesses / words.size();
    // The reference: as many plain PHY register writes as the upload made, in the same run.
    const uint64_t accesses = g_phyAccesses;
    Timing plain;
    plain.Start();
    for (uint64_t i = 0; i < accesses; ++i) {
        KorWritePhyRegister16Ex(handle, 0x1F, 0xF006, (uint16_t)i);
    }
    plain.Stop();
    if (status != KOR_SUCCESS) {
        printf("Qrln upload failed: 0x%X\n", status);
        return false;
    }
    printf("Qrln upload 0x8000 words (0x158A) wall %9.3f ms  cpu %9.3f ms  PHY accesses per word %.2f  reference "
           "%.0f  ratio %.2f  plain writes wall %9.3f ms  ratio %.2f\n",
           upload.wall * 1e3, upload.cpu * 1e3, perWord, kReferenceAccessesPerWord, perWord / kReferenceAccessesPerWord,
           plain.wall * 1e3, upload.wall / (plain.wall > 0 ? plain.wall : 1e-9));
    return true;
}

}  // namespace

int main() {
    const std::string root =
        std::filesystem::temp_directory_path().string() + "/bench_selk_phy_" + std::to_string((long)getpid());
    std::filesystem::remove_all(root);
    if (!StartHost(root)) {
        fprintf(stderr, "the simulated host did not start\n");
        return 1;
    }
    bool ok = true;
    KOR_ADAPTER_HANDLE eepromPhy = nullptr;
    KOR_ADAPTER_HANDLE rask = nullptr;
    ok = Open(kEepromPhyBus, &eepromPhy) == KOR_SUCCESS && Open(kRaskBus, &rask) == KOR_SUCCESS;
    if (ok) {
        Count(eepromPhy);
        ok = CombinedTransfers(eepromPhy) && EepromWrite(eepromPhy);
        Count(rask);
        ok = QrlnUpload(rask) && ok;
    }
    for (KOR_ADAPTER_HANDLE h : {eepromPhy, rask}) {
        if (h != nullptr) {
            KorReleaseAdapter(h);
        }
    }
    _KorRegisterModule(KOR_SELK_MODULE_ID, nullptr);
    KorExitOs();
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
