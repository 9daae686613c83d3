#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/LfoPhase.h"
#include "dsp/TapeHysteresis.h"
#include "framework/TimeEffectBase.h"
#include "models/time/TapeTransport.h"

namespace tsl
{
// Tape delay on a 2.5 s loop: fixed or three-head playback, a record head whose bias is a
// control, tape age (high loss), a low-end contour, adjustable wow and flutter, crinkle dropouts
// that come more often at short delays, and sound-on-sound that holds the loop.
class TslElCapistanProcessor : public TimeEffectBase
{
public:
    TslElCapistanProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    // Feedback that holds a sound-on-sound loop.
    static constexpr double soundOnSoundFeedback = 0.992;
    // Sum of the three heads' weights in multi-head playback, which add in phase at low notes.
    static constexpr double multiHeadGain = 1.3;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;
    double effectTailSeconds() const override;

private:
    // Puts the glides at their settings, for a start from an empty tape.
    void settleGlides() noexcept;

    struct TapeChannel
    {
        DelayLine tape;
        TapeHysteresis hysteresis;
        Biquad ageLowPass;
        Biquad lowContour;
        DcBlocker dc;
        TapeDropout crinkle;
        TapeLoopGain loopGain;
    };

    TapeChannel channels[2];
    TapeMotor motor;
    LfoPhase wowPhase;
    LfoPhase flutterPhase;
    std::atomic<float>* timeValue = nullptr;
    std::atomic<float>* repeatsValue = nullptr;
    std::atomic<float>* ageValue = nullptr;
    std::atomic<float>* wowFlutterValue = nullptr;
    std::atomic<float>* biasValue = nullptr;
    std::atomic<float>* lowEndValue = nullptr;
    std::atomic<float>* tapeModeValue = nullptr;
    std::atomic<float>* crinkleValue = nullptr;
    std::atomic<float>* soundOnSoundValue = nullptr;
    double delaySettingMs = 380.0;
    double repeats = 0.5;
    double wowFlutter = 0.3;
    double bias = 0.55;
    double crinkleAmount = 0.3;
    int tapeHead = 2;
    bool soundOnSound = false;
    // Gain of one pass (the repeats, or the sound-on-sound hold) and the share of the echo that
    // goes back through the record head (1 for repeats, 0 in sound on sound): both glide to their
    // settings at a full turn in 30 ms, so that switching sound on sound never steps the level
    // or the head's field in the middle of a wave.
    double passGain = 0.5;
    double echoThroughHead = 1.0;
    double glideStep = 1.0 / (0.03 * 48000.0);
};
} // namespace tsl
