// The 10-gigabit IPsec set-up over the simulated adapter's tables: the SA table's entries in
// the receive IP and SPI tables (an address shared by several associations stored once), their
// deletion, the full IP table refused, an empty table, and a table register that stays busy.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "private/parvox_i_ipsec.h"
#include "private/parvox_i_offloads.h"
#include "test_parvox_loopback_fixture.h"

namespace parvoxitest {
namespace {

constexpr uint32_t kRxIndex = 0x8E00;
constexpr uint32_t kRxAddress = 0x8E04;
constexpr uint32_t kRxSpi = 0x8E14;
constexpr uint32_t kRxIpIndex = 0x8E18;
constexpr uint32_t kRxKey = 0x8E1C;
constexpr uint32_t kRxMode = 0x8E30;
constexpr uint32_t kLoad = 1u << 30;
constexpr uint32_t kReadFailed = 0xFFFFFFFF;

struct Sa {
    uint32_t address;  // IPv4, the entry's last address word
    uint32_t spi;
    uint32_t protocol;
    bool ipv6;
    bool remove;
};

// The SA table in the access layer's 56-byte entries, as large as the adapter's.
constexpr size_t kTableEntries = 1024;
std::vector<uint8_t> Table(const std::vector<Sa>& sas) {
    std::vector<uint8_t> t(kTableEntries * KOR_IPSEC_SA_ENTRY_SIZE, 0);
    for (size_t i = 0; i < sas.size(); ++i) {
        uint8_t* e = t.data() + i * KOR_IPSEC_SA_ENTRY_SIZE;
        const uint32_t words[] = {0x11110000u + (uint32_t)i, 0x2222u, 0x3333u, 0x4444u, 0x5555u};
        memcpy(e, words, sizeof(words));     // key and salt
        memcpy(e + 32, &sas[i].address, 4);  // the address's last word
        memcpy(e + 36, &sas[i].spi, 4);      // SPI
        memcpy(e + 4 * KOR_IPSEC_SA_WORD_PROTOCOL, &sas[i].protocol, 4);
        e[KOR_IPSEC_SA_BYTE_ACTION] = sas[i].remove ? 1 : 0;
        e[KOR_IPSEC_SA_BYTE_IPV6] = sas[i].ipv6 ? 1 : 0;
    }
    return t;
}

class ParvoxIpSec : public ParvoxLoopback {
protected:
    // A register's value (a marker no table holds when the read fails).
    uint32_t Reg(uint32_t offset) {
        uint32_t v = 0;
        return KorReadMacRegister32(node_->AdapterHandle, offset, &v) == KOR_SUCCESS ? v : kReadFailed;
    }
    void Load(uint32_t index, uint32_t table) {
        ASSERT_EQ(KorWriteMacRegister32(node_->AdapterHandle, kRxIndex, index << 3 | table | kLoad), KOR_SUCCESS);
    }
    uint32_t Address(uint32_t index) {
        Load(index, 2);
        return __builtin_bswap32(Reg(kRxAddress + 12));
    }
    struct Spi {
        uint32_t spi, ipIndex, key0, mode;
    };
    Spi Association(uint32_t index) {
        Load(index, 4);
        Spi s = {__builtin_bswap32(Reg(kRxSpi)), Reg(kRxIpIndex), 0, 0};
        Load(index, 6);
        s.key0 = Reg(kRxKey);
        s.mode = Reg(kRxMode);
        return s;
    }
    KOR_STATUS Program(const std::vector<Sa>& sas, uint8_t clearFirst = 0) {
        table_ = Table(sas);
        KOR_IPSEC_SA_DESCRIPTOR d = {};
        d.Table = table_.data();
        d.Count = (uint16_t)sas.size();
        d.Flag0 = 1;
        d.Flag1 = 1;
        d.Reserved = clearFirst;
        EXPECT_EQ(KorIpSecLoadSaTable(node_->AdapterHandle, &d), KOR_SUCCESS);
        (void)_KorParvoxSetupIpSec(node_->AdapterHandle, false, false);
        return _KorParvoxSetupIpSec(node_->AdapterHandle, false, true);
    }
    std::vector<uint8_t> table_;
};

TEST_F(ParvoxIpSec, EntriesFillTheReceiveTablesAndDeletionsEmptyThem) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x10FB));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    EXPECT_NE(KorGetAdapterCapabilities(h) & KOR_PARVOX_OFFLOAD_IPSEC, 0u);
    ASSERT_EQ(Program({{0x0A000001, 0x100, 1, false, false},
                       {0x0A000001, 0x200, 2, false, false},
                       {0x0A000002, 0x300, 0, true, false}}),
              KOR_SUCCESS);
    EXPECT_EQ(Reg(0x8800), 4u);
    EXPECT_EQ(Reg(0x8808), 0x15u);
    EXPECT_EQ(Reg(0x8900) & 1u, 1u);
    EXPECT_EQ(Reg(0x8E00) & 1u, 1u);
    // One IP entry for the shared address, one for the other; three associations.
    EXPECT_EQ(Address(0), 0x0A000001u);
    EXPECT_EQ(Address(1), 0x0A000002u);
    EXPECT_EQ(Address(2), 0u);
    const struct {
        uint32_t spi, ipIndex, key0, mode;
    } want[] = {{0x100, 0, 0x11110000, 0x5}, {0x200, 0, 0x11110001, 0xD}, {0x300, 1, 0x11110002, 0x11}};
    for (uint32_t i = 0; i < 3; ++i) {
        const Spi s = Association(i);
        EXPECT_EQ(s.spi, want[i].spi) << i;
        EXPECT_EQ(s.ipIndex, want[i].ipIndex) << i;
        EXPECT_EQ(s.key0, want[i].key0) << i;
        EXPECT_EQ(s.mode, want[i].mode) << i;
    }
    // Deleting one association of the shared address keeps the address for the other; deleting
    // the other too frees it.
    ASSERT_EQ(Program({{0x0A000001, 0x100, 1, false, true}}), KOR_SUCCESS);
    EXPECT_EQ(Association(0).mode, 0u);
    EXPECT_EQ(Association(1).spi, 0x200u);
    EXPECT_EQ(Address(0), 0x0A000001u);
    ASSERT_EQ(Program({{0x0A000001, 0x200, 2, false, true}}), KOR_SUCCESS);
    EXPECT_EQ(Association(1).mode, 0u);
    EXPECT_EQ(Address(0), 0u);
    EXPECT_EQ(Address(1), 0x0A000002u);
    // Off clears the engines' enable bits.
    ASSERT_EQ(_KorParvoxSetupIpSec(h, false, false), KOR_SUCCESS);
    EXPECT_EQ(Reg(0x8900) & 1u, 0u);
    EXPECT_EQ(Reg(0x8E00) & 1u, 0u);
}

