// PHY firmware the host loads into the 40-gigabit boards' external PHYs: the Rask PHY's three
// modules (SBus master and SerDes over SBus bursts, the Qrln RAM image word by word) and the
// register-window PHY's image; the PHY resets and the PHY firmware versions of the Rask and the
// NVR-flash PHYs.
#include <cstdio>
#include <iterator>
#include <vector>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_sbus.h"
#include "kor_status.h"
#include "selk_i_internal.h"
#include "selk_i_phy.h"
#include "selk_i_phy_rask.h"

namespace {

constexpr uint32_t kDevice = 0x1F;
constexpr uint32_t kRegReset = 0xF404;
constexpr uint32_t kRegQrlnAddress = 0xF840;
constexpr uint32_t kRegQrlnWrite = 0xF841;
constexpr uint32_t kRegQrlnRead = 0xF842;
constexpr uint32_t kRegQrlnGo = 0xF843;
constexpr uint32_t kRegQrlnIncrement = 0xF844;
constexpr uint32_t kRegQrlnStatus = 0xF847;
constexpr uint16_t kQrlnGoWrite = 2;
constexpr uint16_t kQrlnGoRead = 1;
constexpr uint16_t kQrlnBusy = 0x0002;
constexpr uint32_t kQrlnPolls = 20;
constexpr uint32_t kQrlnPollUs = 100;
constexpr uint32_t kQrlnSettleMs = 100;
constexpr uint32_t kProgressStep = 200;
constexpr uint32_t kResetAll = 15;
constexpr uint32_t kResetQrln = 5;
constexpr uint32_t kFlashModulePhyFirmware = 9;
constexpr uint8_t kSbusMaster = 0xFD;
constexpr uint8_t kSerdesBroadcast = 0xFF;
constexpr uint8_t kSerdes = 1;
constexpr uint32_t kWindowPolls = 2000;
constexpr uint16_t kWindowRunning = 0x2040;
constexpr int16_t kWindowCheckGood = 0x3FFF;

// Rows of the SBus interrupt table: kind, code, check (expected << 16 | mask).
struct InterruptRow {
    uint8_t Receiver;
    uint32_t Kind;
    uint32_t Code;
    uint32_t Check;
};
constexpr InterruptRow kInterrupts[] = {
    {kSerdes, 2, 0x3C0000, 0x000000FF},  // 0 SerDes CRC result
    {0, 2, 0x3D0000, 0x003D00FF},        // 1 KR training log (the lane's receiver)
    {kSerdes, 2, 0x000000, 0},           // 2 SerDes firmware version
    {kSerdes, 2, 0x3F0000, 0},           // 3 SerDes build version
    {kSbusMaster, 1, 0, 0},              // 4 SBus master firmware version
    {kSbusMaster, 1, 1, 0},              // 5 SBus master build version
    {kSbusMaster, 1, 2, 0},              // 6 SBus master CRC result
};

KOR_STATUS _KorSelkInterrupt(KOR_ADAPTER_HANDLE handle, uint32_t row, uint16_t* answer) {
    const InterruptRow& r = kInterrupts[row];
    const KOR_SBUS_INTERRUPT interrupt = {r.Kind, 0, r.Check};
    return _KorSbusReadInterrupt(handle, r.Receiver, interrupt, r.Code, answer);
}

struct SbusStep {
    uint8_t Receiver;
    uint8_t Register;
    uint32_t Value;
    const char* Failure;
};

KOR_STATUS _KorSelkSbusSteps(KOR_ADAPTER_HANDLE handle, const SbusStep* steps, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const KOR_STATUS status = _KorSbusWrite(handle, steps[i].Receiver, steps[i].Register, steps[i].Value);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s", steps[i].Failure);
            return status;
        }
    }
    return KOR_SUCCESS;
}

void _KorSelkProgress(KOR_PROGRESS_CALLBACK progress, uint32_t done, uint32_t total) {
    if (progress != nullptr && total != 0) {
        progress((uint8_t)((uint64_t)done * 100 / total));
    }
}

KOR_STATUS _KorSelkFailed(KOR_STATUS status, const char* message) {
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s", message);
    return status;
}

