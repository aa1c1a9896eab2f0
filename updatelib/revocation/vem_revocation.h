// Revocation of firmware signing keys held in one-time-programmable fuses: the signature
// root of trust (ordered by the device, from the structure in its NVM) and the OEM root of
// trust (from the structure the configuration gives as text). Both are permanent.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"
#include "list/vem_list.h"

// Bytes of the OEM revocation structure and hexadecimal digits of its text form.
constexpr uint32_t VEM_OEM_ROT_STRUCTURE_SIZE = 3476;
constexpr uint32_t VEM_OEM_ROT_TEXT_LENGTH = 2 * VEM_OEM_ROT_STRUCTURE_SIZE;
// The answer of a revocation text whose own length does not fit the length given.
constexpr VEM_STATUS VEM_REVOKE_TEXT_LENGTH_ERROR = 253;

// Which walks may blow fuses in this run. Fuses are never blown because a configuration
// keyword alone asks for it in a run that only reads (inventory, discovery): the front end
// allows the signature-root walk when the user asked for it on the command line or the run
// updates, and the OEM-root walk when the run updates. Nothing is allowed at start.
constexpr uint32_t VEM_REVOCATION_SIGROT = 0x1;
constexpr uint32_t VEM_REVOCATION_OEMROT = 0x2;
void VemSetKeyRevocationAllowed(uint32_t walks);
uint32_t VemGetKeyRevocationAllowed();

// True for a device of the newest 100-gigabit generation that is not reached over devlink.
bool _VemIsKeyRevocationSupported(const VEM_DEVICE* device);
// Marks every selected device that supports it for signature-root revocation: 0; 101; 3.
VEM_STATUS VemSetFusesRevokeSigRot(VEM_LIST* devices);
// The two walks over the selected devices marked for revocation. Every marked device is
// tried; the result is the first failure as an exit code (44 for an internal one), 0.
VEM_STATUS VemUpdateSigRotKeys(VEM_LIST* devices);
VEM_STATUS VemUpdateOemRotKeys(VEM_LIST* devices);

// The family operations behind the revocation slots: 0; 101; 44 (103 for no memory).
VEM_STATUS _VemGenRevokeSigRotKeys(VEM_DEVICE* device);
VEM_STATUS _VemGenRevokeOemRotKeys(VEM_DEVICE* device);
// Pairs of hexadecimal digits (high half first) into bytes: 0; 101 for a missing or too long
// text; 253 when the text's own length is not between 1 and the length given; the
// conversion's failure for a character that is not a hexadecimal digit.
VEM_STATUS _VemParseRevokeStruct(const char* text, uint32_t length, uint8_t* output, uint16_t outputSize);
