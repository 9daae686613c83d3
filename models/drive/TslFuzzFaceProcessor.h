#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/LogCoshPair.h"
#include "framework/PedalProcessorBase.h"

namespace tsl
{
// The guitar pickup as the fuzz's low input impedance loads it: the guitar's audio-taper volume
// pot, the coil's resonance and the load form a divider and a resonant low-pass whose level, Q
// and presence follow the guitar volume and the load impedance.
struct PickupLoadFilter
{
    double sampleRate = 48000.0;
    double loadGain = 1.0;
    Biquad resonance;
    Biquad presence;

    // guitarVolume 0..1 (clamped here), loadImpedance in ohms.
    void setLoad (double guitarVolume, double loadImpedance) noexcept;
};

// Two-transistor fuzz whose second stage feeds back into the first, ahead of which the pickup
// load filter models the interaction of the guitar's volume control, the pickup and the fuzz's
// low input impedance.
class TslFuzzFaceProcessor : public PedalProcessorBase
{
public:
    TslFuzzFaceProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareModel (double oversampledRate, double baseRate, int numChannels) override;
    void resetModel() override;
    void updateModel (double oversampledRate, double baseRate) override;
    double processModelSample (int channel, double x) override;
    void processModelBlock (double* const* io, int numChannels, int numSamples) override;

private:
    struct FuzzFaceChannel
    {
        PickupLoadFilter pickup;
        Biquad inputHighPass;
        AsymTanhAdaa q1;
        AsymTanhAdaa q2;
        DcBlocker dc;
        Biquad outputLowPass;
        // From the previous sample, to predict where the next solve starts: the loop's solution,
        // its input, the solution's slope against that input, and how far the prediction for
        // it missed.
        double feedback = 0.0;
        double input = 0.0;
        double sensitivity = 0.0;
        double missed = 0.0;
    };

    // Both polarities' scales of one stage, with their reciprocals, for two lanes (a stereo
    // pair's channels, or one channel twice), taken once per block.
    struct StageScales
    {
        DoublePair pos, neg, posInverse, negInverse;
    };

    // One solve of the loop in two lanes: the bracket around the root, the estimate, the last two
    // steps, and the lanes still iterating (all bits set in their lane of active).
    struct LoopSolve
    {
        DoublePair lo, hi, g, step, stepBefore;
        // dg/dd at the last estimate.
        DoublePair sensitivity;
        DoublePair active;
    };

    // The loop's constants in both lanes, taken once per block.
    struct LoopConstants
    {
        DoublePair k1, coupling, k2, bias, restOffset, stageGain;
    };

    static StageScales scalesOf (const AsymTanhAdaa& a, const AsymTanhAdaa& b) noexcept;
    static LoopSolve startSolve (DoublePair start, DoublePair lo, DoublePair hi) noexcept;
    static bool iterating (const LoopSolve& s) noexcept;
    static inline void iterateSolve (LoopSolve& s, const StageScales& first, const StageScales& second, const LoopConstants& c,
                                     DoublePair d) noexcept;
    void solveLoops (FuzzFaceChannel& a, FuzzFaceChannel& b, double* left, double* right, int numSamples) noexcept;
    inline double loopInput (FuzzFaceChannel& r, double x) noexcept;

    FuzzFaceChannel channels[2];
    std::atomic<float>* volumeValue = nullptr;
    std::atomic<float>* fuzzValue = nullptr;
    std::atomic<float>* guitarVolValue = nullptr;
    std::atomic<float>* q2BiasValue = nullptr;
    std::atomic<float>* transistorValue = nullptr;
    std::atomic<float>* pickupSimValue = nullptr;
    double gain = 10.0;
    double coupling = 0.12;
    double bias = 0.0;
    double level = 1.0;
    bool silicon = false;
    bool pickupOn = true;
    // Derived once per block: the two stage gains and the second stage's output at rest.
    double k1 = 0.22 * 10.0 + 2.6;
    double k2 = 0.35 * 10.0 + 1.2;
    double restOffset = 0.0;
};
} // namespace tsl
