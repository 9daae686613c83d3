#include "models/drive/TslFuzzFaceProcessor.h"

#include "dsp/AudioTaper.h"
#include "dsp/ClipperPairs.h"
#include "dsp/LogCoshPair.h"
#include "dsp/PairMath.h"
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
        r.feedback = r.input = r.sensitivity = r.missed = 0.0;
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
        r.feedback = r.input = r.sensitivity = r.missed = 0.0;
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

TslFuzzFaceProcessor::StageScales TslFuzzFaceProcessor::scalesOf (const AsymTanhAdaa& a, const AsymTanhAdaa& b) noexcept
{
    StageScales s;
    s.pos = DoublePair { a.posScale, b.posScale };
    s.neg = DoublePair { a.negScale, b.negScale };
    s.posInverse = 1.0 / s.pos;
    s.negInverse = 1.0 / s.neg;
    return s;
}

namespace
{
    // s tanh(u / s) with the scale of u's polarity, and its slope sech^2(u / s), in two lanes.
    struct StagePoints
    {
        DoublePair value, slope;
    };

    template <typename Scales>
    inline StagePoints stagePoints (const Scales& s, DoublePair u) noexcept
    {
        const auto positive = u >= 0.0; // NaN takes the negative scale, as AsymTanhAdaa::scaleFor does
        const DoublePair t = tanhPair (u * (positive ? s.posInverse : s.negInverse));
        return { (positive ? s.pos : s.neg) * t, 1.0 - t * t };
    }

    // The same stage as a fraction over the common denominator D = 1 + w, w = e^(-2|u / s|):
    // s tanh(u / s) = numerator / D and sech^2(u / s) = 4 w / D^2, so that the last stage of a
    // Newton step can fold its divisions into one.
    struct StageFraction
    {
        DoublePair numerator, denominator, w;
    };

    template <typename Scales>
    inline StageFraction stageFraction (const Scales& s, DoublePair u) noexcept
    {
        using logCoshPairDetail::Int64Pair;
        const auto positive = u >= 0.0;
        const DoublePair z = u * (positive ? s.posInverse : s.negInverse);
        const Int64Pair signBit = { static_cast<std::int64_t> (0x8000000000000000ull), static_cast<std::int64_t> (0x8000000000000000ull) };
        const auto bits = reinterpret_cast<Int64Pair> (z);
        const auto a = reinterpret_cast<DoublePair> (bits & ~signBit);
        // As tanhPair: beyond |z| = 20 the tanh is 1 to double precision (one min keeps a NaN).
        const DoublePair w = logCoshPairDetail::exp (-2.0 * pairMin (a, 20.0));
        const auto magnitude = reinterpret_cast<Int64Pair> ((positive ? s.pos : s.neg) * (1.0 - w));
        return { reinterpret_cast<DoublePair> (magnitude | (bits & signBit)), 1.0 + w, w };
    }

    // Lane masks (all bits set where true) and selection by them, written with the SSE2 bit
    // operations so that the solve stays in registers, without a branch per lane.
    inline DoublePair laneMask (decltype (DoublePair {} < DoublePair {}) comparison) noexcept
    {
        return reinterpret_cast<DoublePair> (comparison);
    }

    inline DoublePair both (DoublePair a, DoublePair b) noexcept
    {
        return (DoublePair) _mm_and_pd ((__m128d) a, (__m128d) b);
    }

    inline DoublePair either (DoublePair a, DoublePair b) noexcept
    {
        return (DoublePair) _mm_or_pd ((__m128d) a, (__m128d) b);
    }

    // a and not b.
    inline DoublePair butNot (DoublePair a, DoublePair b) noexcept
    {
        return (DoublePair) _mm_andnot_pd ((__m128d) b, (__m128d) a);
    }

    inline DoublePair select (DoublePair mask, DoublePair ifSet, DoublePair ifClear) noexcept
    {
        return either (both (mask, ifSet), butNot (ifClear, mask));
    }
} // namespace

