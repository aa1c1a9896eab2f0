// The virtual functions of a 40-gigabit physical function as the PF drives them from its own
// register window: a VF record beside the PF adapter with its own admin-queue rings, its own
// VSI below a VEB of the PF, and its queues enabled through the PF; and the messages between
// the PF and its VFs, carried by the adapter's PF/VF mailbox.
//
// The VF record lives in the generic VF object's ModuleData. A VF that initialises fully is
// released with the VfReleaseAdapter slot, which frees the generic object too; when the
// initialisation fails, everything it made is taken down again, ModuleData stays null and the
// caller frees the generic object with _KorFreeVfObject.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_private_ops.h"
#include "shared/selk_commands.h"
#include "shared/selk_type.h"

// The VF hardware record: the shared code's record (register access and DMA memory through the
// PF) followed by the VF's own fields.
struct KOR_SELK_VF_HW {
    selk_hw Hw;
    uint32_t VfNumber;
    uint8_t AqInitialized;
    uint32_t FirstQueue;
    uint32_t QueueCount;
    uint32_t CurrentQueue;
    selk_vsi_context Vsi;  // the VF's VSI (seid 0 while it has none)
};

// The VF object of the module: the hardware record, the PF adapter and the VF's MAC address.
struct KOR_SELK_VF {
    KOR_SELK_VF_HW* Hw;
    KorAdapter* Pf;
    uint8_t Mac[6];
};

// The device id of the family's virtual function, and the VF hardware record's buffer sizes.
constexpr uint16_t KOR_SELK_VF_DEVICE_ID = 0x154C;
constexpr uint16_t KOR_SELK_VF_AQ_BUFFER_SIZE = 4096;
// The admin-queue entries a VF gets at initialisation, and the most it may ask for.
constexpr uint32_t KOR_SELK_VF_AQ_ENTRIES = 100;
constexpr uint32_t KOR_SELK_VF_AQ_MAX_ENTRIES = 1024;  // placeholder
// The VF numbers a PF serves: one mailbox slot each.
constexpr uint32_t KOR_SELK_MAX_VFS = 32;

// The VF admin-queue registers of VF n as the PF sees them (+ 4 n). Lengths carry the entry
// count with bit 31 (enable).
constexpr uint32_t KOR_SELK_REG_VF_ASQ_HEAD = 0x82000;
constexpr uint32_t KOR_SELK_REG_VF_ASQ_TAIL = 0x82800;
constexpr uint32_t KOR_SELK_REG_VF_ASQ_BAL = 0x80800;
constexpr uint32_t KOR_SELK_REG_VF_ASQ_BAH = 0x81000;
constexpr uint32_t KOR_SELK_REG_VF_ASQ_LEN = 0x81800;
constexpr uint32_t KOR_SELK_REG_VF_ARQ_HEAD = 0x82400;
constexpr uint32_t KOR_SELK_REG_VF_ARQ_TAIL = 0x82C00;
constexpr uint32_t KOR_SELK_REG_VF_ARQ_BAL = 0x80C00;
constexpr uint32_t KOR_SELK_REG_VF_ARQ_BAH = 0x81400;
constexpr uint32_t KOR_SELK_REG_VF_ARQ_LEN = 0x81C00;

// The VF's MAC filter: VLAN 0, flags 5 (perfect match, ignore the VLAN) on add and 1 on removal.
constexpr uint16_t KOR_SELK_VF_FILTER_ADD_FLAGS = 5;
constexpr uint16_t KOR_SELK_VF_FILTER_REMOVE_FLAGS = 1;
// The VF's MAC address: locally administered, 02-00-00-<PF>-<VF>-01 (a choice of this module:
// the VF's address is not read from the device).
constexpr uint8_t KOR_SELK_VF_MAC_FIRST = 0x02;
constexpr uint8_t KOR_SELK_VF_MAC_LAST = 0x01;