// Polls the Qrln RAM until it is no longer busy: 0xC86A0004 when it still is after the polls
// (the next word must not be written while the RAM is busy).
KOR_STATUS _KorSelkQrlnWait(KOR_ADAPTER_HANDLE handle) {
    for (uint32_t i = 0; i < kQrlnPolls; ++i) {
        uint16_t value = 0;
        const KOR_STATUS status = KorReadPhyRegister16Ex(handle, kDevice, kRegQrlnGo, &value);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if ((value & kQrlnBusy) == 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(kQrlnPollUs);
    }
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorSelkWindowWrite(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t value) {
    return KorWritePhyRegister16Ex(handle, device, reg, value);
}

KOR_STATUS _KorSelkWindowWaitRunning(KOR_ADAPTER_HANDLE handle, uint32_t device) {
    for (uint32_t i = 0; i < kWindowPolls; ++i) {
        uint16_t value = 0;
        const KOR_STATUS status = KorReadPhyRegister16Ex(handle, device, 0x0000, &value);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (value == kWindowRunning) {
            return KOR_SUCCESS;
        }
        KorDelayMilliseconds(1);
    }
    return KOR_TIMEOUT_ERROR;
}

struct WindowWrite {
    uint8_t Device;
    uint16_t Register;
    uint16_t Value;
};

// The window's preparation: the first ten writes, nine groups of five loading the PHY's
// loader, and the last four opening the window for the image.
constexpr uint16_t kLoader[9][3] = {{0x0000, 0x1018, 0xE59F}, {0x0004, 0x1F11, 0xEE09}, {0x0008, 0x0000, 0xE3A0},
                                    {0x000C, 0x1806, 0xE3A0}, {0x0010, 0x0002, 0xE8A0}, {0x0014, 0x0001, 0xE150},
                                    {0x0018, 0xFFFC, 0x3AFF}, {0x001C, 0xFFFE, 0xEAFF}, {0x0020, 0x0021, 0x0004}};
constexpr WindowWrite kPreparationHead[] = {{0x1E, 0x418C, 0x0000}, {0x1E, 0x4188, 0x48F0}, {0x1E, 0x4186, 0x8000},
                                            {0x1E, 0x4181, 0x017C}, {0x1E, 0x4181, 0x0040}, {1, 0xA819, 0x0000},
                                            {1, 0xA81A, 0xC300},    {1, 0xA81B, 0x0010},    {1, 0xA81C, 0x0000},
                                            {1, 0xA817, 0x0009}};
constexpr WindowWrite kPreparationTail[] = {
    {0x1E, 0x4181, 0x0000}, {1, 0xA81A, 0x0000}, {1, 0xA819, 0x0000}, {1, 0xA817, 0x0038}};
constexpr WindowWrite kClosing[] = {{1, 0xA817, 0x0000},    {1, 0xA819, 0x0000}, {1, 0xA81A, 0xC300},
                                    {1, 0xA81B, 0x0000},    {1, 0xA81C, 0x0000}, {1, 0xA817, 0x0009},
                                    {0x1E, 0x8004, 0x5555}, {1, 0xA003, 0x0000}, {1, 0x0000, 0x8000}};

KOR_STATUS _KorSelkWindowSequence(KOR_ADAPTER_HANDLE handle, const WindowWrite* writes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const KOR_STATUS status = _KorSelkWindowWrite(handle, writes[i].Device, writes[i].Register, writes[i].Value);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkWindowPreparation(KOR_ADAPTER_HANDLE handle) {
    KOR_STATUS status = _KorSelkWindowSequence(handle, kPreparationHead, std::size(kPreparationHead));
    for (size_t g = 0; status == KOR_SUCCESS && g < std::size(kLoader); ++g) {
        const WindowWrite group[] = {{1, 0xA819, kLoader[g][0]},
                                     {1, 0xA81A, 0xFFFF},
                                     {1, 0xA81B, kLoader[g][1]},
                                     {1, 0xA81C, kLoader[g][2]},
                                     {1, 0xA817, 0x0009}};
        status = _KorSelkWindowSequence(handle, group, std::size(group));
    }
    return status == KOR_SUCCESS ? _KorSelkWindowSequence(handle, kPreparationTail, std::size(kPreparationTail))
                                 : status;
}

KOR_STATUS _KorSelkVersionString(KOR_ADAPTER_HANDLE handle, uint32_t type, char* text, uint32_t* size,
                                 KOR_STATUS (*read)(KOR_ADAPTER_HANDLE, uint32_t, void*), bool rask) {
    if (handle == nullptr) {
        return _KorSelkFailed(KOR_INVALID_ADAPTER_HANDLE, "ERROR: Invalid adapter handle.\n");
    }
    if (text == nullptr || size == nullptr || *size == 0) {
        return _KorSelkFailed(KOR_INVALID_PARAMETER, "ERROR: Invalid parameter.\n");
    }
    KOR_SELK_PHY_VERSION_RECORD record = {};
    const KOR_STATUS status = read(handle, type, &record);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "ERROR: Failed to get Phy Firmware version.\n");
    }
    const uint32_t* p = record.Part;
    const uint32_t v = ~KOR_SELK_PHY_VERSION_PRESENT;
    if (!rask) {
        snprintf(text, *size, "%X.%X.%X.%X.%X", p[0] & v, p[1] & v, p[2] & v, p[3] & v, p[4] & v);
    } else if ((p[2] & KOR_SELK_PHY_VERSION_PRESENT) != 0) {
        snprintf(text, *size, "%-4.4X.%-4.4X", p[0] & v, p[2] & v);
    } else {
        snprintf(text, *size, "%-4.4X", p[0] & v);
    }
    return KOR_SUCCESS;
}

}  // namespace

