// The drives built around the op-amp diode clipper run a stereo pair's channels in the two lanes
// of one register, and a mono block's one channel in both lanes: a mono instance must then give
// exactly what the left channel of a stereo instance gives for the same left input.

#include "support/DriveReferenceRenders.h"

#include <gtest/gtest.h>

namespace
{
namespace refs = tsl::test::driveReferences;

TEST (DiodeClipperDrives, MonoInstancesGiveExactlyTheStereoLeftChannel)
{
    for (const auto& model : refs::allModels())
    {
        if (model.uri != "tsl://808" && model.uri != "tsl://sd1" && model.uri != "tsl://bigmuff")
            continue;
        SCOPED_TRACE (model.uri.toStdString());
        for (size_t i = 0; i < model.cases.size(); ++i)
        {
            SCOPED_TRACE ("case " + std::to_string (i));
            const auto stereo = refs::render (model.uri, model.cases[i], 2);
            const auto mono = refs::render (model.uri, model.cases[i], 1);
            ASSERT_EQ (mono.size() * 2, stereo.size());
            for (size_t k = 0; k < mono.size(); ++k)
                ASSERT_EQ (mono[k], stereo[k]) << k;
        }
    }
}
} // namespace
