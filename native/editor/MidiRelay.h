#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

class SablewickProcessor;

namespace tamberlo
{

/// MIDI input reaching the page as "zkMidiIn" {"note", "velocity", "played"}: note-ons from the
/// standalone app's devices (the tap: this object is the device manager's MIDI callback), from
/// the host through the processor's hit queue (the pump: this object's timer), and the list of
/// inputs in use as "zkMidiDevices" (standalone: every input is enabled the first time it is
/// seen; plugin: {"names": [], "host": true}).
///
/// Threads: `handleIncomingMidiMessage` runs on the MIDI device thread and hands each note to the
/// message thread (dropped there once the relay has gone); everything else is message thread.
class MidiRelay : public juce::MidiInputCallback, public juce::Timer
{
public:
    /// Sends one event to the page.
    using Emit = std::function<void (const juce::Identifier& eventId, const juce::var& record)>;

    /// `processor` must outlive the relay.
    MidiRelay (SablewickProcessor& processor, Emit emit);
    /// Stops the pump and leaves the device manager.
    ~MidiRelay() override;

    /// Standalone: joins the device manager's MIDI callbacks and lists the inputs; plugin with a
    /// MIDI input: starts the pump. Called once, after the audio devices are set up.
    void start();

    /// The tap. MIDI device thread.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /// The pump: hands up to `eventsPerTick` waiting note-ons from the processor's hit queue to
    /// the page, oldest first.
    void timerCallback() override;

    /// Standalone: enables each MIDI input the first time it is seen and lists the enabled ones;
    /// plugin: tells the page MIDI comes from the host. Answers "zkMidiDevices".
    void syncInputs();

    /// Standalone: every `devicePollTicks` calls, compares the device list with the last one and
    /// syncs on a change (the framework sends no device-change notice). Called by the editor's
    /// timer.
    void pollDevices();

    static constexpr int intervalMs = 10;
    static constexpr int eventsPerTick = 16;
    static constexpr int devicePollTicks = 10;

private:
    void emitHit (int note, int velocity, bool played);

    SablewickProcessor& processor;
    Emit emit;
    juce::StringArray seenInputs, knownInputs;
    int pollTick = 0;
    bool listening = false;
    /// False once the relay has gone; notes already on their way to the message thread check it.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

} // namespace tamberlo