// The two stages form one loop: the second stage's output g, scaled by the coupling, returns to
// the first stage's input and opposes the signal there (the second stage inverts), so
//     g = S2(b - k2 S1(k1 (d + c g))) - S2(b).
// The right-hand side falls as g rises, so h(g) = g - rhs(g) rises strictly and has exactly one
// root, inside the range [lo, hi] that the second stage can put out. Newton's method finds it in
// one to three steps from a start predicted from the previous solution. The slope of h changes
// sharply where a stage saturates, which can make plain Newton cycle, so a bracket is kept around
// the root and a step that would leave it, or that fails to halve the step before last, bisects.
// Each lane of a LoopSolve is a solve of its own: it stops where its last step falls within the
// tolerance, or where h is exactly 0 or not finite (keeping its estimate).
TslFuzzFaceProcessor::LoopSolve TslFuzzFaceProcessor::startSolve (DoublePair start, DoublePair lo, DoublePair hi) noexcept
{
    LoopSolve s;
    s.lo = lo;
    s.hi = hi;
    // A prediction made non-finite by a non-finite input starts at the bracket's lower end; the
    // next finite inputs make it finite again.
    s.g = start >= lo ? (start <= hi ? start : hi) : lo;
    s.step = s.stepBefore = hi - lo;
    s.sensitivity = DoublePair { 0.0, 0.0 };
    s.active = laneMask (decltype (DoublePair {} < DoublePair {}) { -1, -1 });
    return s;
}

inline bool TslFuzzFaceProcessor::iterating (const LoopSolve& s) noexcept
{
    return _mm_movemask_pd ((__m128d) s.active) != 0;
}

inline void TslFuzzFaceProcessor::iterateSolve (LoopSolve& s, const StageScales& first, const StageScales& second, const LoopConstants& c,
                                                DoublePair d) noexcept
{
    const auto firstStage = stagePoints (first, c.k1 * (d + c.coupling * s.g));
    const auto secondStage = stageFraction (second, c.bias - c.k2 * firstStage.value);
    // h times the second stage's denominator D (which lies in [1, 2], so the sign is h's).
    const DoublePair scaledH = (s.g + c.restOffset) * secondStage.denominator - secondStage.numerator;
    // A lane that has finished never starts again and passes on only its estimate, so its bracket
    // and steps need not be kept; the estimate is held by a zero step.
    const DoublePair above = laneMask (scaledH > 0.0), below = laneMask (scaledH < 0.0);
    s.hi = select (above, s.g, s.hi);
    s.lo = select (below, s.g, s.lo);
    s.active = both (s.active, either (above, below));

    // h' = 1 + coupling x stage gain, with the second stage's slope 4 w / D^2: the Newton step
    // h / h' and the sensitivity -gain / h' share one division by D^2 h'.
    const DoublePair fourFirstGain = 4.0 * c.stageGain * firstStage.slope;
    const DoublePair D = secondStage.denominator;
    const DoublePair inverse = 1.0 / (D * D + c.coupling * fourFirstGain * secondStage.w);
    const DoublePair newton = scaledH * D * inverse;
    s.sensitivity = -fourFirstGain * secondStage.w * inverse;
    const DoublePair next = s.g - newton;
    const DoublePair inside = both (laneMask (next >= s.lo), laneMask (next <= s.hi));
    const DoublePair newtonTaken = butNot (inside, laneMask (2.0 * pairAbs (newton) > pairAbs (s.stepBefore)));
    const DoublePair step = select (newtonTaken, newton, s.g - 0.5 * (s.lo + s.hi));
    s.stepBefore = s.step;
    s.step = step;
    s.g -= both (s.active, step);
    s.active = butNot (s.active, laneMask (pairAbs (step) <= loopTolerance));
}

