// The key-revocation walks and the family operations behind them. Revocation is one-way, so
// a walk only runs where the front end allowed it, and a device is told to revoke only after
// every check that can refuse it without touching the adapter.
#include <cstring>

#include "revocation/vem_revocation.h"

#include "adapters/vem_kfo.h"
#include "brun.h"
#include "core/vem_exit_code.h"
#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_operations.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "readers/vem_readers.h"
#include "walks/vem_device_heading.h"

namespace {

uint32_t gVemRevocationAllowed = 0;

KOR_ADAPTER_HANDLE _VemRevocationHandle(const VEM_DEVICE* device) {
    return device->CurrentFunction != nullptr ? BrunGetAdapterHandle(device->CurrentFunction->Node) : nullptr;
}

// The texts of one walk.
struct VEM_REVOCATION_WALK {
    uint32_t Walk;  // VEM_REVOCATION_*
    const char* Heading;
    const char* Started;
    const char* Failed;
    const char* Successful;
    const char* NotAllowed;
    bool (*Requested)(const VEM_DEVICE* device);
    VEM_STATUS (*Revoke)(VEM_DEVICE* device);
};

bool _VemSigRotRequested(const VEM_DEVICE* device) { return device->RevokeSigRot != 0; }
bool _VemOemRotRequested(const VEM_DEVICE* device) { return device->RevokeOemRot[0] != '\0'; }

const VEM_REVOCATION_WALK kSigRotWalk = {
    VEM_REVOCATION_SIGROT,
    "SigROT fuses revocation\n",
    "\tSigROT fuses revocation started.\n",
    "\tSigROT fuses revocation failed.\n",
    "\tSigROT fuses revocation successful.\n",
    "\tSkipping SigROT fuses revocation: it runs only in update mode or with -FusesRevokeSigROT.\n",
    _VemSigRotRequested,
    _VemRevokeSigRoTFuses,
};

const VEM_REVOCATION_WALK kOemRotWalk = {
    VEM_REVOCATION_OEMROT,
    "OEMROT fuses revocation\n",
    "\tOEMROT fuses revocation started.\n",
    "\tOEMROT fuses revocation failed.\n",
    "\tOEMROT fuses revocation successful.\n",
    "\tSkipping OEMROT fuses revocation: it runs only in update mode.\n",
    _VemOemRotRequested,
    _VemRevokeOemRotKeys,
};

VEM_STATUS _VemRunRevocationWalk(VEM_LIST* devices, const VEM_REVOCATION_WALK& walk) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const bool allowed = (gVemRevocationAllowed & walk.Walk) != 0;
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    bool headingWritten = false;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        const VEM_STATUS fetched = VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device);
        if (fetched != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct error", fetched);
            _VemKeepFirstFailure(&status, fetched);
            break;
        }
        if (device == nullptr || !walk.Requested(device)) {
            continue;
        }
        if (!headingWritten) {
            VemLogMessage(VEM_LOG_INFO, "%s", walk.Heading);
            headingWritten = true;
        }
        _VemLogDeviceHeading(device);
        if (!allowed) {
            // Only the configuration asks for it, in a run that does not update: no fuse is
            // blown, and the run's result is not changed.
            VemLogMessage(VEM_LOG_INFO, "%s", walk.NotAllowed);
            continue;
        }
        if (_VemUsesDevlinkInterface(device)) {
            VemLogMessage(VEM_LOG_ERROR,
                          "Skipping key revocation. Key revocation is not supported when using a devlink interface.\n");
            return VEM_FUSE_REVOCATION_ERROR;
        }
        const VEM_STATUS revoked = walk.Revoke(device);
        VemLogMessage(VEM_LOG_INFO, "%s", walk.Started);
        if (revoked != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("Key revocation error", revoked);
            VemLogMessage(VEM_LOG_INFO, "%s", walk.Failed);
            VemLogMessage(VEM_LOG_INFO, "\tDevice update failed.\n");
            // The first failure stays the walk's result; later devices are still tried.
            _VemKeepFirstFailure(&status, revoked);
        } else {
            VemLogMessage(VEM_LOG_INFO, "%s", walk.Successful);
            VemLogMessage(VEM_LOG_INFO, "\tDevice update successful.\n");
        }
    }
    return VemFilterReturnCode(status, VEM_FUSE_REVOCATION_ERROR);
}

}  // namespace

