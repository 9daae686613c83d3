/*
 * Checks that drive and time models write their parameters to a JUCE binary XML block and take
 * them back without letting foreign blocks or bad numbers in. The usual path is to set parameters,
 * feed a block through restore, then read the result with value. The block comes either from a
 * processor's own getStateInformation or from hand-written XML packed by blockFromXml. savedValues
 * looks at the other direction and parses a fresh save into a map, so a test sees what was written
 * and not just what a restore makes of it.
 */
#include "support/StandInModels.h"
#include "models/drive/Tsl808Processor.h"
#include "models/time/TslCE2Processor.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <map>

using namespace tsl;
using namespace tsl::test;

namespace
{
// The text must be well-formed XML, because the parse result is dereferenced without a check.
juce::MemoryBlock blockFromXml (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
    return block;
}

void restore (juce::AudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Gives the value in the parameter's own units, not the normalised 0 to 1. The id must exist in
// the model, since the returned pointer is dereferenced straight away.
float value (BuiltInModuleBase& p, const char* id) { return p.getParameterState().getRawParameterValue (id)->load(); }
} // namespace

TEST (State, ADriveStateCarriesSharedParametersIntoAnotherDriveModel)
{
    Tsl808Processor source;
    setParameter (source, "in_gain", -7.5f);
    setParameter (source, "os_mode", 2.0f);
    setParameter (source, "drive", 9.0f);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    // The block is JUCE binary XML with the drive state type as its root.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    // Fatal on failure, because the lines below dereference xml.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TesselState");
    EXPECT_NE (xml->getChildByAttribute ("id", "drive"), nullptr);

    StandInDrive other;
    restore (other, block);
    EXPECT_FLOAT_EQ (value (other, "in_gain"), -7.5f);
    EXPECT_FLOAT_EQ (value (other, "os_mode"), 2.0f);
}

TEST (State, IgnoresBlocksThatAreNotOurs)
{
    StandInTime timeModel;
    setParameter (timeModel, "in_gain", 6.0f);
    juce::MemoryBlock timeState;
    timeModel.getStateInformation (timeState);

    // The length 8 is passed explicitly because the literal contains zero bytes, which would end a
    // plain C string early.
    const juce::MemoryBlock empty, eightBytes ("VC2!\x01\0\0\0", 8);
    for (const juce::MemoryBlock* block : std::array<const juce::MemoryBlock*, 3> { &empty, &eightBytes, &timeState })
    {
        Tsl808Processor p;
        // Differs from the 6.0 stored in timeState, so a time state wrongly taken by the drive
        // model would show up as 6 and not pass unnoticed.
        setParameter (p, "in_gain", -3.0f);
        restore (p, *block);
        EXPECT_FLOAT_EQ (value (p, "in_gain"), -3.0f);
    }
}

TEST (State, AcceptsTheTypeInAnotherCaseAndSavesItCanonically)
{
    Tsl808Processor p;
    // The root tag is all lower case here, while the save below must come out as "TesselState"
    // again.
    restore (p, blockFromXml ("<tesselstate><PARAM id=\"out_gain\" value=\"4.5\"/></tesselstate>"));
    EXPECT_FLOAT_EQ (value (p, "out_gain"), 4.5f);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (xml->getTagName(), "TesselState");
}

TEST (State, NonFiniteOrOutOfRangeValuesNeverReachAParameter)
{
    Tsl808Processor p;
    setParameter (p, "drive", 2.0f);
    // Covers three kinds of bad number: nan and inf are not finite, 1e300 fits a double but
    // overflows a float, and the last three are finite but outside their ranges. The out-of-range
    // ones must be clamped to the nearest end, so era 7 becomes 2 and clip_mod -3 becomes 0.
    restore (p, blockFromXml ("<TesselState>"
                              "<PARAM id=\"drive\" value=\"nan\"/>"
                              "<PARAM id=\"tone\" value=\"inf\"/>"
                              "<PARAM id=\"level\" value=\"1e300\"/>"
                              "<PARAM id=\"era\" value=\"7\"/>"
                              "<PARAM id=\"clip_mod\" value=\"-3\"/>"
                              "<PARAM id=\"os_mode\" value=\"1e9\"/>"
                              "</TesselState>"));
    for (auto* param : p.getParameters())
    {
        // The cast result is used unchecked, so each parameter of the model has to be one that
        // carries an ID.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;
        const float raw = p.getParameterState().getRawParameterValue (id)->load();
        EXPECT_TRUE (std::isfinite (raw)) << id;
        // A NaN fails both this comparison and the next, so the pair also proves that the
        // normalised value is finite.
        EXPECT_GE (param->getValue(), 0.0f) << id;
        EXPECT_LE (param->getValue(), 1.0f) << id;
    }
    EXPECT_FLOAT_EQ (value (p, "era"), 2.0f);
    EXPECT_FLOAT_EQ (value (p, "clip_mod"), 0.0f);
    EXPECT_FLOAT_EQ (value (p, "os_mode"), 2.0f);

    // And the model keeps working on what was restored.
    prepare (p, 48000.0, 256);
    const auto out = processSignal (p, makeSine (220.0, 48000.0, 4800), 256);
    for (float y : out)
        ASSERT_TRUE (std::isfinite (y));
}

// Reads a saved block back with a plain XML parse, as another tool would: id -> value text.
static std::map<juce::String, juce::String> savedValues (juce::AudioProcessor& p, int* paramsWithoutValue)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    std::map<juce::String, juce::String> values;
    *paramsWithoutValue = 0;
    // A block that does not parse leaves the map empty and the count at 0, so callers also need to
    // check the map's size or contents. If an id occurs twice, the later value replaces the
    // earlier one.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize())))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        {
            if (child->hasAttribute ("value"))
                values[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
            else
                ++*paramsWithoutValue;
        }
    return values;
}

