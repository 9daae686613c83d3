/*
 * Drives the shared processing of the time-effect base through StandInTime, whose wet path is a
 * callback that each test can replace and whose counters show which hooks ran. With a known wet
 * function the output can be worked out by hand, which pins down the mix, trims, metering, bypass
 * and the handling of bad samples. Parameter changes made after prepare are ramped, so tests of
 * steady levels go through settledBlock, while the ramp test looks at the samples in between. The
 * last test needs no audio and checks the tail formula directly.
 */
#include "support/StandInModels.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tsl;
using namespace tsl::test;

namespace
{
// Runs enough constant-input blocks for every ramp to finish, then one block of `value`.
juce::AudioBuffer<float> settledBlock (StandInTime& p, int channels, float value, int length = 256)
{
    juce::AudioBuffer<float> b (channels, length);
    juce::MidiBuffer midi;
    // Ten blocks of the default 256 samples are 2560 samples, about 53 ms at 48 kHz, well past the
    // 15 ms mix ramp. A much shorter length would need more rounds.
    for (int i = 0; i < 10; ++i)
    {
        // processBlock works in place, so the buffer holds output after each round and must be
        // refilled to keep the input constant.
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
        p.processBlock (b, midi);
    }
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
    p.processBlock (b, midi);
    return b;
}
} // namespace

TEST (TimeEffectBase, SharedParametersAndConstants)
{
    StandInTime p;
    // Compares one joined string, so a change of order fails just as a missing id does.
    EXPECT_EQ (parameterIds (p), "kill_dry,bypass,in_gain,out_gain,mix");
    EXPECT_EQ (p.getParameterState().getParameter ("mix")->getName (16), "Mix");
    EXPECT_FLOAT_EQ (p.getParameterState().getRawParameterValue ("mix")->load(), 40.0f);
    EXPECT_EQ (p.getParameterState().state.getType().toString(), "TesselTimeState");
    EXPECT_FALSE (p.hasOversamplingControl());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 3.0);
    EXPECT_EQ (p.getProgramName (0), "Default");
}

TEST (TimeEffectBase, BlockBeforePrepareLeavesAudioAndModelAlone)
{
    StandInTime p;
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    // A single non-zero sample is enough to tell untouched audio from a cleared buffer.
    b.setSample (0, 3, 0.5f);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    EXPECT_EQ (b.getSample (0, 3), 0.5f);
    EXPECT_EQ (p.updateCalls, 0);
    EXPECT_EQ (p.getInputLevel(), 0.0f);
}

TEST (TimeEffectBase, PrepareFloorsBlockSizeAndRampsOverFifteenMilliseconds)
{
    StandInTime p;
    p.wet = [] (float& l, float& r) { l = r = 0.0f; };
    // Asks for blocks of 32, below the floor, so the model must be prepared for 64.
    prepare (p, 44100.0, 32);
    EXPECT_DOUBLE_EQ (p.preparedRate, 44100.0);
    EXPECT_EQ (p.preparedBlock, 64);

    // Mix starts at 0.4 and ramps to the parameter's 100 % in 661 samples: with a silent wet
    // path the dry share falls from 0.6 to 0 over exactly that span.
    setParameter (p, "mix", 100.0f);
    // The input is 1.0 and the wet path silent, so each output sample is the dry share itself. It
    // falls by 0.6 / 661, about 0.0009, per sample: the 0.002 tolerance allows for a first step
    // already taken, and sample 655 is still about 0.005 above zero.
    const auto out = processSignal (p, std::vector<float> (1000, 1.0f), 1000);
    EXPECT_NEAR (out[0], 0.6f, 0.002f);
    EXPECT_GT (out[655], 0.0f);
    EXPECT_EQ (out[661], 0.0f);
}

TEST (TimeEffectBase, MixLawWithAndWithoutKillDry)
{
    struct Case
    {
        bool killDry;
        float mixPercent;
        float beforeTrim; // for dry input 0.5 and a wet path of 3 x the trimmed input
    };
    const Case cases[] = {
        { false, 100.0f, 1.5f }, // wet only
        { false, 0.0f, 0.5f },   // dry only, untrimmed by the input trim
        { false, 50.0f, 1.0f },  // half of each
        { true, 0.0f, 1.5f },    // kill-dry ignores the mix
    };
    // About 0.251, so the wet-only case is expected at 1.5 x 0.251 = 0.377.
    const float outputTrim = std::pow (10.0f, -12.0f / 20.0f);

    for (const auto& c : cases)
    {
        StandInTime p;
        p.wet = [] (float& l, float& r) { l *= 3.0f; r *= 3.0f; };
        prepare (p, 48000.0, 256);
        setParameter (p, "kill_dry", c.killDry ? 1.0f : 0.0f);
        setParameter (p, "mix", c.mixPercent);
        setParameter (p, "out_gain", -12.0f);
        const auto b = settledBlock (p, 2, 0.5f);
        // At 50 % the sum before the trim is 0.5 x 0.5 + 0.5 x 1.5 = 1.0. The level is constant by
        // now, so the sample index does not matter.
        EXPECT_NEAR (b.getSample (1, 100), c.beforeTrim * outputTrim, 1.0e-5) << "kill " << c.killDry << " mix " << c.mixPercent;
        EXPECT_GT (p.updateCalls, 0);
    }
}

