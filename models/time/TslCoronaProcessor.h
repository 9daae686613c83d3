#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/LfoPhase.h"
#include "framework/TimeEffectBase.h"

namespace tsl
{
// Three-voice chorus behind a crossover: the low band of both inputs, summed to mono, passes
// undelayed; the high band feeds one voice per side and one mono voice, each swept by its own
// sine at a slightly different rate. "Tri-Chorus" blends the three into both outputs, "Classic
// SCF" takes one voice per side; a tone low-pass follows and the bass is added back.
class TslCoronaProcessor : public TimeEffectBase
{
public:
    TslCoronaProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;
    bool isKillDry() const override { return killDry; }

private:
    struct Side
    {
        Biquad crossoverHighPass;
        Biquad crossoverLowPass;
        Biquad toneLowPass;
        DcBlocker dc;
    };

    // Voice 0 carries the left high band, voice 1 the right, voice 2 their mono sum.
    DelayLine voiceLines[3];
    Side sides[2];
    LfoPhase voiceLfos[3];
    std::atomic<float>* speedValue = nullptr;
    std::atomic<float>* depthValue = nullptr;
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* crossoverValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* killDryValue = nullptr;
    double speed = 0.75;
    double depth = 0.6;
    bool triChorus = true;
    bool killDry = false;
};
} // namespace tsl
