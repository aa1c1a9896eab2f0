// A register-access 10-gigabit adapter (tqb unless told otherwise) opened on a virtual-time
// host whose shared-code EEPROM operations are replaced by an EEPROM in the test's memory: it
// wraps its addresses at its size, may accept writes only in one addressing width, and fails
// the N-th word read or write on request, so each detection and write path can be reached.
#pragma once

#include <vector>

#include "model/parvox/parvox_eeprom_image.h"
#include "private/parvox_i_eeprom.h"
#include "test_parvox_i_fixture.h"

namespace parvoxregtest {

struct MemoryEeprom {
    std::vector<uint16_t> words;
    uint16_t acceptedBits = 0;  // 0: every width works; else writes in another width are lost
    uint32_t initType = PARVOX_EEPROM_SPI;
    uint16_t initBits = 16;
    uint32_t initWords = 0;           // the size the parameters report (0: the real size)
    int failReadAt = 0;               // the N-th read fails (0: none)
    int failWriteAt = 0;              // the N-th word write fails
    bool failReadOfTestWord = false;  // a read of a word holding the trial value fails
    int bufferWriteResult = 0;
    int reads = 0;
    int writes = 0;
    int bufferWrites = 0;
};

inline MemoryEeprom& Memory() {
    static MemoryEeprom memory;
    return memory;
}

inline int MemoryRead(parvox_hw*, uint16_t offset, uint16_t* data) {
    MemoryEeprom& m = Memory();
    if (++m.reads == m.failReadAt ||
        (m.failReadOfTestWord && m.words[offset % m.words.size()] == KOR_PARVOX_EEPROM_TEST_WORD)) {
        return PARVOX_ERR_EEPROM;
    }
    *data = m.words[offset % m.words.size()];
    return PARVOX_SUCCESS;
}
inline int MemoryWrite(parvox_hw* hw, uint16_t offset, uint16_t data) {
    MemoryEeprom& m = Memory();
    if (++m.writes == m.failWriteAt) {
        return PARVOX_ERR_EEPROM;
    }
    if (m.acceptedBits == 0 || hw->eeprom.address_bits == m.acceptedBits) {
        m.words[offset % m.words.size()] = data;
    }
    return PARVOX_SUCCESS;
}
inline int MemoryReadBuffer(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    for (uint16_t i = 0; i < count; ++i) {
        const int status = MemoryRead(hw, (uint16_t)(offset + i), &data[i]);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return PARVOX_SUCCESS;
}
inline int MemoryWriteBuffer(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    MemoryEeprom& m = Memory();
    ++m.bufferWrites;
    if (m.bufferWriteResult != 0) {
        return m.bufferWriteResult;
    }
    for (uint16_t i = 0; i < count; ++i) {
        const int status = MemoryWrite(hw, (uint16_t)(offset + i), data[i]);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return PARVOX_SUCCESS;
}
inline int MemoryInitParams(parvox_hw* hw) {
    MemoryEeprom& m = Memory();
    hw->eeprom.type = m.initType;
    hw->eeprom.address_bits = m.initBits;
    hw->eeprom.word_size = m.initWords != 0 ? m.initWords : (uint32_t)m.words.size();
    return PARVOX_SUCCESS;
}

// `size` words: pointers blank, the checksum word right when `validChecksum`.
inline std::vector<uint16_t> BlankEeprom(uint32_t size, bool validChecksum = true) {
    std::vector<uint16_t> w(size, 0xFFFF);
    for (uint32_t i = 0; i < 0x3F && i < size; ++i) {
        w[i] = (i >= 3 && i <= 0x0E) ? 0xFFFF : 0;
    }
    const uint16_t sum = hostsim::parvox::eepromChecksum([&](uint32_t i) { return w[i]; }, size);
    w[0x3F] = validChecksum ? sum : (uint16_t)(sum + 1);
    return w;
}

class RegisterEeprom : public parvoxitest::ParvoxHost {
protected:
    // Opens a function of `deviceId` and puts the memory EEPROM behind its shared code, with
    // detection to run again on the next size query.
    void OpenWith(std::vector<uint16_t> words, uint16_t deviceId = parvoxitest::kTqb,
                  uint32_t flags = parvoxitest::kNvmFlags) {
        Memory() = MemoryEeprom{};
        Memory().words = std::move(words);
        ASSERT_NO_FATAL_FAILURE(Start({parvoxitest::ParvoxFunction(deviceId)}));
        ASSERT_EQ(Open(flags, &handle_), KOR_SUCCESS);
        parvox_eeprom_operations& ops = Context(handle_)->Hw.eeprom.ops;
        ops.init_params = MemoryInitParams;
        ops.read = MemoryRead;
        ops.write = MemoryWrite;
        ops.read_buffer = MemoryReadBuffer;
        ops.write_buffer = MemoryWriteBuffer;
        Redetect();
    }
    void Redetect() {
        Context(handle_)->EepromDetected = 0;
        Context(handle_)->Hw.eeprom.type = PARVOX_EEPROM_UNINITIALIZED;
        Adapter(handle_)->EepromInfo = {};
    }
    int CountOf(uint16_t value) const {
        int n = 0;
        for (uint16_t w : Memory().words) {
            n += w == value ? 1 : 0;
        }
        return n;
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

}  // namespace parvoxregtest
