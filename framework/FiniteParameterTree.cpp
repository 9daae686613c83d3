#include "framework/FiniteParameterTree.h"

#include <cmath>

namespace tsl
{
class FiniteParameterTree::FiniteValue : private juce::AudioProcessorParameter::Listener
{
public:
    FiniteValue (juce::RangedAudioParameter& p, float initialValue) : parameter (p), value (initialValue)
    {
        parameter.addListener (this);
    }

    ~FiniteValue() override { parameter.removeListener (this); }

    juce::RangedAudioParameter& parameter;
    std::atomic<float> value;

private:
    void parameterValueChanged (int, float newValue) override
    {
        // newValue is the normalised value as it was sent. The parameter has already stored it,
        // and the tree's own raw value is the parameter's value in its own units: the same is
        // computed here, so finite values read exactly as JUCE's.
        if (! std::isfinite (newValue))
            return;

        const float inOwnUnits = parameter.convertFrom0to1 (parameter.getValue());
        if (std::isfinite (inOwnUnits))
            value.store (inOwnUnits, std::memory_order_relaxed);
    }

    void parameterGestureChanged (int, bool) override {}
};

FiniteParameterTree::FiniteParameterTree (juce::AudioProcessor& processor,
                                          const juce::Identifier& stateType,
                                          ParameterLayout layout)
    : juce::AudioProcessorValueTreeState (processor, nullptr, stateType, std::move (layout))
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || getParameter (ranged->paramID) != ranged)
            continue;

        // Starts from the tree's own raw value, which holds the default as it was declared.
        const float initial = juce::AudioProcessorValueTreeState::getRawParameterValue (ranged->paramID)->load();
        finiteValues.push_back (std::make_unique<FiniteValue> (*ranged, initial));
    }
}

FiniteParameterTree::~FiniteParameterTree() = default;

std::atomic<float>* FiniteParameterTree::getRawParameterValue (juce::StringRef parameterID) const noexcept
{
    for (const auto& finite : finiteValues)
        if (finite->parameter.paramID == parameterID)
            return &finite->value;
    return nullptr;
}
} // namespace tsl
