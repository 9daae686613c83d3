#include "framework/ModuleProcessorBase.h"

#include "framework/Catalogue.h"
#include "framework/ParameterMakers.h"

#include <cmath>

namespace tsl
{
ModuleProcessorBase::ModuleProcessorBase (juce::String name,
                                          juce::String uri,
                                          juce::String categoryName,
                                          const juce::Identifier& stateType,
                                          juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : BuiltInModuleBase (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      moduleName (name),
      moduleUri (uri),
      category (categoryName),
      parameters (*this, stateType, std::move (layout))
{
    bypassValue = parameters.getRawParameterValue ("bypass");
    inGainValue = parameters.getRawParameterValue ("in_gain");
    outGainValue = parameters.getRawParameterValue ("out_gain");
    mixValue = parameters.getRawParameterValue ("mix");
}

void ModuleProcessorBase::addSharedParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                               const juce::String& mixName, float defaultMix)
{
    using namespace parameterMakers;
    layout.add (toggle ("bypass", "Bypass", false));
    layout.add (ranged ("in_gain", "Input Trim", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f));
    layout.add (ranged ("out_gain", "Output Trim", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f));
    layout.add (ranged ("mix", mixName, 0.0f, 100.0f, 0.5f, 1.0f, defaultMix));
}

void ModuleProcessorBase::getStateInformation (juce::MemoryBlock& destData)
{
    // The parameter tree as JUCE binary XML, each value as the models read it. That is the tree's
    // own value except where the host sent a value that is not finite (a NaN the tree holds, an
    // infinity it clamped to an end of the range): the models went on with the last finite one,
    // and that is what is saved.
    auto state = parameters.copyState();
    static const juce::Identifier idProperty ("id"), valueProperty ("value");
    for (auto child : state)
    {
        const auto* modelValue = parameters.getRawParameterValue (child[idProperty].toString());
        const auto* saved = child.getPropertyPointer (valueProperty);
        if (modelValue == nullptr || saved == nullptr)
            continue;
        const float value = modelValue->load (std::memory_order_relaxed);
        if (static_cast<float> (static_cast<double> (*saved)) != value)
            child.setProperty (valueProperty, value, nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ModuleProcessorBase::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto stateType = parameters.state.getType().toString();
    if (! xml->getTagName().equalsIgnoreCase (stateType))
        return;

    // A value that is not finite (or overflows a float) must never reach a parameter: drop it.
    for (auto* child : xml->getChildIterator())
    {
        if (child->hasAttribute ("value")
            && ! std::isfinite (static_cast<float> (child->getDoubleAttribute ("value"))))
            child->removeAttribute ("value");
    }

    auto restored = juce::ValueTree::fromXml (*xml);
    keepCurrentValuesWhereMissing (restored);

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

void ModuleProcessorBase::keepCurrentValuesWhereMissing (juce::ValueTree& restored) const
{
    // A parameter whose value was dropped, or that a partial block lacks, keeps the value it has
    // now. Writing that value into the tree also means the next save carries an id and a value
    // for every parameter; without it the tree would hold a bare PARAM that reads as the default.
    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        auto child = restored.getChildWithProperty (idProperty, ranged->paramID);
        if (! child.isValid())
        {
            child = juce::ValueTree (paramType);
            child.setProperty (idProperty, ranged->paramID, nullptr);
            restored.appendChild (child, nullptr);
        }
        if (! child.hasProperty (valueProperty))
        {
            // The value the models read now; it differs from the parameter's own only where the
            // host sent a value that is not finite, which the models never take up.
            const auto* modelValue = parameters.getRawParameterValue (ranged->paramID);
            child.setProperty (valueProperty,
                               modelValue != nullptr ? modelValue->load (std::memory_order_relaxed)
                                                     : ranged->convertFrom0to1 (ranged->getValue()),
                               nullptr);
        }
    }
}

bool ModuleProcessorBase::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void ModuleProcessorBase::fillInPluginDescription (juce::PluginDescription& description) const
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
} // namespace tsl
