// What the models and bases read through their parameter handles when a host sends values that
// are not finite, and that finite values read exactly as JUCE's own raw values.

#include "models/drive/Tsl808Processor.h"
#include "models/time/TslCE2Processor.h"
#include "support/SignalTools.h"
#include "support/StandInModels.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tsl;
using namespace tsl::test;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The handle a model looks up, and JUCE's own raw value of the same parameter.
float handleValue (ModuleProcessorBase& p, const juce::String& id) { return p.getParameterState().getRawParameterValue (id)->load(); }

float juceRawValue (ModuleProcessorBase& p, const juce::String& id)
{
    juce::AudioProcessorValueTreeState& tree = p.getParameterState();
    return tree.getRawParameterValue (id)->load();
}

juce::String idOf (juce::AudioProcessorParameter* parameter)
{
    return dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
}

template <typename Body>
void forEveryParameterOfEachBase (Body&& body)
{
    StandInDrive drive;
    StandInTime time;
    for (ModuleProcessorBase* p : { static_cast<ModuleProcessorBase*> (&drive), static_cast<ModuleProcessorBase*> (&time) })
        for (auto* parameter : p->getParameters())
            body (*p, *parameter, idOf (parameter));
}
} // namespace

TEST (FiniteParameterTree, HandlesKeepTheLastFiniteValueWhateverTheHostSends)
{
    forEveryParameterOfEachBase ([] (ModuleProcessorBase& p, juce::AudioProcessorParameter& parameter, const juce::String& id) {
        SCOPED_TRACE (p.getName() + ": " + id);
        const float initial = juceRawValue (p, id);

        // Before any finite value arrives, the default.
        for (float poison : { notANumber, inf, -inf })
        {
            parameter.setValueNotifyingHost (poison);
            EXPECT_EQ (handleValue (p, id), initial) << poison;
        }

        for (float normalised : { 0.0f, 0.3f, 1.0f })
        {
            parameter.setValueNotifyingHost (normalised);
            const float finite = juceRawValue (p, id);
            ASSERT_TRUE (std::isfinite (finite));
            for (float poison : { notANumber, inf, -inf })
            {
                parameter.setValueNotifyingHost (poison);
                EXPECT_EQ (handleValue (p, id), finite) << poison << " after " << normalised;
            }
        }
    });
}

TEST (FiniteParameterTree, FiniteValuesReadExactlyAsJuceRawValues)
{
    // Every kind of parameter the models declare (knobs, ranges with steps and skews, choices,
    // Booleans), at values across and beyond the normalised range.
    Tsl808Processor drive;
    TslCE2Processor time;
    for (ModuleProcessorBase* p : { static_cast<ModuleProcessorBase*> (&drive), static_cast<ModuleProcessorBase*> (&time) })
    {
        for (auto* parameter : p->getParameters())
        {
            const auto id = idOf (parameter);
            EXPECT_EQ (handleValue (*p, id), juceRawValue (*p, id)) << id << " at its default";
            for (int step = -3; step <= 100; ++step)
            {
                const float normalised = step == -3 ? 1.0e30f : static_cast<float> (step) / 97.0f;
                parameter->setValueNotifyingHost (normalised);
                ASSERT_EQ (handleValue (*p, id), juceRawValue (*p, id)) << id << " at " << normalised;
            }
        }
    }
}

TEST (FiniteParameterTree, UnknownIdsHaveNoHandle)
{
    StandInTime p;
    EXPECT_EQ (p.getParameterState().getRawParameterValue ("no_such_id"), nullptr);
    EXPECT_NE (p.getParameterState().getRawParameterValue ("mix"), nullptr);
}
