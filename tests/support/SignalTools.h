#pragma once

// Small measurement tools shared by the processing tests: test signals, levels, tone
// magnitudes by correlation, delays by cross-correlation, and a way to drive a processor in
// blocks the way a host does.

#include "dsp/BbdClockCutoff.h"
#include "dsp/BbdFilter.h"
#include "dsp/Biquad.h"
#include "dsp/DelayLine.h"
#include "framework/BuiltInModuleBase.h"
#include "framework/ModuleFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tsl::test
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> makeSine (double frequency, double sampleRate, int numSamples, double amplitude = 0.5)
{
    std::vector<float> out (static_cast<size_t> (numSamples));
    for (int n = 0; n < numSamples; ++n)
        out[static_cast<size_t> (n)] = static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * n / sampleRate));
    return out;
}

inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (to - from));
}

inline double peak (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    double p = 0.0;
    for (size_t i = from; i < to; ++i)
        p = std::max (p, std::abs (static_cast<double> (x[i])));
    return p;
}

// Amplitude of the component at `frequency` over [from, to); exact when the span holds a
// whole number of periods.
inline double toneAmplitude (const std::vector<float>& x, double frequency, double sampleRate,
                             size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double phase = 2.0 * pi * frequency * static_cast<double> (i) / sampleRate;
        re += x[i] * std::cos (phase);
        im += x[i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (to - from);
}

inline double toDb (double linear) { return 20.0 * std::log10 (std::max (linear, 1.0e-30)); }

// Level in dB of the `harmonic`-th harmonic of a tone of `fundamental` against the fundamental
// itself, over [from, to).
inline double harmonicDb (const std::vector<float>& x, double fundamental, int harmonic, double sampleRate,
                          size_t from = 0, size_t to = SIZE_MAX)
{
    return toDb (toneAmplitude (x, fundamental * harmonic, sampleRate, from, to)
                 / toneAmplitude (x, fundamental, sampleRate, from, to));
}

// Amplitude of the k-th harmonic of curve (amplitude x sin): what a static saturator makes of a
// pure tone, from one period sampled finely.
inline double curveHarmonic (const std::function<double (double)>& curve, double amplitude, int k)
{
    constexpr int points = 4096;
    double re = 0.0, im = 0.0;
    for (int n = 0; n < points; ++n)
    {
        const double theta = 2.0 * pi * n / points;
        const double y = curve (amplitude * std::sin (theta));
        re += y * std::cos (k * theta);
        im += y * std::sin (k * theta);
    }
    return 2.0 * std::hypot (re, im) / points;
}

// Scale of the stretch of x at `from` within the window at `at`, by least squares; each window is
// taken about its own mean, so slow tails (a high-pass's or DC blocker's undershoot) drop out.
inline double copyScale (const std::vector<float>& x, size_t from, size_t at, size_t width)
{
    double meanFrom = 0.0, meanAt = 0.0;
    for (size_t n = 0; n < width; ++n)
    {
        meanFrom += x[from + n];
        meanAt += x[at + n];
    }
    meanFrom /= static_cast<double> (width);
    meanAt /= static_cast<double> (width);
    double cross = 0.0, power = 0.0;
    for (size_t n = 0; n < width; ++n)
    {
        cross += (x[at + n] - meanAt) * (x[from + n] - meanFrom);
        power += (x[from + n] - meanFrom) * (x[from + n] - meanFrom);
    }
    return cross / power;
}

// Lag (in samples, 0..maxLag) at which `y` best matches `x`.
inline int bestLag (const std::vector<float>& x, const std::vector<float>& y, int maxLag)
{
    int best = 0;
    double bestValue = -1.0e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i + static_cast<size_t> (lag) < y.size() && i < x.size(); ++i)
            sum += static_cast<double> (x[i]) * y[i + static_cast<size_t> (lag)];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Two buffers of the same shape hold the same samples bit for bit; names the first that differs.
inline testing::AssertionResult sameSamples (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
        return testing::AssertionFailure() << "shape " << actual.getNumChannels() << " x " << actual.getNumSamples()
                                           << " instead of " << expected.getNumChannels() << " x " << expected.getNumSamples();
    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (actual.getSample (c, i) != expected.getSample (c, i))
                return testing::AssertionFailure() << "channel " << c << ", sample " << i << ": " << actual.getSample (c, i)
                                                   << " instead of " << expected.getSample (c, i);
    return testing::AssertionSuccess();
}

// The IDs of a processor's parameters in their order, joined by commas.
inline std::string parameterIds (const juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);
    return ids.joinIntoString (",").toStdString();
}

