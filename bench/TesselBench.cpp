// Measures, for every model the factory knows, the CPU time that one second of 48 kHz stereo
// audio costs, processed in 256-sample blocks on a guitar-like signal. Thread CPU time, the best
// of several runs (the best is the figure least disturbed by other work on a shared machine).
// Drive models are measured at each oversampling factor, or with --default only at their default.
//
//   tessel_bench [--default] [--runs N] [filter [id=value ...]]
//     filter: a substring of the model URI, e.g. "808"; each id=value sets a parameter, in its
//     own units, on the models that have it (e.g. "rate=6.5 width=100").
//   tessel_bench --render DIR [filter [id=value ...]]
//   tessel_bench --against DIR [filter [id=value ...]]
//     Instead of timing, --render writes each model's output for the same signal (one fresh
//     instance, default oversampling, stereo interleaved floats) to DIR/<model>.raw, and --against
//     prints how far today's output lies from such a file: the largest sample difference in dB
//     against the file's peak. Rendering with two builds checks that a speed-up left the sound alone.
//
// bench/compare.sh runs two builds of this program side by side.

#include "framework/ModuleFactory.h"
#include "framework/ModuleRegistry.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <ctime>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double secondsPerRun = 2.0;
int runs = 5;

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double> (ts.tv_sec) + 1.0e-9 * static_cast<double> (ts.tv_nsec);
}

// Plucked notes: a decaying fundamental with a few harmonics, a new note every 300 ms, plus a
// little noise, as a guitar's pickup would deliver it.
std::vector<float> guitarLikeSignal (int numSamples)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-0.003f, 0.003f);
    const double notes[] = { 82.4, 110.0, 146.8, 196.0, 246.9, 329.6 };
    const int noteLength = static_cast<int> (0.3 * sampleRate);
    std::vector<float> x (static_cast<size_t> (numSamples));
    for (int n = 0; n < numSamples; ++n)
    {
        const double f = notes[(n / noteLength) % 6];
        const double t = (n % noteLength) / sampleRate;
        double v = 0.0;
        for (int h = 1; h <= 4; ++h)
            v += std::sin (2.0 * M_PI * f * h * t) / h;
        x[static_cast<size_t> (n)] = static_cast<float> (0.4 * std::exp (-5.0 * t) * v) + noise (rng);
    }
    return x;
}

std::unique_ptr<tsl::BuiltInModuleBase> makePreparedModule (const juce::String& uri, int oversamplingIndex, const juce::StringArray& settings)
{
    auto module = tsl::createModule (uri);
    for (const auto& setting : settings)
        if (auto* p = module->getParameterState().getParameter (setting.upToFirstOccurrenceOf ("=", false, false)))
            p->setValueNotifyingHost (p->convertTo0to1 (setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue()));
    if (oversamplingIndex >= 0)
        if (auto* os = module->getParameterState().getParameter ("os_mode"))
            os->setValueNotifyingHost (os->convertTo0to1 (static_cast<float> (oversamplingIndex)));

    module->setRateAndBufferSizeDetails (sampleRate, blockSize);
    module->prepareToPlay (sampleRate, blockSize);
    return module;
}

// One pass of the signal through a fresh instance; both output channels, interleaved.
std::vector<float> render (const juce::String& uri, const std::vector<float>& signal, const juce::StringArray& settings)
{
    auto module = makePreparedModule (uri, -1, settings);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (size_t pos = 0; pos + blockSize <= signal.size(); pos += blockSize)
    {
        buffer.copyFrom (0, 0, signal.data() + pos, blockSize);
        buffer.copyFrom (1, 0, signal.data() + pos, blockSize);
        module->processBlock (buffer, midi);
        for (int n = 0; n < blockSize; ++n)
            for (int c = 0; c < 2; ++c)
                out.push_back (buffer.getSample (c, n));
    }
    return out;
}

