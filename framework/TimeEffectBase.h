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
    double getTailLengthSeconds() const override { return 3.0; }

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
