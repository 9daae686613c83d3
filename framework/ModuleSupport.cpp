#include "framework/ModuleSupport.h"

#include "framework/Catalogue.h"

namespace tsl::moduleSupport
{
bool isMonoOrStereoLayout (const juce::AudioProcessor::BusesLayout& layout)
{
    const auto out = layout.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layout.getMainInputChannelSet() == out;
}

void fillDescription (juce::PluginDescription& description, const juce::String& moduleUri,
                      const juce::String& moduleName, const juce::String& category)
{
    const auto entry = lookupCatalogue (moduleUri, moduleName);
    description.name = entry.displayName;
    description.descriptiveName = entry.displayName;
    description.pluginFormatName = "TesselInternal";
    description.category = category;
    description.manufacturerName = juce::String::fromUTF8 ("Kestrune \xe2\x80\x94 Tessel Garden");
    description.version = "1.0.0";
    description.fileOrIdentifier = moduleUri;
    description.uniqueId = moduleUri.hashCode();
    description.isInstrument = false;
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
}

void saveState (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

void restoreState (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto stateType = parameters.state.getType().toString();
    if (! xml->getTagName().equalsIgnoreCase (stateType))
        return;

    // A value that is not finite (or overflows a float) must never reach a parameter: drop it
    // so that the parameter keeps its current value.
    for (auto* child : xml->getChildIterator())
    {
        if (child->hasAttribute ("value")
            && ! std::isfinite (static_cast<float> (child->getDoubleAttribute ("value"))))
            child->removeAttribute ("value");
    }

    auto restored = juce::ValueTree::fromXml (*xml);

    // A tag accepted in another case is kept under the canonical type, so the next save
    // writes the canonical tag again.
    if (restored.getType().toString() != stateType)
    {
        juce::ValueTree canonical (parameters.state.getType());
        canonical.copyPropertiesAndChildrenFrom (restored, nullptr);
        restored = canonical;
    }

    parameters.replaceState (restored);
}
} // namespace tsl::moduleSupport
