/*
 * Runs the plugin's audio: a block's input is recorded, then silenced or ducked, kit voices are
 * added, and the looping and one-shot previews are mixed on top. Commands that load, start or stop
 * a voice wait for previewLock, while the audio thread and the direct-output callback only try it
 * and skip the previews when it is busy. Both render paths advance the same positions and gain
 * ramp, so a voice carries on where the other path left it. Capture and session calls pass to
 * their own objects.
 */
#include "PluginProcessor.h"

#include "codec/WavBridgeCodec.h"

SablewickProcessor::SablewickProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

// The device must stop before the members go: directOut is declared after directDevice and so is
// destroyed first, which would leave a running device calling a dead callback.
SablewickProcessor::~SablewickProcessor() { closeDirectOutput(); }

juce::AudioProcessorEditor* SablewickProcessor::createEditor() { return createSablewickEditor (*this); }

bool SablewickProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    // Audio is processed in place, so input and output must match; mono in with stereo out is
    // refused.
    return layouts.getMainInputChannelSet() == out;
}

void SablewickProcessor::prepareToPlay (double sampleRate, int)
{
    currentRate = sampleRate;
    heldPosition.reset();
    capture.allocate (sampleRate, getTotalNumInputChannels());
}

//==============================================================================
void SablewickProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto host =
        heldPosition.next (tamberlo::readHostPosition (getPlayHead()), currentRate, buffer.getNumSamples());
    // A block without a tempo leaves the last known one in place for arming and the editor.
    if (host.hasTempo)
        hostBpm = host.bpm;
    hostPlaying = host.playing ? 1 : 0;

    // Recorded before any clearing, ducking or mixing, so the take holds the input alone, without
    // kit or previews.
    capture.record (buffer);

    const bool standalone = isStandalone();
    // The buffer carries the input through to the output, so without this the standalone app would
    // play its live input back.
    if (standalone && ! buffer.hasBeenCleared())
        buffer.clear();

    // Stamped ahead of the early returns, so idle blocks also tell the direct output that the host
    // is alive.
    lastBlockMs = nowMs();

    if (! standalone)
        duckTrackAudio (buffer);

    // Runs after the duck, so kit voices keep their level while a preview sounds.
    kit.process (buffer, midi, currentRate, standalone ? nullptr : &hitQueue);

    // Idle blocks leave without touching previewLock.
    if (armed.load() == 0 && mainPlaying.load() == 0 && shotPlaying.load() == 0)
        return;

    // The commands change the voices only with previewLock held, so under it the armed start
    // and the render cannot interleave with a stop or a seek: the last command wins.
    const juce::ScopedTryLock lock (previewLock);
    if (! lock.isLocked())
    {
        // The voices stand still this block. An armed start that was due starts at the next
        // block instead of waiting for the bar after.
        if (armed.load() != 0
            && tamberlo::decideArmStart (host, hostBpm.load(), currentRate, buffer.getNumSamples()).start)
            missedArmGeneration = armGeneration.load();
        return;
    }
    // The argument is evaluated first, so an armed voice is already playing when the render
    // begins.
    renderPreviewsFrom (buffer, startArmedVoice (host, buffer.getNumSamples()));
}

int SablewickProcessor::startArmedVoice (const tamberlo::HostPosition& host, int numSamples) noexcept
{
    if (armed.load() == 0)
        return 0;
    // Matching by generation ties the immediate start to one arm: if arm 3 was missed and the user
    // arms again, generation 4 does not match and waits for its own bar line.
    const bool missed = missedArmGeneration == armGeneration.load();
    const auto decision = missed ? tamberlo::ArmDecision{ true, 0 }
                                 : tamberlo::decideArmStart (host, hostBpm.load(), currentRate, numSamples);
    if (! decision.start)
        return 0;
    armed = 0;
    mainPosSec = juce::jmax (armFromSec.load(), 0.0);
    mainPlaying = 1;
    armedStartCount = armedStartCount.load() + 1; // only this thread writes it
    return decision.offset;
}