// Sets a parameter by its value in its own units (dB, percent, knob position, choice index).
inline void setParameter (BuiltInModuleBase& module, const juce::String& id, float value)
{
    auto* parameter = module.getParameterState().getParameter (id);
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Prepares a processor for a channel count the way a host does (layout first).
inline void prepare (juce::AudioProcessor& processor, double sampleRate, int blockSize, int channels = 2)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

// Parameter settings applied in order, each by its value in its own units.
using Settings = std::vector<std::pair<juce::String, float>>;

// A processor of type P with `settings` applied, then prepared.
template <typename P>
std::unique_ptr<P> makePrepared (const Settings& settings, double sampleRate, int blockSize = 512, int channels = 2)
{
    auto processor = std::make_unique<P>();
    for (const auto& [id, value] : settings)
        setParameter (*processor, id, value);
    prepare (*processor, sampleRate, blockSize, channels);
    return processor;
}

// The factory's model for `uri` with `settings` applied, then prepared; null for an unknown URI.
inline std::unique_ptr<BuiltInModuleBase> makePreparedModule (const juce::String& uri, const Settings& settings,
                                                              double sampleRate, int blockSize = 512, int channels = 2)
{
    auto module = createModule (uri);
    if (module == nullptr)
        return nullptr;
    for (const auto& [id, value] : settings)
        setParameter (*module, id, value);
    prepare (*module, sampleRate, blockSize, channels);
    return module;
}

// Runs a mono signal through the processor (same signal on every channel) in blocks and returns
// channel 0 of the output.
inline std::vector<float> processSignal (juce::AudioProcessor& processor, const std::vector<float>& input,
                                         int blockSize, int channels = 2)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (static_cast<size_t> (blockSize), input.size() - start));
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, input[start + static_cast<size_t> (i)]);
        processor.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            output[start + static_cast<size_t> (i)] = buffer.getSample (0, i);
    }
    return output;
}

// Runs a mono signal through a fresh factory model for `uri` with `settings` applied, prepared
// for `blockSize`; empty for an unknown URI.
inline std::vector<float> processWithModule (const juce::String& uri, const Settings& settings, const std::vector<float>& input,
                                             double sampleRate, int blockSize = 512)
{
    auto module = makePreparedModule (uri, settings, sampleRate, blockSize);
    return module != nullptr ? processSignal (*module, input, blockSize) : std::vector<float> {};
}

// Runs a stereo signal through a processor in blocks and returns both outputs.
inline std::array<std::vector<float>, 2> processPair (juce::AudioProcessor& processor, const std::vector<float>& left,
                                                      const std::vector<float>& right, int blockSize)
{
    std::array<std::vector<float>, 2> output { std::vector<float> (left.size()), std::vector<float> (left.size()) };
    const std::vector<float>* inputs[2] = { &left, &right };
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < left.size(); start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (static_cast<size_t> (blockSize), left.size() - start));
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, (*inputs[c])[start + static_cast<size_t> (i)]);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                output[static_cast<size_t> (c)][start + static_cast<size_t> (i)] = buffer.getSample (c, i);
    }
    return output;
}

// Runs a mono signal into both channels of a stereo processor and returns both outputs.
inline std::array<std::vector<float>, 2> processSignalStereo (juce::AudioProcessor& processor,
                                                              const std::vector<float>& input, int blockSize)
{
    return processPair (processor, input, input, blockSize);
}

// Delay in samples of a steady tone of `frequency` in `y`, up to a constant offset: one value
// per whole period of the tone from `from` on, from the unwrapped phase of each period against a
// fixed reference. Follows a modulated delay (chorus, vibrato) as long as it moves by less than
// half a period of the tone from one period to the next.
inline std::vector<double> demodulateDelay (const std::vector<float>& y, double frequency, double sampleRate, size_t from = 0)
{
    const double w = 2.0 * pi * frequency / sampleRate;
    const auto period = static_cast<size_t> (std::lround (sampleRate / frequency));
    std::vector<double> delays;
    double previous = 0.0, unwrapped = 0.0;
    for (size_t start = from; start + period <= y.size(); start += period)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = start; i < start + period; ++i)
        {
            re += y[i] * std::cos (w * static_cast<double> (i));
            im += y[i] * std::sin (w * static_cast<double> (i));
        }
        const double phase = std::atan2 (-re, im); // w x delay, wrapped
        if (! delays.empty())
            unwrapped += std::remainder (phase - previous, 2.0 * pi);
        else
            unwrapped = phase;
        previous = phase;
        delays.push_back (unwrapped / w);
    }
    return delays;
}

