// The simulated 10-gigabit functions' identity: the device-id table, the generation each id
// makes (MAC type, register map, windows, configuration space) and the descriptions a host
// is not made from.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "model/parvox/parvox_identity.h"
#include "model/parvox/parvox_model.h"
#include "test_parvox_support.h"

using hostsim::parvox::identifyDevice;
using parvoxtest::Read;

namespace {

// The shared code's table: MAC type, register map, device ids.
struct TableRow {
    uint32_t macType;
    uint8_t map;
    // Marks the rows of virtual-function ids. They are looked up like the rest, but no host
    // function is made from them.
    bool vf;
    std::vector<uint16_t> ids;
};
// An id must stand here once only, because the number of ids is compared with the size of the
// model's own table. A physical-function row also needs a row of the same MAC type in
// kGenerationRows.
const TableRow kTable[] = {
    {1, 1, false, {0x10B6, 0x10C6, 0x10C7, 0x10C8, 0x10DB, 0x10DD, 0x10E1, 0x10EC, 0x10F1, 0x10F4, 0x1508, 0x150B}},
    {2,
     1,
     false,
     {0x10D8, 0x10F7, 0x10F8, 0x10F9, 0x10FA, 0x10FB, 0x10FC, 0x1507, 0x1514, 0x1517, 0x151C, 0x1529, 0x152A, 0x154A,
      0x154D, 0x1557, 0x1558, 0x155D, 0xF0C4}},
    {3, 1, true, {0x10ED, 0x152E}},
    {4, 2, false, {0x1512, 0x1528, 0x155C, 0x1560, 0xF0C2}},
    {5, 2, true, {0x1515, 0x1530}},
    {6, 3, false, {0x1562, 0x1563, 0x15D1, 0xF0C6}},
    {9, 3, true, {0x1564, 0x1565}},
    {7, 4, false, {0x15A7, 0x15AA, 0x15AB, 0x15AC, 0x15AD, 0x15AE, 0x15B0, 0xF0C7}},
    {10, 4, true, {0x15A8, 0x15A9}},
    {8,
     5,
     false,
     {0x1306, 0x1307, 0x15C2, 0x15C3, 0x15C4, 0x15C6, 0x15C7, 0x15C8, 0x15CA, 0x15CC, 0x15CE, 0x15E4, 0x15E5, 0xF0C9}},
    {11, 5, true, {0x15B4, 0x15C5}},
    {12, 5, false, {0x57AC, 0x57AE, 0x57AF, 0x57B0, 0x57B1, 0x57B2}},
    {13, 5, true, {0x57AD}},
    {14, 5, false, {0x126A, 0x126C, 0x126D, 0x126E, 0x126F, 0x1271}},
    {15, 5, true, {0x126B}},
};

// What each generation's functions look like on the bus.
struct GenerationRow {
    uint32_t macType;
    const char* name;
    uint32_t window;
    // The table size field holds one less than the number of vectors, so the expected 18 and 63
    // mean 19 and 64. The whole word is compared, so the enable and mask bits above the field must
    // be clear too.
    uint32_t msixControl;  // configuration offset of the MSI-X message control
    uint32_t linkStatus;   // of the PCIe link status
    uint32_t serial;       // of the device serial number capability
    uint16_t totalVfs;
    // A power of two, since the control register gives the size as an exponent.
    uint32_t eepromWords;
};
// One row for each MAC type that kTable lists with vf false; the virtual-function types need none.
const GenerationRow kGenerationRows[] = {
    {1, "tqa", 0x20000, 0x62, 0xB2, 0x140, 0, 0x2000},    {2, "tqb", 0x100000, 0x72, 0xB2, 0x140, 64, 0x2000},
    {4, "Tqd", 0x200000, 0x72, 0xB2, 0x140, 64, 0x800},   {6, "Tqe", 0x40000, 0x72, 0xB2, 0x140, 64, 0x4000},
    {7, "TQF_x", 0x40000, 0x72, 0xB2, 0x140, 64, 0x4000}, {8, "TQF_a", 0x40000, 0x72, 0xB2, 0x140, 64, 0x4000},
    {12, "Tqk", 0x100000, 0xB2, 0x82, 0x148, 64, 0x4000}, {14, "Vqh", 0x100000, 0xB2, 0x82, 0x148, 64, 0x4000},
};

const GenerationRow& rowOf(uint32_t macType) {
    for (const GenerationRow& r : kGenerationRows) {
        if (r.macType == macType) {
            return r;
        }
    }
    // ADD_FAILURE does not stop the test, so a valid row must still be returned. The comparisons
    // that follow may then fail as well, and this message names the cause.
    ADD_FAILURE() << "no generation row for MAC type " << macType;
    return kGenerationRows[0];
}

// A refused read is recorded as a failure and gives 0, which could by itself satisfy the checks
// that expect clear bits.
uint16_t config16(hostsim::Function* f, uint32_t at) {
    uint16_t v = 0;
    EXPECT_TRUE(f->readConfig(at, &v, 2));
    return v;
}

}  // namespace

