// The factory shadow RAM of the simulated 40-gigabit adapter.
#include "model/selk/selk_flash_layout.h"

#include <cstring>

namespace hostsim::selk {

uint16_t shadowRamChecksum(const std::vector<uint16_t>& words) {
    const uint32_t vpd = words.size() > kWordVpdPointer ? words[kWordVpdPointer] : 0xFFFF;
    const uint32_t alt = words.size() > kWordAltAutoloadPointer ? words[kWordAltAutoloadPointer] : 0xFFFF;
    uint16_t sum = 0;
    for (uint32_t i = 0; i < words.size(); ++i) {
        if (i == kWordChecksum || (i >= vpd && i < vpd + kChecksumSkippedArea) ||
            (i >= alt && i < alt + kChecksumSkippedArea)) {
            continue;
        }
        sum = (uint16_t)(sum + words[i]);
    }
    return (uint16_t)(kChecksumBase - sum);
}

std::vector<uint16_t> buildFactoryShadowRam() {
    std::vector<uint16_t> w(kShadowRamWords, 0xFFFF);
    w[kWordControl] = kFactoryControl;

    // Part-number block: its length in words (itself included), then the text, two
    // characters a word, high byte first.
    const size_t chars = strlen(kFactoryPartNumber);
    const uint16_t textWords = (uint16_t)((chars + 1) / 2);
    w[kWordPbaFlag] = kPbaPresent;
    w[kWordPbaPointer] = kFactoryPbaBlock;
    w[kFactoryPbaBlock] = (uint16_t)(textWords + 1);
    for (uint16_t i = 0; i < textWords; ++i) {
        const uint8_t high = (uint8_t)kFactoryPartNumber[2 * i];
        const uint8_t low = (size_t)(2 * i + 1) < chars ? (uint8_t)kFactoryPartNumber[2 * i + 1] : 0;
        w[kFactoryPbaBlock + 1 + i] = (uint16_t)(high << 8 | low);
    }

    w[kWordBootConfigPointer] = kFactoryBootConfigBlock;
    w[kFactoryBootConfigBlock + kBootConfigOemHigh] = (uint16_t)(kFactoryOemVersion >> 16);
    w[kFactoryBootConfigBlock + kBootConfigOemLow] = (uint16_t)kFactoryOemVersion;
    w[kWordNvmVersion] = kFactoryNvmVersion;
    w[kWordEtrackLow] = (uint16_t)kFactoryEtrack;
    w[kWordEtrackHigh] = (uint16_t)(kFactoryEtrack >> 16);
    w[kWordVpdPointer] = kFactoryVpdBlock;
    w[kWordAltAutoloadPointer] = kFactoryAltAutoloadBlock;
    w[kWordChecksum] = shadowRamChecksum(w);
    return w;
}

}  // namespace hostsim::selk