double cpuPerAudioSecond (const juce::String& uri, int oversamplingIndex, const std::vector<float>& signal,
                          const juce::StringArray& settings)
{
    auto module = makePreparedModule (uri, oversamplingIndex, settings);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    double best = 1.0e9;
    for (int run = 0; run < runs; ++run)
    {
        const double start = threadCpuSeconds();
        for (size_t pos = 0; pos + blockSize <= signal.size(); pos += blockSize)
        {
            buffer.copyFrom (0, 0, signal.data() + pos, blockSize);
            buffer.copyFrom (1, 0, signal.data() + pos, blockSize);
            module->processBlock (buffer, midi);
        }
        best = std::min (best, (threadCpuSeconds() - start) / secondsPerRun);
    }
    return best;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String filter;
    juce::StringArray settings;
    bool defaultOnly = false;
    juce::File renderDirectory;
    bool writeRenders = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--default")
            defaultOnly = true;
        else if (arg == "--runs" && i + 1 < argc)
            runs = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if ((arg == "--render" || arg == "--against") && i + 1 < argc)
        {
            renderDirectory = juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]));
            writeRenders = arg == "--render";
        }
        else if (arg.containsChar ('='))
            settings.add (arg);
        else
            filter = arg;
    }
    const auto signal = guitarLikeSignal (static_cast<int> (secondsPerRun * sampleRate));

    if (renderDirectory != juce::File())
    {
        renderDirectory.createDirectory();
        for (const auto& uri : tsl::getModelUris())
        {
            if (filter.isNotEmpty() && ! uri.contains (filter))
                continue;
            const auto out = render (uri, signal, settings);
            const auto file = renderDirectory.getChildFile (uri.fromFirstOccurrenceOf ("://", false, false) + ".raw");
            if (writeRenders)
            {
                file.replaceWithData (out.data(), out.size() * sizeof (float));
                std::printf ("%-22s written to %s\n", uri.toRawUTF8(), file.getFullPathName().toRawUTF8());
                continue;
            }
            juce::MemoryBlock stored;
            if (! file.loadFileAsData (stored) || stored.getSize() != out.size() * sizeof (float))
            {
                std::printf ("%-22s no matching render in %s\n", uri.toRawUTF8(), renderDirectory.getFullPathName().toRawUTF8());
                continue;
            }
            const auto* reference = static_cast<const float*> (stored.getData());
            double peak = 0.0, largestDifference = 0.0;
            for (size_t n = 0; n < out.size(); ++n)
            {
                peak = std::max (peak, std::abs (static_cast<double> (reference[n])));
                largestDifference = std::max (largestDifference, std::abs (static_cast<double> (out[n]) - reference[n]));
            }
            const double db = largestDifference > 0.0 ? 20.0 * std::log10 (largestDifference / peak) : -HUGE_VAL;
            std::printf ("%-22s peak %.4f, largest difference %.1f dB\n", uri.toRawUTF8(), peak, db);
        }
        return 0;
    }

    std::printf ("%-22s %-6s %14s %10s\n", "model", "config", "cpu s/audio s", "% of core");
    for (const auto& uri : tsl::getModelUris())
    {
        if (filter.isNotEmpty() && ! uri.contains (filter))
            continue;
        auto probe = tsl::createModule (uri);
        if (probe == nullptr)
            continue;

        const bool drive = probe->hasOversamplingControl();
        std::vector<int> indices { -1 };
        if (drive)
        {
            auto* os = probe->getParameterState().getParameter ("os_mode");
            indices = defaultOnly && os != nullptr
                          ? std::vector<int> { juce::roundToInt (os->convertFrom0to1 (os->getDefaultValue())) }
                          : std::vector<int> { 0, 1, 2 };
        }
        for (int index : indices)
        {
            const double cost = cpuPerAudioSecond (uri, index, signal, settings);
            const char* config = index < 0 ? "-" : (index == 0 ? "2x" : (index == 1 ? "4x" : "8x"));
            std::printf ("%-22s %-6s %14.5f %9.2f%%\n", uri.toRawUTF8(), config, cost, 100.0 * cost);
            std::fflush (stdout);
        }
    }
    return 0;
}