// Delay in samples of a broadband input `x` in the output `y`, one value every `hop` samples
// from `from` on: the lag within [minLag, maxLag] at which a window of `window` samples of `y`
// best matches `x`, refined between samples by a parabola through the peak. Follows a swept
// delay (chorus, vibrato) absolutely, as long as it moves little within one window; a low-pass
// in the wet path adds the position of its impulse response's peak (a sample or two for BBD
// filters in the upper audio band).
inline std::vector<double> trackDelay (const std::vector<float>& x, const std::vector<float>& y, int minLag, int maxLag,
                                       size_t from, size_t window = 512, size_t hop = 480)
{
    std::vector<double> lags;
    std::vector<double> match (static_cast<size_t> (maxLag - minLag + 1));
    for (size_t start = std::max (from, static_cast<size_t> (maxLag)); start + window <= std::min (x.size(), y.size());
         start += hop)
    {
        for (int lag = minLag; lag <= maxLag; ++lag)
        {
            double sum = 0.0;
            for (size_t i = start; i < start + window; ++i)
                sum += static_cast<double> (y[i]) * x[i - static_cast<size_t> (lag)];
            match[static_cast<size_t> (lag - minLag)] = sum;
        }
        const auto best = static_cast<size_t> (std::max_element (match.begin(), match.end()) - match.begin());
        double offset = 0.0;
        if (best > 0 && best + 1 < match.size())
        {
            const double a = match[best - 1], b = match[best], c = match[best + 1];
            const double curvature = a - 2.0 * b + c;
            offset = curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0;
        }
        lags.push_back (minLag + static_cast<double> (best) + offset);
    }
    return lags;
}

// Cycles per second of a slowly varying curve sampled `pointsPerSecond` times a second, from its
// upward crossings of its own mid-level (with hysteresis of a tenth of its swing).
inline double cycleRate (const std::vector<double>& v, double pointsPerSecond)
{
    if (v.empty())
        return 0.0;
    const auto [lo, hi] = std::minmax_element (v.begin(), v.end());
    const double mid = 0.5 * (*lo + *hi), band = 0.1 * (*hi - *lo);
    std::vector<size_t> crossings;
    bool below = v.front() < mid;
    for (size_t i = 1; i < v.size(); ++i)
    {
        if (below && v[i] > mid + band)
        {
            crossings.push_back (i);
            below = false;
        }
        else if (! below && v[i] < mid - band)
            below = true;
    }
    if (crossings.size() < 2)
        return 0.0;
    return static_cast<double> (crossings.size() - 1) * pointsPerSecond
           / static_cast<double> (crossings.back() - crossings.front());
}

// Complex response of a second-order section at `frequency`, for building the expected response
// of a whole signal path out of its parts.
inline std::complex<double> biquadResponse (const Biquad& f, double frequency, double sampleRate)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
    const auto z2 = z1 * z1;
    return (f.b0 + f.b1 * z1 + f.b2 * z2) / (1.0 + f.a1 * z1 + f.a2 * z2);
}

// Magnitude response of a second-order section at `frequency`, for comparing a measured filter
// change against the filter that a control is meant to set.
inline double biquadMagnitude (const Biquad& f, double frequency, double sampleRate)
{
    return std::abs (biquadResponse (f, frequency, sampleRate));
}

// `x` through a chain of sections in turn (the chain is copied, so the caller's keep their state).
inline std::vector<float> filterThrough (const std::vector<float>& x, std::vector<Biquad> stages)
{
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = x[i];
        for (auto& s : stages)
            v = s.process (v);
        y[i] = static_cast<float> (v);
    }
    return y;
}

// |H|^2 at `frequency` of the one-pole smoother y += (x - y) c that damps a reverb tank's loop.
inline double smootherPowerGain (double c, double frequency, double sampleRate)
{
    const double w = 2.0 * pi * frequency / sampleRate;
    const double re = 1.0 - (1.0 - c) * std::cos (w), im = (1.0 - c) * std::sin (w);
    return c * c / (re * re + im * im);
}

