// Combo lists and the combos an FLB file allows a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "kor_adapter.h"
#include "zor.h"
#include "zor_fixtures.h"
#include "zor_module_fixture.h"
#include "parvox_mac_types.h"

using namespace zortest;

namespace {

// A plain 100-gigabit device (neither of the two classes with fixed rules), one of class VQF
// and one of class VQA.
constexpr ZOR_4PART_DEVICE_ID kPlain = {KOR_MAKER_VENDOR_ID, 0x1590, 0x1E6C, 0x0001};
constexpr ZOR_4PART_DEVICE_ID kVqf = {KOR_MAKER_VENDOR_ID, 0x12DE, 0x1E6C, 0x0001};
constexpr ZOR_4PART_DEVICE_ID kVqa = {KOR_MAKER_VENDOR_ID, 0x1593, 0x1E6C, 0x0001};

FlbDevice Row(const ZOR_4PART_DEVICE_ID& id) { return {KOR_MAKER_VENDOR_ID, id.DeviceId, 0xFFFF, 0xFFFF, 0xFFFF}; }

// Single component entries of the given type bits, for every device given.
Bytes Components(std::initializer_list<uint32_t> bits, std::vector<FlbDevice> devices) {
    Bytes out;
    for (uint32_t b : bits)
        out = Join({out, FlbEntry(b, Image(Kind::Pxe, 512), devices)});
    return out;
}

Bytes Rules(std::initializer_list<Bytes> records) {
    FlbSpec s;
    s.typeBits = 0x100;
    s.devices = {};
    Bytes payload;
    for (const Bytes& r : records)
        payload = Join({payload, r});
    return FlbEntry(s, payload);
}

// The allowed combos as sets of types, in the order found.
std::vector<std::set<uint32_t>> Allowed(const ZOR_4PART_DEVICE_ID& id, const Bytes& flb, ZOR_STATUS* status = nullptr,
                                        uint16_t capacity = ZOR_ALLOWED_COMBO_CAPACITY) {
    std::vector<ZOR_COMBO_LIST> lists(ZOR_ALLOWED_COMBO_CAPACITY);
    uint16_t count = capacity;
    ZOR_STATUS s =
        ZorGetAllowedImageTypesFromFlb(ZorPackDeviceId(id), flb.data(), (uint32_t)flb.size(), lists.data(), &count);
    if (status != nullptr)
        *status = s;
    std::vector<std::set<uint32_t>> out;
    for (uint16_t i = 0; s == 0 && i < count; ++i) {
        std::set<uint32_t> set;
        for (uint32_t j = 0; lists[i][j] != 0; ++j)
            set.insert(lists[i][j]);
        out.push_back(set);
    }
    return out;
}

bool Allows(const ZOR_4PART_DEVICE_ID& id, const Bytes& flb, std::vector<uint32_t> combo) {
    ZOR_COMBO_LIST list = {};
    std::copy(combo.begin(), combo.end(), list);
    return ZorIsImageComboAllowed(ZorPackDeviceId(id), flb.data(), (uint32_t)flb.size(), list);
}

using Sets = std::vector<std::set<uint32_t>>;

}  // namespace

TEST(ZorCombos, ListOperations) {
    ZOR_COMBO_LIST list = {};
    EXPECT_EQ(_ZorAddImageTypeToList(7, list), 0u);
    EXPECT_EQ(_ZorAddImageTypeToList(1, list), 1u);
    EXPECT_EQ(_ZorAddImageTypeToList(7, list), 0u) << "already there";
    for (uint32_t t = 100; t < 120; ++t)
        _ZorAddImageTypeToList(t, list);
    EXPECT_EQ(list[21], 119u);
    EXPECT_EQ(_ZorAddImageTypeToList(200, list), 22u) << "a 23rd type is not added";
    EXPECT_EQ(list[22], 0u);

    const ZOR_COMBO_LIST a = {2, 3};
    const ZOR_COMBO_LIST b = {3, 2, 4};
    const ZOR_COMBO_LIST c = {3};
    EXPECT_TRUE(_ZorAreCombosEqual(a, b)) << "order and type 4 do not count";
    EXPECT_FALSE(_ZorAreCombosEqual(a, c));

    struct Norm {
        uint32_t normaliser;
        std::vector<uint32_t> in;
        std::vector<uint32_t> out;
    };
    const Norm norms[] = {{ZOR_NORMALISER_CLASSIC, {13, 4, 14, 3, 1}, {2, 3, 1}},
                          {ZOR_NORMALISER_LOADER, {2, 1}, {13, 14, 1}},
                          {ZOR_NORMALISER_LOADER, {3, 7}, {3, 4, 14, 7}}};
    for (const Norm& n : norms) {
        ZOR_COMBO_LIST l = {};
        std::copy(n.in.begin(), n.in.end(), l);
        _ZorNormaliseCombo(n.normaliser, l);
        EXPECT_EQ(std::vector<uint32_t>(l, l + n.out.size() + 1), [&] {
            auto v = n.out;
            v.push_back(0);
            return v;
        }());
    }
    ZOR_COMBO_LIST fromMask = {};
    _ZorBuildComboFromMasks(ZOR_NORMALISER_CLASSIC, 0x3 | 0x8 | 0x400 | 0x1, 0, fromMask);
    EXPECT_EQ(fromMask[0], 1u);
    EXPECT_EQ(fromMask[1], 7u);
    EXPECT_EQ(fromMask[2], 8u);
    EXPECT_EQ(fromMask[3], 0u);
    _ZorBuildComboFromMasks(ZOR_NORMALISER_CLASSIC, 0x2, 0, fromMask);
    EXPECT_EQ(fromMask[0], 0u) << "PXE needs both of its bits";
}