// ---- The PF/VF messages ---------------------------------------------------------------------------
// A message travels through the mailbox slot of its VF with a 16-byte header: bytes 0-3 the
// direction (KOR_SELK_VF_MSG_TO_PF or KOR_SELK_VF_MSG_TO_VF), 4-5 the payload length, 8-11 the
// message kind (KOR_SELK_VF_MSG_KIND), 12-15 the VF number; the payload follows. The protocol
// engine's channel shares the slots: a message whose header is not of this form is left where
// it stands for its owner. A message of this form that does not hold together (a payload length
// that differs from the slot's length, another VF's number) is taken off and refused.
constexpr uint32_t KOR_SELK_VF_MSG_HEADER_BYTES = 16;
constexpr uint32_t KOR_SELK_VF_MSG_MAX_BYTES = 264;  // the mailbox's largest message
constexpr uint32_t KOR_SELK_VF_MSG_MAX_PAYLOAD = KOR_SELK_VF_MSG_MAX_BYTES - KOR_SELK_VF_MSG_HEADER_BYTES;
constexpr uint32_t KOR_SELK_VF_MSG_TO_PF = 0x0801;  // placeholder direction words
constexpr uint32_t KOR_SELK_VF_MSG_TO_VF = 0x0802;
constexpr uint32_t KOR_SELK_VF_MSG_KIND = 1;
// A receive tries this often, this far apart.
constexpr uint32_t KOR_SELK_VF_MSG_TRIES = 10;
constexpr uint32_t KOR_SELK_VF_MSG_TRY_MS = 10;

// The verdict on a message of `total` bytes standing in the mailbox slot of VF n toward the PF
// (`toPf`) or the VF, from its header (the first KOR_SELK_VF_MSG_HEADER_BYTES of the slot;
// `header` holds them whenever `total` is at least that long): Foreign when it is not one of
// these messages, Refused when it does not hold together, TooLong when its payload does not fit
// `capacity` bytes, else Good with the payload's length in *payload. No device access.
enum class KOR_SELK_VF_MSG_VERDICT { Foreign, Refused, TooLong, Good };
KOR_SELK_VF_MSG_VERDICT _KorSelkCheckVfMessage(const uint8_t* header, uint32_t total, bool toPf, uint32_t n,
                                               uint16_t capacity, uint32_t* payload);

// The receive slots take the buffer's size in *length on entry and give the payload's length
// back: 0, KOR_NOT_ENOUGH_SPACE for a payload longer than the buffer (the message is taken
// off), KOR_INVALID_PARAMETER for a refused message or a null length, KOR_TIMEOUT_ERROR when
// none came. The send slots: 0, KOR_INVALID_PARAMETER for a payload above
// KOR_SELK_VF_MSG_MAX_PAYLOAD or a VF number the PF does not serve, KOR_TIMEOUT_ERROR when the
// slot stays taken.
KOR_STATUS _KorSelkVfSendMessageToPf(KOR_VF_OBJECT* vf, const void* message, uint16_t length);
KOR_STATUS _KorSelkPfReceiveMessageFromVf(KOR_ADAPTER_HANDLE pf, void* message, uint16_t* length);
KOR_STATUS _KorSelkPfSendMessageToVf(KOR_ADAPTER_HANDLE pf, uint32_t vfNumber, const void* message, uint16_t length);
KOR_STATUS _KorSelkVfReceiveMessageFromPf(KOR_VF_OBJECT* vf, void* message, uint16_t* length);

// Fills the VF slots of the adapter's private table.
void _KorSelkInstallVfOperations(KorAdapter* adapter);

// The flags a VF is made with when it gets its own admin-queue rings.
constexpr uint32_t KOR_SELK_VIRTUAL_ADAPTER_FLAGS = 0xFF000000;

// ---- SR-IOV as the host sees it (selk_i_sriov.cpp) ----------------------------------------------
// The PF's slots: TotalVFs of its SR-IOV capability (at most KOR_SELK_MAX_VFS; 0 without the
// capability); switching `count` VFs on (VF Enable with NumVFs = count; KOR_INVALID_PARAMETER for
// 0 or more than supported) or off (VF Enable and NumVFs cleared); the locations of the VFs it
// has on, as PCI functions at the routing ids the capability's first-VF offset and stride give
// (at most *count; *count becomes the number listed).
uint32_t _KorSelkGetNumOfSupportedVfs(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkEnableVirtualDevices(KOR_ADAPTER_HANDLE handle, uint32_t count, bool enable);
KOR_STATUS _KorSelkScanVirtualDevices(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION* locations, uint32_t* count);
void _KorSelkInstallSriovOperations(KOR_ADAPTER_OPERATIONS& ops);
// Brings up an adapter opened on a VF function (its context allocated, MAC type set): the VF is
// made on the open PF adapter whose capability places it there (KOR_ADAPTER_INITIALIZATION_FAILED
// when none is open) with the PF's VF operations, and its slots move frames on its queue pair
// through the PF. Its release releases the VF and frees its context.
KOR_STATUS _KorSelkInitializeVfAdapter(KorAdapter* adapter);