TEST_F(ParvoxIpSec, TheAddressPastTheTablesSizeIsRefusedAndAnEmptyTableProgramsNothing) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1563));
    ASSERT_EQ(Program({}), KOR_SUCCESS);
    EXPECT_EQ(Reg(0x8800), 4u);
    EXPECT_EQ(Address(0), 0u);
    std::vector<Sa> many;
    for (uint32_t i = 0; i < 129; ++i) {
        many.push_back({0xC0A80000u + i + 1, i + 1, 1, false, false});
    }
    EXPECT_EQ(Program(many, 1), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(Address(127), 0xC0A80080u);
    EXPECT_EQ(Association(128).mode, 0u) << "the 129th association was not stored";
}

TEST_F(ParvoxIpSec, ATableRegisterThatStaysBusyEndsTheSetUp) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x126F));
    SetFault("ipsec_index_stuck", 1);
    EXPECT_EQ(Program({{0x0A000001, 0x100, 1, false, false}}), KOR_TIMEOUT_ERROR);
    // Not marked programmed: switching on again tries again (and succeeds once it is free).
    SetFault("ipsec_index_stuck", 0);
    EXPECT_EQ(_KorParvoxSetupIpSec(node_->AdapterHandle, false, true), KOR_SUCCESS);
    EXPECT_EQ(Address(0), 0x0A000001u);
}

TEST_F(ParvoxIpSec, TqaHasNoIpSec) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x10C8));
    EXPECT_EQ(_KorParvoxSetupIpSec(node_->AdapterHandle, false, true), KOR_FEATURE_UNSUPPORTED_BY_ADAPTER);
}

}  // namespace
}  // namespace parvoxitest
