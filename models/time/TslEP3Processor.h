#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/LfoPhase.h"
#include "dsp/TapeHysteresis.h"
#include "framework/TimeEffectBase.h"
#include "models/time/TapeTransport.h"

namespace tsl
{
// Sliding-head tape echo: a FET preamp (three revisions of its voicing) feeds a record head on a
// 1.4 s loop; one playback head with a one-pole roll-off, a gliding motor and slow wow. The
// output is the tape alone; "Preamp Only" swaps it for the preamp and freezes the tape.
class TslEP3Processor : public TimeEffectBase
{
public:
    TslEP3Processor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    static constexpr double recordBias = 0.62;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;
    double effectTailSeconds() const override;

private:
    struct TapeChannel
    {
        DelayLine tape;
        AsymTanhAdaa saturator;
        Biquad revisionShelf;
        Biquad playbackLowPass;
        TapeHysteresis hysteresis;
        DcBlocker dc;
        TapeLoopGain loopGain;
    };

    TapeChannel channels[2];
    TapeMotor motor;
    LfoPhase wowPhase;
    std::atomic<float>* timeValue = nullptr;
    std::atomic<float>* sustainValue = nullptr;
    std::atomic<float>* preampValue = nullptr;
    std::atomic<float>* revisionValue = nullptr;
    std::atomic<float>* preampOnlyValue = nullptr;
    double delaySettingMs = 280.0;
    double sustain = 0.4;
    double preampGain = 1.4;
    bool preampOnly = false;
};
} // namespace tsl
