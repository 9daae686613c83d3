#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DiodeFeedbackClipper.h"
#include "framework/PedalProcessorBase.h"

namespace tsl
{
// Asymmetric overdrive: op-amp gain stage with two diodes on one side of its feedback loop and
// one on the other, the op-amp's uneven output swing, a fixed mid peak and a high-shelf tone.
// "Voicing" picks the stock or a modified circuit, "Clipping" the asymmetric or a symmetric pair.
class TslSD1Processor : public PedalProcessorBase
{
public:
    TslSD1Processor();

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
    struct SD1Channel
    {
        Biquad inputHighPass;
        DiodeFeedbackClipper clipper;
        AsymTanhAdaa asymClip;
        DcBlocker dc;
        Biquad toneShelf;
        Biquad midHump;
    };

    inline double beforeClipper (SD1Channel& r, double x) noexcept;
    inline double afterAsymClip (SD1Channel& r, double c) noexcept;

    SD1Channel channels[2];
    std::atomic<float>* driveValue = nullptr;
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* levelValue = nullptr;
    std::atomic<float>* voicingValue = nullptr;
    std::atomic<float>* clipSymValue = nullptr;
    double level = 1.0;
};
} // namespace tsl
