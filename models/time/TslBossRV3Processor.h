#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/FdnTank.h"
#include "dsp/FixedCubicTap.h"
#include "dsp/PlateTank.h"
#include "framework/TimeEffectBase.h"

namespace tsl
{
// Compact digital delay and reverb: the input band-limited to the reverb chip's 10 kHz, then
// either a plate alone or a stereo delay of up to two seconds with saturating feedback feeding a
// room, hall or plate. A balance control sets delay against reverb, a one-pole tone filter
// shapes the result and also sets the tanks' damping.
class TslBossRV3Processor : public TimeEffectBase
{
public:
    TslBossRV3Processor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;
    bool isKillDry() const override { return killDry; }
    double effectTailSeconds() const override;

private:
    Biquad inputHighPassL, inputHighPassR;
    Biquad chipLowPassL, chipLowPassR;
    Biquad bandLowPassL, bandLowPassR;
    Biquad toneLowPassL, toneLowPassR;
    DelayLine delayL, delayR;
    DcBlocker dcBlockerL, dcBlockerR;
    PlateTank plate;
    FdnTank hall;

    std::atomic<float>* delayTimeValue = nullptr;
    std::atomic<float>* delayFeedbackValue = nullptr;
    std::atomic<float>* reverbDecayValue = nullptr;
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* balanceValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* killDryValue = nullptr;

    FixedCubicTap delayTap; // both sides' lines have the same length
    float feedback = 0.35f;
    float decay = 0.72f;
    float damping = 0.45f;
    float balance = 0.55f;
    int mode = 2;
    bool killDry = false;
};
} // namespace tsl
