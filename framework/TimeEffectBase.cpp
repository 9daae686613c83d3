/*
 * Runs a stereo effect sample by sample between smoothed input and output trims and a dry/wet mix,
 * at the host rate. Preparation sets the rate and ramps and readies the effect, and until then
 * blocks pass through unchanged. Each engaged block updates the effect once, then feeds it one
 * left/right pair at a time, and peaks are published for metering.
 */
#include "framework/TimeEffectBase.h"

#include "dsp/SampleSanitizer.h"
#include "framework/ModuleSupport.h"

#include <cmath>
#include <limits>

namespace tsl
{
TimeEffectBase::TimeEffectBase (juce::String name,
                                juce::AudioProcessorValueTreeState::ParameterLayout layout,
                                juce::String uri,
                                juce::String categoryName)
    : ModuleProcessorBase (name, uri, categoryName, "TesselTimeState", std::move (layout))
{
}

void TimeEffectBase::addCommonParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, float defaultMix)
{
    addSharedParameters (layout, "Mix", defaultMix);
}

// Estimates how long a feedback loop takes to fall by 60 dB, from its length in seconds and its
// gain per pass.
double TimeEffectBase::feedbackTailSeconds (double loopSeconds, double loopGain, double extraSeconds)
{
    const double period = std::isfinite (loopSeconds) ? juce::jmax (0.0, loopSeconds) : 0.0;
    const double extra = std::isfinite (extraSeconds) ? juce::jmax (0.0, extraSeconds) : 0.0;
    const double gain = std::abs (loopGain);

    // At a gain of 1 or more the loop never decays, so the tail is infinite.
    if (! std::isfinite (gain) || gain >= 1.0)
        return std::numeric_limits<double>::infinity();

    // A loop that is silent after one pass still passes its signal through once.
    const double passes = gain < 1.0e-3 ? 1.0 : -3.0 / std::log10 (gain); // -60 dB / (20 log10 g)
    // A 0.5 s loop at gain 0.5 needs about 9.97 passes, so with no extra time the tail is 0.5 *
    // 9.97 + 0.5, about 5.5 s.
    const double tail = period * passes + period + extra;
    return tail > maxFiniteTailSeconds ? std::numeric_limits<double>::infinity() : tail;
}

void TimeEffectBase::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate >= 8000.0 ? newSampleRate : 8000.0; // a NaN rate also gives 8000

    // The ramps last 15 ms, rounded down to whole samples: 661 steps at 44100 Hz.
    const int steps = static_cast<int> (std::floor (0.015 * sampleRate));
    inputGain.reset (steps);
    outputGain.reset (steps);
    mixLevel.reset (steps);

    prepareEffect (sampleRate, juce::jmax (64, maximumExpectedSamplesPerBlock));
    prepared = true;
    setLatencySamples (0);
}

void TimeEffectBase::releaseResources()
{
    // The prepared flag stays set, so a block arriving after release is still processed.
    resetEffect();
}

void TimeEffectBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int s = buffer.getNumSamples();
    if (! prepared || numChannels <= 0 || s <= 0)
        return;

    float inPeak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        inPeak = juce::jmax (inPeak, buffer.getMagnitude (c, 0, s));
    inputPeak.store (inPeak, std::memory_order_relaxed);

    // Bypass leaves the audio untouched and returns before the effect or the smoothers advance, so
    // both resume from where they stopped.
    if (bypassValue != nullptr && bypassValue->load (std::memory_order_relaxed) >= 0.5f)
    {
        outputPeak.store (inPeak, std::memory_order_relaxed);
        return;
    }

    updateEffect (sampleRate);

    const float inDb = readParameter (inGainValue, 0.0f);
    const float outDb = readParameter (outGainValue, 0.0f);
    const float mixPercent = readParameter (mixValue, 50.0f);
    inputGain.setTargetValue (std::pow (10.0, static_cast<double> (inDb) / 20.0));
    outputGain.setTargetValue (std::pow (10.0, static_cast<double> (outDb) / 20.0));
    mixLevel.setTargetValue (juce::jlimit (0.0, 1.0, static_cast<double> (mixPercent) * 0.01));

    // Read once per block, so a change takes effect at the next block.
    const bool killDry = isKillDry();

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    float peak = 0.0f;
    for (int j = 0; j < s; ++j)
    {
        // The smoothers advance once per frame, not per channel, which keeps both sides at equal
        // gain. The mix advances even when the dry signal is killed.
        const double gi = inputGain.getNextValue();
        const double go = outputGain.getNextValue();
        const double gm = mixLevel.getNextValue();
        const float dryGain = killDry ? 0.0f : 1.0f - static_cast<float> (gm);
        const float wetGain = killDry ? 1.0f : static_cast<float> (gm);

        const float inL = left[j];
        // With a mono buffer the effect still receives a pair, both sides fed from the left input.
        const float inR = right != nullptr ? right[j] : inL;

        // Non-finite input is zeroed before it reaches the model's delay lines and filters.
        float wetL = static_cast<float> (sanitizeSample (static_cast<double> (static_cast<float> (gi) * inL)));
        float wetR = static_cast<float> (sanitizeSample (static_cast<double> (static_cast<float> (gi) * inR)));
        processEffectSample (wetL, wetR);

        // The dry part is the input before the input trim, so that trim only drives the effect,
        // while the output trim scales the whole mix. At a mix of 30 this is 0.3 wet plus 0.7 dry.
        const float outL = static_cast<float> (sanitizeSample ((wetGain * wetL + dryGain * inL) * static_cast<float> (go)));
        const float outR = static_cast<float> (sanitizeSample ((wetGain * wetR + dryGain * inR) * static_cast<float> (go)));

        left[j] = outL;
        if (right != nullptr)
            right[j] = outR;

        peak = juce::jmax (peak, juce::jmax (std::abs (outL), std::abs (outR)));
    }

    outputPeak.store (peak, std::memory_order_relaxed);
}
} // namespace tsl
