// Writes the drive models' reference renders (see support/DriveReferenceRenders.h) into a
// directory, by default the one the unit tests read. Run it only when a model's sound is meant
// to change, and commit the new files with that change.
//
//   tessel_render_drive_references [directory]

#include "support/DriveReferenceRenders.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const std::string directory = argc > 1 ? argv[1] : TSL_DRIVE_REFERENCE_DIR;

    for (const auto& model : tsl::test::driveReferences::allModels())
    {
        const auto path = directory + "/" + model.fileName;
        const auto data = tsl::test::driveReferences::renderModel (model);
        if (data.empty() || ! tsl::test::driveReferences::writeFloats (path, data))
        {
            std::fprintf (stderr, "could not render %s into %s\n", model.uri.toRawUTF8(), path.c_str());
            return 1;
        }
        std::printf ("%s: %zu samples\n", path.c_str(), data.size());
    }
    return 0;
}
