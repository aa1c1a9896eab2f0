// Alternate RAM, the sideband request and the firmware-log support detection, on a scripted
// firmware.
#include <gtest/gtest.h>

#include "shared/parvox_aci_services.h"
#include "test_parvox_aci_firmware.h"

namespace parvoxtest {
namespace {

using AciServices = ParvoxAciTest;

// Calls the alternate RAM, sideband and firmware-log functions against scripted handlers and
// checks both the command sent and the values handed back. Alternate RAM addresses and words
// travel inside the descriptor itself, while sideband messages and log entries use the attached
// buffer, seen as window when sent and as data when answered. Each test installs a handler under
// the opcode, makes the call and inspects the last entry of fw.log. Refused commands and null
// arguments are covered next to the successful calls.
TEST_F(AciServices, AlternateRamWords) {
    ASSERT_EQ(parvox_aci_write_alt_ram(&hw, 0x10, 0x11111111, 0x20, 0x22222222), PARVOX_SUCCESS);
    const parvox_aci_desc& w = fw.log.back().sent;
    EXPECT_EQ(w.opcode, 0x0900);
    EXPECT_EQ(parvox_desc_get32(&w, 16), 0x10u);
    EXPECT_EQ(parvox_desc_get32(&w, 20), 0x11111111u);
    EXPECT_EQ(parvox_desc_get32(&w, 24), 0x20u);
    EXPECT_EQ(parvox_desc_get32(&w, 28), 0x22222222u);
    fw.handlers[0x0902] = [](AciCommand& c) {
        parvox_desc_set32(&c.reply, 20, parvox_desc_get32(&c.sent, 16) + 1);
        parvox_desc_set32(&c.reply, 28, parvox_desc_get32(&c.sent, 24) + 1);
    };
    uint32_t a = 0;
    uint32_t b = 0;
    ASSERT_EQ(parvox_aci_read_alt_ram(&hw, 0x40, &a, 0x41, &b), PARVOX_SUCCESS);
    EXPECT_EQ(a, 0x41u);
    EXPECT_EQ(b, 0x42u);
    ASSERT_EQ(parvox_aci_read_alt_ram(&hw, 0x40, &a, 0x41, nullptr), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_aci_read_alt_ram(&hw, 0x40, nullptr, 0x41, &b), PARVOX_ERR_PARAM);
    fw.handlers[0x0902] = [](AciCommand& c) { c.reply.retval = 14; };
    a = 7;
    EXPECT_EQ(parvox_aci_read_alt_ram(&hw, 0x40, &a, 0x41, nullptr), PARVOX_ERR_ACI_ERROR);
    EXPECT_EQ(a, 7u);  // untouched on failure
}

TEST_F(AciServices, SidebandMessages) {
    fw.handlers[0x0C00] = [](AciCommand& c) {
        // The answer starts as a copy of the request, and bytes 4 to 7 are then replaced by the
        // data word.
        c.data = c.window;
        Put32(c.data, 4, 0xDEADBEEF);
    };
    for (uint8_t op : {0, 1}) {
        SCOPED_TRACE((int)op);
        parvox_sideband_request request = {0x2, op, 0x1234, 0x00ABCDEF, 0x55667788};
        ASSERT_EQ(parvox_aci_sideband_request(&hw, &request), PARVOX_SUCCESS);
        const AciCommand& c = fw.log.back();
        EXPECT_EQ(c.sent.flags & ~PARVOX_ACI_FLAG_BUF, PARVOX_ACI_FLAG_RD);
        // Operation 0 sends only the 12-byte head; operation 1 appends the four data bytes, making
        // 16. The parameter at byte 16 repeats the length.
        EXPECT_EQ(c.sent.datalen, op ? 16 : 12);
        EXPECT_EQ(parvox_desc_get16(&c.sent, 16), op ? 16 : 12);
        // Multi-byte fields are little-endian: 0x1234 becomes 34 12 and 0x00ABCDEF becomes EF CD
        // AB 00.
        const std::vector<uint8_t> head = {0x2, 0, op, 0x40, 0x0F, 0, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x00};
        EXPECT_EQ(std::vector<uint8_t>(c.window.begin(), c.window.begin() + 12), head);
        // Only operation 0 takes the data word from the answer. Operation 1 keeps the caller's
        // value although the answer holds 0xDEADBEEF as well.
        EXPECT_EQ(request.data, op ? 0x55667788u : 0xDEADBEEFu);
    }
    EXPECT_EQ(parvox_aci_sideband_request(&hw, nullptr), PARVOX_ERR_PARAM);
}

TEST_F(AciServices, FirmwareLogSupportAndConfiguration) {
    struct Case {
        const char* name;
        uint16_t count;
        uint16_t retval;
        uint8_t supported;
        uint32_t filled;
    };
    const Case cases[] = {
        {"32 ids", 32, 0, 1, 32}, {"40 ids cut to 32", 40, 0, 1, 32}, {"5 ids", 5, 0, 1, 5}, {"refused", 0, 3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw.handlers[0xFF32] = [&c](AciCommand& command) {
            command.reply.retval = c.retval;
            parvox_desc_set8(&command.reply, 16, 0x07);
            parvox_desc_set16(&command.reply, 20, 64);
            parvox_desc_set16(&command.reply, 22, c.count);
            command.data.assign(4096, 0);
            // All 64 entries are filled whatever count is reported, so reading too far shows: with
            // 5 ids, entry 5 would hold id 105 where 0 is expected.
            for (uint32_t i = 0; i < 64; i++) {
                Put16(command.data, 4 * i, (uint16_t)(100 + i));
                command.data[4 * i + 2] = 3;
            }
        };
        // Preset to the opposite of the expected value, so the call must write it for support and
        // for refusal alike.
        hw.fwlog_supported = 1 - c.supported;
        parvox_fwlog_set_support_ena(&hw);
        EXPECT_EQ(hw.fwlog_supported, c.supported);
        EXPECT_EQ(parvox_fwlog_supported(&hw), c.supported != 0);
        EXPECT_EQ(parvox_desc_get8(&fw.log.back().sent, 16), 4);
        parvox_fwlog_cfg cfg;
        // The refused case has filled at 0, where filled - 1 would wrap around as an unsigned
        // index.
        if (c.retval == 0) {
            ASSERT_EQ(parvox_aci_fwlog_get(&hw, &cfg), PARVOX_SUCCESS);
            EXPECT_EQ(cfg.log_resolution, 64);
            EXPECT_EQ(cfg.options,
                      PARVOX_FWLOG_OPTION_ARQ_ENA | PARVOX_FWLOG_OPTION_UART_ENA | PARVOX_FWLOG_OPTION_IS_REGISTERED);
            // Ids start at 100, so the last entry kept has id 131 for 32 or 40 ids and 104 for 5.
            EXPECT_EQ(cfg.module_entries[c.filled - 1].module_id, 100 + c.filled - 1);
            if (c.filled < 32) {
                EXPECT_EQ(cfg.module_entries[c.filled].module_id, 0);
            }
        }
    }
}

}  // namespace
}  // namespace parvoxtest
