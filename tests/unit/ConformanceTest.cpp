// Conformance of every model the factory knows: the behaviour a host relies on, whatever the
// model. A model that lands is covered here the day it lands.

#include "framework/ModuleFactory.h"
#include "framework/ModuleRegistry.h"
#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace tsl;
using namespace tsl::test;

namespace
{
class Conformance : public testing::TestWithParam<juce::String>
{
protected:
    void SetUp() override
    {
        module = createModule (GetParam());
        if (module == nullptr)
            GTEST_SKIP() << GetParam() << " is not built yet";
    }

    std::unique_ptr<BuiltInModuleBase> fresh() const { return createModule (GetParam()); }

    std::unique_ptr<BuiltInModuleBase> module;
};

// A plucked-string-like test signal: a decaying tone with a little noise, restarted regularly.
std::vector<float> testSignal (double sampleRate, int numSamples, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-0.02f, 0.02f);
    std::vector<float> x (static_cast<size_t> (numSamples));
    const int pluckLength = static_cast<int> (sampleRate * 0.25);
    for (int n = 0; n < numSamples; ++n)
    {
        const double t = (n % pluckLength) / sampleRate;
        x[static_cast<size_t> (n)] = static_cast<float> (0.6 * std::exp (-6.0 * t) * std::sin (2.0 * pi * 196.0 * t)) + noise (rng);
    }
    return x;
}

// Processes `input` on every channel in blocks whose sizes come from `nextSize`; checks every
// output sample and returns channel 0.
std::vector<float> run (juce::AudioProcessor& p, const std::vector<float>& input, int channels,
                        const std::function<int (int)>& nextSize, bool& allSane)
{
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (channels, 8192);
    juce::MidiBuffer midi;
    size_t pos = 0;
    for (int block = 0; pos < input.size(); ++block)
    {
        const int n = static_cast<int> (std::min (static_cast<size_t> (nextSize (block)), input.size() - pos));
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, input[pos + static_cast<size_t> (i)]);
        p.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float y = buffer.getSample (c, i);
                if (! std::isfinite (y) || std::abs (y) > 32.0f)
                    allSane = false;
            }
        for (int i = 0; i < n; ++i)
            out[pos + static_cast<size_t> (i)] = buffer.getSample (0, i);
        pos += static_cast<size_t> (n);
    }
    return out;
}

std::function<int (int)> fixedBlocks (int size)
{
    return [size] (int) { return size; };
}

std::function<int (int)> varyingBlocks (int maximum)
{
    return [maximum] (int block) { return 1 + (block * 7919) % maximum; };
}

std::string uriName (const testing::TestParamInfo<juce::String>& info)
{
    return info.param.fromFirstOccurrenceOf ("tsl://", false, false).toStdString();
}
} // namespace

TEST_P (Conformance, EveryRateBlockSizeAndLayoutGivesBoundedFiniteOutput)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int channels : { 1, 2 })
        {
            for (int blockSize : { 1, 64, 256, 4096, 0 })
            {
                auto p = fresh();
                const int prepared = blockSize == 0 ? 512 : blockSize;
                prepare (*p, rate, prepared, channels);
                const auto sizes = blockSize == 0 ? varyingBlocks (prepared) : fixedBlocks (blockSize);
                const int length = static_cast<int> (rate * (blockSize == 1 ? 0.05 : 0.15));

                bool sane = true;
                const auto silence = run (*p, std::vector<float> (static_cast<size_t> (length), 0.0f), channels, sizes, sane);
                const auto sound = run (*p, testSignal (rate, length), channels, sizes, sane);
                EXPECT_TRUE (sane) << rate << " Hz, " << channels << " ch, block " << blockSize;
                EXPECT_GT (peak (sound), 0.0) << "no output at " << rate << " Hz, block " << blockSize;
                p->releaseResources();
            }
        }
    }
}

TEST_P (Conformance, RecoversFromNonFiniteAndHugeInput)
{
    const double rate = 48000.0;
    const int length = 48000;
    const auto clean = testSignal (rate, length);

    auto reference = fresh();
    prepare (*reference, rate, 256);
    bool sane = true;
    const auto expected = run (*reference, clean, 2, fixedBlocks (256), sane);

    const float garbage[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e6f, -1.0e6f };

    for (float bad : garbage)
    {
        auto p = fresh();
        prepare (*p, rate, 256);
        auto dirty = clean;
        for (int i = 4800; i < 4864; ++i)
            dirty[static_cast<size_t> (i)] = bad;

        sane = true;
        const auto out = run (*p, dirty, 2, fixedBlocks (256), sane);
        EXPECT_TRUE (sane) << "burst of " << bad;

        // The wet path must come back: the last quarter second is not silent and, for a NaN or
        // infinity (zeroed at the input), close to the run without the burst.
        const double after = rms (out, 36000, 48000);
        const double wanted = rms (expected, 36000, 48000);
        EXPECT_GT (after, 0.25 * wanted) << "still silent after a burst of " << bad;
        if (! std::isfinite (bad))
            EXPECT_LT (after, 4.0 * wanted + 1.0e-6) << "burst of " << bad;
    }
}