// Fourth-order band an octave wide around `centre`, for decay times band by band.
inline std::vector<float> octaveBand (const std::vector<float>& x, double centre, double sampleRate)
{
    std::vector<Biquad> stages (4);
    designHighPass (stages[0], sampleRate, centre / std::sqrt (2.0), 0.707);
    designHighPass (stages[1], sampleRate, centre / std::sqrt (2.0), 0.707);
    designLowPass (stages[2], sampleRate, centre * std::sqrt (2.0), 0.707);
    designLowPass (stages[3], sampleRate, centre * std::sqrt (2.0), 0.707);
    return filterThrough (x, stages);
}

// Complex response at `frequency` of a DelayLine read with readCubic at a fixed `delay`, taken
// from the line's own impulse response (the interpolator's taps and the whole delay together).
inline std::complex<double> cubicReadResponse (float delay, double frequency, double sampleRate)
{
    DelayLine line;
    const int taps = static_cast<int> (delay) + 4;
    line.setSize (taps, 8);
    std::complex<double> sum = 0.0;
    for (int n = 0; n < taps; ++n)
    {
        sum += static_cast<double> (line.readCubic (delay)) * std::polar (1.0, -2.0 * pi * frequency * n / sampleRate);
        line.write (n == 0 ? 1.0f : 0.0f);
    }
    return sum;
}

// Complex responses of the linear building blocks, for predicting a drive model's small-signal
// response from its circuit values: each block's response at `frequency`, the blocks running at
// `sampleRate`. Chains multiply; parallel branches add. (biquadResponse above is one of them.)
using Response = std::complex<double>;

inline Response unitDelay (double frequency, double sampleRate)
{
    return std::polar (1.0, -2.0 * pi * frequency / sampleRate);
}

// y = R y1 + x - x1 with R = exp(-2 pi fc / max(rate, 8000)).
inline Response dcBlockerResponse (double cutoff, double frequency, double sampleRate)
{
    const double r = std::exp (-2.0 * pi * cutoff / std::max (sampleRate, 8000.0));
    const auto z1 = unitDelay (frequency, sampleRate);
    return (1.0 - z1) / (1.0 - r * z1);
}

// An anti-aliased clipper in its linear region averages its last `order` + 1 inputs.
inline Response adaaResponse (int order, double frequency, double sampleRate)
{
    Response sum = 0.0, z = 1.0;
    for (int k = 0; k <= order; ++k, z *= unitDelay (frequency, sampleRate))
        sum += z;
    return sum / static_cast<double> (order + 1);
}

// Non-inverting op-amp stage: r1 + c1 in the gain leg; rFb, cFb and the diode pair in the
// feedback path, the diodes linearised at zero volts (their conductance isat/(n vt) each).
// Both capacitors are discretised by the bilinear transform.
struct DiodeStage
{
    double r1, c1, rFb, cFb;
    double isat = 2.52e-9, nPos = 1.75, nNeg = 1.75, vt = 0.02585;
    bool diodes = true;
};

inline Response diodeStageResponse (const DiodeStage& stage, double frequency, double sampleRate)
{
    const Response s (0.0, 2.0 * sampleRate * std::tan (pi * frequency / sampleRate));
    const double diodeConductance = stage.diodes ? stage.isat / (stage.nPos * stage.vt) + stage.isat / (stage.nNeg * stage.vt) : 0.0;
    const Response feedback = 1.0 / (1.0 / std::max (stage.rFb, 1000.0) + diodeConductance + s * stage.cFb);
    const Response gainLeg = stage.r1 + 1.0 / (s * stage.c1);
    return 1.0 + feedback / gainLeg;
}

// Measured gain of a steady sine of `amplitude` at `frequency`, over [from, to).
inline double sineGain (const std::vector<float>& out, double frequency, double amplitude, double sampleRate,
                        size_t from, size_t to)
{
    return toneAmplitude (out, frequency, sampleRate, from, to) / amplitude;
}

// Gain in dB of a quiet steady sine through a fresh factory model for `uri` with `settings`,
// measured over the half second after a quarter second of settling (whole periods for any even
// whole-hertz frequency at 48 kHz).
inline double smallSignalGainDb (const juce::String& uri, const Settings& settings, double frequency, double amplitude)
{
    constexpr double sampleRate = 48000.0;
    const auto out = processWithModule (uri, settings, makeSine (frequency, sampleRate, 36000, amplitude), sampleRate, 256);
    return toDb (sineGain (out, frequency, amplitude, sampleRate, 12000, 36000));
}

