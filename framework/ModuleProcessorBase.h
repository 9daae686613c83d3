#pragma once

#include "framework/BuiltInModuleBase.h"
#include "framework/FiniteParameterTree.h"

#include <atomic>

namespace tsl
{
// What the drive base and the time-effect base show a host alike: stereo (or mono) buses, the
// module's name, URI and category, one program, no MIDI, the saved state, the description and
// the level meters. The processing, the tail and the oversampling flag stay with each base.
class ModuleProcessorBase : public BuiltInModuleBase
{
public:
    // juce::AudioProcessor
    const juce::String getName() const override { return moduleName; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    // Saves each parameter with the value the models read: a parameter that the host left at a
    // value that is not finite is saved with its last finite one.
    void getStateInformation (juce::MemoryBlock& destData) override;
    // A block that does not parse, carries another root tag (compared without regard to case) or
    // holds a non-finite value is kept away from the parameters.
    void setStateInformation (const void* data, int sizeInBytes) override;
    // Mono in/mono out or stereo in/stereo out; nothing else.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    // BuiltInModuleBase
    FiniteParameterTree& getParameterState() override { return parameters; }
    juce::String getCategory() const override { return category; }
    juce::String getModuleUri() const override { return moduleUri; }
    float getInputLevel() const override { return inputPeak.load (std::memory_order_relaxed); }
    float getOutputLevel() const override { return outputPeak.load (std::memory_order_relaxed); }

protected:
    // The buses exist before the parameter tree is built from `layout` under `stateType`.
    ModuleProcessorBase (juce::String name, juce::String uri, juce::String category, const juce::Identifier& stateType,
                         juce::AudioProcessorValueTreeState::ParameterLayout layout);

    // Appends "bypass", "in_gain", "out_gain" and "mix" (named `mixName`), in that order.
    static void addSharedParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& mixName,
                                     float defaultMix);

    juce::String moduleName;
    juce::String moduleUri;
    juce::String category;
    // Every handle from parameters.getRawParameterValue reads a finite value.
    FiniteParameterTree parameters;

    // Handles of the shared parameters; null where a layout leaves one out.
    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* inGainValue = nullptr;
    std::atomic<float>* outGainValue = nullptr;
    std::atomic<float>* mixValue = nullptr;

    // Written once per block on the audio thread, read by the editor's timer.
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

private:
    void keepCurrentValuesWhereMissing (juce::ValueTree& restored) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleProcessorBase)
};
} // namespace tsl