// A bypassed model may still run its own buffer path (coupling filters, a JFET stage): a NaN
// burst from upstream must not leave that path stuck, so after the burst the bypassed output is
// finite and back to what the same model gives without the burst.
TEST_P (Conformance, BypassedOutputComesBackAfterANaNBurst)
{
    const double rate = 48000.0;
    const auto clean = testSignal (rate, 48000);
    auto dirty = clean;
    for (size_t i = 4800; i < 4864; ++i)
        dirty[i] = std::numeric_limits<float>::quiet_NaN();

    // The buffered path may sit behind a switch (a version or bypass-type choice), so the
    // defaults are tried and then every choice of every switch in turn.
    std::vector<std::pair<juce::String, float>> configurations { { {}, 0.0f } };
    for (auto* q : module->getParameters())
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (q))
            for (int index = 0; index < choice->choices.size(); ++index)
                configurations.push_back ({ choice->paramID, static_cast<float> (index) });

    for (const auto& [id, index] : configurations)
    {
        SCOPED_TRACE (id.isEmpty() ? std::string ("defaults") : (id + " = " + juce::String (index)).toStdString());
        auto runBypassed = [&, id = id, index = index] (const std::vector<float>& input) {
            auto p = fresh();
            if (id.isNotEmpty())
                setParameter (*p, id, index);
            setParameter (*p, "bypass", 1.0f);
            prepare (*p, rate, 256);
            bool sane = true;
            return run (*p, input, 2, fixedBlocks (256), sane);
        };
        const auto expected = runBypassed (clean);
        const auto out = runBypassed (dirty);

        for (size_t i = 4864; i < out.size(); ++i)
            ASSERT_TRUE (std::isfinite (out[i])) << "sample " << i;

        std::vector<float> difference (out.size());
        for (size_t i = 0; i < out.size(); ++i)
            difference[i] = out[i] - expected[i];
        const double wanted = rms (expected, 36000, 48000);
        EXPECT_GT (wanted, 0.0);
        EXPECT_LT (rms (difference, 36000, 48000), 0.05 * wanted);
    }
}

TEST_P (Conformance, EveryParameterAtItsExtremesGivesBoundedFiniteOutput)
{
    auto& params = module->getParameters();
    const auto signal = testSignal (48000.0, 9600);

    auto runWith = [&] (const std::function<void (BuiltInModuleBase&)>& setUp, const juce::String& what) {
        auto p = fresh();
        setUp (*p);
        prepare (*p, 48000.0, 256);
        bool sane = true;
        run (*p, signal, 2, fixedBlocks (256), sane);
        run (*p, signal, 2, varyingBlocks (256), sane);
        EXPECT_TRUE (sane) << what;
    };

    for (float end : { 0.0f, 1.0f })
    {
        runWith ([end] (BuiltInModuleBase& p) {
            for (auto* q : p.getParameters())
                q->setValueNotifyingHost (end);
        }, end == 0.0f ? "all at minimum" : "all at maximum");

        for (int i = 0; i < params.size(); ++i)
            runWith ([i, end] (BuiltInModuleBase& p) { p.getParameters()[i]->setValueNotifyingHost (end); },
                     params[i]->getName (64) + (end == 0.0f ? " at minimum" : " at maximum"));
    }
}