TEST(ZorCombos, MultiComponentCombos) {
    const std::vector<uint32_t> simple[] = {{},      {12},       {1},     {2},    {13},   {3},    {17},
                                            {5},     {6},        {7},     {8},    {11},   {3, 2}, {2, 3},
                                            {3, 13}, {3, 4, 14}, {3, 14}, {1, 4}, {13, 2}};
    // Type 4 never counts: [3, 14] is [3, 4, 14] and [1, 4] is [1].
    const std::vector<uint32_t> multi[] = {{1, 7}, {7, 8}, {1, 2}, {19}, {1, 5}, {2, 11}};
    for (const auto& s : simple) {
        ZOR_COMBO_LIST l = {};
        std::copy(s.begin(), s.end(), l);
        EXPECT_FALSE(_ZorIsMultiComponentCombo(l)) << s.size();
    }
    for (const auto& m : multi) {
        ZOR_COMBO_LIST l = {};
        std::copy(m.begin(), m.end(), l);
        EXPECT_TRUE(_ZorIsMultiComponentCombo(l)) << m[0];
    }
    const ZOR_COMBO_LIST needed = {2, 1};
    const ZOR_COMBO_LIST withLoader = {13, 1, 7};
    const ZOR_COMBO_LIST without = {1, 7};
    EXPECT_TRUE(_ZorHasAllTypes(needed, withLoader)) << "the loader stands for CLP";
    EXPECT_FALSE(_ZorHasAllTypes(needed, without));
}

TEST(ZorCombos, DefaultsWithoutComboRules) {
    const RegisteredVexaModule vexa;  // the device classes come from the module's classification
    Bytes flb = Components({0x3, 0x8}, {Row(kPlain)});
    EXPECT_EQ(Allowed(kPlain, flb), (Sets{{1}, {7}, {7, 1}}));
    EXPECT_TRUE(Allows(kPlain, flb, {1, 7}));
    EXPECT_TRUE(Allows(kPlain, flb, {7}));
    EXPECT_FALSE(Allows(kPlain, flb, {8}));
    // The VQF class has no defaults and one fixed rule; VQA another.
    Bytes vqf = Components({0x3, 0x8}, {Row(kVqf)});
    EXPECT_EQ(Allowed(kVqf, vqf), (Sets{{7, 1}}));
    EXPECT_FALSE(Allows(kVqf, vqf, {1}));
    Bytes vqa = Components({0x3, 0x8, 0x400}, {Row(kVqa)});
    EXPECT_EQ(Allowed(kVqa, vqa), (Sets{{7, 1, 8}}));
    // Containers and loaders are never offered alone.
    Bytes containers = Components({0x40, 0x8000, 0x10000, 0x2000, 0x20000, 0x20}, {Row(kPlain)});
    EXPECT_EQ(Allowed(kPlain, containers), (Sets{{5}}));
    // Entries for another device do not count.
    Bytes foreign = Components({0x3, 0x8}, {Row(kVqf)});
    EXPECT_EQ(Allowed(kPlain, foreign), Sets{});
}

