// The handle table: validity by table membership, the 128-entry limit, reuse of a freed
// entry, the validity stamp and the access mode.
#include <gtest/gtest.h>

#include <vector>

#include "kor_adapter.h"
#include "kor_os.h"
#include "test_module_fixture.h"

namespace {

class HandleTable : public ::testing::Test {
protected:
    void TearDown() override {
        for (KorAdapter* a : made_) {
            _KorFreeAdapter(a);
        }
        EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
    }
    KorAdapter* Make() {
        KorAdapter* a = nullptr;
        EXPECT_EQ(_KorAllocateAdapter(KOR_DEVICE_LOCATION{}, &a), KOR_SUCCESS);
        made_.push_back(a);
        return a;
    }
    void Forget(KorAdapter* a) { std::erase(made_, a); }
    std::vector<KorAdapter*> made_;
};

TEST_F(HandleTable, OnlyTableEntriesAreValidAndAFullTableRefusesTheNext) {
    KorAdapter stranger{};
    EXPECT_FALSE(KorIsAdapterHandleValid(nullptr));
    EXPECT_FALSE(KorIsAdapterHandleValid(&stranger));

    std::vector<KorAdapter*> all;
    for (uint32_t i = 0; i < KOR_MAX_ADAPTERS; i++) {
        all.push_back(Make());
        ASSERT_NE(all.back(), nullptr);
        EXPECT_NE(all.back()->PrivateOperations, nullptr);
    }
    for (KorAdapter* a : all) {
        EXPECT_TRUE(KorIsAdapterHandleValid(a));
    }
    KorAdapter* extra = reinterpret_cast<KorAdapter*>(1);
    EXPECT_EQ(_KorAllocateAdapter(KOR_DEVICE_LOCATION{}, &extra), KOR_ADAPTER_INITIALIZATION_FAILED);
    EXPECT_EQ(extra, nullptr);

    // A freed entry is invalid at once, also right after a lookup found it, and the next
    // record takes it.
    KorAdapter* freed = all[57];
    ASSERT_TRUE(KorIsAdapterHandleValid(freed));
    _KorFreeAdapter(freed);
    Forget(freed);
    EXPECT_FALSE(KorIsAdapterHandleValid(freed));
    EXPECT_EQ(_KorGetOpenAdapterCount(), KOR_MAX_ADAPTERS - 1);
    KorAdapter* again = Make();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(KorIsAdapterHandleValid(again));
    EXPECT_EQ(_KorGetOpenAdapterCount(), KOR_MAX_ADAPTERS);
}

TEST_F(HandleTable, AllocationCopiesTheLocationAndFreeingReturnsEveryBlock) {
    const int64_t before = kortest::Outstanding();
    KOR_DEVICE_LOCATION location{};
    location.Bus = 0x3b;
    location.Segment = 2;
    KorAdapter* a = nullptr;
    ASSERT_EQ(_KorAllocateAdapter(location, &a), KOR_SUCCESS);
    EXPECT_EQ(a->Location.Bus, 0x3b);
    EXPECT_EQ(a->Location.Segment, 2);
#if defined(KOR_TRACK_ALLOCATIONS)
    EXPECT_GT(kortest::Outstanding(), before);
#endif
    _KorFreeAdapter(a);
    EXPECT_EQ(kortest::Outstanding(), before);
}

TEST_F(HandleTable, StampCheckFollowsTheRecordAddress) {
    KorAdapter* a = Make();
    EXPECT_EQ(_KorGetAdapterStamp(nullptr), 0u);
    EXPECT_EQ(_KorGetAdapterStamp(a), (uint64_t)(uintptr_t)a | 0xDEADBABA);
    EXPECT_FALSE(KorIsAdapterHandleValidEx(a, __FILE__, __LINE__));  // not stamped yet
    a->ValidStamp = _KorGetAdapterStamp(a);
    EXPECT_TRUE(KorIsAdapterHandleValidEx(a, __FILE__, __LINE__));
    // A copy carries the original's stamp, which does not match its own address.
    KorAdapter copy = *a;
    EXPECT_FALSE(KorIsAdapterHandleValidEx(&copy, __FILE__, __LINE__));
    EXPECT_FALSE(KorIsAdapterHandleValidEx(nullptr, __FILE__, __LINE__));
}

TEST_F(HandleTable, AccessModeAcceptsZeroOneAndThreeOnly) {
    KorAdapter* a = Make();
    a->ValidStamp = _KorGetAdapterStamp(a);
    uint32_t mode = 99;
    for (uint32_t good : {0u, 1u, 3u}) {
        ASSERT_EQ(KorSetAdapterAccessMode(a, good), KOR_SUCCESS);
        ASSERT_EQ(KorGetAdapterAccessMode(a, &mode), KOR_SUCCESS);
        EXPECT_EQ(mode, good);
    }
    for (uint32_t bad : {2u, 4u}) {
        EXPECT_EQ(KorSetAdapterAccessMode(a, bad), KOR_INVALID_PARAMETER);
        ASSERT_EQ(KorGetAdapterAccessMode(a, &mode), KOR_SUCCESS);
        EXPECT_EQ(mode, 3u);
    }
    EXPECT_EQ(KorGetAdapterAccessMode(a, nullptr), KOR_INVALID_PARAMETER);
    KorAdapter unstamped{};
    EXPECT_EQ(KorSetAdapterAccessMode(&unstamped, 1), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(KorGetAdapterAccessMode(&unstamped, &mode), KOR_INVALID_ADAPTER_HANDLE);
}

TEST_F(HandleTable, AccessorsGiveTheirInvalidHandleAnswers) {
    KorAdapter stranger{};
    uint32_t flags = 0;
    KOR_VENDOR_INFORMATION info{};
    KOR_DEVICE_LOCATION location{};
    EXPECT_EQ(KorGetMacType(&stranger), 0u);
    EXPECT_EQ(KorGetInitFlags(&stranger, &flags), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetAdapterInterface(&stranger), nullptr);
    EXPECT_EQ(KorGetVendorInformation(&stranger, &info), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(KorGetAdapterLocation(&stranger, &location), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_FALSE(_KorGetAdapterExtendedFlag(&stranger));

    KorAdapter* a = Make();
    EXPECT_EQ(KorGetInitFlags(a, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetVendorInformation(a, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetAdapterLocation(a, nullptr), KOR_INVALID_PARAMETER);
}

}  // namespace
