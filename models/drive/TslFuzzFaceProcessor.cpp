#include "models/drive/TslFuzzFaceProcessor.h"

#include "dsp/AudioTaper.h"
#include "dsp/LogCoshPair.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
namespace
{
    struct TransistorVoicing
    {
        double q1Pos, q1Neg, q2Pos, q2Neg;
        double outputLowPassHz;
    };

    constexpr TransistorVoicing germaniumVoicing { 0.85, 0.52, 0.76, 0.44, 4600.0 }; // NKT275
    constexpr TransistorVoicing siliconVoicing { 0.95, 0.72, 0.88, 0.62, 8200.0 };   // BC108C

    // s tanh(u / s) with the scale of u's polarity, and its slope sech^2(u / s), for two stages
    // (a stereo pair's) at once. The solve runs them a few times per oversampled sample; the
    // two-lane tanh stays within rounding of std::tanh and saturates cleanly to +-1.
    struct StagePoints
    {
        DoublePair value, slope;
    };

    inline StagePoints stagePoints (const AsymTanhAdaa& a, const AsymTanhAdaa& b, DoublePair u) noexcept
    {
        const DoublePair s = { a.scaleFor (u[0]), b.scaleFor (u[1]) };
        const DoublePair t = tanhPair (u / s);
        return { s * t, 1.0 - t * t };
    }

    constexpr int maxLoopIterations = 32;
    // Newton converges quadratically here, so a last step this small leaves an error far below
    // anything audible.
    constexpr double loopTolerance = 1.0e-9;
} // namespace

void PickupLoadFilter::setLoad (double guitarVolume, double loadImpedance) noexcept
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    constexpr double potOhms = 250000.0;
    constexpr double coilOhms = 6500.0;
    // The coil's inductance and capacitance enter only as their product and ratio.
    static const double resonanceHz = 1.0 / (twoPi * std::sqrt (1.44e-9));
    static const double characteristicOhms = std::sqrt (7111111111.111112);

    const double v = std::clamp (guitarVolume, 0.02, 1.0);
    const double t = audioTaper (v);
    const double lower = std::max (t * potOhms, 100.0);
    const double upper = (1.0 - t) * potOhms;
    const double parallel = lower * loadImpedance / (lower + loadImpedance);
    const double source = upper + parallel;

    const double q = std::clamp (1.0 / (characteristicOhms / std::max (source, 2500.0) + coilOhms / characteristicOhms), 0.38, 3.2);
    loadGain = std::clamp (parallel / (source + coilOhms) * 1.15, 0.03, 1.0);

    const double fr = std::clamp ((0.72 + 0.28 * v) * resonanceHz, 1400.0, 5200.0);
    designLowPass (resonance, sampleRate, fr, q);
    designHighShelf (presence, sampleRate, 2200.0, 0.707, loadImpedance < 25000.0 ? (1.0 - v) * 4.5 : -2.0 * (1.0 - v));
}

TslFuzzFaceProcessor::TslFuzzFaceProcessor()
    : PedalProcessorBase ("Tessel Fuzz Face", createParameterLayout(), 1, "tsl://fuzzface", "Fuzz / Boost")
{
    volumeValue = parameters.getRawParameterValue ("volume");
    fuzzValue = parameters.getRawParameterValue ("fuzz");
    guitarVolValue = parameters.getRawParameterValue ("guitar_vol");
    q2BiasValue = parameters.getRawParameterValue ("q2_bias");
    transistorValue = parameters.getRawParameterValue ("transistor");
    pickupSimValue = parameters.getRawParameterValue ("pickup_sim");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslFuzzFaceProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("volume", "Volume", 6.0f));
    layout.add (knob ("fuzz", "Fuzz", 7.5f));
    layout.add (ranged ("guitar_vol", "Guitar Vol", 1.0f, 10.0f, 0.05f, 1.0f, 10.0f));
    layout.add (ranged ("q2_bias", "Q2 Bias", 2.0f, 7.0f, 0.05f, 1.0f, 4.5f));
    layout.add (choice ("transistor", "Transistors", { "Germanium (NKT275)", "Silicon (BC108C)" }, 0));
    layout.add (toggle ("pickup_sim", "Pickup Load", true));
    addCommonParameters (layout, 1);
    return layout;
}

