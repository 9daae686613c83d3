#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tsl
{
// The processor's parameter tree, whose raw values are always finite.
//
// A host can send a parameter a normalised value that is not finite: JUCE's VST3 client passes it
// on, and the parameters' own clamps let a NaN through (an infinity is clamped to an end of the
// range). A model that read such a value would carry it into delay glides, filter designs and
// loop states and stay silent until it is prepared again. So every parameter here also keeps a
// finite copy of its value in its own units: JUCE's value whenever the parameter is given a finite
// normalised value, and the last such value (the default before the first) whenever it is given
// anything else. getRawParameterValue hands out that copy, so every handle that a model or a base
// looks up reads it. Finite values read exactly as JUCE's own raw value.
//
// The copy is written by the parameter's listener on whichever thread sets the value (the audio
// thread, for a host's automation): one test and one relaxed store, no allocation and no lock.
// The parameter itself still shows what it was sent, until the host sends something else.
class FiniteParameterTree : public juce::AudioProcessorValueTreeState
{
public:
    FiniteParameterTree (juce::AudioProcessor& processor, const juce::Identifier& stateType, ParameterLayout layout);
    ~FiniteParameterTree();

    // Hides juce::AudioProcessorValueTreeState::getRawParameterValue: the finite copy of the
    // value of the parameter with this ID, in its own units; null when there is no such parameter.
    std::atomic<float>* getRawParameterValue (juce::StringRef parameterID) const noexcept;

private:
    class FiniteValue;
    std::vector<std::unique_ptr<FiniteValue>> finiteValues;

    JUCE_DECLARE_NON_COPYABLE (FiniteParameterTree)
};
} // namespace tsl
