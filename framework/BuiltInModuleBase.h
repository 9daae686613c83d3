#pragma once

#include "editor/EditorRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tsl
{
// The one interface through which the rest of the system treats any model alike: the editor
// reaches the parameter tree, category, URI, oversampling flag and meters through it.
class BuiltInModuleBase : public juce::AudioPluginInstance
{
public:
    using juce::AudioPluginInstance::AudioPluginInstance;

    virtual juce::AudioProcessorValueTreeState& getParameterState() = 0;
    virtual EditorSpec describeEditor() const = 0;
    virtual juce::String getCategory() const { return {}; }
    virtual juce::String getModuleUri() const { return {}; }
    virtual bool hasOversamplingControl() const { return true; }

    // Largest sample magnitudes of the last processed block's input and output (1.0 = full scale).
    virtual float getInputLevel() const = 0;
    virtual float getOutputLevel() const = 0;
};
} // namespace tsl