// ---- Rask resets and modules ------------------------------------------------------------------------

KOR_STATUS _KorSelkRaskResetPhyEx(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    uint16_t value = 0;
    value |= (mode & 1) != 0 ? 0x4000 : 0;
    value |= (mode & 2) != 0 ? 0x8000 : 0;
    value |= (mode & 4) != 0 ? 0x2000 : 0;
    return KorWritePhyRegister16Ex(handle, kDevice, kRegReset, value);
}

KOR_STATUS _KorSelkRaskResetPhy(KOR_ADAPTER_HANDLE handle) { return _KorSelkRaskResetPhyEx(handle, kResetAll); }

KOR_STATUS _KorSelkRaskGetUcodeModuleFromBuffer(const uint16_t* image, uint32_t words, uint32_t type,
                                                const uint16_t** data, uint32_t* length) {
    if (image == nullptr || data == nullptr || length == nullptr || type < 1 || type > 3) {
        return KOR_INVALID_PARAMETER;
    }
    // Word `type` holds the module's offset counted from that word; the module starts with
    // its length in words, header included. Both come from the file: a module whose header is
    // longer than it, or that ends past the image, is refused.
    if (words <= type) {
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint32_t start = type + image[type];
    const uint32_t header = type == 3 ? 2 : 3;
    if (start >= words) {
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint32_t total = image[start];
    if (total < header || start + total > words) {
        return KOR_FLASH_IMAGE_BAD;
    }
    *data = image + start + header;
    *length = total - header;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkRaskUploadFirmwareIndirect(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint16_t* data,
                                              uint32_t words, KOR_PROGRESS_CALLBACK progress) {
    if (data == nullptr || (type != 1 && type != 2)) {
        return KOR_INVALID_PARAMETER;
    }
    const bool master = type == 1;
    static constexpr SbusStep kMasterPrepare[] = {
        {kSbusMaster, 0x01, 0xC0, "Can't disable SPICO for SBus.\n"},
        {kSbusMaster, 0x01, 0x240, "Can't enable IMEM for SBus.\n"},
        {kSbusMaster, 0x03, 0x80000000, "Can't set burst upload for SBus.\n"}};
    static constexpr SbusStep kSerdesPrepare[] = {
        {kSerdesBroadcast, 0x07, 0x11, "Can't disable SPICO for SerDes.\n"},
        {kSerdesBroadcast, 0x07, 0x10, "Can't clear SPICO reset for SerDes.\n"},
        {kSerdesBroadcast, 0x00, 0x40000000, "Can't set burst IMEM upload for SerDes.\n"}};
    static constexpr SbusStep kMasterFinish[] = {{kSbusMaster, 0x01, 0x40, "Can't clear IMEM for SBus.\n"},
                                                 {kSbusMaster, 0x16, 0xC0000, "Can't turn on ECC for SBus.\n"},
                                                 {kSbusMaster, 0x01, 0x140, "Can't enable SPICO for SBus.\n"}};
    static constexpr SbusStep kSerdesFinish[] = {
        {kSerdesBroadcast, 0x00, 0, "Can't clear IMEM for SerDes.\n"},
        {kSerdesBroadcast, 0x0B, 0xC0000, "Can't turn on ECC for SerDes.\n"},
        {kSerdesBroadcast, 0x07, 0x02, "Can't enable SPICO for SerDes.\n"},
        {kSerdesBroadcast, 0x08, 0, "Can't enable core interrupt for SerDes.\n"}};
    KOR_STATUS status = master ? _KorSelkSbusSteps(handle, kMasterPrepare, std::size(kMasterPrepare))
                               : _KorSelkSbusSteps(handle, kSerdesPrepare, std::size(kSerdesPrepare));
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Can't configure indirect FW upload for module.\n");
    }
    status = KorWritePhyRegister16Ex(handle, KOR_SBUS_MDIO_DEVICE, KOR_SBUS_REG_COMMAND, KOR_SBUS_COMMAND_WRITE);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Can't set write operation.\n");
    }
    status = KorWritePhyRegister16Ex(handle, KOR_SBUS_MDIO_DEVICE, KOR_SBUS_REG_ADDRESS, master ? 0xFD14 : 0xFF0A);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Can't set device address for write.\n");
    }
    const uint32_t items = words / 2;
    for (uint32_t i = 0; i < items; ++i) {
        const uint32_t item = (uint32_t)data[2 * i] | (uint32_t)data[2 * i + 1] << 16;
        status = _KorSbusWriteData(handle, item);
        if (status != KOR_SUCCESS) {
            return _KorSelkFailed(status, "Can't burst write data.\n");
        }
        if (i % kProgressStep == 0) {
            _KorSelkProgress(progress, i, items);
        }
    }
    status = master ? _KorSelkSbusSteps(handle, kMasterFinish, std::size(kMasterFinish))
                    : _KorSelkSbusSteps(handle, kSerdesFinish, std::size(kSerdesFinish));
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Can't restore previous configuration.\n");
    }
    uint16_t answer = 0;
    if (master) {
        status = _KorSelkInterrupt(handle, 6, &answer);
        if (status != KOR_SUCCESS) {
            return _KorSelkFailed(status, "Can't read data delivered by interrupt for SBus.\n");
        }
        if (answer != 1) {
            return _KorSelkFailed(KOR_SELK_PHY_CRC_FAILED, "CRC check failed for SBus.\n");
        }
    } else {
        status = _KorSelkInterrupt(handle, 0, &answer);
        if (status != KOR_SUCCESS) {
            return _KorSelkFailed(status, "Can't read data deilvered by interrupt for SerDes.\n");
        }
    }
    _KorSelkProgress(progress, 1, 1);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkRaskUploadQrlnFirmware(KOR_ADAPTER_HANDLE handle, const uint16_t* data, uint32_t count, bool reset,
                                          KOR_PROGRESS_CALLBACK progress) {
    if (data == nullptr || count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    if (count > KOR_SELK_QRLN_MAX_WORDS) {
        return KOR_FLASH_IMAGE_BAD;
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (reset && (status = _KorSelkRaskResetPhyEx(handle, kResetQrln)) != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Can't reset RASK.\n");
    }
    uint16_t increment = 0;
    status = KorReadPhyRegister16Ex(handle, kDevice, kRegQrlnIncrement, &increment);
    if (status == KOR_SUCCESS) {
        status = KorWritePhyRegister16Ex(handle, kDevice, kRegQrlnIncrement, (uint16_t)(increment | 0x2));
    }
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Can't set auto incrementation.\n");
    }
    status = KorWritePhyRegister16Ex(handle, kDevice, kRegQrlnAddress, 0);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Can't set starting address in PHY QRLN RAM.\n");
    }
    for (uint32_t i = 0; i < count && status == KOR_SUCCESS; ++i) {
        status = KorWritePhyRegister16Ex(handle, kDevice, kRegQrlnWrite, data[i]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't write data to QRLN RAM, address %#X.\n", (unsigned)i);
            break;
        }
        status = KorWritePhyRegister16Ex(handle, kDevice, kRegQrlnGo, kQrlnGoWrite);
        if (status == KOR_SUCCESS) {
            status = _KorSelkQrlnWait(handle);
        }
        if (i % kProgressStep == 0) {
            _KorSelkProgress(progress, i, count);
        }
    }
    if (reset) {
        const KOR_STATUS released = KorWritePhyRegister16Ex(handle, kDevice, kRegReset, 0);
        if (status == KOR_SUCCESS) {
            status = released;
        }
    }
    KorDelayMilliseconds(kQrlnSettleMs);
    uint16_t dropped = 0;
    const KOR_STATUS last = KorReadPhyRegister16Ex(handle, kDevice, kRegQrlnStatus, &dropped);
    return status != KOR_SUCCESS ? status : last;
}

