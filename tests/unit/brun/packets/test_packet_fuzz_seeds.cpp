// The fuzz target of the received-frame parsers starts from frames the builder makes: its seeds
// must stay equal to what the builder builds for the packet types of the table. With the
// environment variable LUMORA_WRITE_PACKET_SEEDS set the test writes them instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packet_type_table.h"

namespace {

// tests/unit/brun/data -> tests/fuzz/corpus/packet_parse
const std::string kSeedDir = (std::filesystem::path(LUMORA_TEST_DATA_DIR).parent_path().parent_path().parent_path() /
                              "fuzz/corpus/packet_parse/")
                                 .string();

TEST(PacketFuzzSeeds, SeedsAreFramesTheBuilderMakes) {
    const bool write = std::getenv("LUMORA_WRITE_PACKET_SEEDS") != nullptr;
    for (const packet_test::TypeCase& c : packet_test::TypeCases()) {
        if (c.type == 33) {
            continue;  // the AH integrity value is random
        }
        packet_test::TestNode n;
        BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(c.type, c.size);
        std::vector<uint8_t> f = packet_test::Frame();
        f.resize(_BrunBuildTestPacket(n.get(), &p, packet_test::kPeerMac, 0, nullptr, f.data()));
        ASSERT_FALSE(f.empty()) << c.type;
        const std::string path = kSeedDir + "type" + std::to_string(c.type) + "_" + std::to_string(c.size) + ".bin";
        if (write) {
            std::ofstream out(path, std::ios::binary);
            out.write((const char*)f.data(), (std::streamsize)f.size());
            ASSERT_TRUE((bool)out) << path;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE((bool)in) << path << " is missing (LUMORA_WRITE_PACKET_SEEDS=1 writes it)";
        std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(seed, f) << path << " differs from the frame the builder makes";
    }
}

}  // namespace
