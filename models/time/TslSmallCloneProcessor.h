#pragma once

#include "dsp/BbdFilter.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/LfoPhase.h"
#include "framework/TimeEffectBase.h"

namespace tsl
{
// Stereo bucket-brigade chorus in three circuit revisions: the first filter network, the reissue
// network (longer centre delay, deeper sweep, darker BBD filters) and "Clone Theory", the first
// network with the right wet signal inverted. Both channels follow one triangle; "Depth HIGH"
// picks the deep or the shallow sweep.
class TslSmallCloneProcessor : public TimeEffectBase
{
public:
    TslSmallCloneProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;

private:
    struct Channel
    {
        DelayLine line;
        BbdFilter antiAlias;
        BbdFilter reconstruction;
        Biquad toneLowPass;
        DcBlocker dc;
    };

    Channel channels[2];
    LfoPhase lfo;
    std::atomic<float>* rateValue = nullptr;
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* wetLevelValue = nullptr;
    std::atomic<float>* depthHighValue = nullptr;
    std::atomic<float>* circuitValue = nullptr;
    double rate = 0.72;
    double chorusLevel = 0.85;
    bool depthHigh = true;
    int circuit = 0;
};
} // namespace tsl
