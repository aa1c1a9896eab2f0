/*
 * Plays a flash chip and its shadow RAM behind the scripted firmware, so that tests can lay out
 * contents and watch what the NVM commands do to them. Install sizes both stores and registers one
 * handler per opcode; reads and updates are recorded in `seen` before they are answered, so
 * refused ones show up too. The handlers keep a pointer to their AciNvm, which therefore has to
 * stay in place while the firmware is used. LayOutBanks writes into the stores and so has to come
 * after Install, which the fixture's SetUp runs.
 */
#include "test_parvox_aci_nvm_firmware.h"

#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_registers.h"

namespace parvoxtest {

void AciNvm::PutFlash16(uint32_t at, uint16_t value) {
    flash[at] = (uint8_t)value;
    flash[at + 1] = (uint8_t)(value >> 8);
}

void AciNvm::PutFlash32(uint32_t at, uint32_t value) {
    PutFlash16(at, (uint16_t)value);
    PutFlash16(at + 2, (uint16_t)(value >> 16));
}

void AciNvm::Install(AciFirmware& fw, uint32_t flashBytes, uint32_t srWords) {
    flash.assign(flashBytes, 0xFF);
    sr.assign(srWords, 0);
    fw.handlers[0x0701] = [this](AciCommand& c) {
        NvmCommandSeen s{0x0701, parvox_desc_get16(&c.sent, 20),
                         parvox_desc_get16(&c.sent, 16) | ((uint32_t)parvox_desc_get8(&c.sent, 18) << 16),
                         parvox_desc_get16(&c.sent, 22), parvox_desc_get8(&c.sent, 19)};
        seen.push_back(s);
        c.data.assign(s.length, 0);
        // Module 0 has two views: without flag 0x80 the offset addresses the shadow RAM, with it
        // the raw flash.
        if (s.module == 0 && (s.flags & 0x80) == 0) {
            if (s.offset + s.length > 2 * sr.size()) {
                c.reply.retval = 14;
                return;
            }
            for (uint32_t i = 0; i < s.length; i++) {
                const uint16_t word = sr[(s.offset + i) / 2];
                // The shadow RAM is kept in words but addressed in bytes, low byte first: byte
                // 0x22 is the low half of word 0x11 and byte 0x23 the high half.
                c.data[i] = (uint8_t)((s.offset + i) % 2 == 0 ? word : word >> 8);
            }
            return;
        }
        if (s.module != 0 && s.module != 0x130) {
            c.reply.retval = 2;
            return;
        }
        const uint32_t base = s.module == 0x130 ? 0x2000 : 0;  // the module's home in this chip
        if (base + s.offset + s.length > flash.size()) {
            c.reply.retval = 14;
            return;
        }
        // Compares the start of the read alone, so a read that merely passes over this address
        // succeeds. Shadow-RAM reads have returned before this point and cannot be made to fail
        // here.
        if (base + s.offset == failReadsAt) {
            c.reply.retval = 5;
            return;
        }
        for (uint32_t i = 0; i < s.length; i++) {
            c.data[i] = flash[base + s.offset + i];
        }
    };
    fw.handlers[0x0703] = [this](AciCommand& c) {
        NvmCommandSeen s{0x0703, parvox_desc_get16(&c.sent, 20),
                         parvox_desc_get16(&c.sent, 16) | ((uint32_t)parvox_desc_get8(&c.sent, 18) << 16),
                         parvox_desc_get16(&c.sent, 22), parvox_desc_get8(&c.sent, 19)};
        seen.push_back(s);
        if (s.module == 0) {
            // Takes whole words; an odd byte at the end is dropped.
            for (uint32_t i = 0; i + 1 < s.length; i += 2) {
                sr[(s.offset + i) / 2] = (uint16_t)(c.window[i] | (c.window[i + 1] << 8));
            }
        } else if (s.module == 0x130) {
            for (uint32_t i = 0; i < s.length; i++) {
                flash[0x2000 + s.offset + i] = c.window[i];
            }
        }
    };
    fw.handlers[0x0706] = [this](AciCommand& c) { parvox_desc_set16(&c.reply, 18, checksumWord); };
    fw.handlers[0x0008] = [this](AciCommand& c) {
        resourceRequests++;
        parvox_desc_set32(&c.reply, 20, 360000);
    };
    fw.handlers[0x0009] = [this](AciCommand&) { resourceReleases++; };
}

void ParvoxAciNvmTest::SetUp() {
    ParvoxAciTest::SetUp();
    fw.regs[PARVOX_GL_SR_GEOMETRY] = 4u << PARVOX_GL_SR_SIZE_SHIFT;  // 8192 words
    nvm.Install(fw, 16u << 20, 8192);
    // Leaves the parameters to be worked out by the first EEPROM operation, through the
    // init_params set below.
    hw.eeprom.type = PARVOX_EEPROM_UNINITIALIZED;
    hw.eeprom.ops.init_params = parvox_init_eeprom_params_Tqk;
}

void ParvoxAciNvmTest::LayOutBanks(uint16_t control) {
    nvm.sr[0x00] = control;
    nvm.sr[0x42] = 0x8001;  // NVM bank 1 at 0x1000
    nvm.sr[0x43] = 0x0100;  // 1 MiB a bank
    nvm.sr[0x44] = 0x8201;  // option ROM at 0x201000
    nvm.sr[0x45] = 0x0010;
    nvm.sr[0x46] = 0x8221;  // netlist at 0x221000
    nvm.sr[0x47] = 0x0010;
    for (uint32_t bank = 0; bank < 2; bank++) {
        const uint32_t start = 0x1000 + bank * 0x100000;
        nvm.PutFlash16(start + 4, 0x0010);  // header of 16 words: the copy starts at word 64
        nvm.PutFlash16(start + 6, 0);
        const uint32_t copy = start + 2 * 64;
        // The two banks differ in version, tracking number and security revision, so a test can
        // tell which copy was read: 0x3015 is 3 and 0x15, 0x2007 is 2 and 7.
        nvm.PutFlash16(copy + 2 * 0x18, bank == 0 ? 0x3015 : 0x2007);  // major.minor
        nvm.PutFlash16(copy + 2 * 0x2D, bank == 0 ? 0x1111 : 0x3333);
        nvm.PutFlash16(copy + 2 * 0x2E, bank == 0 ? 0x8000 : 0x8000);
        nvm.PutFlash32(start + 40, bank == 0 ? 7 : 6);
        const uint32_t netlist = 0x221000 + bank * 0x10000;
        nvm.PutFlash16(netlist + 0, 0x011B);
        nvm.PutFlash16(netlist + 4, 200);  // words
        nvm.PutFlash16(netlist + 6, 3);    // nodes: the block starts at 24
        // The netlist's major number is 1 in the first bank and 2 in the second, which identifies
        // the bank in the same way.
        nvm.PutFlash32(netlist + 24 + 4, 1 + bank);
        nvm.PutFlash32(netlist + 24 + 8, 2);
        nvm.PutFlash32(netlist + 24 + 12, 3);
        nvm.PutFlash32(netlist + 24 + 16, 4);
        nvm.PutFlash32(netlist + 24 + 48, 0xABCD0123);
        nvm.PutFlash16(netlist + 24 + 94, 0x0506);
    }
}

}  // namespace parvoxtest