// A host can send a parameter a normalised value that is not finite (JUCE's VST3 client passes
// it on). Whatever it sends, the model goes on with the parameter's last finite value: the output
// stays finite, the reported tail stays a number, and once the host sends the old value again the
// output is what it would have been had nothing been sent. Noise at -20 dBFS goes in with the mix
// at 100 percent, so a wet path left silent (a NaN caught in a delay glide, a filter design or a
// loop, then zeroed by the output sanitiser) cannot hide behind the dry signal.
TEST_P (Conformance, NonFiniteParameterValuesFromTheHostLeaveNoTrace)
{
    const double rate = 48000.0;
    const int blockSize = 256;
    std::vector<float> noise (static_cast<size_t> (rate * 0.8));
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> uniform (-0.1732f, 0.1732f); // RMS 0.1
    for (auto& x : noise)
        x = uniform (rng);

    // Clean for 0.05 s, poisoned for the next four blocks, then back to the old value.
    const size_t poisonStart = static_cast<size_t> (rate * 0.05);
    const size_t poisonEnd = poisonStart + 4 * static_cast<size_t> (blockSize);
    const std::vector<float> before (noise.begin(), noise.begin() + static_cast<long> (poisonStart));
    const std::vector<float> during (noise.begin() + static_cast<long> (poisonStart), noise.begin() + static_cast<long> (poisonEnd));
    const std::vector<float> after (noise.begin() + static_cast<long> (poisonEnd), noise.end());

    auto makeFullyWet = [&] {
        auto p = fresh();
        setParameter (*p, "mix", 100.0f);
        prepare (*p, rate, blockSize);
        return p;
    };

    auto reference = makeFullyWet();
    bool sane = true;
    const auto expected = run (*reference, noise, 2, fixedBlocks (blockSize), sane);
    const size_t windowStart = noise.size() - static_cast<size_t> (rate * 0.2);
    const double wanted = rms (expected, windowStart);
    ASSERT_GT (wanted, 1.0e-4) << "no wet output with noise in";

    const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    juce::StringArray failures;
    const int numParameters = module->getParameters().size();
    for (int i = 0; i < numParameters; ++i)
    {
        for (float poison : poisons)
        {
            auto p = makeFullyWet();
            auto* parameter = p->getParameters()[i];
            const float oldValue = parameter->getValue();
            const juce::String what = parameter->getName (64) + " = " + juce::String (poison);

            bool finite = true;
            auto out = run (*p, before, 2, fixedBlocks (blockSize), finite);
            parameter->setValueNotifyingHost (poison);
            const auto poisoned = run (*p, during, 2, fixedBlocks (blockSize), finite);
            const bool tailIsANumber = ! std::isnan (p->getTailLengthSeconds());
            parameter->setValueNotifyingHost (oldValue);
            const auto recovered = run (*p, after, 2, fixedBlocks (blockSize), finite);
            out.insert (out.end(), poisoned.begin(), poisoned.end());
            out.insert (out.end(), recovered.begin(), recovered.end());

            std::vector<float> difference (out.size());
            for (size_t n = 0; n < out.size(); ++n)
                difference[n] = out[n] - expected[n];
            const double level = rms (out, windowStart);
            const double deviation = rms (difference, windowStart);

            if (! finite || ! tailIsANumber || level < 0.5 * wanted || deviation > 1.0e-3 * wanted)
                failures.add (what + (finite ? "" : " (non-finite output)") + (tailIsANumber ? "" : " (tail NaN)")
                              + " (level " + juce::String (toDb (level / wanted), 1) + " dB, deviation "
                              + juce::String (toDb (deviation / wanted), 1) + " dB)");
        }
    }
    EXPECT_TRUE (failures.isEmpty()) << failures.size() << " cases:\n" << failures.joinIntoString ("\n");
}

TEST_P (Conformance, ProcessBlockNeverAllocates)
{
    for (int channels : { 2, 1 })
    {
        auto p = fresh();
        prepare (*p, 48000.0, 512, channels);
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        const auto signal = testSignal (48000.0, 512);
        auto& params = p->getParameters();

        for (int round = 0; round < 24; ++round)
        {
            // Move a parameter between blocks (outside the count), as automation would; this
            // includes the oversampling choice, whose change re-prepares the model in the block.
            auto* q = params[round % params.size()];
            q->setValueNotifyingHost (std::fmod (0.37f * static_cast<float> (round + 1), 1.0f));

            const int size = round % 3 == 0 ? 512 : 1 + (round * 97) % 512;
            buffer.setSize (channels, size, false, false, true);
            for (int c = 0; c < channels; ++c)
                buffer.copyFrom (c, 0, signal.data(), size);

            AllocationCounter counter;
            p->processBlock (buffer, midi);
            ASSERT_EQ (counter.count(), 0u) << "block " << round << " after changing " << q->getName (64);
        }
    }
}

TEST_P (Conformance, SavedStateRestoresIntoAFreshInstance)
{
    auto& params = module->getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        // A legal, non-default value for each parameter (snapped to its steps and choices).
        auto* q = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (q, nullptr);
        const float wanted = std::fmod (0.29f + 0.31f * static_cast<float> (i), 1.0f);
        q->setValueNotifyingHost (q->convertTo0to1 (q->convertFrom0to1 (wanted)));
    }

    juce::MemoryBlock state;
    module->getStateInformation (state);

    auto restored = fresh();
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (restored->getParameters()[i]->getValue(), params[i]->getValue()) << params[i]->getName (64);

    // Saving the restored instance gives the same block again.
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_EQ (again, state);
}

TEST_P (Conformance, PreparingTwiceAndReleasingWork)
{
    prepare (*module, 44100.0, 128);
    prepare (*module, 96000.0, 1024);
    bool sane = true;
    run (*module, testSignal (96000.0, 9600), 2, fixedBlocks (1024), sane);
    module->releaseResources();
    module->releaseResources();
    prepare (*module, 48000.0, 256);
    const auto out = run (*module, testSignal (48000.0, 9600), 2, fixedBlocks (256), sane);
    EXPECT_TRUE (sane);
    EXPECT_GT (peak (out), 0.0);
}

INSTANTIATE_TEST_SUITE_P (AllModels, Conformance, testing::ValuesIn (getModelUris().begin(), getModelUris().end()), uriName);
