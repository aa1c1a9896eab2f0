/*
 * Plays the adapter's firmware behind a map of registers, so the driver's command exchange runs
 * without hardware. The fixture points the adapter's register operations at one AciFirmware
 * through a file-wide pointer. Writing the control register with its busy bit set runs the command
 * at once: descriptor and buffer come from the map, a handler picked by opcode may shape the
 * reply, and the result goes back into the map. Delayed and dropped answers are counted in reads
 * of the control register, not in time.
 */
#include "test_parvox_aci_firmware.h"

#include <cstring>

#include "kor_adapter.h"
#include "shared/parvox_registers.h"

namespace parvoxtest {
namespace {

AciFirmware* gFirmware = nullptr;

KOR_STATUS _FwRead(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    *value = gFirmware->read(offset);
    return KOR_SUCCESS;
}
KOR_STATUS _FwWrite(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
    gFirmware->write(offset, value);
    return KOR_SUCCESS;
}

void _StoreDesc(std::map<uint32_t, uint32_t>& regs, uint32_t base, const parvox_aci_desc& desc) {
    for (uint32_t i = 0; i < PARVOX_ACI_DESC_WORDS; i++) {
        regs[base + 4 * i] = parvox_desc_word(&desc, i);
    }
}

}  // namespace

uint32_t AciFirmware::read(uint32_t offset) {
    // Returns before any counting, so reads of a gone adapter neither raise hicrReads nor move the
    // countdowns.
    if (gone) {
        return 0xFFFFFFFFu;
    }
    if (offset == PARVOX_ACI_HICR) {
        hicrReads++;
        // These forced busy reads return early and so postpone the countdowns below.
        if (busyReads != 0) {
            busyReads--;
            return regs[PARVOX_ACI_HICR] | PARVOX_ACI_HICR_BUSY;
        }
        // The read that reaches zero already shows the change: with neverReads 3, two reads stay
        // busy and the third does not. Zero leaves the command busy for good.
        if (neverLeft_ != 0 && --neverLeft_ == 0) {
            regs[PARVOX_ACI_HICR] = PARVOX_ACI_HICR_ENABLED;
        }
        if (asyncLeft_ != 0 && --asyncLeft_ == 0) {
            _StoreDesc(regs, PARVOX_ACI_EVENT_WINDOW, pendingEvent_);
            regs[PARVOX_ACI_HICR] = PARVOX_ACI_HICR_ENABLED | PARVOX_ACI_HICR_EVENT;
        }
    }
    auto it = regs.find(offset);
    return it != regs.end() ? it->second : 0;
}

void AciFirmware::write(uint32_t offset, uint32_t value) {
    if (gone) {
        return;
    }
    if (offset >= PARVOX_ACI_BUFFER && offset < PARVOX_ACI_BUFFER + 4096) {
        bufferWrites++;
    }
    regs[offset] = value;
    auto clearing = selfClearing.find(offset);
    if (clearing != selfClearing.end()) {
        regs[offset] &= ~clearing->second;
    }
    // Tests the value as written, so a self-clearing busy bit would still start the command.
    if (offset == PARVOX_ACI_HICR && (value & PARVOX_ACI_HICR_BUSY) != 0) {
        run();
    }
}

void AciFirmware::run() {
    AciCommand command;
    for (uint32_t i = 0; i < PARVOX_ACI_DESC_WORDS; i++) {
        parvox_desc_set_word(&command.sent, i, regs[PARVOX_ACI_DESCRIPTOR + 4 * i]);
    }
    // The buffer is read in whole dwords: a datalen of 3 gives a window of 4 bytes.
    const uint32_t padded = (command.sent.datalen + 3u) & ~3u;
    for (uint32_t i = 0; i < padded / 4; i++) {
        const uint32_t word = regs[PARVOX_ACI_BUFFER + 4 * i];
        for (uint32_t b = 0; b < 4; b++) {
            command.window.push_back((uint8_t)(word >> (8 * b)));
        }
    }
    // Starting from the command sent, a handler sets only what differs, and an opcode without one
    // is echoed back.
    command.reply = command.sent;
    auto handler = handlers.find(command.sent.opcode);
    // Counts from 1, and the failing command's handler is not called.
    if (++commandsRun == failAt) {
        failuresFired++;
        command.reply.retval = 5;
    } else if (handler != handlers.end()) {
        handler->second(command);
    }
    // Stored straight into the map, so bufferWrites counts only the driver's writes. A short last
    // dword is padded with zeros.
    for (uint32_t i = 0; i < command.data.size(); i += 4) {
        uint32_t word = 0;
        for (uint32_t b = 0; b < 4 && i + b < command.data.size(); b++) {
            word |= (uint32_t)command.data[i + b] << (8 * b);
        }
        regs[PARVOX_ACI_BUFFER + i] = word;
    }
    const uint32_t enabled = PARVOX_ACI_HICR_ENABLED;
    switch (command.answer) {
    case Answer::Sync:
        _StoreDesc(regs, PARVOX_ACI_DESCRIPTOR, command.reply);
        regs[PARVOX_ACI_HICR] = enabled | PARVOX_ACI_HICR_SYNC;
        break;
    case Answer::Async:
        // The descriptor shows the command unchanged; the reply waits for the event window.
        _StoreDesc(regs, PARVOX_ACI_DESCRIPTOR, command.sent);
        pendingEvent_ = command.reply;
        asyncLeft_ = asyncPolls;
        regs[PARVOX_ACI_HICR] = enabled | PARVOX_ACI_HICR_BUSY | PARVOX_ACI_HICR_SYNC;
        break;
    case Answer::Never:
        regs[PARVOX_ACI_HICR] = enabled | PARVOX_ACI_HICR_BUSY;
        neverLeft_ = neverReads;
        break;
    case Answer::NoBits: regs[PARVOX_ACI_HICR] = enabled; break;
    }
    log.push_back(command);
}

std::vector<uint16_t> AciFirmware::opcodes() const {
    std::vector<uint16_t> result;
    for (const AciCommand& command : log) {
        result.push_back(command.sent.opcode);
    }
    return result;
}

void ParvoxAciTest::SetUp() {
    ParvoxTest::SetUp();
    FunctionSpec spec;
    spec.deviceId = 0x57B0;
    spec.macType = 12;
    ASSERT_NO_FATAL_FAILURE(Start(spec));
    ASSERT_EQ(hw.mac.type, PARVOX_MAC_TQK);
    gFirmware = &fw;
    // Swapped after Start, whose own register accesses therefore never reach fw.
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle_);
    adapter->Operations.ReadMacRegister32 = _FwRead;
    adapter->Operations.WriteMacRegister32 = _FwWrite;
    fw.regs[PARVOX_ACI_HICR] = PARVOX_ACI_HICR_ENABLED;
    fw.regs[PARVOX_GL_NVM_STATUS] = PARVOX_GL_NVM_STATUS_NOT_BLANK;
}

void ParvoxAciTest::TearDown() {
    // Runs while gFirmware is still set, since a register access during teardown would dereference
    // it.
    ParvoxTest::TearDown();
    gFirmware = nullptr;
}

void Put16(std::vector<uint8_t>& data, uint32_t at, uint16_t value) {
    if (data.size() < at + 2) {
        data.resize(at + 2);
    }
    data[at] = (uint8_t)value;
    data[at + 1] = (uint8_t)(value >> 8);
}

// Low half first; writing at 8 into an empty vector grows it to 12 bytes.
void Put32(std::vector<uint8_t>& data, uint32_t at, uint32_t value) {
    Put16(data, at, (uint16_t)value);
    Put16(data, at + 2, (uint16_t)(value >> 16));
}

}  // namespace parvoxtest
