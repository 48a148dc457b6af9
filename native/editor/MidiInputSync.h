#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace tamberlo
{

/// The standalone app's MIDI inputs after a device-list change: each device not in `seen` is
/// added to it and enabled if it is not yet, so a device is switched on once, the first time it
/// appears, and one the user later switches off stays off. Returns the names of the listed
/// devices that are enabled now, in the order listed. Message thread.
juce::StringArray syncMidiInputList (const juce::Array<juce::MidiDeviceInfo>& devices,
                                     juce::StringArray& seen,
                                     const std::function<bool (const juce::String& identifier)>& isEnabled,
                                     const std::function<void (const juce::String& identifier)>& enable);

/// The identifiers of `devices`, for telling whether the device list changed.
juce::StringArray midiDeviceIdentifiers (const juce::Array<juce::MidiDeviceInfo>& devices);

} // namespace tamberlo