TEST(ParvoxIdentity, EveryDeviceIdOfTheTableAndNoOther) {
    size_t ids = 0;
    for (const TableRow& row : kTable) {
        for (uint16_t id : row.ids) {
            SCOPED_TRACE(id);
            const auto d = identifyDevice(id);
            ASSERT_TRUE(d.has_value());
            EXPECT_EQ(d->macType, row.macType);
            EXPECT_EQ(d->registerMap, row.map);
            EXPECT_EQ(d->virtualFunction, row.vf);
            EXPECT_EQ(hostsim::parvox::registerMap(d->registerMap)[hostsim::parvox::kMapEepromControl],
                      row.map == 5 ? 0x15FF8u : 0x10010u);
            ++ids;
        }
    }
    // Every id above was found, so equal counts mean that the model's table holds no id beyond
    // those listed here.
    EXPECT_EQ(hostsim::parvox::deviceTable().size(), ids);
    for (uint16_t unknown : {0x1234, 0x0000, 0xFFFF, 0x1592, 0x1521}) {
        EXPECT_FALSE(identifyDevice(unknown).has_value()) << unknown;
    }
}

TEST(ParvoxIdentity, EveryPhysicalFunctionIdMakesAFunctionOfItsGeneration) {
    // One host with a function of every physical-function id, made as `create --from` makes
    // it: the description names the device id alone.
    std::vector<std::string> locations;
    std::vector<parvoxtest::Part> parts;
    std::vector<std::string> ids;
    for (const TableRow& row : kTable) {
        for (uint16_t id : row.ids) {
            if (row.vf) {
                continue;
            }
            char location[16];
            char text[8];
            // Two functions share a bus number, from 0x10 up: the thirteenth id, 0x10D8, gets
            // 0000:16:00.0 and the next one 0000:16:00.1. The device status check below thus sees
            // function numbers 0 and 1.
            snprintf(location, sizeof location, "0000:%02x:00.%u", (unsigned)(0x10 + locations.size() / 2),
                     (unsigned)(locations.size() % 2));
            snprintf(text, sizeof text, "0x%04X", id);
            locations.push_back(location);
            ids.push_back(text);
        }
    }
    // A separate loop, run once both vectors have stopped growing: growth can move the strings,
    // and pointers taken earlier with c_str() would then dangle.
    for (size_t i = 0; i < locations.size(); ++i) {
        parts.push_back({locations[i].c_str(), ids[i].c_str()});
    }
    parvoxtest::Host h(parts);
    // Walks locations in the order the first loop filled them, so both loops must skip the same
    // rows. It advances inside the at() call, after the trace has used it.
    size_t i = 0;
    for (const TableRow& row : kTable) {
        if (row.vf) {
            continue;
        }
        const GenerationRow& g = rowOf(row.macType);
        for (uint16_t id : row.ids) {
            SCOPED_TRACE(locations[i]);
            hostsim::Function* f = h.at(locations[i++].c_str());
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->description().deviceId, id);
            EXPECT_EQ(f->description().macType, row.macType) << "derived from the device id";
            EXPECT_EQ(f->description().bar0Size, g.window);
            auto* model = dynamic_cast<hostsim::parvox::ParvoxModel*>(&f->model());
            ASSERT_NE(model, nullptr);
            EXPECT_STREQ(model->identity().generation->name, g.name);
            // Configuration space: the MSI-X table size, the link status, the serial number
            // capability (id 3) and TotalVFs in the upper half of dword 91.
            EXPECT_EQ(config16(f, g.msixControl), row.macType == 1 ? 18 : 63);
            // Bits 4 to 9 hold the negotiated width; any width but 0 passes.
            EXPECT_NE(config16(f, g.linkStatus) & 0x3F0, 0) << "a link width";
            EXPECT_EQ(config16(f, g.serial), 3);
            // Dword 91 lies at byte 91 * 4 = 0x16C. With 64 virtual functions its upper half reads
            // 0x0040.
            EXPECT_EQ(f->readConfig32(0x16C) >> 16, g.totalVfs);
            EXPECT_EQ(config16(f, 0xAA) & 0x20, 0) << "no transactions pending";
            EXPECT_EQ(config16(f, 0xC8) & 0xF, 0) << "the default completion time-out range";
            // Registers: the function number in the device status, the EEPROM's size.
            EXPECT_EQ((Read(f, 0x8) >> 2) & 3, f->description().location.function);
            const uint32_t eec = Read(f, hostsim::parvox::registerMap(row.map)[0]);
            EXPECT_EQ(eec & 0x100, 0x100u) << "EEPROM present";
            // The size field counts powers of two from 64 words: 7 gives 1 << 13 = 0x2000 words
            // for tqa, 5 gives 0x800 for Tqd and 8 gives 0x4000 for Tqe.
            EXPECT_EQ(1u << (((eec >> 11) & 0xF) + 6), g.eepromWords);
        }
    }
}

