// Name strings, the interface type, the link-mode list and the switch to one of its modes.
#include "test_ops_logic_fixture.h"

namespace {

using kor_ops_test::AdapterTest;

uint32_t g_media;
uint32_t Media(KOR_ADAPTER_HANDLE) { return g_media; }
KOR_STATUS ThreeModes(KOR_ADAPTER_HANDLE, uint32_t* codes, uint32_t* count) {
    codes[0] = 10;
    codes[1] = 20;
    codes[2] = 30;
    *count = 3;
    return KOR_SUCCESS;
}

class MiscOpsTest : public AdapterTest {};

TEST_F(MiscOpsTest, InterfaceTypeFallsBackToTheMediaTypeAndRegistersItsName) {
    adapter->Operations.GetMediaType = Media;
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, KOR_INTERFACE_COPPER}, {1, KOR_INTERFACE_FIBER}, {3, KOR_INTERFACE_SERDES}, {2, KOR_INTERFACE_UNKNOWN}};
    for (const auto& [media, type] : cases) {
        g_media = media;
        EXPECT_EQ(KorGetInterfaceType(handle), type) << media;
    }
    EXPECT_STREQ(KorGetNameString(KOR_INTERFACE_COPPER), "Copper");
    EXPECT_STREQ(KorGetNameString(KOR_INTERFACE_SERDES), "SerDes");
    EXPECT_EQ(KorGetInterfaceType(kor_ops_test::StrayHandle()), KOR_INTERFACE_UNKNOWN);
}

TEST(NameStrings, FirstTextOfACodeStaysAndLongTextsAreCut) {
    const uint32_t code = 0x7F001;
    EXPECT_EQ(KorRegisterNameString(code, "First"), code);
    KorRegisterNameString(code, "Second");
    EXPECT_STREQ(KorGetNameString(code), "First");
    const std::string longText(200, 'x');
    KorRegisterNameString(code + 1, longText.c_str());
    EXPECT_EQ(strlen(KorGetNameString(code + 1)), KOR_NAME_STRING_LENGTH);
    EXPECT_EQ(KorGetNameString(0x7F999), nullptr);
}

TEST_F(MiscOpsTest, LinkModeListAnswersSizeQueriesWithTheNeededCount) {
    uint32_t count = 0;
    EXPECT_EQ(KorGetLinkModeString(handle, nullptr, nullptr), 0xC86A0002u);
    adapter->Operations.GetLinkModeString = ThreeModes;
    EXPECT_EQ(KorGetLinkModeString(handle, nullptr, &count), 0xC86A0002u);
    EXPECT_EQ(count, 3u);
    uint32_t codes[3] = {};
    count = 2;
    EXPECT_EQ(KorGetLinkModeString(handle, codes, &count), 0xC86A0002u);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(KorGetLinkModeString(handle, codes, &count), KOR_SUCCESS);
    EXPECT_EQ(codes[2], 30u);
}

// The switch to a link mode: the current interface type needs no call; a code from the list
// reaches the slot with the list entry and the end of the list; a code not in the list, an
// empty list and an invalid handle do not reach it.
struct LinkModeCall {
    int calls = 0;
    uint32_t code = 0;
    uint32_t last = 0;     // the list entry just before the end the slot was given
    ptrdiff_t length = 0;  // end - entry: the entries from the found one to the end
};
LinkModeCall g_linkModeCall;
uint32_t g_interfaceType;
uint32_t InterfaceType(KOR_ADAPTER_HANDLE) { return g_interfaceType; }
KOR_STATUS RecordLinkMode(KOR_ADAPTER_HANDLE, uint32_t code, const uint32_t* end) {
    ++g_linkModeCall.calls;
    g_linkModeCall.code = code;
    g_linkModeCall.last = end[-1];
    g_linkModeCall.length = 0;
    for (const uint32_t* p = end - 1; *p != code; --p) {
        ++g_linkModeCall.length;
    }
    return 0x1234;
}

TEST_F(MiscOpsTest, LinkModeNameCallsTheSlotWithTheEntryAndTheListEnd) {
    adapter->Operations.GetLinkModeString = ThreeModes;
    adapter->Operations.GetLinkModeName = RecordLinkMode;
    adapter->Operations.GetInterfaceType = InterfaceType;
    g_interfaceType = 10;
    struct Case {
        uint32_t code;
        KOR_STATUS status;
        int calls;
        ptrdiff_t entriesAfter;
    };
    const Case cases[] = {
        {10, KOR_SUCCESS, 0, 0},          // already the interface type
        {20, 0x1234, 1, 1},               // the slot's answer; one entry after it
        {30, 0x1234, 1, 0},               // the last entry
        {40, KOR_NOT_IMPLEMENTED, 0, 0},  // not offered
    };
    const int64_t before = kor_ops_test::OutstandingAllocations();
    for (const Case& c : cases) {
        g_linkModeCall = {};
        EXPECT_EQ(KorGetLinkModeName(handle, c.code), c.status) << c.code;
        EXPECT_EQ(g_linkModeCall.calls, c.calls) << c.code;
        if (c.calls != 0) {
            EXPECT_EQ(g_linkModeCall.code, c.code);
            EXPECT_EQ(g_linkModeCall.last, 30u) << "the end is the end of the whole list";
            EXPECT_EQ(g_linkModeCall.length, c.entriesAfter);
        }
    }
    EXPECT_EQ(kor_ops_test::OutstandingAllocations(), before) << "the list is freed";

    g_linkModeCall = {};
    adapter->Operations.GetLinkModeString = nullptr;
    EXPECT_EQ(KorGetLinkModeName(handle, 20), KOR_NOT_IMPLEMENTED) << "no list";
    EXPECT_EQ(KorGetLinkModeName(kor_ops_test::StrayHandle(), 20), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(g_linkModeCall.calls, 0);
}

}  // namespace