// Magnitude at `frequency` of a BBD filter tuned to `cutoff` and `q` at `sampleRate`.
inline std::complex<double> bbdFilterResponse (double sampleRate, double cutoff, double q, double frequency)
{
    BbdFilter f;
    f.prepare (sampleRate);
    f.setCutoff (cutoff, q);
    return biquadResponse (f.onePole, frequency, sampleRate) * biquadResponse (f.lowPass, frequency, sampleRate);
}

inline double bbdFilterMagnitude (double sampleRate, double cutoff, double q, double frequency)
{
    return std::abs (bbdFilterResponse (sampleRate, cutoff, q, frequency));
}

// The flanger voice's reconstruction filter, as a bucket-brigade of `stages` clocked for a delay
// of delayMs sets it.
inline std::complex<double> flangerBbdResponse (double stages, double delayMs, double frequency, double sampleRate)
{
    return bbdFilterResponse (sampleRate, bbdClockCutoff (stages, delayMs * 0.001, 0.38), 0.9, frequency);
}

// Deterministic white noise in [-amplitude, amplitude].
inline std::vector<float> makeNoise (int numSamples, double amplitude = 0.5, unsigned seed = 1)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> uniform (-amplitude, amplitude);
    std::vector<float> out (static_cast<size_t> (numSamples));
    for (auto& v : out)
        v = static_cast<float> (uniform (generator));
    return out;
}

// `burst` placed after `preRoll` samples of silence, then silence up to `total` samples: lets a
// delay's glide settle before the signal that is measured.
inline std::vector<float> afterSilence (const std::vector<float>& burst, size_t preRoll, size_t total)
{
    std::vector<float> out (std::max (total, preRoll + burst.size()), 0.0f);
    std::copy (burst.begin(), burst.end(), out.begin() + static_cast<std::ptrdiff_t> (preRoll));
    return out;
}

// Channel 0's response to a unit impulse on every input, `seconds` long from the impulse on. The
// impulse comes after `preRoll` samples of silence, in which the mix control settles.
inline std::vector<float> impulseResponse (juce::AudioProcessor& processor, double sampleRate, double seconds, size_t preRoll = 2048)
{
    const auto length = static_cast<size_t> (sampleRate * seconds);
    const auto out = processSignal (processor, afterSilence ({ 1.0f }, preRoll, preRoll + length), 4096);
    return { out.begin() + static_cast<std::ptrdiff_t> (preRoll), out.end() };
}

// Lag (in samples, 0..maxLag) at which a processor's output best matches a noise burst sent
// after a second of silence: the echo time, plus the group delay of the wet path.
inline int echoLag (juce::AudioProcessor& processor, double sampleRate, int maxLag, int blockSize = 512)
{
    const auto burst = makeNoise (2048);
    const auto preRoll = static_cast<size_t> (sampleRate);
    const auto out = processSignal (processor, afterSilence (burst, preRoll, preRoll + static_cast<size_t> (maxLag) + 4096), blockSize);
    return bestLag (burst, std::vector<float> (out.begin() + static_cast<std::ptrdiff_t> (preRoll), out.end()), maxLag);
}

// RMS of each of `count` echoes of a burst: windows of `window` samples starting `period`
// samples apart, the first at `first`.
inline std::vector<double> echoLevels (const std::vector<float>& out, size_t first, size_t period, int count, size_t window)
{
    std::vector<double> levels;
    for (int k = 0; k < count; ++k)
    {
        const size_t start = first + static_cast<size_t> (k) * period;
        levels.push_back (rms (out, start, start + window));
    }
    return levels;
}

// Gain of a processor for a steady sine at `frequency`: output amplitude on channel 0 over the
// input amplitude, measured after `settleSeconds` over a span of (nearly) whole periods.
inline double steadyGain (juce::AudioProcessor& processor, double frequency, double amplitude, double sampleRate,
                          double settleSeconds = 0.3)
{
    const double period = sampleRate / frequency;
    int periods = std::max (1, static_cast<int> (0.05 * sampleRate / period));
    while (periods < 4000 && std::abs (periods * period - std::round (periods * period)) > 0.01)
        ++periods;
    const auto span = static_cast<size_t> (std::lround (periods * period));
    const auto settle = static_cast<size_t> (settleSeconds * sampleRate);
    const auto out = processSignal (processor, makeSine (frequency, sampleRate, static_cast<int> (settle + span), amplitude), 512);
    return toneAmplitude (out, frequency, sampleRate, settle, settle + span) / amplitude;
}