KOR_STATUS _KorSelkRaskDownloadQrlnFirmware(KOR_ADAPTER_HANDLE handle, uint16_t* buffer, uint32_t* count) {
    if (buffer == nullptr || count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *count = KOR_SELK_QRLN_MAX_WORDS;
    uint16_t increment = 0;
    KOR_STATUS status = KorReadPhyRegister16Ex(handle, kDevice, kRegQrlnIncrement, &increment);
    if (status == KOR_SUCCESS) {
        status = KorWritePhyRegister16Ex(handle, kDevice, kRegQrlnIncrement, (uint16_t)(increment | 0x1));
    }
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Can't set auto incrementation.\n");
    }
    status = KorWritePhyRegister16Ex(handle, kDevice, kRegQrlnAddress, 0);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Can't set starting address in PHY QRLN RAM.\n");
    }
    for (uint32_t i = 0; i < *count && status == KOR_SUCCESS; ++i) {
        status = KorWritePhyRegister16Ex(handle, kDevice, kRegQrlnGo, kQrlnGoRead);
        if (status == KOR_SUCCESS) {
            status = _KorSelkQrlnWait(handle);
        }
        if (status == KOR_SUCCESS) {
            status = KorReadPhyRegister16Ex(handle, kDevice, kRegQrlnRead, &buffer[i]);
        }
    }
    return status;
}