TEST (State, DroppedOrMissingValuesKeepTheCurrentValueAndEverySaveWritesThemAll)
{
    TslCE2Processor p;
    setParameter (p, "depth", 80.0f);
    setParameter (p, "rate", 3.0f);
    // Read back from the model, so the later check compares with what the parameter really held
    // and not with the literal 3.
    const float rateBefore = value (p, "rate");
    const float mixDefault = value (p, "mix");

    // "depth" arrives as nan (dropped), "rate" and "mix" are missing, "out_gain" is set.
    restore (p, blockFromXml ("<TesselTimeState>"
                              "<PARAM id=\"depth\" value=\"nan\"/>"
                              "<PARAM id=\"out_gain\" value=\"-3\"/>"
                              "</TesselTimeState>"));
    EXPECT_FLOAT_EQ (value (p, "depth"), 80.0f);
    EXPECT_FLOAT_EQ (value (p, "rate"), rateBefore);
    EXPECT_FLOAT_EQ (value (p, "out_gain"), -3.0f);

    // Starts at -1 so that the 0 expected below can only come from savedValues having run its
    // count.
    int withoutValue = -1;
    const auto saved = savedValues (p, &withoutValue);
    EXPECT_EQ (withoutValue, 0);
    // Map keys are unique, so a parameter left out or two sharing an id would make the map smaller
    // than the parameter list.
    EXPECT_EQ (saved.size(), p.getParameters().size());
    // Fatal on failure, because at() throws when the key is absent.
    ASSERT_EQ (saved.count ("depth"), 1u);
    EXPECT_FLOAT_EQ (saved.at ("depth").getFloatValue(), 80.0f);
    ASSERT_EQ (saved.count ("mix"), 1u); // at its default, still written
    EXPECT_FLOAT_EQ (saved.at ("mix").getFloatValue(), mixDefault);

    // And what was written restores into a fresh instance exactly.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    TslCE2Processor fresh;
    restore (fresh, block);
    for (const char* id : { "depth", "rate", "out_gain", "mix" })
        EXPECT_FLOAT_EQ (value (fresh, id), value (p, id)) << id;
}

TEST (State, AParameterTheHostLeftNonFiniteIsSavedAndKeptWithItsLastFiniteValue)
{
    for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (poison);
        StandInDrive p;
        setParameter (p, "gain", 7.0f);
        setParameter (p, "in_gain", -6.0f);
        // Goes straight to the parameter, the way a host sends a normalised value, and so replaces
        // the good 7.0 and -6.0 set just before.
        p.getParameterState().getParameter ("gain")->setValueNotifyingHost (poison);
        p.getParameterState().getParameter ("in_gain")->setValueNotifyingHost (poison);

        // A save now carries the values the model goes on with.
        int withoutValue = -1;
        // Saving comes before the restore further down, so the repaired values here cannot have
        // come from an incoming block.
        const auto saved = savedValues (p, &withoutValue);
        EXPECT_EQ (withoutValue, 0);
        EXPECT_FLOAT_EQ (saved.at ("gain").getFloatValue(), 7.0f);
        EXPECT_FLOAT_EQ (saved.at ("in_gain").getFloatValue(), -6.0f);

        juce::MemoryBlock block;
        p.getStateInformation (block);
        StandInDrive fresh;
        restore (fresh, block);
        EXPECT_FLOAT_EQ (value (fresh, "gain"), 7.0f);
        EXPECT_FLOAT_EQ (value (fresh, "in_gain"), -6.0f);

        // A block that lacks them leaves them at those values, not at what the host sent.
        restore (p, blockFromXml ("<TesselState><PARAM id=\"out_gain\" value=\"-3\"/></TesselState>"));
        EXPECT_FLOAT_EQ (value (p, "gain"), 7.0f);
        EXPECT_FLOAT_EQ (value (p, "in_gain"), -6.0f);
        // The normalised value is what a host reads back, so it must have been repaired as well as
        // the raw one.
        EXPECT_TRUE (std::isfinite (p.getParameterState().getParameter ("gain")->getValue()));
    }
}