// Seconds from `from` until the output's level (RMS over 10 ms windows) falls for good 60 dB
// below its loudest window after `from`: the measured decay time of a tail. Returns the
// length of what is left when the level never falls that far (the tail outlasts the signal).
inline double decaySeconds (const std::vector<float>& out, double sampleRate, size_t from = 0)
{
    const auto window = static_cast<size_t> (std::max (1.0, 0.01 * sampleRate));
    std::vector<double> levels;
    for (size_t start = from; start + window <= out.size(); start += window)
        levels.push_back (rms (out, start, start + window));
    if (levels.empty())
        return 0.0;
    const double loudest = *std::max_element (levels.begin(), levels.end());
    if (loudest <= 0.0)
        return 0.0;
    size_t last = 0;
    for (size_t k = 0; k < levels.size(); ++k)
        if (levels[k] > loudest * 1.0e-3)
            last = k + 1;
    return static_cast<double> (last * window) / sampleRate;
}

// Reverberation time (to fall 60 dB) of a decaying tail from `from` on, by Schroeder's backward
// integration of its energy: the slope of the energy decay curve fitted between -5 and -35 dB,
// extended to 60 dB. Unlike the time to a threshold, it does not depend on the tail's build-up.
inline double schroederDecaySeconds (const std::vector<float>& out, double sampleRate, size_t from = 0)
{
    if (from >= out.size())
        return 0.0;
    std::vector<double> curve (out.size() - from);
    double sum = 0.0;
    for (size_t i = out.size(); i-- > from;)
    {
        sum += static_cast<double> (out[i]) * out[i];
        curve[i - from] = sum;
    }
    if (sum <= 0.0)
        return 0.0;
    double sumT = 0.0, sumDb = 0.0, sumTT = 0.0, sumTDb = 0.0;
    int count = 0;
    for (size_t i = 0; i < curve.size(); ++i)
    {
        const double db = 10.0 * std::log10 (std::max (curve[i] / sum, 1.0e-30));
        if (db > -5.0 || db < -35.0)
            continue;
        const double t = static_cast<double> (i) / sampleRate;
        sumT += t;
        sumDb += db;
        sumTT += t * t;
        sumTDb += t * db;
        ++count;
    }
    if (count < 2)
        return 0.0;
    const double slope = (count * sumTDb - sumT * sumDb) / (count * sumTT - sumT * sumT); // dB per second
    return slope < 0.0 ? -60.0 / slope : 0.0;
}

// Decay of a reverb's wet output after a burst of noise: the time for each channel to fall 60 dB
// (the longer of the two), and the same for the part above `highHz` alone, which must fall
// with the rest (a part that rings on there is a whine). Listens for `seconds` after the burst.
struct TailMeasurement
{
    double seconds = 0.0;
    double highSeconds = 0.0;
};

inline TailMeasurement measureTail (juce::AudioProcessor& processor, double sampleRate, double seconds, double highHz = 8000.0)
{
    const auto burstLength = static_cast<size_t> (0.25 * sampleRate);
    const auto input = afterSilence (makeNoise (static_cast<int> (burstLength), 0.25), 0,
                                     burstLength + static_cast<size_t> (seconds * sampleRate));
    const auto out = processSignalStereo (processor, input, 512);

    TailMeasurement m;
    for (const auto& channel : out)
    {
        Biquad highPass;
        designHighPass (highPass, sampleRate, std::min (highHz, 0.4 * sampleRate), 0.707);
        std::vector<float> high (channel.size());
        for (size_t n = 0; n < channel.size(); ++n)
            high[n] = static_cast<float> (highPass.process (channel[n]));
        m.seconds = std::max (m.seconds, decaySeconds (channel, sampleRate, burstLength));
        m.highSeconds = std::max (m.highSeconds, decaySeconds (high, sampleRate, burstLength));
    }
    return m;
}

// A reverb's tails at settings listed by rising decay, at each rate: each measured tail longer
// than the one before and shorter than `longestSeconds`, its highs dying with the rest, and
// covered by the reported tail, though not wildly over (a host would render seconds of silence).
struct TailCase
{
    Settings settings;
    const char* name;
};

