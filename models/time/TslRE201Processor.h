#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/LfoPhase.h"
#include "dsp/SpringTank.h"
#include "dsp/TapeHysteresis.h"
#include "framework/TimeEffectBase.h"
#include "models/time/TapeTransport.h"

#include <cstdint>

namespace tsl
{
// Three-head tape echo with a spring reverb: a 1.8 s loop read at a third, two thirds and the
// whole of the repeat rate, an input stage with three gains, record pre-emphasis and playback
// de-emphasis around the tape, bass and treble in the playback (and so in the feedback), wow,
// flutter and dropouts, and a three-spring tank fed from the input. Twelve modes choose which
// heads play and whether the reverb is heard.
class TslRE201Processor : public TimeEffectBase
{
public:
    TslRE201Processor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    static constexpr double recordBias = 0.58;

    // Heads and reverb of each of the twelve modes.
    static constexpr bool playsHead1[12] = { true, false, false, false, true, false, false, true, false, true, true, false };
    static constexpr bool playsHead2[12] = { false, true, false, true, false, true, false, true, true, false, true, false };
    static constexpr bool playsHead3[12] = { false, false, true, true, false, false, true, false, true, true, true, false };
    static constexpr bool playsReverb[12] = { false, false, false, false, true, true, true, true, true, true, true, true };

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;
    double effectTailSeconds() const override;
    bool isKillDry() const override { return killDry; }

private:
    struct TapeChannel
    {
        DelayLine tape;
        AsymTanhAdaa saturator;
        Biquad preEmphasis;
        Biquad deEmphasis;
        Biquad bass;
        Biquad treble;
        TapeHysteresis hysteresis;
        DcBlocker dc;
        TapeDropout dropout;
        TapeLoopGain loopGain;
    };

    TapeChannel channels[2];
    SpringTank spring;
    TapeMotor motor;
    LfoPhase wowPhase;
    LfoPhase flutterPhase;
    std::atomic<float>* rateValue = nullptr;
    std::atomic<float>* intensityValue = nullptr;
    std::atomic<float>* echoVolumeValue = nullptr;
    std::atomic<float>* bassValue = nullptr;
    std::atomic<float>* trebleValue = nullptr;
    std::atomic<float>* springValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* inputStageValue = nullptr;
    std::atomic<float>* killDryValue = nullptr;
    double delaySettingMs = 340.0;
    double intensity = 0.45;
    double echoVolume = 0.75;
    double reverbVolume = 0.25;
    double inputGain = 1.4;
    int mode = 2;
    bool killDry = false;
    // Fixed gain of the playback in the loop: heads adding in phase and the shelves' boosts.
    double playbackGain = 1.0;
    // Peak gain of the two shelves together, worked out again only when one of them changes.
    double shelvesPeak = 1.0;
    double shelvesBassDb = 0.0, shelvesTrebleDb = 0.0, shelvesRate = 0.0;
};
} // namespace tsl
