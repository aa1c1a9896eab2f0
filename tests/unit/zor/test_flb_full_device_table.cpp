// An FLB entry whose device table fills its header to the last byte carries no zero row: the
// table ends where the header ends, and the payload that follows is never read as a further
// device row, however much it looks like one.
#include <gtest/gtest.h>

#include "zor.h"
#include "zor_fixtures.h"

using namespace zortest;

namespace {

constexpr ZOR_4PART_DEVICE_ID kId = {KOR_MAKER_VENDOR_ID, 0x1593, 0x1E6C, 0x0007};
const uint64_t kPacked = ZorPackDeviceId(kId);

// A device row for `device` as it sits in a table.
Bytes Row(uint16_t device) {
    Bytes row(12, 0);
    Put16(row, 0, KOR_MAKER_VENDOR_ID);
    Put16(row, 2, device);
    Put16(row, 4, 0xFFFF);
    Put16(row, 6, 0xFFFF);
    Put16(row, 8, 0xFFFF);
    return row;
}

// The entry of `typeBits` with `devices` and no zero row: the header ends with the last row.
// The payload begins with a row naming our device.
Bytes FullTableEntry(uint32_t typeBits, const std::vector<FlbDevice>& devices, const Bytes& tail) {
    FlbSpec layout;
    layout.typeBits = typeBits;
    layout.devices = devices;
    Bytes entry = FlbEntry(layout, Bytes());
    const uint32_t header = (uint32_t)entry.size() - 12;  // the zero row dropped
    entry.resize(header);
    Put32(entry, 4, header);
    FixSum(entry, 8, header);
    Bytes payload = Row(kId.DeviceId);
    payload.insert(payload.end(), tail.begin(), tail.end());
    Put32(entry, 9, (uint32_t)payload.size());
    FixSum(entry, 8, header);
    entry.insert(entry.end(), payload.begin(), payload.end());
    return entry;
}

FlbDevice Other(uint16_t device) {
    FlbDevice d;
    d.device = device;
    return d;
}

}  // namespace

TEST(FlbFullDeviceTable, TheTableEndsWithTheHeader) {
    const Bytes tail(64, 0x5A);
    struct Case {
        const char* what;
        std::vector<FlbDevice> devices;
        bool matches;
    } cases[] = {
        {"ours is the last row", {Other(0x1592), FlbDevice{}}, true},
        {"ours is the only row", {FlbDevice{}}, true},
        {"only other devices; the payload names ours", {Other(0x1592), Other(0x1594)}, false},
        {"one other device; the payload names ours", {Other(0x1591)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes entry = FullTableEntry(0x4002, c.devices, tail);
        ASSERT_EQ(_ZorGetFlbEntrySize(entry.data(), (uint32_t)entry.size()), (uint32_t)entry.size()) << "a whole entry";
        EXPECT_EQ(_ZorDoesFlbEntryMatchDevice(&kId, -1, entry.data(), (uint32_t)entry.size()), c.matches);
        EXPECT_EQ(_ZorDoesFlbEntryMatchDeviceAnyVariant(&kId, entry.data(), (uint32_t)entry.size()), c.matches);
        // The NVM reader picks the entry for our device only when its table names it.
        const uint32_t payload = 12 + (uint32_t)tail.size();
        EXPECT_EQ(ZorGetNvmImageSize(kPacked, -1, entry.data(), (uint32_t)entry.size()), c.matches ? payload : 0u);
        Bytes out(payload, 0);
        const ZOR_STATUS read =
            ZorReadNvmFromFlb(kPacked, -1, entry.data(), (uint32_t)entry.size(), out.data(), payload);
        if (c.matches) {
            ASSERT_EQ(read, 0u);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), Row(kId.DeviceId));
        } else {
            EXPECT_NE(read, 0u);
        }
    }
}

// An entry of a second device follows one whose table is full: each entry answers for its own
// table only, so the reader finds the NVM image of the entry that names our device.
TEST(FlbFullDeviceTable, TheNextEntryIsReadForItsOwnTable) {
    const Bytes theirs = FullTableEntry(0x4002, {Other(0x1592)}, Bytes(40, 0x11));
    FlbSpec layout;
    layout.typeBits = 0x4002;
    const Bytes ours = FlbEntry(layout, Bytes(24, 0x22));
    const Bytes flb = Join({theirs, ours});
    EXPECT_EQ(ZorGetNvmImageSize(kPacked, -1, flb.data(), (uint32_t)flb.size()), 24u);
    Bytes out(24, 0);
    ASSERT_EQ(ZorReadNvmFromFlb(kPacked, -1, flb.data(), (uint32_t)flb.size(), out.data(), 24), 0u);
    EXPECT_EQ(out, Bytes(24, 0x22));
}
