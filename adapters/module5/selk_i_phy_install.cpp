// The PHY groups of the 40-gigabit module's slot installer: PHY registers, I2C and the PHY
// interface on every device, the PHY memory operations by device id, the sideband fabric on
// MAC type 0x50003, the identification NVM on every device, and the Rask and register-window
// PHYs' slots by device id.
#include "kor_phy_i2c_eeprom.h"
#include "kor_phy_nvm_type.h"
#include "kor_phy_nvr_flash.h"
#include "selk_i_internal.h"
#include "selk_i_link.h"
#include "selk_i_phy.h"
#include "kor_rask_eeprom.h"
#include "selk_i_phy_rask.h"

namespace {

constexpr uint32_t kKindNvrFlash = 2;
constexpr uint32_t kKindEepromPhy = 1;

bool _KorSelkIsNvrFlashPhyDevice(uint16_t deviceId) {
    return deviceId == 0x1586 || deviceId == 0x1589 || deviceId == 0x37D2;
}

}  // namespace

void _KorSelkInstallPhyOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const uint16_t d = context != nullptr ? context->Hw.device_id : 0;
    // 7. PHY and I2C, always.
    ops.ReadPhyRegister16 = _KorSelkReadPhyRegister16;
    ops.WritePhyRegister16 = _KorSelkWritePhyRegister16;
    ops.ReadPhyRegister16Ex = _KorSelkReadPhyRegister16Ex;
    ops.WritePhyRegister16Ex = _KorSelkWritePhyRegister16Ex;
    ops.GetPhyId = _KorSelkGetPhyId;
    ops.GetPhyAddress = _KorSelkGetPhyAddress;
    ops.SetPhyAddress = _KorSelkSetPhyAddress;
    // The firmware version word of the PHY's vendor device; the EEPROM PHY below has its own.
    ops.GetPhyFirmwareVersion = _KorNvrGetExternalPhyFirmwareVersion;
    ops.ReadI2CByte = _KorSelkReadI2CByte;
    ops.WriteI2CByte = _KorSelkWriteI2CByte;
    ops.ReadI2CEeprom8 = _KorSelkReadI2CEeprom8;
    ops.WriteI2CEeprom8 = _KorSelkWriteI2CEeprom8;
    ops.ReadI2CByteByMdioPort = _KorSelkReadI2CByteByMdioPort;
    ops.ReadI2CCombined = _KorSelkReadI2CCombined;
    ops.WriteI2CCombined = _KorSelkWriteI2CCombined;
    ops.GetSfpType = _KorSelkGetSfpType;
    ops.AcquirePhyInterface = _KorSelkAcquirePhyInterface;
    ops.ReleasePhyInterface = _KorSelkReleasePhyInterface;
    // 8. PHY by device id.
    if (adapter->InitFlags != 0 && (d == 0x37D1 || d == 0x37D3)) {
        ops.AcquirePhyFlashOwnership = _KorSelkAcquirePhyFlashOwnership;
        ops.ReleasePhyFlashOwnership = _KorSelkReleasePhyFlashOwnership;
    }
    if (_KorSelkIsNvrFlashPhyDevice(d)) {
        adapter->ExternalPhyKind = kKindNvrFlash;
        adapter->PhyNvmType = KOR_PHY_NVM_FLASH;
        ops.WritePhyFlash8 = _KorSelkWritePhyFlash8;
        ops.WritePhyFlash16 = _KorWritePhyFlash16;
        ops.WritePhyFlash32 = _KorWritePhyFlash32;
        ops.WritePhyFlashImage = _KorSelkWritePhyFlashImage;
        ops.ReadPhyFlash8 = _KorSelkReadPhyFlash8;
        ops.ReadPhyFlash16 = _KorReadPhyFlash16;
        ops.ReadPhyFlash32 = _KorReadPhyFlash32;
        ops.ReadPhyFlashImage = _KorSelkReadPhyFlashImage;
        ops.ErasePhyFlash = _KorSelkErasePhyFlash;
        ops.GetPhyFlashInfo = _KorSelkDetectPhyFlash;
        ops.AcquirePhyFlashOwnership = _KorSelkAqantiaAcquirePhyFlashOwnership;
        ops.ReleasePhyFlashOwnership = _KorSelkAqantiaReleasePhyFlashOwnership;
        ops.ResetPhy = _KorSelkAquantiaResetPhy;
    }
    if (d == 0x1589 || d == 0x37D2) {
        ops.GetPhyFirmwareVersionEx = _KorSelkTarrowindGetPhyFirmwareVersionEx;
        ops.GetPhyFirmwareVersionExString = _KorSelkTarrowindGetPhyFirmwareVersionExString;
    }
    if (d == 0x37D3) {
        adapter->ExternalPhyKind = kKindEepromPhy;
        adapter->PhyNvmType = KOR_PHY_NVM_EEPROM;
        ops.WritePhyEeprom8 = _KorEepromPhyWriteEeprom8;
        ops.ReadPhyEeprom8 = _KorEepromPhyReadEeprom8;
        ops.ErasePhyEeprom = _KorEepromPhyEraseEeprom;
        ops.WritePhyEepromImage = _KorSelkCortinaWritePhyEepromImage;
        ops.ReadPhyEepromImage = _KorSelkCortinaReadPhyEepromImage;
        ops.GetPhyEepromInfo = _KorSelkCortinaDetectI2CPhyEeprom;
        ops.GetPhyAddress = _KorEepromPhyGetPhyAddress;
        ops.GetPhyFirmwareVersion = _KorEepromPhyGetFirmwareVersion;
        ops.GetPhyFirmwareVersionEx = _KorEepromPhyGetFirmwareVersionEx;
        ops.GetPhyFirmwareVersionExString = _KorEepromPhyGetFirmwareVersionExString;
        ops.ReadPhyRegister16 = _KorSelkCortinaReadPhyRegister16;
        ops.WritePhyRegister16 = _KorSelkCortinaWritePhyRegister16;
        ops.ReadPhyRegister16Ex = _KorSelkCortinaReadPhyRegister16Ex;
        ops.WritePhyRegister16Ex = _KorSelkCortinaWritePhyRegister16Ex;
        ops.AcquirePhyFlashOwnership = _KorSelkAcquirePhyFlashOwnership;
        ops.ReleasePhyFlashOwnership = _KorSelkReleasePhyFlashOwnership;
        ops.ResetPhy = _KorSelkCortinaResetPhy;
    }
    // 9. The sideband fabric.
    if (adapter->MacType == KOR_MAC_TYPE_SELK_SQD) {
        ops.ReadSbQrhbRegister = _KorSelkReadSbQrhbRegister;
        ops.WriteSbQrhbRegister = _KorSelkWriteSbQrhbRegister;
    }
    // 16. By device id: the register-window PHY and the Rask PHY.
    if (d == 0x0DD2 || d == 0x101F || d == 0x15FF) {
        ops.ResetPhy = _KorSelkBcmResetPhy;
        ops.UploadFirmwareModule = _KorSelkBcmUploadFirmwareModule;
    }
    if (d == 0x158A || d == 0x158B) {
        ops.ResetPhy = _KorSelkRaskResetPhy;
        ops.UploadFirmwareModule = _KorSelkRaskUploadFirmwareModule;
        ops.ReadThermalData = _KorSelkRaskReadThermalData;
        ops.SetLineLoopback = _KorSelkRaskSetLineLoopback;
        ops.GetExternalPhyFecMode = _KorSelkRaskSlotGetExternalPhyFecMode;
        ops.SetExternalPhyFecMode = _KorSelkRaskSlotSetExternalPhyFecMode;
        ops.GetFecCapabilities = _KorSelkGetFecCapabilities;
        ops.GetFecMode = _KorSelkGetFecMode;
        ops.SetFecMode = _KorSelkSetFecMode;
        ops.GetPhyFirmwareVersionEx = _KorSelkRaskGetFirmwareVersionEx;
        ops.GetPhyFirmwareVersionExString = _KorSelkRaskGetFirmwareVersionExString;
        // Its EEPROM, reached through the PHY's bridge while the arbitration holds it, is the
        // PHY's NVM.
        adapter->PhyNvmType = KOR_PHY_NVM_EEPROM;
        ops.AcquirePhyFlashOwnership = _KorSelkRaskPrepareEepromAccess;
        ops.ReleasePhyFlashOwnership = _KorSelkRaskReleaseEepromAccess;
        ops.WritePhyEeprom8 = _KorRaskWritePhyEeprom8;
        ops.WritePhyEepromImage = _KorRaskWritePhyEepromImage;
        ops.ReadPhyEeprom8 = _KorRaskReadPhyEeprom8;
        ops.ReadPhyEepromImage = _KorRaskReadPhyEepromImage;
        ops.ErasePhyEeprom = _KorRaskErasePhyEeprom;
        ops.GetPhyEepromInfo = _KorRaskGetPhyEepromInfo;
    }
    // 10. The identification NVM, always.
    ops.IsPhyIdNvmSupported = _KorSelkIsPhyIdNvmSupported;
    ops.WritePhyIdNvm8 = _KorSelkWritePhyIdNvm8;
    ops.ReadPhyIdNvm8 = _KorSelkReadPhyIdNvm8;
    ops.WritePhyIdNvmImage = _KorSelkWritePhyIdNvmImage;
    ops.ReadPhyIdNvmImage = _KorSelkReadPhyIdNvmImage;
}
