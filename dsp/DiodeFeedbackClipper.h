#pragma once

#include "dsp/DoublePair.h"
#include "dsp/LogCoshPair.h"
#include "dsp/PairMath.h"
#include "dsp/SampleSanitizer.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace tsl
{
// Non-inverting op-amp gain stage with a resistor, a capacitor and two anti-parallel diodes in
// its feedback path. Both capacitors are trapezoidal companions; the diode equation is solved by
// a damped Newton iteration warm-started from the previous sample's solve. The output is the
// input plus the voltage across the feedback network.
//
// The solve itself lives in DiodeFeedbackClipperPair, which runs two stages (a stereo pair's
// channels) in the two lanes of one register over a block. process runs it for one sample with
// both lanes this stage; a mono block is best run through a pair of the stage with itself, which
// gives exactly what the left lane of a stereo pair gives.
struct DiodeFeedbackClipper
{
    double sampleRate = 48000.0;
    double r1 = 4700.0;
    double c1 = 4.7e-8;
    double rFb = 51000.0;
    double cFb = 5.1e-11;
    // Placeholders until the owner computes the coefficients in its prepare hook.
    double k1 = 0.0002;
    double kC = 0.0;
    double gFb = 1.0 / 51000.0;
    double G = 51000.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double vPrev = 0.0;
    double isat = 2.52e-9;
    double vt = 0.02585;
    double nPos = 1.75;
    double nNeg = 1.75;
    bool linear = false;

    // Sets rate and components, computes the coefficients with rFb and clears the state.
    void prepare (double rate, double gainR, double gainC, double feedbackR, double feedbackC) noexcept
    {
        sampleRate = std::max (rate, 8000.0);
        r1 = gainR;
        c1 = gainC;
        rFb = feedbackR;
        cFb = feedbackC;
        updateCoefficients (rFb);
        reset();
    }

    void reset() noexcept
    {
        s1 = s2 = vPrev = 0.0;
        start = {};
    }

    void updateCoefficients (double feedbackResistance) noexcept
    {
        kC = 2.0 * sampleRate * cFb;
        k1 = 1.0 / (1.0 / (2.0 * sampleRate * c1) + r1);
        gFb = 1.0 / std::max (feedbackResistance, 1000.0) + kC;
        G = 1.0 / gFb;
    }

    // One sample; a stereo pair's two stages run side by side through DiodeFeedbackClipperPair.
    inline double process (double x) noexcept;

private:
    friend struct DiodeFeedbackClipperPair;

    // What the next solve takes from the last evaluation of the previous one: the point, and the
    // Newton step from there as a function of the current, d = stepAtZero - stepPerCurrent i,
    // with the coefficients of the inverse function's series in d (see startFor).
    struct SolveStart
    {
        double point = 0.0;
        double stepAtZero = 0.0;
        double stepPerCurrent = 0.0;
        double second = 0.0;
        double third = 0.0;
        double fourth = 0.0;
    };

    SolveStart start;
};

// Two stages' state and constants held in two-lane registers over a stretch of samples, written
// back when it goes out of scope (only if used, like BiquadPair). A lane's results do not depend
// on what the other lane holds, as long as both lanes' diodes pair alike (see DiodePairing).
struct DiodeFeedbackClipperPair
{
    DiodeFeedbackClipperPair (DiodeFeedbackClipper& leftStage, DiodeFeedbackClipper& rightStage) noexcept
        : left (leftStage), right (rightStage)
    {
        const auto pair = [this] (double DiodeFeedbackClipper::*field) { return DoublePair { left.*field, right.*field }; };
        k1 = pair (&DiodeFeedbackClipper::k1);
        kC = pair (&DiodeFeedbackClipper::kC);
        r1 = pair (&DiodeFeedbackClipper::r1);
        G = pair (&DiodeFeedbackClipper::G);
        gFb = pair (&DiodeFeedbackClipper::gFb);
        isat = pair (&DiodeFeedbackClipper::isat);
        s1 = pair (&DiodeFeedbackClipper::s1);
        // 2 * 0 - (-s2) is s2 exactly.
        historyBefore = -pair (&DiodeFeedbackClipper::s2);
        lastVoltage = DoublePair { 0.0, 0.0 };
        twoKC = 2.0 * kC;
        vPrev = pair (&DiodeFeedbackClipper::vPrev);

        invPos = DoublePair { 1.0 / (left.nPos * left.vt), 1.0 / (right.nPos * right.vt) };
        invNeg = DoublePair { 1.0 / (left.nNeg * left.vt), 1.0 / (right.nNeg * right.vt) };
        const DoublePair invPos2 = invPos * invPos, invNeg2 = invNeg * invNeg;
        slopePos = isat * invPos;
        slopeNeg = isat * invNeg;
        secondPos = isat * invPos2;
        secondNeg = isat * invNeg2;
        thirdPos = secondPos * invPos;
        thirdNeg = secondNeg * invNeg;
        fourthPos = secondPos * invPos2;
        fourthNeg = secondNeg * invNeg2;

        const DiodePairing leftPairing = pairingOf (left), rightPairing = pairingOf (right);
        pairing = leftPairing == rightPairing ? leftPairing : DiodePairing::other;
        linear = laneMask (left.linear, right.linear);
        anyLinear = left.linear || right.linear;
        bothLinear = left.linear && right.linear;

        const auto& a = left.start;
        const auto& b = right.start;
        startPoint = DoublePair { a.point, b.point };
        startStepAtZero = DoublePair { a.stepAtZero, b.stepAtZero };
        startStepPerCurrent = DoublePair { a.stepPerCurrent, b.stepPerCurrent };
        startSecond = DoublePair { a.second, b.second };
        startThird = DoublePair { a.third, b.third };
        startFourth = DoublePair { a.fourth, b.fourth };
    }

    ~DiodeFeedbackClipperPair()
    {
        if (! used)
            return;
        // Right before left, so that a stage paired with itself keeps its left lane (both lanes
        // are equal then anyway).
        writeBack (right, 1);
        writeBack (left, 0);
    }

    DiodeFeedbackClipperPair (const DiodeFeedbackClipperPair&) = delete;
    DiodeFeedbackClipperPair& operator= (const DiodeFeedbackClipperPair&) = delete;

    __attribute__ ((always_inline)) DoublePair process (DoublePair x) noexcept
    {
        used = true;

        // Current through the gain leg and the feedback capacitor's history: what the feedback
        // network has to carry this sample. The capacitor's history is 2 v - (its value before),
        // written out so that the current follows the last voltage after one multiply and add.
        const DoublePair u = (x - s1) * k1;
        s1 = 2.0 * (x - u * r1) - s1;
        const DoublePair currentAtZero = u - kC * historyBefore;
        const DoublePair i = currentAtZero + twoKC * lastVoltage;

        DoublePair v;
        if (bothLinear)
            v = i * G;
        else if (anyLinear)
            v = select (linear, i * G, solveFor (i, currentAtZero, _mm_andnot_pd (linear, allLanes())));
        else
            v = solveFor (i, currentAtZero, allLanes());

        historyBefore = 2.0 * lastVoltage - historyBefore;
        lastVoltage = v;
        return sanitizeSample (x + v);
    }

private:
    using LaneMask = __m128d; // all bits set in a lane that is selected

    // Matched diodes make the reverse exponential the reciprocal of the forward one; with the
    // reverse emission coefficient half the forward one (two diodes against one) it is the
    // reciprocal of its square. Either way one exponential serves both.
    enum class DiodePairing { matched, twoAgainstOne, other };

    static DiodePairing pairingOf (const DiodeFeedbackClipper& stage) noexcept
    {
        if (stage.nPos == stage.nNeg)
            return DiodePairing::matched;
        return stage.nPos == 2.0 * stage.nNeg ? DiodePairing::twoAgainstOne : DiodePairing::other;
    }

    static LaneMask allLanes() noexcept { return _mm_castsi128_pd (_mm_set1_epi32 (-1)); }
    static LaneMask laneMask (bool a, bool b) noexcept { return _mm_castsi128_pd (_mm_set_epi64x (b ? -1 : 0, a ? -1 : 0)); }
    static bool any (LaneMask m) noexcept { return _mm_movemask_pd (m) != 0; }

    // m ? a : b, lane by lane.
    static DoublePair select (LaneMask m, DoublePair a, DoublePair b) noexcept
    {
        return (DoublePair) _mm_or_pd (_mm_and_pd (m, (__m128d) a), _mm_andnot_pd (m, (__m128d) b));
    }

    // The equation isat (exp(t / (nPos vt)) - exp(-t / (nNeg vt))) + gFb t - i at t: its value
    // and its first four derivatives, all multiplied by `scale` (a positive factor that keeps
    // the numbers small; it changes no quotient of them).
    struct Evaluation
    {
        DoublePair value, slope, second, third, fourth, scale;
    };

    // Where both diode terms come from one exponential E = exp(-|t| / (nPos vt)) <= 1. With
    // t >= 0 the forward term is 1/E and the reverse one E^(m-1) (m = 2 for matched diodes, 3 for
    // two against one); multiplied by E they become p = 1 and q = E^m. With t < 0 the forward
    // term is E and the reverse one 1/E^(m-1); multiplied by E^(m-1) they become p = E^m and
    // q = 1. Everything else is multiplied by the same factor, the scale.
    template <DiodePairing diodes>
    __attribute__ ((always_inline)) Evaluation evaluateWithOneExponential (DoublePair t, DoublePair i) const noexcept
    {
        // -|t| / (nPos vt), by setting the sign bit. (An idle lane's argument may lie beyond the
        // exponential's range; its result is not used.)
        const DoublePair E = logCoshPairDetail::exp ((DoublePair) _mm_or_pd ((__m128d) (t * invPos), _mm_set1_pd (-0.0)));
        const DoublePair E2 = E * E;
        if constexpr (diodes == DiodePairing::matched)
        {
            // p - q is 1 - E^2 with the sign of t, p + q is 1 + E^2, and the reverse
            // coefficients equal the forward ones.
            const DoublePair difference = pairCopySign (1.0 - E2, t);
            const DoublePair sum = 1.0 + E2;
            return { isat * difference + E * (gFb * t - i),
                     slopePos * sum + gFb * E,
                     secondPos * difference,
                     thirdPos * sum,
                     fourthPos * difference,
                     E };
        }
        const DoublePair Em = E2 * E;
        const LaneMask positive = _mm_cmpge_pd ((__m128d) t, _mm_setzero_pd());
        const DoublePair one = { 1.0, 1.0 };
        const DoublePair p = select (positive, one, Em);
        const DoublePair q = select (positive, Em, one);
        const DoublePair scale = select (positive, E, E2);
        return { isat * (p - q) + scale * (gFb * t - i),
                 (slopePos * p + slopeNeg * q) + gFb * scale,
                 secondPos * p - secondNeg * q,
                 thirdPos * p + thirdNeg * q,
                 fourthPos * p - fourthNeg * q,
                 scale };
    }

    // Any pairing and any t, lane by lane, with both exponentials' arguments kept below 28 so
    // that a wild iterate far out on the curve cannot overflow.
    __attribute__ ((always_inline)) Evaluation evaluateEachLane (DoublePair t, DoublePair i) const noexcept
    {
        Evaluation e;
        for (int lane = 0; lane < 2; ++lane)
        {
            const double A = std::exp (std::clamp (t[lane] * invPos[lane], -40.0, 28.0));
            const double B = std::exp (std::clamp (-t[lane] * invNeg[lane], -40.0, 28.0));
            e.value[lane] = (A - B) * isat[lane] + (gFb[lane] * t[lane] - i[lane]);
            e.slope[lane] = (slopePos[lane] * A + slopeNeg[lane] * B) + gFb[lane];
            e.second[lane] = secondPos[lane] * A - secondNeg[lane] * B;
            e.third[lane] = thirdPos[lane] * A + thirdNeg[lane] * B;
            e.fourth[lane] = fourthPos[lane] * A - fourthNeg[lane] * B;
            e.scale[lane] = 1.0;
        }
        return e;
    }

    // Both lanes of one evaluation at t; only the lanes in `active` count.
    template <DiodePairing diodes>
    __attribute__ ((always_inline)) Evaluation evaluate (DoublePair t, DoublePair i, LaneMask active) const noexcept
    {
        if constexpr (diodes != DiodePairing::other)
        {
            // One exponential serves as long as the other term cannot outgrow the double range
            // (the reciprocal of its square or cube).
            const __m128d argument = (__m128d) (t * invPos);
            const LaneMask outside = diodes == DiodePairing::matched
                                         ? _mm_cmpgt_pd ((__m128d) pairAbs ((DoublePair) argument), _mm_set1_pd (28.0))
                                         : _mm_or_pd (_mm_cmplt_pd (argument, _mm_set1_pd (-14.0)), _mm_cmpgt_pd (argument, _mm_set1_pd (20.0)));
            if (__builtin_expect (! any (_mm_and_pd (outside, active)), 1))
                return evaluateWithOneExponential<diodes> (t, i);
        }
        return evaluateEachLane (t, i);
    }

    __attribute__ ((always_inline)) DoublePair solveFor (DoublePair i, DoublePair currentAtZero, LaneMask active) noexcept
    {
        switch (pairing)
        {
            case DiodePairing::matched: return solve<DiodePairing::matched> (i, currentAtZero, active);
            case DiodePairing::twoAgainstOne: return solve<DiodePairing::twoAgainstOne> (i, currentAtZero, active);
            case DiodePairing::other: break;
        }
        return solve<DiodePairing::other> (i, currentAtZero, active);
    }

    // Solves the equation for i by damped Newton steps (each clamped to +-0.35; at most six;
    // done after a step below 1e-7), lanes outside `active` left as they are.
    //
    // The clamps here and in startFor bind only on wild samples, so they are tested beside the
    // arithmetic instead of standing in its way: the test decides a branch that is hardly ever
    // taken, and the usual path waits only for the arithmetic itself.
    template <DiodePairing diodes>
    __attribute__ ((always_inline)) DoublePair solve (DoublePair i, DoublePair currentAtZero, LaneMask active) noexcept
    {
        DoublePair t = startFor (currentAtZero);
        for (int iteration = 0; iteration < 6; ++iteration)
        {
            const Evaluation e = evaluate<diodes> (t, i, active);
            const DoublePair newtonStep = e.value / e.slope;

            const DoublePair inverseSlope = 1.0 / e.slope;
            const DoublePair stepPerCurrent = e.scale * inverseSlope;
            const DoublePair a = (0.5 * inverseSlope) * e.second;
            const DoublePair b = (inverseSlope * (1.0 / 6.0)) * e.third;
            const DoublePair c = (inverseSlope * (1.0 / 24.0)) * e.fourth;
            DoublePair step = newtonStep;
            if (any (_mm_cmpgt_pd ((__m128d) pairAbs (newtonStep), _mm_set1_pd (0.35))))
                step = pairClamp (newtonStep, -0.35, 0.35);

            // Usually both lanes are still at work (always in the first iteration of a stereo
            // pair), and nothing needs picking lane by lane.
            if (_mm_movemask_pd (active) == 3)
            {
                startPoint = t;
                startStepAtZero = newtonStep + stepPerCurrent * i;
                startStepPerCurrent = stepPerCurrent;
                startSecond = a;
                startThird = 2.0 * a * a - b;
                startFourth = a * (5.0 * a * a - 5.0 * b) + c;
                t = t - step;
            }
            else
            {
                startPoint = select (active, t, startPoint);
                startStepAtZero = select (active, newtonStep + stepPerCurrent * i, startStepAtZero);
                startStepPerCurrent = select (active, stepPerCurrent, startStepPerCurrent);
                startSecond = select (active, a, startSecond);
                startThird = select (active, 2.0 * a * a - b, startThird);
                startFourth = select (active, a * (5.0 * a * a - 5.0 * b) + c, startFourth);
                t = select (active, t - step, t);
            }
            active = _mm_and_pd (active, _mm_cmpge_pd ((__m128d) pairAbs (step), _mm_set1_pd (1.0e-7)));
            if (! any (active))
                break;
        }

        DoublePair v = t;
        if (any (_mm_cmpgt_pd ((__m128d) pairAbs (t), _mm_set1_pd (3.0))))
            v = pairClamp (t, -3.0, 3.0);
        vPrev = select (linear, vPrev, v);
        return v;
    }

    // The start comes from the last point at which the previous solve evaluated the equation,
    // reusing that evaluation: for the new current the residual there moves by exactly the change
    // of i, and the derivatives stay. From there the root lies at the point minus the inverse
    // function's Taylor series in the Newton step d:
    //   d (1 + a d + (2 a^2 - b) d^2 + (5 a^3 - 5 a b + c) d^3),
    // with a, b, c the second to fourth derivatives over 2, 6 and 24 times the slope. That lands
    // within a tiny fraction of the sample-to-sample change of the root, so nearly every solve
    // stops after its first iteration. The series is used only where its first correction is
    // small against the step; up to a few times larger only that first correction is applied,
    // beyond that none, and the whole step is clamped like any other.
    __attribute__ ((always_inline)) DoublePair startFor (DoublePair currentAtZero) const noexcept
    {
        // d = stepAtZero - stepPerCurrent i, with i = currentAtZero + 2 kC lastVoltage.
        const DoublePair d = (startStepAtZero - startStepPerCurrent * currentAtZero) - (startStepPerCurrent * twoKC) * lastVoltage;
        const DoublePair d2 = d * d;
        DoublePair step = d + d2 * ((startSecond + startThird * d) + startFourth * d2);

        const __m128d bend = (__m128d) pairAbs (startSecond * d);
        if (any (_mm_cmpge_pd (bend, _mm_set1_pd (0.05))))
            step = select (_mm_cmplt_pd (bend, _mm_set1_pd (0.05)), step,
                           select (_mm_cmplt_pd (bend, _mm_set1_pd (0.5)), d + startSecond * d2, d));

        const DoublePair t = startPoint - step;
        const __m128d outside = _mm_or_pd (_mm_cmpgt_pd ((__m128d) pairAbs (step), _mm_set1_pd (0.35)),
                                           _mm_cmpgt_pd ((__m128d) pairAbs (t), _mm_set1_pd (2.2)));
        if (any (outside))
            return pairClamp (startPoint - pairClamp (step, -0.35, 0.35), -2.2, 2.2);
        return t;
    }

    void writeBack (DiodeFeedbackClipper& stage, int lane) const noexcept
    {
        stage.s1 = s1[lane];
        stage.s2 = (2.0 * lastVoltage - historyBefore)[lane];
        stage.vPrev = vPrev[lane];
        auto& s = stage.start;
        s.point = startPoint[lane];
        s.stepAtZero = startStepAtZero[lane];
        s.stepPerCurrent = startStepPerCurrent[lane];
        s.second = startSecond[lane];
        s.third = startThird[lane];
        s.fourth = startFourth[lane];
    }

    DiodeFeedbackClipper& left;
    DiodeFeedbackClipper& right;
    DoublePair k1, kC, twoKC, r1, G, gFb, isat, s1, historyBefore, lastVoltage, vPrev;
    DoublePair invPos, invNeg, slopePos, slopeNeg, secondPos, secondNeg, thirdPos, thirdNeg, fourthPos, fourthNeg;
    DoublePair startPoint, startStepAtZero, startStepPerCurrent, startSecond, startThird, startFourth;
    LaneMask linear;
    DiodePairing pairing = DiodePairing::other;
    bool anyLinear = false;
    bool bothLinear = false;
    bool used = false;
};

inline double DiodeFeedbackClipper::process (double x) noexcept
{
    DiodeFeedbackClipperPair both (*this, *this);
    return both.process (DoublePair { x, x })[0];
}
} // namespace tsl
