#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/SpringTank.h"
#include "framework/TimeEffectBase.h"

namespace tsl
{
// Spring reverb: the mono sum is high-passed, driven into a tanh set by the dwell knob and sent
// through a dispersive three-spring tank. The two tank outputs form the stereo wet pair, each
// with a tone-filtered mono part mixed in; the tone knob also sets the springs' damping.
class TslSpringTankProcessor : public TimeEffectBase
{
public:
    TslSpringTankProcessor();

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
    Biquad inputHighPass;
    Biquad toneLowPass;
    SpringTank tank;
    DcBlocker dcLeft, dcRight;
    std::atomic<float>* dwellValue = nullptr;
    std::atomic<float>* decayValue = nullptr;
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* killDryValue = nullptr;
    float drive = 1.2f;
    float decay = 0.72f;
    float damping = 0.4f;
    float chirp = 0.5f;
    bool killDry = false;
};
} // namespace tsl
