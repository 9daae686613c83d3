/*
 * Two minimal models, one on each processor base, that leave the audio alone and record how they
 * are called. Their hooks bump counters or store arguments in public fields for a test to read
 * afterwards. A test can assign a std::function to replace the sample processing; until it does,
 * the model hooks return their input unchanged.
 */
#pragma once

// Test-only models that expose what the processor bases do around their hooks.

#include "framework/PedalProcessorBase.h"
#include "framework/TimeEffectBase.h"

#include <functional>

namespace tsl::test
{
struct StandInDrive : PedalProcessorBase
{
    explicit StandInDrive (int defaultIndex = 1, juce::String uri = "tsl://standin")
        : PedalProcessorBase ("Stand In", layout (defaultIndex), defaultIndex, uri, "Overdrive")
    {
    }

    // Static because the constructor calls it to build an argument for the base, before any member
    // of this object exists.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout (int defaultIndex)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                            juce::NormalisableRange<float> (0.0f, 10.0f), 5.0f));
        addCommonParameters (l, defaultIndex);
        return l;
    }

    EditorSpec describeEditor() const override { return {}; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void prepareModel (double oversampledRate, double baseRate, int channels) override
    {
        ++prepareCalls;
        lastOversampledRate = oversampledRate;
        lastBaseRate = baseRate;
        lastChannels = channels;
    }
    void resetModel() override { ++resetCalls; }
    void updateModel (double oversampledRate, double) override
    {
        ++updateCalls;
        updateRate = oversampledRate;
    }
    double processModelSample (int channel, double x) override
    {
        ++sampleCalls;
        // An empty shape makes the model an identity, so a change in the output then comes from
        // outside this hook.
        return shape ? shape (channel, x) : x;
    }
    // Assigning bypassShape is what turns this on. Check it before calling processBypassedSample,
    // which calls the function untested and would throw std::bad_function_call if it were empty.
    bool processesBypassedAudio() const override { return bypassShape != nullptr; }
    double processBypassedSample (int channel, double x) override { return bypassShape (channel, x); }

    std::function<double (int, double)> shape, bypassShape;
    int prepareCalls = 0, resetCalls = 0, updateCalls = 0;
    // Counts one per channel and sample: 100 samples on two channels add 200.
    long sampleCalls = 0;
    double lastOversampledRate = 0, lastBaseRate = 0, updateRate = 0;
    int lastChannels = 0;
};

struct StandInTime : TimeEffectBase
{
    StandInTime() : TimeEffectBase ("Stand In Time", layout(), "tsl://standintime", "Delay / Echo") {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "kill_dry", 1 }, "Kill-Dry", false));
        addCommonParameters (l, 40.0f);
        return l;
    }

    EditorSpec describeEditor() const override { return {}; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void prepareEffect (double rate, int blockSize) override
    {
        preparedRate = rate;
        preparedBlock = blockSize;
    }
    void resetEffect() override { ++resetCalls; }
    void updateEffect (double) override
    {
        ++updateCalls;
        // The raw value is a float, so 0.5 splits off from on. The result is cached: isKillDry()
        // follows a parameter change only after the next updateEffect.
        killDry = parameters.getRawParameterValue ("kill_dry")->load() >= 0.5f;
    }
    void processEffectSample (float& left, float& right) override
    {
        // Stored before wet runs, since wet overwrites both samples through the references.
        lastLeftIn = left;
        lastRightIn = right;
        if (wet)
            wet (left, right);
    }
    bool isKillDry() const override { return killDry; }
    using TimeEffectBase::feedbackTailSeconds;

    std::function<void (float&, float&)> wet;
    double preparedRate = 0;
    // Nothing here sets the counts back to zero, not even resetEffect, so compare against a count
    // taken earlier.
    int preparedBlock = 0, resetCalls = 0, updateCalls = 0;
    bool killDry = false;
    float lastLeftIn = 0, lastRightIn = 0;
};
} // namespace tsl::test
