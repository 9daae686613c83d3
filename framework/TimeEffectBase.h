#pragma once

#include "framework/ModuleProcessorBase.h"

namespace tsl
{
// Processor base of the time-effect models: buses, shared parameters, smoothed trims and mix,
// bypass, the kill-dry mix law and level meters. The model's sample hook replaces one trimmed
// stereo pair by its wet pair; the base mixes that with the untrimmed input.
class TimeEffectBase : public ModuleProcessorBase
{
public:
    TimeEffectBase (juce::String name,
                    juce::AudioProcessorValueTreeState::ParameterLayout layout,
                    juce::String uri,
                    juce::String category);

    // Appends "bypass", "in_gain", "out_gain" and "mix", in that order.
    static void addCommonParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, float defaultMix);

    // juce::AudioProcessor
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // Asked by the host on its own thread; answered from the model's current parameter values.
    double getTailLengthSeconds() const override { return effectTailSeconds(); }

    // BuiltInModuleBase
    bool hasOversamplingControl() const override { return false; }

protected:
    // Model hooks. prepareEffect sizes all storage; updateEffect runs once per engaged block
    // before the sample loop (never while bypassed); processEffectSample replaces the trimmed
    // input pair by the wet pair.
    virtual void prepareEffect (double sampleRate, int blockSize) = 0;
    virtual void resetEffect() = 0;
    virtual void updateEffect (double sampleRate) = 0;
    virtual void processEffectSample (float& left, float& right) = 0;
    virtual bool isKillDry() const { return false; }

    // How long the output rings on after the input stops, at the current parameter values. Read
    // on whichever thread the host asks from, so a model computes it from its atomic parameter
    // handles only. Effects without a long feedback loop keep the 3 s default.
    virtual double effectTailSeconds() const { return 3.0; }

    // Time for a feedback loop of the given period and per-pass gain to fall 60 dB, plus the
    // part of the signal path outside the loop. A loop at or above unity (or one whose decay would
    // outlast maxFiniteTailSeconds) rings for as long as a host cares to render: that is reported
    // as an infinite tail, which JUCE passes on as the format's own "infinite tail" value.
    static double feedbackTailSeconds (double loopSeconds, double loopGain, double extraSeconds = 0.0);
    static constexpr double maxFiniteTailSeconds = 600.0;

    double sampleRate = 48000.0;

private:
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> inputGain { 1.0 };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> outputGain { 1.0 };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> mixLevel { 0.4 };
    // The model's storage exists only after prepareEffect; until then blocks pass untouched.
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeEffectBase)
};
} // namespace tsl
