/*
 * Drives StandInDrive with known signals to pin down what the shared base does around a model's
 * own sample function. The base trims and oversamples the input, runs the model, sanitises its
 * output, brings it back to the host rate and mixes it with the untrimmed dry signal. Tests swap
 * in a shape function to see or alter what the model handles, and read its counters and recorded
 * rates to see when the base calls it. Prepare has to come before processing, since a block sent
 * earlier passes through unchanged.
 */
#include "dsp/SampleSanitizer.h"
#include "support/StandInModels.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tsl;
using namespace tsl::test;

namespace
{
juce::AudioBuffer<float> sineBuffer (int channels, int length, int offset = 0)
{
    juce::AudioBuffer<float> b (channels, length);
    // Each channel is shifted by one radian per index, so swapped or merged channels would not
    // compare equal.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, 0.5f * std::sin (0.05f * static_cast<float> (i + offset) + static_cast<float> (c)));
    return b;
}

// Processes the buffer in place, in steps of blockSize, which must be positive for the loop to
// advance. The last block may be shorter: 1000 samples in steps of 300 give 300, 300, 300 and 100.
void processInBlocks (juce::AudioProcessor& p, juce::AudioBuffer<float>& all, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < all.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, all.getNumSamples() - start);
        // Refers to the caller's samples without copying them, so the results land directly in the
        // whole buffer.
        juce::AudioBuffer<float> view (all.getArrayOfWritePointers(), all.getNumChannels(), start, n);
        p.processBlock (view, midi);
    }
}
} // namespace

TEST (PedalProcessorBase, SharedParametersFollowTheModelsOwnInOrder)
{
    StandInDrive p;
    // A parameter's position is its JUCE index, so inserting one before the end shifts those that
    // follow.
    EXPECT_EQ (parameterIds (p), "gain,bypass,in_gain,out_gain,mix,os_mode");
    EXPECT_EQ (p.getParameterState().state.getType().toString(), "TesselState");

    // The default oversampling choice is clamped into the three choices.
    for (auto [requested, expected] : { std::pair { 5, "8x" }, { -1, "2x" }, { 1, "4x" } })
    {
        // Index 5 is limited to 2 and -1 to 0, while 1 is in range and stays as it is.
        StandInDrive q (requested);
        auto* os = dynamic_cast<juce::AudioParameterChoice*> (q.getParameterState().getParameter ("os_mode"));
        EXPECT_EQ (os->getCurrentChoiceName(), juce::String (expected)) << requested;
    }

    // Half-percent mix steps are real values.
    setParameter (p, "mix", 37.5f);
    EXPECT_FLOAT_EQ (p.getParameterState().getRawParameterValue ("mix")->load(), 37.5f);
}

TEST (PedalProcessorBase, HostFacingConstants)
{
    StandInDrive p (1, {});
    EXPECT_EQ (p.getModuleUri(), "tsl://standin"); // derived from the name when none is given
    EXPECT_EQ (p.getName(), "Stand In");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // An index beyond the single program must still return its name.
    EXPECT_EQ (p.getProgramName (7), "Default");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.02);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_TRUE (p.hasOversamplingControl());

    juce::PluginDescription d;
    p.fillInPluginDescription (d);
    EXPECT_EQ (d.name, "Stand In"); // not in the catalogue: the module name
    EXPECT_EQ (d.category, "Overdrive");
}

TEST (PedalProcessorBase, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    StandInDrive p;
    auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    // checkBusesLayoutSupported is the public route to the processor's own layout rule, which JUCE
    // declares protected.
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (mono, mono)));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (stereo, stereo)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (mono, stereo)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (stereo, mono)));
    // Input and output match here, so it is the channel count of three that must be refused.
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR())));
}

TEST (PedalProcessorBase, BlockBeforePrepareChangesNothing)
{
    StandInDrive p;
    auto buffer = sineBuffer (2, 128);
    // Copying a buffer that owns its samples copies the samples too, so processing in place leaves
    // this one alone.
    const auto original = buffer;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    ASSERT_TRUE (sameSamples (buffer, original));
    EXPECT_EQ (p.getInputLevel(), 0.0f);
    EXPECT_EQ (p.getOutputLevel(), 0.0f);
    EXPECT_EQ (p.updateCalls, 0);
}

