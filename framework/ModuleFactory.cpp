/*
 * Maps a module URI to a newly built processor. The concrete model classes are needed only here,
 * because std::make_unique requires their complete types; callers see just the BuiltInModuleBase
 * interface through the returned pointer. The URIs tested are the same ones that have rows in the
 * catalogue table, and the two lists are separate, so a new model needs an entry in both.
 */
#include "framework/ModuleFactory.h"

#include "models/drive/Tsl808Processor.h"
#include "models/drive/TslSD1Processor.h"
#include "models/drive/TslOCDProcessor.h"
#include "models/drive/TslCentaurProcessor.h"
#include "models/drive/TslDS1Processor.h"
#include "models/drive/TslRATProcessor.h"
#include "models/drive/TslMT2Processor.h"
#include "models/drive/TslBigMuffProcessor.h"
#include "models/drive/TslRangemasterProcessor.h"
#include "models/drive/TslFuzzFaceProcessor.h"
#include "models/drive/TslOctaviaProcessor.h"
#include "models/time/TslRE201Processor.h"
#include "models/time/TslEP3Processor.h"
#include "models/time/TslElCapistanProcessor.h"
#include "models/time/TslMemoryManProcessor.h"
#include "models/time/TslDM2Processor.h"
#include "models/time/TslDD2Processor.h"
#include "models/time/TslDimensionDProcessor.h"
#include "models/time/TslCE1Processor.h"
#include "models/time/TslCE2Processor.h"
#include "models/time/TslCH1Processor.h"
#include "models/time/TslCoronaProcessor.h"
#include "models/time/TslSmallCloneProcessor.h"
#include "models/time/TslPlate224Processor.h"
#include "models/time/TslHall480Processor.h"
#include "models/time/TslSpringTankProcessor.h"
#include "models/time/TslDODFX45Processor.h"
#include "models/time/TslBossRV3Processor.h"
#include "models/time/TslHolyGrailProcessor.h"
#include "models/time/TslElectricMistressProcessor.h"
#include "models/time/TslADAFlangerProcessor.h"
#include "models/time/TslJet117Processor.h"

namespace tsl
{
// Tests the URI against one literal after another and returns at the first match, so a single
// model is constructed per call and the others cost only a string comparison. Each call makes a
// separate instance, which the caller owns; nothing is cached or shared. The call allocates on the
// heap, which makes it unsuitable for the audio thread.
std::unique_ptr<BuiltInModuleBase> createModule (const juce::String& uri)
{
    if (uri == "tsl://808") return std::make_unique<Tsl808Processor>();
    if (uri == "tsl://sd1") return std::make_unique<TslSD1Processor>();
    if (uri == "tsl://ocd") return std::make_unique<TslOCDProcessor>();
    if (uri == "tsl://centaur") return std::make_unique<TslCentaurProcessor>();
    if (uri == "tsl://ds1") return std::make_unique<TslDS1Processor>();
    if (uri == "tsl://rat") return std::make_unique<TslRATProcessor>();
    if (uri == "tsl://mt2") return std::make_unique<TslMT2Processor>();
    if (uri == "tsl://bigmuff") return std::make_unique<TslBigMuffProcessor>();
    if (uri == "tsl://rangemaster") return std::make_unique<TslRangemasterProcessor>();
    if (uri == "tsl://fuzzface") return std::make_unique<TslFuzzFaceProcessor>();
    if (uri == "tsl://octavia") return std::make_unique<TslOctaviaProcessor>();
    if (uri == "tsl://re201") return std::make_unique<TslRE201Processor>();
    if (uri == "tsl://ep3") return std::make_unique<TslEP3Processor>();
    if (uri == "tsl://elcapistan") return std::make_unique<TslElCapistanProcessor>();
    if (uri == "tsl://memoryman") return std::make_unique<TslMemoryManProcessor>();
    if (uri == "tsl://dm2") return std::make_unique<TslDM2Processor>();
    if (uri == "tsl://dd2") return std::make_unique<TslDD2Processor>();
    if (uri == "tsl://dimensiond") return std::make_unique<TslDimensionDProcessor>();
    if (uri == "tsl://ce1") return std::make_unique<TslCE1Processor>();
    if (uri == "tsl://ce2") return std::make_unique<TslCE2Processor>();
    if (uri == "tsl://ch1") return std::make_unique<TslCH1Processor>();
    if (uri == "tsl://corona") return std::make_unique<TslCoronaProcessor>();
    if (uri == "tsl://smallclone") return std::make_unique<TslSmallCloneProcessor>();
    if (uri == "tsl://plate224") return std::make_unique<TslPlate224Processor>();
    if (uri == "tsl://hall480") return std::make_unique<TslHall480Processor>();
    if (uri == "tsl://springtank") return std::make_unique<TslSpringTankProcessor>();
    // The class name does not always follow from the URI, as here and in the next line, so the
    // pairing has to be read from this list and not derived from the text.
    if (uri == "tsl://fx45") return std::make_unique<TslDODFX45Processor>();
    if (uri == "tsl://rv3") return std::make_unique<TslBossRV3Processor>();
    if (uri == "tsl://holygrail") return std::make_unique<TslHolyGrailProcessor>();
    if (uri == "tsl://mistress") return std::make_unique<TslElectricMistressProcessor>();
    if (uri == "tsl://adaflanger") return std::make_unique<TslADAFlangerProcessor>();
    if (uri == "tsl://jet117") return std::make_unique<TslJet117Processor>();

    return nullptr;
}
} // namespace tsl
