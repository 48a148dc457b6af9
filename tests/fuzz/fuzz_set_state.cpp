// The processor's setStateInformation: whatever blob a host hands back.
//
// A blob that reads is stored again and read back: the second reading gives the same session.

#include "FuzzSupport.h"
#include "audio/PluginProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
// Byte for byte (the framework's comparison of two empty blocks hands memcmp null pointers).
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

bool sameSession (const tamberlo::SavedSession& a, const tamberlo::SavedSession& b)
{
    const bool sameBpm = a.srcBpm == b.srcBpm || (std::isnan (a.srcBpm) && std::isnan (b.srcBpm));
    return a.uiState == b.uiState && a.srcName == b.srcName && sameBpm && a.srcDemo == b.srcDemo
           && (a.srcDemo || sameBytes (a.srcWav, b.srcWav));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tamberlo::fuzz::startJuceOnce();
    static auto* processor = new SablewickProcessor();
    static auto* second = new SablewickProcessor();

    processor->setStateInformation (data, (int) size);
    const auto session = processor->savedSession();

    juce::MemoryBlock stored;
    processor->getStateInformation (stored);
    second->setStateInformation (stored.getData(), (int) stored.getSize());
    FUZZ_CHECK (sameSession (session, second->savedSession()));
    return 0;
}