KOR_STATUS _KorSelkRaskUploadFirmwareModuleEx(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint16_t* image,
                                              uint32_t size, KOR_PROGRESS_CALLBACK progress) {
    uint32_t moduleSize = 0;
    KOR_STATUS status = KorGetFlashModuleSize(handle, kFlashModulePhyFirmware, &moduleSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint16_t* data = image;
    uint32_t words = size / 2;
    if (size >= moduleSize) {
        status = _KorSelkRaskGetUcodeModuleFromBuffer(image, size / 2, type, &data, &words);
        if (status != KOR_SUCCESS) {
            return _KorSelkFailed(status, "Can't get uCode from buffer.\n");
        }
    }
    status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Can't disable link management.\n");
    }
    if (type == 1 || type == 2) {
        status = _KorSelkRaskUploadFirmwareIndirect(handle, type, data, words, progress);
    } else if (type == 3) {
        status = _KorSelkRaskUploadQrlnFirmware(handle, data, words, true, progress);
    } else {
        status = KOR_INVALID_PARAMETER;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't upload PHY FW module.\n");
    }
    KorReleasePhyInterface(handle);
    return status;
}

KOR_STATUS _KorSelkRaskUploadFirmwareModule(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* image,
                                            uint32_t size) {
    // The image is a sequence of little-endian 16-bit words; copied so that it is aligned.
    std::vector<uint16_t> words(size / 2);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = (uint16_t)(image[2 * i] | image[2 * i + 1] << 8);
    }
    return _KorSelkRaskUploadFirmwareModuleEx(handle, type, words.data(), size, nullptr);
}

// ---- Versions -------------------------------------------------------------------------------------

KOR_STATUS _KorSelkRaskGetFirmwareVersionEx(KOR_ADAPTER_HANDLE handle, uint32_t type, void* record) {
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_SELK_PHY_VERSION_RECORD* r = static_cast<KOR_SELK_PHY_VERSION_RECORD*>(record);
    *r = {};
    if (type == 3) {
        uint16_t value = 0;
        const KOR_STATUS status = KorReadPhyRegister16Ex(handle, kDevice, 0x0000, &value);
        if (status == KOR_SUCCESS) {
            r->Part[0] = KOR_SELK_PHY_VERSION_PRESENT | value;
        }
        return status;
    }
    if (type != 1 && type != 2) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t versionRow = type == 1 ? 4 : 2;
    uint16_t version = 0;
    uint16_t build = 0;
    KOR_STATUS status = _KorSelkInterrupt(handle, versionRow, &version);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, type == 1 ? "Can't read SBus FW version.\n" : "Can't read SerDes FW version.\n");
    }
    status = _KorSelkInterrupt(handle, versionRow + 1, &build);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status,
                              type == 1 ? "Can't read SBus build version.\n" : "Can't read SerDes build version.\n");
    }
    r->Part[0] = KOR_SELK_PHY_VERSION_PRESENT | version;
    r->Part[2] = KOR_SELK_PHY_VERSION_PRESENT | build;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkRaskGetFirmwareVersionExString(KOR_ADAPTER_HANDLE handle, uint32_t type, char* text,
                                                  uint32_t* size) {
    return _KorSelkVersionString(handle, type, text, size, _KorSelkRaskGetFirmwareVersionEx, true);
}