EditorSpec TslFuzzFaceProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = parameterMakers::theme ("FUZZ FACE", "INTERACTIVE PICKUP LOAD (5.2k) // COUPLED Q1-Q2", "CIRCUIT 1966",
                                          { 0xff1d7894, 0xff0e4152, 0xff6ee3ff, 0xfff4f8fa, 0xffa8d8e6, 0xff16181c, 0xff6ee3ff });
    spec.knobs = { { "volume", "VOLUME", {} }, { "fuzz", "FUZZ", {} }, { "guitar_vol", "GUITAR VOL", {} }, { "q2_bias", "Q2 BIAS", " V" } };
    spec.switches = { { "transistor", "TRANSISTORS", false }, { "pickup_sim", "PICKUP LOAD", true } };
    return spec;
}

juce::AudioProcessorEditor* TslFuzzFaceProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslFuzzFaceProcessor::prepareModel (double fs, double, int)
{
    for (auto& r : channels)
    {
        r.pickup.sampleRate = std::max (fs, 8000.0);
        r.pickup.resonance.clearState();
        r.pickup.presence.clearState();
        designOnePoleHighPass (r.inputHighPass, fs, 32.0);
        r.q1.reset();
        r.q2.reset();
        r.dc.setCutoff (3.4, fs);
        r.dc.clearState();
        r.feedback = r.feedbackBefore = 0.0;
    }
}

void TslFuzzFaceProcessor::resetModel()
{
    for (auto& r : channels)
    {
        for (auto* f : { &r.pickup.resonance, &r.pickup.presence, &r.inputHighPass, &r.outputLowPass })
            f->clearState();
        r.q1.reset();
        r.q2.reset();
        r.dc.clearState();
        r.feedback = r.feedbackBefore = 0.0;
    }
}

void TslFuzzFaceProcessor::updateModel (double fs, double)
{
    const double fz = 1.0 - audioTaper (1.0 - knob01 (fuzzValue));
    const double vol = audioTaper (knob01 (volumeValue));
    silicon = isOn (transistorValue);
    pickupOn = isOn (pickupSimValue);

    gain = silicon ? 3.2 + 42.0 * fz : 2.2 + 28.0 * fz;
    // The Fuzz pot's bypass capacitor shunts the loop's AC feedback as it is turned up, so the
    // coupling falls with the control; without that, stronger stage gain under fixed negative
    // feedback would make the pedal cleaner, not fuzzier, as Fuzz rises.
    coupling = (silicon ? 0.16 : 0.22) * (1.0 - fz);
    const double loadImpedance = silicon ? 8400.0 - 1800.0 * fz : 6400.0 - 1200.0 * fz;
    bias = (static_cast<double> (readParameter (q2BiasValue, 4.5f)) - 4.5) * 0.26;
    level = 0.06 + 1.85 * vol;
    k1 = 0.22 * gain + 2.6;
    k2 = 0.35 * gain + 1.2;

    const auto& voicing = silicon ? siliconVoicing : germaniumVoicing;
    const double guitarVolume = static_cast<double> (readParameter (guitarVolValue, 10.0f)) * 0.1;

    for (auto& r : channels)
    {
        r.pickup.setLoad (guitarVolume, loadImpedance);
        r.q1.setShape (voicing.q1Pos, voicing.q1Neg);
        r.q2.setShape (voicing.q2Pos, voicing.q2Neg);
        designOnePoleLowPass (r.outputLowPass, fs, voicing.outputLowPassHz);
    }

    restOffset = channels[0].q2.shape (bias);
}