void SablewickProcessor::duckTrackAudio (juce::AudioBuffer<float>& buffer) noexcept
{
    const bool sounding = mainPlaying.load() != 0 || shotPlaying.load() != 0;
    const float target = duckInput.load() && sounding ? 0.0f : 1.0f;
    // Exact comparison works because both values are only ever 0 or 1 here: inputGain is set to
    // the target itself, not to the ramp's last step.
    if (target == inputGain)
    {
        // A settled duck keeps the track silent for as long as the preview sounds.
        if (inputGain == 0.0f && ! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    if (! buffer.hasBeenCleared())
    {
        const int n = buffer.getNumSamples();
        // From 1 to 0 over 4 samples the step is -0.25 and the gains are 1, 0.75, 0.5, 0.25; the
        // next block begins at 0.
        const float step = n > 0 ? (target - inputGain) / (float) n : 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            float* x = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                x[i] *= inputGain + (float) i * step;
        }
    }
    inputGain = target;
}

void SablewickProcessor::renderPreviewsFrom (juce::AudioBuffer<float>& buffer, int offset) noexcept
{
    if (offset <= 0)
    {
        renderPreviews (buffer, currentRate);
        return;
    }

    // A view of samples offset..N−1 of the same channels. The framework keeps up to 32 channel
    // pointers inside the buffer object, so this allocates nothing for ordinary layouts.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.getWritePointer (c); // mark the block as written before mixing through the view
    // With 512 samples and offset 200 the view covers samples 200 to 511, so the gain ramp also
    // spans just those 312.
    juce::AudioBuffer<float> tail (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset,
                                   buffer.getNumSamples() - offset);
    renderPreviews (tail, currentRate);
}

void SablewickProcessor::renderPreviews (juce::AudioBuffer<float>& out, double outRate) noexcept
{
    if (mainPlaying.load() == 0 && shotPlaying.load() == 0)
        return;

    // processBlock already holds this lock; juce::CriticalSection is re-entrant, so the same
    // thread succeeds here. The device thread takes it here for the first time.
    const juce::ScopedTryLock lock (previewLock);
    if (! lock.isLocked())
        return;

    // The ramp starts where the last rendered block ended, whichever thread rendered it, and both
    // voices share it.
    const float g0 = rampGain;
    const float g1 = targetGain.load();
    rampGain = g1;

    // Play states are read again because a stop may have landed before the lock was taken. The
    // result is ignored since a loop never reports an end.
    if (mainPlaying.load() != 0)
        renderSlot (mainSlot, true, mainPosSec, out, outRate, g0, g1);

    // True only when the shot runs out, so previewStop does not raise shotEndedCount.
    if (shotPlaying.load() != 0 && renderSlot (shotSlot, false, shotPosSec, out, outRate, g0, g1))
    {
        shotPlaying = 0;
        ++shotEndedCount;
    }
}

//==============================================================================
void SablewickProcessor::setPreviewMain (juce::AudioBuffer<float>&& buffer, double sampleRate, double loopEndSec)
{
    // Declared before the lock and so destroyed after it: the old samples are freed without making
    // the audio thread miss a render.
    juce::AudioBuffer<float> previous (std::move (buffer));
    const juce::ScopedLock lock (previewLock);
    // The position is left alone; renderSlot wraps it, so a voice at 5 s goes on at 1 s in a new 4
    // s loop.
    std::swap (mainSlot.buffer, previous);
    mainSlot.sampleRate = sampleRate;
    mainSlot.loopEndSec = loopEndSec;
}

void SablewickProcessor::setPreviewShot (juce::AudioBuffer<float>&& buffer, double sampleRate)
{
    // As in setPreviewMain, the declaration order keeps the freeing outside the lock.
    juce::AudioBuffer<float> previous (std::move (buffer));
    const juce::ScopedLock lock (previewLock);
    std::swap (shotSlot.buffer, previous);
    shotSlot.sampleRate = sampleRate;
    shotSlot.loopEndSec = 0.0;
}

void SablewickProcessor::previewPlay (double offsetSec) noexcept
{
    const juce::ScopedLock lock (previewLock);
    // Clamped against the slot as it is now, so load the audio before giving the offset.
    mainPosSec = tamberlo::clampPositionSec (mainSlot, true, offsetSec);
    mainPlaying = 1;
}

void SablewickProcessor::previewArm (double offsetSec) noexcept
{
    const juce::ScopedLock lock (previewLock);
    armFromSec = tamberlo::clampPositionSec (mainSlot, true, offsetSec);
    // Raised before armed is set, because processBlock reads both without the lock when it records
    // a missed start; the other order could record the previous arm's number.
    armGeneration = armGeneration.load() + 1;
    armed = 1;
}

void SablewickProcessor::previewShotStart (double fromSec) noexcept
{
    const juce::ScopedLock lock (previewLock);
    // A start at or past the end is kept at the end, so the next render ends the shot and counts
    // it.
    shotPosSec = tamberlo::clampPositionSec (shotSlot, false, fromSec);
    shotPlaying = 1;
}

void SablewickProcessor::previewGain (double gain) noexcept
{
    // Finiteness is tested first because NaN fails every comparison and would pass through jlimit.
    // So 6 gives 4 and NaN gives 1.
    targetGain = (float) juce::jlimit (0.0, 4.0, std::isfinite (gain) ? gain : 1.0);
}

void SablewickProcessor::previewStop() noexcept
{
    // Waits for a render in progress; once this returns, the earlier arm can no longer start the
    // voice.
    const juce::ScopedLock lock (previewLock);
    armed = 0;
    mainPlaying = 0;
    shotPlaying = 0;
}

//==============================================================================
juce::MemoryBlock SablewickProcessor::captureWav() const
{
    double rate = 0.0;
    const auto take = capture.copyTake (&rate);
    if (take.empty())
        return {};
    return tamberlo::encodeWav (take, rate);
}

void SablewickProcessor::setSourceAudio (const juce::String& name, double bpm, bool demo, juce::MemoryBlock&& bytes)
{
    juce::MemoryBlock exchanged (std::move (bytes));
    session.setSourceAudio (name, bpm, demo, exchanged);
    // `exchanged` now holds the previous bytes and is released here, outside the lock.
}

void SablewickProcessor::getStateInformation (juce::MemoryBlock& destData) { session.writeBlob (destData); }

void SablewickProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A refused blob leaves the current session whole, since readBlob swaps the fields in only
    // after reading them all.
    session.readBlob (data, sizeInBytes);
}