// The solve stage over a block for two lanes: a stereo pair's channels, or one channel twice
// (left and right then point at the same samples and a and b at the same record). Each sample
// becomes the first stage's input at the solution. Each solve starts from the previous solution
// moved along its tangent by the change of input, plus the amount by which that prediction
// missed at the previous sample (the curvature's share, which changes slowly).
void TslFuzzFaceProcessor::solveLoops (FuzzFaceChannel& a, FuzzFaceChannel& b, double* left, double* right, int numSamples) noexcept
{
    const auto first = scalesOf (a.q1, b.q1);
    const auto second = scalesOf (a.q2, b.q2);
    LoopConstants constants;
    constants.k1 = DoublePair { k1, k1 };
    constants.coupling = DoublePair { coupling, coupling };
    constants.k2 = DoublePair { k2, k2 };
    constants.bias = DoublePair { bias, bias };
    constants.restOffset = DoublePair { restOffset, restOffset };
    constants.stageGain = constants.k1 * constants.k2;
    const DoublePair lo = -second.neg - restOffset;
    const DoublePair hi = second.pos - restOffset;
    DoublePair previous = { a.feedback, b.feedback }, previousInput = { a.input, b.input };
    DoublePair sensitivity = { a.sensitivity, b.sensitivity }, missed = { a.missed, b.missed };
    for (int k = 0; k < numSamples; ++k)
    {
        const DoublePair d = { left[k], right[k] };
        const DoublePair tangent = previous + sensitivity * (d - previousInput);
        auto s = startSolve (tangent + missed, lo, hi);
        for (int iteration = 0; iteration < maxLoopIterations && iterating (s); ++iteration)
            iterateSolve (s, first, second, constants, d);
        previous = s.g;
        previousInput = d;
        sensitivity = s.sensitivity;
        missed = s.g - tangent;
        const DoublePair u = k1 * (d + coupling * s.g);
        left[k] = u[0];
        right[k] = u[1];
    }
    const auto store = [] (FuzzFaceChannel& r, double g, double d, double slope, double miss) {
        r.feedback = g;
        r.input = d;
        r.sensitivity = slope;
        r.missed = miss;
    };
    store (b, previous[1], previousInput[1], sensitivity[1], missed[1]);
    store (a, previous[0], previousInput[0], sensitivity[0], missed[0]);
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

double TslFuzzFaceProcessor::processModelSample (int channel, double x)
{
    auto& r = channels[channel & 1];
    double u = loopInput (r, x);
    // The solved loop sets the operating point; the audible pass runs through the anti-aliased
    // stages.
    solveLoops (r, r, &u, &u, 1);
    const double y1 = r.q1.process (u);
    const double y2 = r.q2.process (bias - k2 * y1) - restOffset;
    return r.outputLowPass.process (r.dc.process (y2)) * level * 0.85;
}

// The same chain in stages over the block: the loop solves (a stereo pair's two side by side),
// then each anti-aliased stage over the whole block, then the output filters.
void TslFuzzFaceProcessor::processModelBlock (double* const* io, int numChannels, int numSamples)
{
    auto& [l, r] = channels;
    forEachSamplePair (
        io, numChannels, numSamples, [this] (int c, double x) { return loopInput (channels[c & 1], x); },
        [this, resonance = BiquadPair (l.pickup.resonance, r.pickup.resonance), presence = BiquadPair (l.pickup.presence, r.pickup.presence),
         highPass = BiquadPair (l.inputHighPass, r.inputHighPass), loadGain = DoublePair { l.pickup.loadGain, r.pickup.loadGain }] (
            DoublePair x) mutable { return inputStage (resonance, presence, highPass, x, loadGain, pickupOn); });
    if (numChannels == 2)
        solveLoops (l, r, io[0], io[1], numSamples);
    else
        for (int c = 0; c < numChannels; ++c)
            solveLoops (channels[c & 1], channels[c & 1], io[c], io[c], numSamples);
    // The two transistor stages and the output filters in chunks, a stereo pair side by side in
    // two lanes (a mono block runs its channel in both lanes of its one record).
    auto& left = channels[0];
    auto& right = channels[numChannels > 1 ? 1 : 0];
    AsymTanhAdaaPair q1 (left.q1, right.q1), q2 (left.q2, right.q2);
    DcBlockerPair dc (left.dc, right.dc);
    BiquadPair lowPass (left.outputLowPass, right.outputLowPass);
    forEachChunkPair (io, numChannels, numSamples, [&] (DoublePair* x, int n) {
        q1.processBlock (x, n);
        for (int k = 0; k < n; ++k)
            x[k] = bias - k2 * x[k];
        q2.processBlock (x, n);
        for (int k = 0; k < n; ++k)
            x[k] = sanitizeSample (lowPass.process (dc.process (x[k] - restOffset)) * level * 0.85);
    });
}
} // namespace tsl
