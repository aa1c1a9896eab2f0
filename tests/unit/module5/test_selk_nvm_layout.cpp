// The 40-gigabit NVM layout table and its engine, without a device: support of every module
// by MAC type, device id, revision, map version, layout and transition; pointer words, sizes,
// free areas and signing; the pointer and map-version formats; the update types between the
// layouts; and the pointer and protected shadow-RAM word lists.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "selk_mac_types.h"
#include "shared/selk_nvm_layout.h"

namespace {

// The facts' answers a case gives; the callbacks read them through the context.
struct LayoutFacts {
    uint32_t map = 0x100090;
    KOR_STATUS mapStatus = KOR_SUCCESS;
    bool anvm = true;
    bool preservation = true;
    uint32_t fwVersion = 0x70002;
    KOR_STATUS fwStatus = KOR_SUCCESS;
    std::map<uint16_t, uint16_t> words;
    uint32_t mapAsked = 0;
};

selk_nvm_facts MakeFacts(LayoutFacts& f, uint32_t macType, uint16_t device = 0x1572, uint8_t revision = 0,
                         bool flat = false, bool transition = false) {
    selk_nvm_facts facts = {};
    facts.mac_type = macType;
    facts.device_id = device;
    facts.revision = revision;
    facts.flat = flat;
    facts.transition_pending = transition;
    facts.context = &f;
    facts.map_version = [](void* c, uint32_t* v) {
        LayoutFacts* f = static_cast<LayoutFacts*>(c);
        ++f->mapAsked;
        *v = f->map;
        return f->mapStatus;
    };
    facts.anvm_supported = [](void* c) { return static_cast<LayoutFacts*>(c)->anvm; };
    facts.preservation_rules_supported = [](void* c) { return static_cast<LayoutFacts*>(c)->preservation; };
    facts.fw_version_from_flash = [](void* c, uint32_t* v) {
        *v = static_cast<LayoutFacts*>(c)->fwVersion;
        return static_cast<LayoutFacts*>(c)->fwStatus;
    };
    facts.read_sr_word = [](void* c, uint16_t w, uint16_t* v) -> KOR_STATUS {
        auto& words = static_cast<LayoutFacts*>(c)->words;
        auto it = words.find(w);
        if (it == words.end()) {
            return KOR_EEPROM_READ_FAILED;
        }
        *v = it->second;
        return KOR_SUCCESS;
    };
    return facts;
}

bool Supported(const selk_nvm_facts& facts, uint32_t id) {
    bool supported = false;
    EXPECT_EQ(selk_nvm_module_supported(facts, id, &supported), KOR_SUCCESS) << id;
    return supported;
}

// Support by the table's column on a structured device: the modules that depend on the MAC
// type, the device, the revision and map version, the firmware and the two support checks.
TEST(SelkNvmLayout, SupportByMacTypeDeviceAndMap) {
    struct Case {
        const char* name;
        uint32_t macType;
        uint16_t device;
        uint8_t revision;
        uint32_t map;
        bool anvm, preservation;
        uint32_t fwVersion;
        std::map<uint32_t, bool> expected;
    };
    const Case cases[] = {
        {"50001 basic",
         KOR_MAC_TYPE_SELK,
         0x1572,
         0,
         0x100090,
         true,
         true,
         0x70002,
         {{0, true},  {1, true},   {2, true},   {3, true},  {5, true},   {6, true},   {7, true},
          {8, false}, {9, false},  {10, false}, {11, true}, {12, true},  {14, false}, {16, false},
          {20, true}, {21, true},  {30, true},  {33, true}, {34, false}, {35, true},  {39, true},
          {4, false}, {13, false}, {36, false}, {40, false}}},
        {"50001 without the checks, older firmware",
         KOR_MAC_TYPE_SELK,
         0x1572,
         0,
         0x100090,
         false,
         false,
         0x5FFFF,
         {{12, false}, {20, false}, {35, false}, {39, false}}},
        {"50001 PHY-flash device", KOR_MAC_TYPE_SELK, 0x15FF, 0, 0x100090, true, false, 0, {{9, true}, {34, true}}},
        {"50001 other PHY device", KOR_MAC_TYPE_SELK, 0x158A, 0, 0x100090, true, false, 0, {{9, true}, {34, false}}},
        {"50003 rev 0 at map 1.34",
         KOR_MAC_TYPE_SELK_SQD,
         0x374C,
         0,
         0x100034,
         true,
         true,
         0,
         {{1, false},
          {2, false},
          {8, true},
          {10, true},
          {11, false},
          {16, false},
          {34, true},
          {35, false},
          {39, false}}},
        {"50003 rev 0 at map 1.35", KOR_MAC_TYPE_SELK_SQD, 0x374C, 0, 0x100035, true, true, 0, {{11, true}}},
        {"50003 rev 1 at map 1.24", KOR_MAC_TYPE_SELK_SQD, 0x374C, 1, 0x100024, true, true, 0, {{11, false}}},
        {"50003 rev 1 at map 1.25", KOR_MAC_TYPE_SELK_SQD, 0x374C, 1, 0x100025, true, true, 0, {{11, true}}},
        {"50003 rev 2 never has the activity list",
         KOR_MAC_TYPE_SELK_SQD,
         0x374C,
         2,
         0x200000,
         true,
         true,
         0,
         {{11, false}}},
        {"50003 PHY configuration from map 1.88",
         KOR_MAC_TYPE_SELK_SQD,
         0x374C,
         0,
         0x100088,
         true,
         false,
         0,
         {{16, true}, {17, true}, {18, true}, {19, true}, {20, false}, {34, false}}},
        {"50003 PHY configuration not at 1.87",
         KOR_MAC_TYPE_SELK_SQD,
         0x374C,
         0,
         0x100087,
         true,
         false,
         0,
         {{16, false}, {19, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutFacts f;
        f.map = c.map;
        f.anvm = c.anvm;
        f.preservation = c.preservation;
        f.fwVersion = c.fwVersion;
        const selk_nvm_facts facts = MakeFacts(f, c.macType, c.device, c.revision);
        for (const auto& [id, expected] : c.expected) {
            EXPECT_EQ(Supported(facts, id), expected) << "module " << id;
        }
    }
}

// The flat rule: a flat device without a transition has only 0, 7 and 14; a structured one
// going flat 0, 7, 14, 21 and 30; a flat one going structured follows the table (never 14);
// MAC type 0x50001 is structured whatever word 0 says.
TEST(SelkNvmLayout, FlatLayoutAndTransitions) {
    struct Case {
        const char* name;
        uint32_t macType;
        bool flat, transition;
        std::map<uint32_t, bool> expected;
        bool effectiveFlat;
    };
    const Case cases[] = {
        {"flat",
         KOR_MAC_TYPE_SELK_SQD,
         true,
         false,
         {{0, true}, {7, true}, {14, true}, {21, false}, {30, false}, {3, false}},
         true},
        {"structured going flat",
         KOR_MAC_TYPE_SELK_SQD,
         false,
         true,
         {{0, true}, {7, true}, {14, true}, {21, true}, {30, true}, {3, false}, {31, false}},
         true},
        {"flat going structured", KOR_MAC_TYPE_SELK_SQD, true, true, {{14, false}, {21, true}, {3, true}}, false},
        {"structured", KOR_MAC_TYPE_SELK_SQD, false, false, {{14, false}, {21, true}}, false},
        {"0x50001 with the flat bit", KOR_MAC_TYPE_SELK, true, false, {{14, false}, {21, true}, {1, true}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutFacts f;
        const selk_nvm_facts facts = MakeFacts(f, c.macType, 0x374C, 0, c.flat, c.transition);
        EXPECT_EQ(selk_nvm_effective_flat(facts), c.effectiveFlat);
        for (const auto& [id, expected] : c.expected) {
            EXPECT_EQ(Supported(facts, id), expected) << "module " << id;
        }
    }
}

// Pointer words, sizes and free areas follow the layout, the device and the map; a failing map
// read fails the queries that need it with its status; ids without a pointer word answer 1.
TEST(SelkNvmLayout, PointersSizesAndFreeAreas) {
    struct Case {
        const char* name;
        uint32_t macType;
        uint16_t device;
        uint8_t revision;
        bool flat, transition;
        uint32_t id;
        KOR_STATUS pointerStatus;
        uint8_t pointer;
        KOR_STATUS sizeStatus;
        uint32_t size;  // 0xFFFFFFFF: left unchanged
        uint32_t fpa;   // 0xFFFFFFFF: none
    };
    const Case cases[] = {
        {"shadow RAM", KOR_MAC_TYPE_SELK, 0x1572, 0, false, false, 0, 1, 0, KOR_SUCCESS, 0x10000, 0xFFFFFFFF},
        {"EMP image 50001", KOR_MAC_TYPE_SELK, 0x1572, 0, false, false, 21, 0, 0x0B, KOR_SUCCESS, 0x122000, 30},
        {"EMP image 50003", KOR_MAC_TYPE_SELK_SQD, 0x374C, 0, false, false, 21, 0, 0x0B, KOR_SUCCESS, 0x138000, 30},
        {"option ROM structured", KOR_MAC_TYPE_SELK, 0x1572, 0, false, false, 7, 0, 0x05, KOR_SUCCESS, 0x122000, 30},
        {"option ROM flat", KOR_MAC_TYPE_SELK_SQD, 0x374C, 0, true, false, 7, 0, 0x44, KOR_SUCCESS, 0x3000, 7},
        {"option ROM going flat", KOR_MAC_TYPE_SELK_SQD, 0x374C, 0, false, true, 7, 0, 0x44, KOR_SUCCESS, 0x96000, 7},
        {"option ROM going structured", KOR_MAC_TYPE_SELK_SQD, 0x374C, 0, true, true, 7, 0, 0x05, KOR_SUCCESS,
         0xFFFFFFFF, 30},
        {"flat NVM", KOR_MAC_TYPE_SELK_SQD, 0x374C, 0, true, false, 14, 0, 0x42, KOR_SUCCESS, 0x5000, 14},
        {"flat NVM going flat", KOR_MAC_TYPE_SELK_SQD, 0x374C, 0, false, true, 14, 0, 0x42, KOR_SUCCESS, 0x1F9000, 14},
        {"PHY firmware large", KOR_MAC_TYPE_SELK, 0x101F, 0, false, false, 9, 0, 0x52, KOR_SUCCESS, 0x40000, 34},
        {"PHY firmware", KOR_MAC_TYPE_SELK, 0x158B, 0, false, false, 9, 0, 0x4F, KOR_SUCCESS, 0x20000, 32},
        {"PE settings new", KOR_MAC_TYPE_SELK_SQD, 0x374C, 1, false, false, 10, 0, 0x53, KOR_SUCCESS, 0x2000, 31},
        {"PE settings old", KOR_MAC_TYPE_SELK_SQD, 0x374C, 2, false, false, 10, 0, 0x3D, KOR_SUCCESS, 0x2000, 31},
        {"activity list", KOR_MAC_TYPE_SELK, 0x1572, 0, false, false, 11, 0, 0x3D, KOR_SUCCESS, 0x2000, 31},
        {"preservation 50001", KOR_MAC_TYPE_SELK, 0x1572, 0, false, false, 20, 0, 0x70, KOR_SUCCESS, 0x1000, 35},
        {"preservation 50003", KOR_MAC_TYPE_SELK_SQD, 0x374C, 0, false, false, 20, 0, 0x70, KOR_SUCCESS, 0x1000, 34},
        {"first free area", KOR_MAC_TYPE_SELK, 0x1572, 0, false, false, 30, 0, 0x40, KOR_SUCCESS, 0x7000, 0xFFFFFFFF},
        {"free area 34 PHY-flash", KOR_MAC_TYPE_SELK, 0x0DD2, 0, false, false, 34, 0, 0x50, KOR_SUCCESS, 0x9000,
         0xFFFFFFFF},
        {"free area 34 50003", KOR_MAC_TYPE_SELK_SQD, 0x374C, 0, false, false, 34, 0, 0x71, KOR_SUCCESS, 0xA000,
         0xFFFFFFFF},
        {"RO update", KOR_MAC_TYPE_SELK, 0x1572, 0, false, false, 39, 1, 0, KOR_SUCCESS, 0x2000, 31},
        {"unknown id", KOR_MAC_TYPE_SELK, 0x1572, 0, false, false, 13, 1, 0, 1, 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutFacts f;
        f.map = 0x100088;
        f.words = {{0x41, 7}, {0x43, 5}, {0x45, 3}, {0x51, 9}, {0x72, 10}};
        const selk_nvm_facts facts = MakeFacts(f, c.macType, c.device, c.revision, c.flat, c.transition);
        uint8_t pointer = 0xEE;
        EXPECT_EQ(selk_nvm_module_pointer_word(facts, c.id, &pointer), c.pointerStatus);
        if (c.pointerStatus == KOR_SUCCESS) {
            EXPECT_EQ(pointer, c.pointer);
        }
        uint32_t size = 0xFFFFFFFF;
        EXPECT_EQ(selk_nvm_module_size(facts, c.id, &size), c.sizeStatus);
        if (c.sizeStatus == KOR_SUCCESS) {
            EXPECT_EQ(size, c.size);
        }
        uint32_t fpa = 0xFFFFFFFF;
        const KOR_STATUS fpaStatus = selk_nvm_module_fpa(facts, c.id, &fpa);
        if (c.pointerStatus == KOR_SUCCESS || c.id == 0 || c.id == 39) {
            EXPECT_EQ(fpaStatus, KOR_SUCCESS);
            EXPECT_EQ(fpa, c.fpa);
        } else {
            EXPECT_EQ(fpaStatus, KOR_INVALID_PARAMETER);
        }
    }
}

TEST(SelkNvmLayout, MapReadFailureAndSigning) {
    LayoutFacts f;
    f.mapStatus = KOR_FLASH_INDEX_BAD;
    const selk_nvm_facts sqd = MakeFacts(f, KOR_MAC_TYPE_SELK_SQD, 0x374C, 0);
    uint8_t pointer = 0;
    bool supported = true;
    EXPECT_EQ(selk_nvm_module_pointer_word(sqd, 10, &pointer), KOR_FLASH_INDEX_BAD);
    EXPECT_EQ(selk_nvm_module_supported(sqd, 11, &supported), KOR_FLASH_INDEX_BAD);
    EXPECT_FALSE(supported);
    // The map is asked only by the rules that need it.
    f.mapAsked = 0;
    EXPECT_EQ(selk_nvm_module_pointer_word(sqd, 21, &pointer), KOR_SUCCESS);
    EXPECT_EQ(f.mapAsked, 0u);

    LayoutFacts g;
    const selk_nvm_facts selk = MakeFacts(g, KOR_MAC_TYPE_SELK);
    const selk_nvm_facts sqdOk = MakeFacts(g, KOR_MAC_TYPE_SELK_SQD, 0x374C);
    EXPECT_TRUE(selk_nvm_module_signed(selk, 1));
    EXPECT_FALSE(selk_nvm_module_signed(sqdOk, 1));  // unsupported there: never signed
    EXPECT_TRUE(selk_nvm_module_signed(selk, 21));
    EXPECT_FALSE(selk_nvm_module_signed(selk, 3));
    EXPECT_FALSE(selk_nvm_module_signed(selk, 14));  // structured: no module 14
    g.map = 0x100088;
    EXPECT_TRUE(selk_nvm_module_signed(sqdOk, 17));
}

TEST(SelkNvmLayout, PointerAndMapVersionFormats) {
    EXPECT_EQ(selk_nvm_pointer_to_bytes(0x8123), 0x123000u);
    EXPECT_EQ(selk_nvm_pointer_to_bytes(0x0123), 0x246u);
    EXPECT_EQ(selk_nvm_pointer_to_words(0x8002), 0x1000u);
    EXPECT_TRUE(selk_nvm_pointer_absent(0xFFFF));
    EXPECT_TRUE(selk_nvm_pointer_absent(0x7FFF));
    EXPECT_FALSE(selk_nvm_pointer_absent(0x7FFE));
    EXPECT_EQ(selk_nvm_map_version(0x1234, 0, 0), 0x100034u);
    EXPECT_EQ(selk_nvm_map_version(0xFAFA, 0x0005, 0x0002), 0x200005u);
    EXPECT_TRUE(selk_nvm_bank_valid(0x40));
    EXPECT_TRUE(selk_nvm_bank_valid(0x1055));
    EXPECT_FALSE(selk_nvm_bank_valid(0x80));
    EXPECT_FALSE(selk_nvm_bank_valid(0xC0));
}

TEST(SelkNvmLayout, UpdateTypes) {
    struct Case {
        uint32_t macType;
        bool imageFlat, deviceFlat, tfw, imageSwitch;
        KOR_STATUS status;
        uint32_t type;
    };
    const Case cases[] = {
        {KOR_MAC_TYPE_SELK_SQD, true, true, false, false, KOR_SUCCESS, SELK_UPDATE_FLAT_TO_FLAT},
        {KOR_MAC_TYPE_SELK_SQD, true, true, false, true, KOR_SUCCESS, SELK_UPDATE_FLAT_TO_FLAT},
        {KOR_MAC_TYPE_SELK_SQD, false, false, false, false, KOR_SUCCESS, SELK_UPDATE_STRUCTURED_TO_STRUCTURED},
        {KOR_MAC_TYPE_SELK, true, true, true, true, KOR_SUCCESS, SELK_UPDATE_STRUCTURED_TO_STRUCTURED},
        {KOR_MAC_TYPE_SELK_SQD, true, false, false, false, KOR_SUCCESS, SELK_UPDATE_TO_FLAT},
        {KOR_MAC_TYPE_SELK_SQD, true, true, true, false, KOR_SUCCESS, SELK_UPDATE_TO_FLAT},
        {KOR_MAC_TYPE_SELK_SQD, false, true, false, false, KOR_SUCCESS, SELK_UPDATE_TO_STRUCTURED},
        {KOR_MAC_TYPE_SELK_SQD, false, false, true, false, KOR_SUCCESS, SELK_UPDATE_TO_STRUCTURED},
        {KOR_MAC_TYPE_SELK_SQD, true, true, true, true, KOR_FLASH_IMAGE_BAD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.imageFlat) + std::to_string(c.deviceFlat) + std::to_string(c.tfw) +
                     std::to_string(c.imageSwitch));
        uint32_t type = 0;
        const char* log = nullptr;
        EXPECT_EQ(
            selk_nvm_required_update_type(c.macType, c.imageFlat, c.deviceFlat, c.tfw, c.imageSwitch, &type, &log),
            c.status);
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(type, c.type);
        } else {
            ASSERT_NE(log, nullptr);
            EXPECT_EQ(std::string(log), "TFW to structured NVM is running, can't perform regular flat update.\n");
        }
    }
}

TEST(SelkNvmLayout, PointerAndProtectedWords) {
    // 0x50003: the preservation pair by the check, word 0x03 not a pointer.
    EXPECT_TRUE(selk_nvm_is_module_pointer_word(KOR_MAC_TYPE_SELK_SQD, 0, 0x70, true));
    EXPECT_FALSE(selk_nvm_is_module_pointer_word(KOR_MAC_TYPE_SELK_SQD, 0, 0x71, false));
    EXPECT_FALSE(selk_nvm_is_module_pointer_word(KOR_MAC_TYPE_SELK_SQD, 0, 0x03, true));
    EXPECT_TRUE(selk_nvm_is_module_pointer_word(KOR_MAC_TYPE_SELK_SQD, 0, 0x4D, true));
    // 0x50001: words 0x44 and 0x4D only above firmware 4.22.
    EXPECT_FALSE(selk_nvm_is_module_pointer_word(KOR_MAC_TYPE_SELK, 0x40016, 0x44, true));
    EXPECT_TRUE(selk_nvm_is_module_pointer_word(KOR_MAC_TYPE_SELK, 0x40017, 0x4D, true));
    EXPECT_TRUE(selk_nvm_is_module_pointer_word(KOR_MAC_TYPE_SELK, 0, 0x03, true));
    EXPECT_FALSE(selk_nvm_is_module_pointer_word(KOR_MAC_TYPE_SELK, 0, 0x10, true));
    // Protected words.
    EXPECT_FALSE(selk_nvm_is_protected_sr_word(KOR_MAC_TYPE_SELK_SQD, 0x03, true));
    EXPECT_TRUE(selk_nvm_is_protected_sr_word(KOR_MAC_TYPE_SELK, 0x03, true));
    EXPECT_TRUE(selk_nvm_is_protected_sr_word(KOR_MAC_TYPE_SELK, 0x0A, false));
    EXPECT_TRUE(selk_nvm_is_protected_sr_word(KOR_MAC_TYPE_SELK, 0x4E, false));
    EXPECT_FALSE(selk_nvm_is_protected_sr_word(KOR_MAC_TYPE_SELK, 0x18, true));
    EXPECT_FALSE(selk_nvm_is_protected_sr_word(KOR_MAC_TYPE_SELK, 0x70, false));
    EXPECT_TRUE(selk_nvm_is_protected_sr_word(KOR_MAC_TYPE_SELK, 0x71, true));
}

}  // namespace
