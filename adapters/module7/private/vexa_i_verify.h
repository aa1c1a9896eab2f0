// Completion-event waits, verification, opt-in, pending updates and reset completion.
#pragma once

#include <cstdint>

#include "vexa_i.h"

// Waits for the admin receive-queue event of `opcode`: each round waits `pollUs`
// microseconds and counts 100 (200 after an empty poll, which waits 100 microseconds more);
// gives 0xC86A0A02 once no event is pending and the count is above `limit`. Events of other
// commands are kept in the context's backlog, not dropped, and a kept event of `opcode` is
// taken before the ring is polled.
KOR_STATUS _KorVexaWaitForOpcodeEvent(KOR_VEXA_ADAPTER_INTERFACE* context, uint16_t opcode, uint32_t pollUs,
                                      uint32_t limit, vexa_aq_desc* desc);
// The oldest kept event, taken out of the backlog; false when there is none.
bool _KorVexaTakeBackloggedEvent(KOR_VEXA_ADAPTER_INTERFACE* context, vexa_aq_desc* desc);
// The completion of an NVM command (0x0702 erase, 0x0707 activate); 0 at once in CSR mode.
KOR_STATUS _KorVexaWaitForEventCompletion(KOR_ADAPTER_HANDLE handle, uint16_t opcode);
KOR_STATUS _KorVexaVerifyNvm(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t* failedModule,
                             uint32_t* mismatch, KOR_PROGRESS_CALLBACK progress);
bool _KorVexaIsOptInSupported(KOR_ADAPTER_HANDLE handle);
// ORs the pending-update bits (0x200000 NVM, 0x80000 option ROM, 0x100000 netlist) into `bits`.
KOR_STATUS _KorVexaIsPendingUpdate(KOR_ADAPTER_HANDLE handle, uint32_t* bits);
KOR_STATUS _KorVexaWaitForResetCompletion(KOR_ADAPTER_HANDLE handle);
// Erases the inactive bank of a module through the firmware and waits for the completion
// event (not in CSR mode); module 0 or an unsupported module: nothing erased, 0.
KOR_STATUS _KorVexaEraseFlashModuleFpa(KOR_ADAPTER_HANDLE handle, uint32_t module);
KOR_STATUS _KorVexaSanitizeOperate(KOR_ADAPTER_HANDLE handle);
// Starts the new firmware by an EMP reset and waits for the reset to complete.
KOR_STATUS _KorVexaActivateNewFirmware(KOR_ADAPTER_HANDLE handle);
// Raises the minimum security revisions kept in the shadow RAM (TLVs 0x130 and 0x146) to the
// revisions of the modules in the flash; bits 0x4000 NVM, 0x80 option ROM, 0x2000 netlist.
// 0xC86A2E02 when no revision was raised.
KOR_STATUS _KorVexaUpdateMinimalSecurityRevision(KOR_ADAPTER_HANDLE handle, uint32_t bits);
// Update flag that asks for a pending update to be reverted first, and the activation flags
// that revert it.
constexpr uint32_t KOR_VEXA_UPDATE_FLAG_REVERT_PENDING = 0x40000;
constexpr uint32_t KOR_VEXA_ACTIVATE_FLAG_REVERT = 0x10000;
// With the revert flag and any update pending, reverts the pending update through the
// activation slot; nothing in recovery mode.
KOR_STATUS _KorVexaCheckAndPerformRollback(KOR_ADAPTER_HANDLE handle, uint32_t updateFlags);
