/*
 * Walks the platform's audio device types in order and keeps the first whose output opens. Each
 * failed step moves on to the next type, and the processor is touched only after a device has
 * opened.
 */
#include "DirectOutputOpener.h"

#include "audio/PluginProcessor.h"

namespace tamberlo
{

bool openDirectOutput (SablewickProcessor& processor)
{
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types);

    for (int t = 0; t < types.size(); ++t)
    {
        auto* type = types[t];
        const auto typeName = type->getTypeName();
        if (typeName.containsIgnoreCase ("ASIO") || typeName.containsIgnoreCase ("Exclusive"))
            continue;

        type->scanForDevices();
        const auto outputs = type->getDeviceNames (false);
        if (outputs.isEmpty())
            continue;
        // The list is not empty here, so the upper bound is at least 0; a default index of -1
        // becomes 0.
        const int index = juce::jlimit (0, outputs.size() - 1, type->getDefaultDeviceIndex (false));

        std::unique_ptr<juce::AudioIODevice> device (type->createDevice (outputs[index], {}));
        if (device == nullptr)
            continue;
        const double rate = device->getCurrentSampleRate();
        const int bufferSize = device->getCurrentBufferSizeSamples();
        if (rate <= 0.0 || bufferSize < 1)
            continue;

        juce::BigInteger outputChannels;
        outputChannels.setRange (0, 2, true);
        // open() returns an error text, so an empty one means success.
        if (device->open ({}, outputChannels, rate, bufferSize).isNotEmpty())
            continue;

        device->start (&processor.directOut);
        processor.closeDirectOutput();
        processor.directDevice = std::move (device);
        // Taken out of the array, which would otherwise delete the type on return.
        processor.directDeviceType.reset (types.removeAndReturn (t));
        return true;
    }
    return false;
}

} // namespace tamberlo
