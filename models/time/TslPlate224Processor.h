#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/FixedCubicTap.h"
#include "dsp/PlateTank.h"
#include "framework/TimeEffectBase.h"

namespace tsl
{
// Stereo plate reverb: a 70 Hz input high-pass, a two-stage bandwidth low-pass (the 224's 8 kHz
// or a full-range studio path), up to 200 ms of predelay and the figure-eight plate tank.
class TslPlate224Processor : public TimeEffectBase
{
public:
    TslPlate224Processor();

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
    Biquad bandwidthLowPass1L, bandwidthLowPass1R;
    Biquad bandwidthLowPass2L, bandwidthLowPass2R;
    DelayLine predelayL, predelayR;
    DcBlocker dcBlockerL, dcBlockerR;
    PlateTank tank;

    std::atomic<float>* decayValue = nullptr;
    std::atomic<float>* predelayValue = nullptr;
    std::atomic<float>* sizeValue = nullptr;
    std::atomic<float>* dampingValue = nullptr;
    std::atomic<float>* modValue = nullptr;
    std::atomic<float>* bandwidthValue = nullptr;
    std::atomic<float>* routingValue = nullptr;
    std::atomic<float>* killDryValue = nullptr;

    float decay = 0.74f;
    FixedCubicTap predelayTap; // both sides' lines have the same length
    float size = 1.0f;
    float damping = 0.35f;
    float modulationDepth = 0.4f;
    bool trueStereo = false;
    bool killDry = false;
};
} // namespace tsl