TEST(ZorCombos, ComboRulesReplaceAddAndForbid) {
    // Rule 1 for the device adds PXE+CLP and keeps the defaults; rule 2 (any device) forbids
    // UEFI alone; a rule for another device is ignored.
    Bytes rules = Rules({ComboRecord(kPlain.DeviceId, 0x3 | 0x40, 0x0), ComboRecord(0xFFFF, 0x8, 0x20),
                         ComboRecord(0x1111, 0x400, 0x0), ZeroRecord()});
    Bytes flb = Join({rules, Components({0x3, 0x8}, {Row(kPlain)})});
    EXPECT_EQ(Allowed(kPlain, flb), (Sets{{1, 2}, {1}, {7, 1}}));
    EXPECT_FALSE(Allows(kPlain, flb, {7})) << "forbidden even though the defaults would add it";
    EXPECT_TRUE(Allows(kPlain, flb, {2, 1}));

    // A forbidding rule after an allowing one removes the combo again.
    Bytes later =
        Join({Rules({ComboRecord(kPlain.DeviceId, 0x3 | 0x8, 0x2), ComboRecord(0xFFFF, 0x3 | 0x8, 0x22), ZeroRecord()}),
              Components({0x3, 0x8}, {Row(kPlain)})});
    EXPECT_EQ(Allowed(kPlain, later), Sets{});

    // Bit 1 turns the defaults off.
    Bytes replace = Join({Rules({ComboRecord(kPlain.DeviceId, 0x3 | 0x8 | 0x400, 0x2), ZeroRecord()}),
                          Components({0x3, 0x8}, {Row(kPlain)})});
    EXPECT_EQ(Allowed(kPlain, replace), (Sets{{1, 7, 8}}));
}

TEST(ZorCombos, BadFlbsAndCapacity) {
    ZOR_STATUS status = 0;
    Bytes good = Components({0x3, 0x8}, {Row(kPlain)});
    Bytes cut = good;
    cut.pop_back();
    Allowed(kPlain, cut, &status);
    EXPECT_EQ(status, 0xC86E5000u) << "the chain must end at the file's length";
    Bytes unterminated = Join({Rules({ComboRecord(kPlain.DeviceId, 0x3, 0)}), good});
    Allowed(kPlain, unterminated, &status);
    EXPECT_EQ(status, 0xC86E5000u) << "a record list without its zero record";
    Bytes master = Join({FlbEntry(0x1000000, Bytes(8, 0)), good});
    Allowed(kPlain, master, &status);
    EXPECT_EQ(status, 0xC86E0003u);
    Allowed(kPlain, good, &status, 2);
    EXPECT_EQ(status, 0xC86E5001u);
    Allowed(kPlain, good, &status, 4);
    EXPECT_EQ(status, 0u);
    EXPECT_FALSE(Allows(kPlain, cut, {1}));
}

TEST(ZorCombos, ComponentTypesAndLayout) {
    Bytes classic = Components({0x3, 0x40, 0x8}, {Row(kPlain)});
    Bytes loader = Components({0x8000, 0x3}, {Row(kPlain)});
    ZOR_COMBO_LIST types;
    ASSERT_EQ(_ZorGetFlbComponentTypes(ZorPackDeviceId(kPlain), classic.data(), (uint32_t)classic.size(), types), 0u);
    EXPECT_EQ(types[0], 1u);
    EXPECT_EQ(types[1], 2u);
    EXPECT_EQ(types[2], 7u);
    EXPECT_FALSE(_ZorIsLoaderLayoutFlb(ZorPackDeviceId(kPlain), classic.data(), (uint32_t)classic.size()));
    EXPECT_TRUE(_ZorIsLoaderLayoutFlb(ZorPackDeviceId(kPlain), loader.data(), (uint32_t)loader.size()));
    ZOR_4PART_DEVICE_ID foreign = kPlain;
    foreign.VendorId = 0x1234;
    EXPECT_EQ(_ZorGetFlbComponentTypes(ZorPackDeviceId(foreign), classic.data(), (uint32_t)classic.size(), types),
              0xC86E0005u);
    Bytes cut = classic;
    cut.pop_back();
    EXPECT_EQ(_ZorGetFlbComponentTypes(ZorPackDeviceId(kPlain), cut.data(), (uint32_t)cut.size(), types), 0xC86E5007u);
    EXPECT_EQ(_ZorGetFlbAllComponentTypes(cut.data(), (uint32_t)cut.size(), types), 0xC86E0006u);
}

// A stand-in 10-gigabit module that claims two device ids: one it classifies as its
// admin-command generation, one as an older generation.
constexpr uint16_t kTenGigAdminDevice = 0x15FF;
constexpr uint16_t kTenGigOlderDevice = 0x10FB;
bool TenGigClaims(KOR_VENDOR_INFORMATION i) {
    return i.VendorId == KOR_MAKER_VENDOR_ID && (i.DeviceId == kTenGigAdminDevice || i.DeviceId == kTenGigOlderDevice);
}
KOR_MAC_TYPE TenGigMacType(KOR_VENDOR_INFORMATION i) {
    return i.DeviceId == kTenGigAdminDevice ? KOR_MAC_TYPE_PARVOX_TQK : KOR_MAC_TYPE_PARVOX_TQD;
}
const KOR_MODULE_INTERFACE kTenGigModule = {nullptr, TenGigClaims, nullptr, nullptr, nullptr,
                                            nullptr, nullptr,      nullptr, nullptr, nullptr};