TEST (TimeEffectBase, MonoFeedsBothSidesWritesLeftAndMetersBoth)
{
    StandInTime p;
    // Only the right side is scaled, giving 0.2 left and 0.8 right, so the two outputs can be told
    // apart in the checks below.
    p.wet = [] (float& l, float& r) { r = 4.0f * r; };
    prepare (p, 48000.0, 256, 1);
    setParameter (p, "mix", 100.0f);
    const auto b = settledBlock (p, 1, 0.2f);
    EXPECT_FLOAT_EQ (p.lastLeftIn, 0.2f);
    EXPECT_FLOAT_EQ (p.lastRightIn, 0.2f);
    EXPECT_NEAR (b.getSample (0, 10), 0.2f, 1.0e-6);
    EXPECT_NEAR (p.getOutputLevel(), 0.8f, 1.0e-6); // the unwritten right output still counts
}

TEST (TimeEffectBase, BypassIsBitIdenticalAndCallsNoHook)
{
    StandInTime p;
    prepare (p, 48000.0, 256);
    // No settling block follows, so the first block after the switch must already be
    // bit-identical, with no fade.
    setParameter (p, "bypass", 1.0f);
    auto b = juce::AudioBuffer<float> (2, 256);
    for (int i = 0; i < 256; ++i)
        b.setSample (0, i, std::sin (0.1f * i)), b.setSample (1, i, 0.3f);
    const auto original = b;
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    ASSERT_TRUE (sameSamples (b, original));
    EXPECT_EQ (p.updateCalls, 0);
    EXPECT_EQ (p.getOutputLevel(), p.getInputLevel());
}

TEST (TimeEffectBase, LongBlocksExtraChannelsAndBadWetSamples)
{
    StandInTime p;
    int calls = 0;
    p.wet = [&] (float& l, float& r) {
        ++calls;
        l = 100.0f;
        r = std::numeric_limits<float>::quiet_NaN();
    };
    prepare (p, 48000.0, 512);
    // Removes the dry share, so the output shows just what becomes of the wet samples: 100 is
    // limited to 32 and NaN turns into 0.
    setParameter (p, "kill_dry", 1.0f);

    juce::AudioBuffer<float> b (4, 4096);
    b.clear();
    // The other samples are silent, so an input level of 0.9 can only come from this fourth
    // channel.
    b.setSample (3, 7, 0.9f);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);

    EXPECT_EQ (calls, 4096); // all of a block longer than prepared
    EXPECT_EQ (b.getSample (0, 4095), 32.0f);
    EXPECT_EQ (b.getSample (1, 4095), 0.0f);
    EXPECT_EQ (b.getSample (3, 7), 0.9f); // channels beyond the pair are untouched...
    EXPECT_FLOAT_EQ (p.getInputLevel(), 0.9f); // ...but count towards the input meter
    EXPECT_FLOAT_EQ (p.getOutputLevel(), 32.0f);
}

TEST (TimeEffectBase, NonFiniteInputNeverReachesTheModel)
{
    StandInTime p;
    float worst = 0.0f;
    p.wet = [&] (float& l, float& r) {
        if (! std::isfinite (l) || ! std::isfinite (r))
            worst = 1.0f;
    };
    prepare (p, 48000.0, 64);
    auto input = makeSine (440.0, 48000.0, 256);
    // Both bad samples fall in the first of four blocks of 64, so the later blocks would reveal a
    // model still carrying them in its state.
    input[30] = std::numeric_limits<float>::quiet_NaN();
    input[31] = -std::numeric_limits<float>::infinity();
    const auto out = processSignal (p, input, 64);
    EXPECT_EQ (worst, 0.0f);
    for (float y : out)
        ASSERT_TRUE (std::isfinite (y));
}

TEST (TimeEffectBase, ReleaseCallsTheResetHook)
{
    StandInTime p;
    prepare (p, 48000.0, 64);
    p.releaseResources();
    // Exactly one call over prepare and release together, so prepare must not add to the count.
    EXPECT_EQ (p.resetCalls, 1);
}

TEST (TimeEffectBase, FeedbackTailCoversSixtyDecibelsAndGoesInfiniteAtUnity)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Row { double period, gain, extra, atLeast, atMost; };
    // The bounds are passes times period plus extra. At gain 0.9 a pass loses about 0.915 dB, so
    // 60 dB takes about 65.6 passes, or 6.76 s with a period of 0.1 s and 0.2 s extra; the upper
    // bound leaves two passes of slack. At 0.9999 the same sum would give over 130000 s, yet
    // infinity is expected.
    const Row rows[] = {
        { 0.5, 0.5, 0.0, 0.5 * 10.0, 0.5 * 12.0 },    // -6 dB a pass: ten passes to -60 dB
        { 0.1, 0.9, 0.2, 0.1 * 65.6 + 0.2, 0.1 * 67.6 + 0.2 },
        { 0.3, 0.0, 0.0, 0.3, 0.6 },                  // no feedback: the signal passes once
        { 0.3, -0.5, 0.0, 0.3 * 10.0, 0.3 * 12.0 },   // an inverting loop decays the same
        { 0.3, 1.0, 0.0, inf, inf },
        { 0.3, 1.2, 0.0, inf, inf },
        { 2.0, 0.9999, 0.0, inf, inf },               // would outlast any render: infinite
        { std::nan (""), 0.5, 0.0, 0.0, 0.0 },
    };
    for (const auto& r : rows)
    {
        const double t = StandInTime::feedbackTailSeconds (r.period, r.gain, r.extra);
        // With both bounds infinite only an infinite result passes the pair, and a NaN result
        // fails in each row.
        EXPECT_GE (t, r.atLeast) << r.period << " s at gain " << r.gain;
        EXPECT_LE (t, r.atMost) << r.period << " s at gain " << r.gain;
    }
}