void VemSetKeyRevocationAllowed(uint32_t walks) { gVemRevocationAllowed = walks; }
uint32_t VemGetKeyRevocationAllowed() { return gVemRevocationAllowed; }

bool _VemIsKeyRevocationSupported(const VEM_DEVICE* device) {
    if (device == nullptr) {
        VEM_TRACE_FAILURE("_VemIsKeyRevocationSupported: no device", VEM_STATUS_BAD_PARAMETER);
        return false;
    }
    if (_VemUsesDevlinkInterface(device)) {
        VemLogMessage(VEM_LOG_ERROR,
                      "Skipping key revocation. Key revocation is not supported when using a devlink interface.\n");
        return false;
    }
    const KOR_ADAPTER_HANDLE handle = _VemRevocationHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("BrunGetAdapterHandle error", 0);
        return false;
    }
    return KorMacTypeHasTrait(KorGetMacType(handle), KOR_MAC_TRAIT_SIGNING_KEYS_IN_FUSES);
}

VEM_STATUS VemSetFusesRevokeSigRot(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        if (VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device) != VEM_STATUS_SUCCESS) {
            return VEM_INVENTORY_ERROR;
        }
        if (device != nullptr && _VemIsKeyRevocationSupported(device)) {
            device->RevokeSigRot = 1;
        }
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS VemUpdateSigRotKeys(VEM_LIST* devices) { return _VemRunRevocationWalk(devices, kSigRotWalk); }

VEM_STATUS VemUpdateOemRotKeys(VEM_LIST* devices) { return _VemRunRevocationWalk(devices, kOemRotWalk); }

VEM_STATUS _VemGenRevokeSigRotKeys(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemRevocationHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("BrunGetAdapterHandle error", 0);
        return VEM_FUSE_REVOCATION_ERROR;
    }
    const KOR_STATUS status = KorRevokeSigRotKeys(handle);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorRevokeSigRotKeys error", status);
        return VEM_FUSE_REVOCATION_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemGenRevokeOemRotKeys(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemRevocationHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("BrunGetAdapterHandle error", 0);
        return VEM_FUSE_REVOCATION_ERROR;
    }
    if (strnlen(device->RevokeOemRot, sizeof(device->RevokeOemRot)) != VEM_OEM_ROT_TEXT_LENGTH) {
        VemDebugTrace("Provided revocation structure has incorrect length\n");
        return VEM_FUSE_REVOCATION_ERROR;
    }
    uint8_t* structure = (uint8_t*)KOR_ALLOCATE(VEM_OEM_ROT_STRUCTURE_SIZE);
    if (structure == nullptr) {
        VEM_TRACE_FAILURE("Memory allocation error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memset(structure, 0, VEM_OEM_ROT_STRUCTURE_SIZE);
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    const VEM_STATUS parsed = _VemParseRevokeStruct(device->RevokeOemRot, VEM_OEM_ROT_TEXT_LENGTH, structure,
                                                    (uint16_t)VEM_OEM_ROT_STRUCTURE_SIZE);
    if (parsed != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemParseRevokeStruct error", parsed);
        result = VEM_FUSE_REVOCATION_ERROR;
    } else {
        const KOR_STATUS status = KorRevokeOemRotKeys(handle, structure, VEM_OEM_ROT_STRUCTURE_SIZE);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorRevokeOemRotKeys error", status);
            result = VEM_FUSE_REVOCATION_ERROR;
        }
    }
    KOR_FREE(structure);
    return result;
}

VEM_STATUS _VemParseRevokeStruct(const char* text, uint32_t length, uint8_t* output, uint16_t outputSize) {
    if (text == nullptr || output == nullptr || length == 0 || outputSize == 0 || 2u * outputSize < length) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const size_t own = strnlen(text, (size_t)length + 1);
    if (own < 1 || own > length) {
        VemDebugTrace("String length error\n");
        return VEM_REVOKE_TEXT_LENGTH_ERROR;
    }
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    for (uint32_t position = 0; position < length; position += 2) {
        // A pair is always two digits: the end of a shorter text is not read as a digit.
        if (position + 1 >= own) {
            VEM_TRACE_FAILURE("Revocation text ends inside a byte", VEM_STATUS_BAD_PARAMETER);
            return VEM_STATUS_BAD_PARAMETER;
        }
        const char pair[3] = {text[position], text[position + 1], '\0'};
        status = _VemConvertAsciiToUint8Hex(pair, &output[position / 2]);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemConvertAsciiToUint8Hex error", status);
            return status;
        }
    }
    return status;
}