//==============================================================================
void SablewickProcessor::DirectOut::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Rate 0 makes renderSlot treat the slot as unusable: the loop stays silent and a shot ends at
    // once.
    processor.directRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
}

void SablewickProcessor::DirectOut::audioDeviceIOCallbackWithContext (const float* const*,
                                                                      int,
                                                                      float* const* outputChannelData,
                                                                      int numOutputChannels,
                                                                      int numSamples,
                                                                      const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;
    // Cleared first because the previews are added to what is there, and the early returns must
    // leave silence.
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);

    auto& p = processor;
    if (p.mainPlaying.load() == 0 && p.shotPlaying.load() == 0)
        return;
    // Host blocks normally arrive far more often (512 samples at 44100 Hz last about 12 ms), so a
    // gap over 250 ms means the host has stopped calling.
    if (nowMs() - p.lastBlockMs.load() <= 250.0)
        return;

    juce::AudioBuffer<float> out (outputChannelData, numOutputChannels, numSamples);
    p.renderPreviews (out, p.directRate.load());
}

void SablewickProcessor::closeDirectOutput()
{
    if (directDevice != nullptr)
    {
        // Stopping ends the callbacks before the device is closed and released; the device goes
        // before the type that made it. Repeated calls do nothing more.
        directDevice->stop();
        directDevice->close();
    }
    directDevice.reset();
    directDeviceType.reset();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SablewickProcessor(); }