TEST (PedalProcessorBase, ABlockLongerThanPreparedIsProcessedInChunks)
{
    StandInDrive whole, split;
    // A curved shape makes the output depend on the exact level reaching the model. Both
    // processors get the same one, so only the block division differs.
    whole.shape = split.shape = [] (int, double x) { return std::tanh (3.0 * x); };
    prepare (whole, 48000.0, 256);
    prepare (split, 48000.0, 256);

    auto a = sineBuffer (2, 1000);
    auto b = a;
    processInBlocks (whole, a, 1000); // longer than prepared
    // Blocks of 250 fit the prepared 256, so this is the ordinary path. Identical samples mean
    // that filters and ramps carry on across the inner chunk borders of the long block.
    processInBlocks (split, b, 250);

    ASSERT_TRUE (sameSamples (a, b));
    EXPECT_GT (whole.getOutputLevel(), 0.1f);
    EXPECT_EQ (whole.updateCalls, 1); // still one block to the model's update hook
}

TEST (PedalProcessorBase, PreparationFloorsTheRateAndCallsTheModelAtTheOversampledRate)
{
    StandInDrive p;
    // The rate of 4000 is raised to 8000, and the default factor of 4 then gives 32000.
    prepare (p, 4000.0, 32);
    EXPECT_DOUBLE_EQ (p.lastBaseRate, 8000.0);
    EXPECT_DOUBLE_EQ (p.lastOversampledRate, 32000.0);
    EXPECT_EQ (p.lastChannels, 2);

    // The trims ramp over floor(0.015 x 8000) = 120 samples: a -12 dB output trim set before the
    // first block is reached after 120 samples and not much earlier.
    setParameter (p, "out_gain", -12.0f);
    std::vector<float> dc (400, 1.0f);
    const auto out = processSignal (p, dc, 64);
    // About 0.251. Sample 60 is half way through the ramp and must still be above 0.45, while
    // sample 300 is well past its end.
    const double target = std::pow (10.0, -12.0 / 20.0);
    EXPECT_NEAR (out[300], target, 0.01);
    EXPECT_GT (out[60], target + 0.2);
}

TEST (PedalProcessorBase, ChangingOversamplingRepreparesTheModelAndReportsNewLatency)
{
    StandInDrive p;
    prepare (p, 48000.0, 256);
    const int latency4x = p.getLatencySamples();
    EXPECT_GT (latency4x, 0);
    const int prepares = p.prepareCalls;

    // The value is the choice index, so 2 selects 8x.
    setParameter (p, "os_mode", 2.0f);
    auto buffer = sineBuffer (2, 256);
    juce::MidiBuffer midi;
    // Taken after the parameter change but before the block, so the difference counts that block
    // alone: 2 channels x 256 samples x 8 = 4096 calls.
    const long before = p.sampleCalls;
    p.processBlock (buffer, midi);

    EXPECT_EQ (p.prepareCalls, prepares + 1);
    EXPECT_DOUBLE_EQ (p.lastOversampledRate, 8 * 48000.0);
    EXPECT_DOUBLE_EQ (p.updateRate, 8 * 48000.0);
    EXPECT_EQ (p.sampleCalls - before, 2 * 256 * 8); // processed at 8x in that very block
    EXPECT_GT (p.getLatencySamples(), latency4x);

    // The reported latency is the oversampler's own delay: an impulse through an identity model
    // at full wet arrives that many samples late.
    StandInDrive q;
    prepare (q, 48000.0, 512);
    std::vector<float> impulse (512, 0.0f);
    impulse[10] = 1.0f;
    // Three blocks are 1536 samples, more than the 0.015 x 48000 = 720 a trim ramp takes.
    for (int i = 0; i < 3; ++i)
        processSignal (q, std::vector<float> (512, 0.0f), 512); // let the smoothers settle
    const auto response = processSignal (q, impulse, 512);
    // Compares magnitudes, because the oversampling filters spread the impulse into a ripple with
    // negative parts. The impulse went in at sample 10, so that is subtracted to get the delay.
    const auto peakAt = std::max_element (response.begin(), response.end(), [] (float x, float y) { return std::abs (x) < std::abs (y); }) - response.begin();
    EXPECT_NEAR (static_cast<double> (peakAt - 10), q.getLatencySamples(), 2.0);
}