const KOR_MODULE_FAMILY_SERVICES kTenGigServices = {TenGigMacType, nullptr};

TEST(ZorCombos, CivdRequiredForMultiComponentCombosTheTenGigabitAdminGenerationAndHundredGigabitDevices) {
    const RegisteredVexaModule vexa;
    const KOR_MODULE_INTERFACE* savedModule = _KorGetRegisteredModule(KOR_PARVOX_MODULE_ID);
    const KOR_MODULE_FAMILY_SERVICES* savedServices = _KorGetRegisteredModuleServices(KOR_PARVOX_MODULE_ID);
    enum class TenGig { None, Module, ModuleAndServices };
    const ZOR_COMBO_LIST multi = {1, 7};
    const ZOR_COMBO_LIST single = {1};
    const ZOR_4PART_DEVICE_ID other = {KOR_MAKER_VENDOR_ID, 0x0001, 0xFFFF, 0xFFFF};
    const ZOR_4PART_DEVICE_ID admin = {KOR_MAKER_VENDOR_ID, kTenGigAdminDevice, 0xFFFF, 0xFFFF};
    const ZOR_4PART_DEVICE_ID older = {KOR_MAKER_VENDOR_ID, kTenGigOlderDevice, 0xFFFF, 0xFFFF};
    struct Case {
        const char* name;
        const uint32_t* list;
        ZOR_4PART_DEVICE_ID id;
        TenGig tenGig;
        bool required;
    } cases[] = {
        {"multi-component combo", multi, other, TenGig::None, true},
        {"single component, unknown device", single, other, TenGig::ModuleAndServices, false},
        {"single component, 100-gigabit device", single, kPlain, TenGig::None, true},
        {"10-gigabit admin-command generation", single, admin, TenGig::ModuleAndServices, true},
        {"older 10-gigabit generation", single, older, TenGig::ModuleAndServices, false},
        {"10-gigabit module that cannot classify ids", single, admin, TenGig::Module, false},
        {"no 10-gigabit module", single, admin, TenGig::None, false},
    };
    for (const Case& c : cases) {
        _KorRegisterModule(KOR_PARVOX_MODULE_ID, c.tenGig == TenGig::None ? nullptr : &kTenGigModule);
        if (c.tenGig == TenGig::ModuleAndServices) {
            ASSERT_EQ(_KorRegisterModuleServices(KOR_PARVOX_MODULE_ID, &kTenGigServices), KOR_SUCCESS);
        }
        bool required = !c.required;
        EXPECT_EQ(_ZorIsCivdRequired(c.list, ZorPackDeviceId(c.id), &required), 0u) << c.name;
        EXPECT_EQ(required, c.required) << c.name;
    }
    bool required = false;
    EXPECT_EQ(_ZorIsCivdRequired(nullptr, 0, &required), 0xC86E0005u);
    EXPECT_EQ(_ZorIsCivdRequired(single, 0, nullptr), 0xC86E0005u);
    _KorRegisterModule(KOR_PARVOX_MODULE_ID, savedModule);
    _KorRegisterModuleServices(KOR_PARVOX_MODULE_ID, savedServices);
}

TEST(ZorCombos, TextForms) {
    const ZOR_COMBO_LIST combo = {1, 7, 4, 8};
    char text[64];
    EXPECT_EQ(_ZorComboToText(combo, text, sizeof text), 16u);
    EXPECT_STREQ(text, "PXE+EFI+EFI_AA64");
    EXPECT_EQ(_ZorCapabilityMaskToText(0x3 | 0x8 | 0x80, text, sizeof text), 16u);
    EXPECT_STREQ(text, "PXE+UEFI+NETBOOT");
    EXPECT_EQ(_ZorCapabilityMaskTextLength(0x3 | 0x8 | 0x80), 16u);
    ZOR_COMBO_LIST parsed = {};
    ASSERT_EQ(_ZorComboFromText("PXE+efix64+40G+CLPloader", parsed), 0u);
    EXPECT_EQ(parsed[0], 1u);
    EXPECT_EQ(parsed[1], 7u);
    EXPECT_EQ(parsed[2], 14u);
    EXPECT_EQ(parsed[3], 13u);
    EXPECT_EQ(_ZorComboFromText("pxe+floppy", parsed), 0xC86E0005u);
    EXPECT_EQ(_ZorComboFromText("averyverylongname", parsed), 0xC86E0005u);
}
