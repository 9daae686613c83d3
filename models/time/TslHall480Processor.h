#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/FixedCubicTap.h"
#include "dsp/FdnTank.h"
#include "framework/TimeEffectBase.h"

namespace tsl
{
// Stereo hall: a 55 Hz input high-pass, a bandwidth low-pass (full range, or the darker
// character of the early studio units), up to 200 ms of predelay and the eight-line feedback
// delay network with adjustable early-reflection level.
class TslHall480Processor : public TimeEffectBase
{
public:
    TslHall480Processor();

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
    struct InputSide
    {
        Biquad highPass;
        Biquad bandwidth;
        DelayLine predelay;
        DcBlocker dc;
    };

    InputSide sides[2];
    FdnTank tank;
    std::atomic<float>* decayValue = nullptr;
    std::atomic<float>* predelayValue = nullptr;
    std::atomic<float>* sizeValue = nullptr;
    std::atomic<float>* earlyLevelValue = nullptr;
    std::atomic<float>* dampingValue = nullptr;
    std::atomic<float>* modValue = nullptr;
    std::atomic<float>* bandwidthValue = nullptr;
    std::atomic<float>* killDryValue = nullptr;
    float decay = 0.78f;
    FixedCubicTap predelayTap; // both sides' lines have the same length
    float size = 1.0f;
    float earlyLevel = 0.35f;
    float damping = 0.42f;
    float modDepth = 0.28f;
    bool killDry = false;
};
} // namespace tsl
