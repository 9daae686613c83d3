#pragma once

#include "framework/BuiltInModuleBase.h"

#include <atomic>

namespace tsl
{
// Processor base of the time-effect models: buses, shared parameters, smoothed trims and mix,
// bypass, the kill-dry mix law and level meters. The model's sample hook replaces one trimmed
// stereo pair by its wet pair; the base mixes that with the untrimmed input.
class TimeEffectBase : public BuiltInModuleBase
{
public:
    TimeEffectBase (juce::String name,
                    juce::AudioProcessorValueTreeState::ParameterLayout layout,
                    juce::String uri,
                    juce::String category);

    // Appends "bypass", "in_gain", "out_gain" and "mix", in that order.
    static void addCommonParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, float defaultMix);

    // juce::AudioProcessor
    const juce::String getName() const override { return moduleName; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 3.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    // BuiltInModuleBase
    juce::AudioProcessorValueTreeState& getParameterState() override { return parameters; }
    juce::String getCategory() const override { return category; }
    juce::String getModuleUri() const override { return moduleUri; }
    bool hasOversamplingControl() const override { return false; }
    float getInputLevel() const override { return inputPeak.load (std::memory_order_relaxed); }
    float getOutputLevel() const override { return outputPeak.load (std::memory_order_relaxed); }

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
    juce::String moduleName;
    juce::String moduleUri;
    juce::String category;
    juce::AudioProcessorValueTreeState parameters;

private:
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> inputGain { 1.0 };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> outputGain { 1.0 };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> mixLevel { 0.4 };
    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* inGainValue = nullptr;
    std::atomic<float>* outGainValue = nullptr;
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    // The model's storage exists only after prepareEffect; until then blocks pass untouched.
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeEffectBase)
};
} // namespace tsl