// The two stages form one loop: the second stage's output g, scaled by the coupling, returns to
// the first stage's input and opposes the signal there (the second stage inverts), so
//     g = S2(b - k2 S1(k1 (d + c g))) - S2(b).
// The right-hand side falls as g rises, so h(g) = g - rhs(g) rises strictly and has exactly one
// root, inside the range that the second stage can put out. Newton's method finds it in two or
// three steps from a start extrapolated from the last two solutions. The slope of h changes
// sharply where a stage saturates, which can make plain Newton cycle, so a bracket is kept around
// the root and a step that would leave it, or that fails to halve the step before last, bisects.
// Starts a solve: the bracket and the start extrapolated from the last two solutions.
inline TslFuzzFaceProcessor::LoopSolve TslFuzzFaceProcessor::startSolve (const FuzzFaceChannel& r) const noexcept
{
    LoopSolve s;
    s.lo = -r.q2.negScale - restOffset;
    s.hi = r.q2.posScale - restOffset;
    s.g = std::clamp (2.0 * r.feedback - r.feedbackBefore, s.lo, s.hi);
    s.step = s.stepBefore = s.hi - s.lo;
    return s;
}

// The first and second stage at the loop's estimate, for two solves at once (a mono solve passes
// its own twice).
inline TslFuzzFaceProcessor::LoopPoints TslFuzzFaceProcessor::loopPoints (const FuzzFaceChannel& a, double da, const LoopSolve& sa,
                                                                          const FuzzFaceChannel& b, double db, const LoopSolve& sb) const noexcept
{
    const auto first = stagePoints (a.q1, b.q1, DoublePair { k1 * (da + coupling * sa.g), k1 * (db + coupling * sb.g) });
    const auto second = stagePoints (a.q2, b.q2, bias - k2 * first.value);
    return { first.value, first.slope, second.value, second.slope };
}

// One iteration of the solve from its stages' values at the estimate (lane `lane` of p); sets
// done when it has finished.
inline void TslFuzzFaceProcessor::iterateSolve (LoopSolve& s, const LoopPoints& p, int lane) const noexcept
{
    const double h = s.g - (p.secondValue[lane] - restOffset);
    if (h > 0.0)
        s.hi = s.g;
    else if (h < 0.0)
        s.lo = s.g;
    else
    {
        s.done = true; // exact root, or a non-finite input: keep the estimate
        return;
    }

    const double newton = h / (1.0 + coupling * k1 * k2 * p.firstSlope[lane] * p.secondSlope[lane]);
    const bool bisect = ! (s.g - newton >= s.lo && s.g - newton <= s.hi) || std::abs (2.0 * newton) > std::abs (s.stepBefore);
    s.stepBefore = s.step;
    s.step = bisect ? s.g - 0.5 * (s.lo + s.hi) : newton;
    s.g -= s.step;
    s.done = std::abs (s.step) <= loopTolerance;
}

double TslFuzzFaceProcessor::solveFeedback (const FuzzFaceChannel& r, double d) const noexcept
{
    auto s = startSolve (r);
    for (int iteration = 0; iteration < maxLoopIterations && ! s.done; ++iteration)
        iterateSolve (s, loopPoints (r, d, s, r, d, s), 0);
    return s.g;
}

// The input side of the loop (pickup load and coupling) and its audible pass once solved.
namespace
{
    // The pickup load and the input coupling, for one channel's records or a stereo pair's
    // two-lane views.
    template <typename Filter, typename Sample>
    Sample inputStage (Filter& resonance, Filter& presence, Filter& highPass, Sample x, Sample loadGain, bool pickupOn) noexcept
    {
        if (pickupOn)
            x = presence.process (resonance.process (x)) * loadGain;
        return highPass.process (x);
    }