KOR_STATUS _KorSelkTarrowindGetPhyFirmwareVersionEx(KOR_ADAPTER_HANDLE handle, uint32_t type, void* record) {
    if (type != 0 || record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t v[3] = {};
    const uint32_t registers[3] = {0x0020, 0xC885, 0xC88F};
    for (int i = 0; i < 3; ++i) {
        const KOR_STATUS status = _KorSelkReadPhyRegisterSafe16Ex(handle, 0x1E, registers[i], &v[i]);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    KOR_SELK_PHY_VERSION_RECORD* r = static_cast<KOR_SELK_PHY_VERSION_RECORD*>(record);
    const uint32_t parts[5] = {(uint32_t)(v[0] >> 8), (uint32_t)(v[0] & 0xFF), (uint32_t)((v[1] >> 4) & 0xF),
                               (uint32_t)(v[1] & 0xF), (uint32_t)(v[2] & 0xFF)};
    for (int i = 0; i < 5; ++i) {
        r->Part[i] = KOR_SELK_PHY_VERSION_PRESENT | parts[i];
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkTarrowindGetPhyFirmwareVersionExString(KOR_ADAPTER_HANDLE handle, uint32_t type, char* text,
                                                          uint32_t* size) {
    return _KorSelkVersionString(handle, type, text, size, _KorSelkTarrowindGetPhyFirmwareVersionEx, false);
}

// ---- Register-window PHY ---------------------------------------------------------------------------

KOR_STATUS _KorSelkBcmUploadFirmware(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                     KOR_PROGRESS_CALLBACK progress) {
    if (image == nullptr || size == 0) {
        return KOR_INVALID_PARAMETER;
    }
    if (size % 4 != 0) {
        return KOR_FLASH_IMAGE_BAD;
    }
    KOR_STATUS status = _KorSelkWindowPreparation(handle);
    for (uint32_t at = 0; status == KOR_SUCCESS && at < size; at += 4) {
        const uint32_t word = (uint32_t)image[at] | (uint32_t)image[at + 1] << 8 | (uint32_t)image[at + 2] << 16 |
                              (uint32_t)image[at + 3] << 24;
        status = _KorSelkWindowWrite(handle, 1, 0xA81C, (uint16_t)(word >> 16));
        if (status == KOR_SUCCESS) {
            status = _KorSelkWindowWrite(handle, 1, 0xA81B, (uint16_t)word);
        }
        if (at % 256 == 0) {
            _KorSelkProgress(progress, at, size);
        }
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkWindowSequence(handle, kClosing, std::size(kClosing));
    }
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Could not upload PHY firmaware image.\n");
    }
    status = _KorSelkWindowWaitRunning(handle, 1);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "PHY processor not running after firmware upload\n");
    }
    uint16_t check = 0;
    status = KorReadPhyRegister16Ex(handle, 0x1E, 0x400D, &check);
    if (status != KOR_SUCCESS || (int16_t)check <= kWindowCheckGood) {
        return _KorSelkFailed(KOR_SELK_PHY_CRC_FAILED, "PHY firmware uploaded with CRC error\n");
    }
    _KorSelkProgress(progress, 1, 1);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkBcmUploadFirmwareModule(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* image,
                                           uint32_t size) {
    KOR_STATUS status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Can't disable link management.\n");
    }
    status = type != 0 ? KOR_INVALID_PARAMETER : _KorSelkBcmUploadFirmware(handle, image, size, nullptr);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't upload PHY FW module.\n");
    }
    KorReleasePhyInterface(handle);
    return status;
}

KOR_STATUS _KorSelkBcmResetPhy(KOR_ADAPTER_HANDLE handle) {
    KOR_STATUS status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        return _KorSelkFailed(status, "Can't disable link management.\n");
    }
    status = _KorSelkWindowWrite(handle, 0x1E, 0x4191, 1);
    if (status == KOR_SUCCESS) {
        KorDelayMilliseconds(1);
        status = _KorSelkWindowWrite(handle, 1, 0x0000, 0x8000);
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkWindowWrite(handle, 3, 0x0000, 0x8000);
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkWindowWaitRunning(handle, 1);
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkWindowWaitRunning(handle, 3);
    }
    KorReleasePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't Reset PHY.\n");
    }
    return status;
}
