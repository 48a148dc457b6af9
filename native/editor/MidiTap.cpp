// MIDI input reaching the page: note-ons from the standalone app's devices (MidiTap), from the
// host through the processor's hit queue (HitPump), and the list of inputs in use.

#include "MidiInputSync.h"
#include "PluginEditor.h"
#include "audio/PluginProcessor.h"
#include "bridge/BridgeRecord.h"

#include <juce_audio_utils/juce_audio_utils.h>

#if JucePlugin_Build_Standalone
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

using tamberlo::makeRecord;

// MIDI callbacks arrive on a device thread, so this reads only what it needs there and leaves the
// page's event to the message thread.
void SablewickEditor::MidiTap::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (! message.isNoteOn (false)) // a note-on with velocity 0 is a note-off
        return;
    const int note = message.getNoteNumber();
    const int velocity = message.getVelocity();
    auto& kit = owner.processor.getKit();
    // Settled on arrival, not when the page hears of it. The range test must come first because
    // the note then indexes kitLoaded. A hit with kit MIDI off or no sample loaded is still
    // reported, with played false.
    const bool played = note >= 0 && note < tamberlo::KitVoices::numNotes && kit.kitMidiOn.load()
                        && kit.kitLoaded[(size_t) note].load();

    juce::MessageManager::callAsync (
        [editor = &owner, alive = owner.aliveToken, note, velocity, played]
        {
            // The editor may be gone when this message runs, so its raw pointer is used only while
            // the copied token still reads true.
            if (alive->load())
                editor->emitMidiHit (note, velocity, played);
        });
}

void SablewickEditor::HitPump::timerCallback()
{
    tamberlo::HitEvent hit;
    // The limit is tested before pop, so a hit beyond it stays queued for the next tick instead of
    // being taken and lost.
    for (int i = 0; i < eventsPerTick && owner.processor.hitQueue.pop (hit); ++i)
        owner.emitMidiHit (hit.note, hit.velocity, hit.played);
}

void SablewickEditor::emitMidiHit (int note, int velocity, bool played)
{
    emit ("zkMidiIn", makeRecord ({ { "note", note }, { "velocity", velocity }, { "played", played } }));
}

void SablewickEditor::syncMidiInputs()
{
#if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        auto& devices = holder->deviceManager;
        const auto names = tamberlo::syncMidiInputList (
            juce::MidiInput::getAvailableDevices(), seenMidiInputs,
            [&devices] (const juce::String& id) { return devices.isMidiInputDeviceEnabled (id); },
            [&devices] (const juce::String& id) { devices.setMidiInputDeviceEnabled (id, true); });
        emit ("zkMidiDevices", makeRecord ({ { "names", names } }));
        return;
    }
#endif
    // Also reached in a standalone build when no holder exists. The host owns the inputs here, so
    // the list is empty and "host" is set.
    if (processor.acceptsMidi())
        emit ("zkMidiDevices", makeRecord ({ { "names", juce::Array<juce::var>() }, { "host", true } }));
}
