/*
 * Brings note-ons from two sources to the page through one emit function. In the standalone app
 * they arrive on the device thread and are posted to the message thread; in a plugin a timer
 * drains the processor's queue. start() picks the route, and syncInputs() and pollDevices() keep
 * the page's list of inputs current.
 */
#include "MidiRelay.h"

#include "MidiInputSync.h"
#include "audio/PluginProcessor.h"
#include "codec/BridgeRecord.h"

#include <juce_audio_utils/juce_audio_utils.h>

#if JucePlugin_Build_Standalone
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

namespace tamberlo
{

MidiRelay::MidiRelay (SablewickProcessor& processorToRelay, Emit emitToPage)
    : processor (processorToRelay), emit (std::move (emitToPage))
{
}

MidiRelay::~MidiRelay()
{
    stopTimer();
    // Posted notes hold their own reference to this flag, so they can still read it after the
    // relay is destroyed. Both sides run on the message thread, so the relay cannot go away
    // between the check and the emit.
    alive->store (false);
#if JucePlugin_Build_Standalone
    if (listening)
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            holder->deviceManager.removeMidiInputDeviceCallback ({}, this);
#endif
}

void MidiRelay::start()
{
#if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        holder->deviceManager.addMidiInputDeviceCallback ({}, this);
        listening = true;
        syncInputs();
        // Sets the baseline for pollDevices(), so the first poll does not report the same list
        // again.
        knownInputs = midiDeviceIdentifiers (juce::MidiInput::getAvailableDevices());
    }
#endif
    if (! processor.isStandalone() && processor.acceptsMidi())
        startTimer (intervalMs);
}

void MidiRelay::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (! message.isNoteOn (false)) // a note-on with velocity 0 is a note-off
        return;
    const int note = message.getNoteNumber();
    const int velocity = message.getVelocity();
    auto& kit = processor.getKit();
    // The range test comes first because it guards the index into kitLoaded. The result is taken
    // when the note arrives, not when the message thread gets to it.
    const bool played =
        note >= 0 && note < KitVoices::numNotes && kit.kitMidiOn.load() && kit.kitLoaded[(size_t) note].load();

    juce::MessageManager::callAsync (
        [this, stillHere = alive, note, velocity, played]
        {
            if (stillHere->load())
                emitHit (note, velocity, played);
        });
}

void MidiRelay::timerCallback()
{
    HitEvent hit;
    // The limit is tested before the pop, so a 17th waiting hit stays queued for the next tick
    // instead of being lost.
    for (int i = 0; i < eventsPerTick && processor.hitQueue.pop (hit); ++i)
        emitHit (hit.note, hit.velocity, hit.played);
}

void MidiRelay::emitHit (int note, int velocity, bool played)
{
    emit ("zkMidiIn", makeRecord ({ { "note", note }, { "velocity", velocity }, { "played", played } }));
}

void MidiRelay::syncInputs()
{
#if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        auto& devices = holder->deviceManager;
        const auto names = syncMidiInputList (
            juce::MidiInput::getAvailableDevices(), seenInputs,
            [&devices] (const juce::String& id) { return devices.isMidiInputDeviceEnabled (id); },
            [&devices] (const juce::String& id) { devices.setMidiInputDeviceEnabled (id, true); });
        emit ("zkMidiDevices", makeRecord ({ { "names", names } }));
        return;
    }
#endif
    if (processor.acceptsMidi())
        emit ("zkMidiDevices", makeRecord ({ { "names", juce::Array<juce::var>() }, { "host", true } }));
}

void MidiRelay::pollDevices()
{
#if JucePlugin_Build_Standalone
    // The tenth call does the comparison and restarts the count.
    if (juce::StandalonePluginHolder::getInstance() != nullptr && ++pollTick >= devicePollTicks)
    {
        pollTick = 0;
        auto identifiers = midiDeviceIdentifiers (juce::MidiInput::getAvailableDevices());
        if (identifiers != knownInputs)
        {
            knownInputs = std::move (identifiers);
            syncInputs();
        }
    }
#endif
}

} // namespace tamberlo
