#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DiodeFeedbackClipper.h"
#include "dsp/KneeClipperAdaa.h"
#include "framework/PedalProcessorBase.h"

namespace tsl
{
// Sustaining fuzz: two cascaded diode-feedback clipping stages, a passive tone stack that blends
// a low-pass and a high-pass path (the mid scoop) and a soft output stage. Four era voicings move
// the coupling and tone corners; one adds op-amp clipping, another a larger second-stage feedback.
class TslBigMuffProcessor : public PedalProcessorBase
{
public:
    TslBigMuffProcessor();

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
    struct BigMuffChannel
    {
        Biquad inputHighPass;
        DiodeFeedbackClipper stage1;
        Biquad interStageHighPass;
        DiodeFeedbackClipper stage2;
        KneeClipperAdaa knee;
        DcBlocker dc;
        Biquad toneLowPass;
        Biquad toneHighPass;
        AsymTanhAdaa output;
    };

    inline double beforeStages (BigMuffChannel& r, double x) noexcept;
    inline double betweenStages (BigMuffChannel& r, double b) noexcept;
    inline double toneStack (BigMuffChannel& r, double d) noexcept;

    BigMuffChannel channels[2];
    std::atomic<float>* volumeValue = nullptr;
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* sustainValue = nullptr;
    std::atomic<float>* voicingValue = nullptr;
    std::atomic<float>* toneBypassValue = nullptr;
    double drive = 1.0;
    double toneBlend = 0.5;
    double level = 1.0;
    int voicingIndex = 0;
    bool toneBypass = false;
};
} // namespace tsl