template <typename MakeProcessor>
void expectTailsRiseAndAreReported (MakeProcessor&& make, const std::vector<TailCase>& cases, const std::vector<double>& rates,
                                    double renderSeconds, double longestSeconds)
{
    for (const double fs : rates)
    {
        double previous = 0.0;
        for (const auto& c : cases)
        {
            auto p = make (c.settings, fs);
            const auto tail = measureTail (*p, fs, renderSeconds);
            EXPECT_GT (tail.seconds, previous) << c.name << " at " << fs;
            EXPECT_LT (tail.seconds, longestSeconds) << c.name << " at " << fs;
            EXPECT_LE (tail.highSeconds, tail.seconds + 0.05) << c.name << " at " << fs;
            EXPECT_GE (p->getTailLengthSeconds(), tail.seconds) << c.name << " at " << fs;
            EXPECT_LT (p->getTailLengthSeconds(), 2.0 * tail.seconds + 1.0) << c.name << " at " << fs;
            previous = tail.seconds;
        }
    }
}

// Brief dips in the level of a steady tone (RMS per `window` samples, from `from` on, against
// `steady`): how many times it falls below 1 - depth / 2 (each counted once, until it is back
// above 1 - depth / 10) and the deepest fall, as a fraction of the steady level.
inline std::pair<int, double> levelDips (const std::vector<float>& out, size_t from, size_t window, double steady, double depth)
{
    int dips = 0;
    double deepest = 0.0;
    bool inDip = false;
    for (size_t start = from; start + window <= out.size(); start += window)
    {
        const double fall = 1.0 - rms (out, start, start + window) / steady;
        deepest = std::max (deepest, fall);
        if (! inDip && fall > 0.5 * depth)
        {
            ++dips;
            inDip = true;
        }
        else if (inDip && fall < 0.1 * depth)
            inDip = false;
    }
    return { dips, deepest };
}

// Pearson correlation of two curves over their common length: +1 in step, -1 in opposition.
inline double correlation (const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min (a.size(), b.size());
    if (n == 0)
        return 0.0;
    double ma = 0.0, mb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ma += a[i];
        mb += b[i];
    }
    ma /= static_cast<double> (n);
    mb /= static_cast<double> (n);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

// Part of a cycle by which the periodic curve `b` runs ahead of `a` (b(t) = a(t + lead)), both
// sampled `pointsPerCycle` times per cycle; each curve is taken about its own mean, since a
// demodulated delay is known only up to a constant.
inline double cycleLead (const std::vector<double>& a, const std::vector<double>& b, double pointsPerCycle)
{
    const auto cycle = static_cast<size_t> (std::lround (pointsPerCycle));
    if (a.size() < 2 * cycle || b.size() < cycle)
        return 0.0;
    auto meanOf = [cycle] (const std::vector<double>& v) {
        double sum = 0.0;
        for (size_t i = 0; i < cycle; ++i)
            sum += v[i];
        return sum / static_cast<double> (cycle);
    };
    const double ma = meanOf (a), mb = meanOf (b);
    size_t best = 0;
    double bestError = 1.0e300;
    for (size_t k = 0; k < cycle; ++k)
    {
        double error = 0.0;
        for (size_t i = 0; i < cycle; ++i)
        {
            const double d = (a[i + k] - ma) - (b[i] - mb);
            error += d * d;
        }
        if (error < bestError)
        {
            bestError = error;
            best = k;
        }
    }
    return static_cast<double> (best) / pointsPerCycle;
}

// Largest output magnitude on either channel of a stereo processor fed `seconds` of silence.
inline double silentRunPeak (juce::AudioProcessor& processor, double sampleRate, double seconds = 1.0)
{
    const auto out = processSignalStereo (processor, std::vector<float> (static_cast<size_t> (seconds * sampleRate), 0.0f), 512);
    return std::max (peak (out[0]), peak (out[1]));
}

// Outputs of two fresh instances from `make`, one fed `signal` on its left input only, the other
// on its right input only: a mono-input model gives the same pair for both.
struct OneSidedRuns
{
    std::array<std::vector<float>, 2> fromLeft, fromRight;
};