TEST(ParvoxIdentity, DescriptionsAHostIsNotMadeFrom) {
    struct Row {
        const char* name;
        nlohmann::json function;
        // A part of the expected error text, not the whole of it.
        const char* reason;
    } rows[] = {
        {"unknown device id", {{"device_id", "0x1234"}}, "is no 10-gigabit function"},
        {"another vendor", {{"device_id", "0x1563"}, {"vendor_id", "0x0ABC"}}, "vendor id"},
        {"a virtual function", {{"device_id", "0x1565"}}, "virtual function"},
        {"a virtual function of Tqk", {{"device_id", "0x57AD"}}, "virtual function"},
        {"MAC type of another generation", {{"device_id", "0x10FB"}, {"mac_type", "4"}}, "has MAC type 2, not 4"},
        {"adapter MAC type instead", {{"device_id", "0x1563"}, {"mac_type", "0x30004"}}, "has MAC type 6"},
        {"register window", {{"device_id", "0x1563"}, {"bar0_size", "0x20000"}}, "register window"},
    };
    // Each row is refused for its own reason. The last one, for example, asks for a window of
    // 0x20000 where device 0x1563 has 0x40000.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lumora_test::TempDir tmp;
        nlohmann::json f = row.function;
        // Location and family are the same for all rows, so the row's own fields decide the
        // outcome.
        f["location"] = "0000:3b:00.0";
        f["family"] = "10g";
        nlohmann::json d = hostsim::Host::preset("empty");
        d["functions"].push_back(f);
        const std::string dir = tmp.str() + "/host";
        try {
            hostsim::Host::create(dir, d);
            ADD_FAILURE() << "made";
        } catch (const hostsim::HostError& e) {
            // The message must give the location besides the reason, so that the faulty entry can
            // be found in a description of many functions.
            EXPECT_NE(std::string(e.what()).find(row.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("0000:3b:00.0"), std::string::npos) << e.what();
        }
        // A refused description must not leave a host.json behind, which would look like a
        // finished host.
        EXPECT_FALSE(std::filesystem::exists(dir + "/host.json"));
    }
}

TEST(ParvoxIdentity, TheTengigPresetHasOneFunctionOfEveryGeneration) {
    simtest::TempHost h(hostsim::Host::preset("tengig"));
    std::map<std::string, std::string> generations;
    for (hostsim::Function* f : h.host->functions()) {
        if (f->description().family != "10g") {
            continue;
        }
        EXPECT_EQ(f->description().driver, "parvoxn");
        nlohmann::json shown;
        f->model().addToShow(shown);
        // Taken from what the model adds to the show output. If the key were absent, indexing
        // would yield a JSON null, and its conversion to a string throws and fails the test.
        generations[f->description().location.text()] = shown["parvox"]["generation"];
    }
    const std::map<std::string, std::string> expected = {
        {"0000:3b:00.0", "Tqe"},   {"0000:3c:00.0", "tqa"},   {"0000:3d:00.0", "tqb"}, {"0000:3e:00.0", "Tqd"},
        {"0000:3f:00.0", "TQF_x"}, {"0000:40:00.0", "TQF_a"}, {"0000:41:00.0", "Tqk"}, {"0000:42:00.0", "Vqh"},
    };
    // Comparing whole maps catches a missing function, an extra one and two generations that
    // changed places.
    EXPECT_EQ(generations, expected);
}
