#pragma once

#include <juce_core/juce_core.h>

namespace mrv
{
/** The user's library folder: ~/Library on macOS; $XDG_CONFIG_HOME (else ~/.config) elsewhere. */
juce::File getUserLibraryFolder();
}