template <typename MakeProcessor>
OneSidedRuns runEachInputAlone (MakeProcessor&& make, const std::vector<float>& signal)
{
    const std::vector<float> nothing (signal.size(), 0.0f);
    auto left = make();
    auto right = make();
    return { processPair (*left, signal, nothing, 512), processPair (*right, nothing, signal, 512) };
}

// A stereo sweep read from a 1 kHz tone: half a second to settle, then 2.2 cycles of a `rate` Hz
// sweep. Gives the left delay's swing in ms, its rate, how far the right channel runs ahead (in
// cycles), and the length of the run, for expectations that follow the sweep's glide.
struct StereoSweep
{
    double swingMs, rate, rightLead, seconds;
};

inline StereoSweep measureStereoSweep (juce::AudioProcessor& processor, double rate, double sampleRate)
{
    const double seconds = 0.5 + 2.2 / rate;
    const auto out = processSignalStereo (processor, makeSine (1000.0, sampleRate, static_cast<int> (seconds * sampleRate), 0.1), 512);
    const auto from = static_cast<size_t> (0.5 * sampleRate);
    const auto left = demodulateDelay (out[0], 1000.0, sampleRate, from);
    const auto right = demodulateDelay (out[1], 1000.0, sampleRate, from);
    const auto [lo, hi] = std::minmax_element (left.begin(), left.end());
    return { (*hi - *lo) / sampleRate * 1000.0, cycleRate (left, 1000.0), cycleLead (left, right, 1000.0 / rate), seconds };
}

// Frequency within [lo, hi] where a processor passes a steady tone most weakly (a comb's notch),
// found by golden-section search: each probe plays the tone long enough for the processor to
// settle and measures it over whole periods. The response must have one minimum in the range.
inline double notchFrequency (juce::AudioProcessor& processor, double sampleRate, double lo, double hi,
                              double amplitude = 0.1)
{
    const auto settle = static_cast<size_t> (0.02 * sampleRate);
    auto level = [&] (double f) {
        const auto periods = std::max (8.0, std::ceil (0.05 * f));
        const auto measured = static_cast<size_t> (std::lround (periods * sampleRate / f));
        const auto out = processSignal (processor, makeSine (f, sampleRate, static_cast<int> (settle + measured), amplitude), 256);
        return toneAmplitude (out, f, sampleRate, settle, settle + measured);
    };
    const double g = 0.5 * (std::sqrt (5.0) - 1.0);
    double a = lo, b = hi;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = level (c), fd = level (d);
    while (b - a > 1.0e-4 * (hi - lo))
    {
        if (fc < fd)
        {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = level (c);
        }
        else
        {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = level (d);
        }
    }
    return 0.5 * (a + b);
}

// Delay in ms of a bucket-brigade sweep at an LFO phase: a triangle (bottom at phase 0) moves the
// clock linearly between the clocks of the two end delays, and the delay follows 1 / clock.
inline double bbdSweepMs (double phase, double longMs, double shortMs)
{
    const double tri = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    return 1.0 / (1.0 / longMs + (1.0 / shortMs - 1.0 / longMs) * 0.5 * (tri + 1.0));
}

// Swing (largest minus smallest, in ms) of a delay that glides with a 15 ms time constant towards
// targetMs (phase) while the phase runs at `rate` Hz from 0, as demodulating a 1 kHz tone sees it
// (one value per 1 ms period) over [fromSeconds, seconds).
inline double glidedSwingMs (const std::function<double (double)>& targetMs, double rate, double sampleRate,
                             double fromSeconds, double seconds)
{
    const double k = 1.0 - std::exp (-1.0 / (0.015 * sampleRate));
    const auto period = static_cast<size_t> (std::lround (sampleRate / 1000.0));
    const auto from = static_cast<size_t> (fromSeconds * sampleRate), total = static_cast<size_t> (seconds * sampleRate);
    double phase = 0.0, delay = targetMs (0.0), sum = 0.0, lo = 1.0e300, hi = -1.0e300;
    for (size_t n = 0; n < total; ++n)
    {
        phase += rate / sampleRate;
        if (phase >= 1.0)
            phase -= 1.0;
        delay += (targetMs (phase) - delay) * k;
        if (n < from)
            continue;
        sum += delay;
        if ((n - from + 1) % period == 0)
        {
            lo = std::min (lo, sum / static_cast<double> (period));
            hi = std::max (hi, sum / static_cast<double> (period));
            sum = 0.0;
        }
    }
    return hi - lo;
}
} // namespace tsl::test