    template <typename Blocker, typename Filter, typename Sample>
    Sample outputStage (Blocker& dc, Filter& lowPass, Sample q2, double restOffset, double level) noexcept
    {
        return sanitizeSample (lowPass.process (dc.process (q2 - restOffset)) * level * 0.85);
    }
} // namespace

inline double TslFuzzFaceProcessor::loopInput (FuzzFaceChannel& r, double x) noexcept
{
    return inputStage (r.pickup.resonance, r.pickup.presence, r.inputHighPass, x, r.pickup.loadGain, pickupOn);
}

// Stores the solution as the next start and returns the first stage's input at it.
inline double TslFuzzFaceProcessor::acceptSolution (FuzzFaceChannel& r, double d, double g) noexcept
{
    r.feedbackBefore = r.feedback;
    r.feedback = g;
    return k1 * (d + coupling * g);
}

double TslFuzzFaceProcessor::processModelSample (int channel, double x)
{
    auto& r = channels[channel & 1];
    const double d = loopInput (r, x);
    // The solved loop sets the operating point; the audible pass runs through the anti-aliased
    // stages.
    const double y1 = r.q1.process (acceptSolution (r, d, solveFeedback (r, d)));
    const double y2 = r.q2.process (bias - k2 * y1) - restOffset;
    return r.outputLowPass.process (r.dc.process (y2)) * level * 0.85;
}

// The same chain in stages over the block: the loop solves (a stereo pair's two side by side,
// each exactly as on its own, so that the chains of iterations overlap), then each anti-aliased
// stage over the whole block, then the output filters.
void TslFuzzFaceProcessor::processModelBlock (double* const* io, int numChannels, int numSamples)
{
    auto& [l, r] = channels;
    forEachSamplePair (
        io, numChannels, numSamples, [this] (int c, double x) { return loopInput (channels[c & 1], x); },
        [this, resonance = BiquadPair (l.pickup.resonance, r.pickup.resonance), presence = BiquadPair (l.pickup.presence, r.pickup.presence),
         highPass = BiquadPair (l.inputHighPass, r.inputHighPass), loadGain = DoublePair { l.pickup.loadGain, r.pickup.loadGain }] (
            DoublePair x) mutable { return inputStage (resonance, presence, highPass, x, loadGain, pickupOn); });
    forEachSample (
        io, numChannels, numSamples,
        [this] (int c, double d) {
            auto& ch = channels[c & 1];
            return acceptSolution (ch, d, solveFeedback (ch, d));
        },
        [this, &l = l, &r = r] (double& left, double& right) {
            const double dl = left;
            const double dr = right;
            auto sl = startSolve (l);
            auto sr = startSolve (r);
            for (int iteration = 0; iteration < maxLoopIterations && ! (sl.done && sr.done); ++iteration)
            {
                const auto points = loopPoints (l, dl, sl, r, dr, sr);
                if (! sl.done)
                    iterateSolve (sl, points, 0);
                if (! sr.done)
                    iterateSolve (sr, points, 1);
            }
            left = acceptSolution (l, dl, sl.g);
            right = acceptSolution (r, dr, sr.g);
        });
    for (int c = 0; c < numChannels; ++c)
        channels[c & 1].q1.processBlock (io[c], numSamples);
    forEachSample (io, numChannels, numSamples, [this] (int, double y1) { return bias - k2 * y1; });
    for (int c = 0; c < numChannels; ++c)
        channels[c & 1].q2.processBlock (io[c], numSamples);
    forEachSamplePair (
        io, numChannels, numSamples,
        [this] (int c, double q2) {
            auto& ch = channels[c & 1];
            return outputStage (ch.dc, ch.outputLowPass, q2, restOffset, level);
        },
        [this, dc = DcBlockerPair (l.dc, r.dc), lowPass = BiquadPair (l.outputLowPass, r.outputLowPass)] (DoublePair q2) mutable {
            return outputStage (dc, lowPass, q2, restOffset, level);
        });
}
} // namespace tsl
