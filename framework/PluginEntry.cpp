// Compiled into each deliverable with its own TSL_MODEL_URI: the only thing that makes one
// Tessel plug-in different from another.
#include "framework/ModuleFactory.h"

#ifndef TSL_MODEL_URI
 #error "TSL_MODEL_URI must name the deliverable's model"
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return tsl::createModule (juce::String (TSL_MODEL_URI)).release();
}
