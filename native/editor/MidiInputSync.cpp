/*
 * Switches on newly seen MIDI inputs and reports which ones are enabled, reaching the devices only
 * through the two callbacks.
 */
#include "MidiInputSync.h"

namespace tamberlo
{

juce::StringArray syncMidiInputList (const juce::Array<juce::MidiDeviceInfo>& devices,
                                     juce::StringArray& seen,
                                     const std::function<bool (const juce::String&)>& isEnabled,
                                     const std::function<void (const juce::String&)>& enable)
{
    for (const auto& device : devices)
    {
        if (seen.contains (device.identifier))
            continue;
        // Entries are never removed, so a device that is unplugged and returns with the same
        // identifier is not enabled again.
        seen.add (device.identifier);
        if (! isEnabled (device.identifier))
            enable (device.identifier);
    }

    // Asks again after enabling, so an input that could not be switched on is left out.
    juce::StringArray names;
    for (const auto& device : devices)
        if (isEnabled (device.identifier))
            names.add (device.name);
    return names;
}

juce::StringArray midiDeviceIdentifiers (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray identifiers;
    for (const auto& device : devices)
        identifiers.add (device.identifier);
    return identifiers;
}

} // namespace tamberlo