TEST (PedalProcessorBase, BypassPassesAudioUntouchedButStillUpdatesTheModel)
{
    StandInDrive p;
    p.shape = [] (int, double x) { return 2.0 * x; };
    prepare (p, 48000.0, 256);
    setParameter (p, "bypass", 1.0f);

    auto buffer = sineBuffer (2, 256);
    const auto original = buffer;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    ASSERT_TRUE (sameSamples (buffer, original));
    // Nothing changes the signal in bypass, so both meters must show the same level even though
    // the model's shape would double it.
    EXPECT_EQ (p.getOutputLevel(), p.getInputLevel());
    EXPECT_EQ (p.updateCalls, 1);
    EXPECT_EQ (p.sampleCalls, 0);

    // A model with a bypass path of its own gets the base-rate samples, sanitised.
    p.bypassShape = [] (int, double x) { return x > 0.4 ? std::numeric_limits<double>::quiet_NaN() : 40.0 * x; };
    buffer = original;
    p.processBlock (buffer, midi);
    for (int i = 0; i < 256; ++i)
    {
        const float x = original.getSample (0, i);
        const float y = buffer.getSample (0, i);
        if (x > 0.4f)
            EXPECT_EQ (y, 0.0f);
        else
            EXPECT_FLOAT_EQ (y, static_cast<float> (sanitizeSample (40.0 * x)));
    }
}

TEST (PedalProcessorBase, TrimsAndMixActWhereTheyShould)
{
    StandInDrive p;
    double largestSeen = 0.0;
    p.shape = [&] (int, double x) {
        // Records the loudest sample the model receives, which shows the input trim from the
        // inside.
        largestSeen = std::max (largestSeen, std::abs (x));
        return x;
    };
    prepare (p, 48000.0, 480);
    setParameter (p, "in_gain", -12.0f);
    setParameter (p, "mix", 0.0f);

    // One second at 1000 Hz is a whole number of cycles, so the second pass continues the first
    // without a jump.
    const auto input = makeSine (1000.0, 48000.0, 48000, 0.5);
    processSignal (p, input, 480); // let the trims and mix finish their first ramps
    // Forgets the louder samples the model saw while the input trim was still ramping down.
    largestSeen = 0.0;
    const auto out = processSignal (p, input, 480);

    // Mix 0: the untrimmed dry input comes out unchanged while the model still runs on the
    // trimmed input.
    for (size_t i = 24000; i < 24480; ++i)
        ASSERT_NEAR (out[i], input[i], 1.0e-6);
    // -12 dB is a factor of 10^-0.6, about 0.251, so the peak of 0.5 must reach the model as about
    // 0.126.
    EXPECT_NEAR (largestSeen, 0.5 * std::pow (10.0, -0.6), 0.02);
}

TEST (PedalProcessorBase, ModelOutputIsSanitisedBeforeDownsampling)
{
    StandInDrive nanModel, loudModel;
    nanModel.shape = [] (int, double) { return std::numeric_limits<double>::quiet_NaN(); };
    loudModel.shape = [] (int, double) { return 40.0; };
    prepare (nanModel, 48000.0, 256);
    prepare (loudModel, 48000.0, 256);

    const auto input = makeSine (440.0, 48000.0, 4800);
    const auto silent = processSignal (nanModel, input, 256);
    const auto loud = processSignal (loudModel, input, 256);
    // Exactly zero, because each NaN is replaced before it can enter the downsampler's filter
    // memory.
    EXPECT_EQ (peak (silent), 0.0);
    // Reads the last sample, by which time the filters have settled on the constant level.
    EXPECT_NEAR (loud.back(), 32.0, 0.05); // clamped to 32 before the downsampler, not after
}

TEST (PedalProcessorBase, NonFiniteInputDoesNotLatchSilence)
{
    StandInDrive p;
    p.shape = [] (int, double x) { return x; };
    prepare (p, 48000.0, 256);
    auto input = makeSine (440.0, 48000.0, 9600);
    input[1000] = std::numeric_limits<float>::quiet_NaN();
    input[1001] = std::numeric_limits<float>::infinity();
    const auto out = processSignal (p, input, 256);
    for (float y : out)
        ASSERT_TRUE (std::isfinite (y));
    // Within a few milliseconds of the burst the output follows the input again.
    EXPECT_NEAR (rms (out, 2000, 9600), rms (input, 2000, 9600), 0.01);
}
