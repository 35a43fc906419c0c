#pragma once

// The settings file of a fresh test home: no editor size, and the factory bank recorded as offered, so
// a preset folder the tests empty stays empty, as it does for a user who deleted the bank (the bank's
// own tests use homes of their own). The test main writes it where a home has no settings; a test that
// wants the settings a new user starts with writes it again.

#if JUCE_MODULE_AVAILABLE_juce_gui_basics
 #include <juce_gui_basics/juce_gui_basics.h>
#else
 #include <juce_core/juce_core.h>
#endif

namespace testsettings
{
inline bool writeFreshSettings (const juce::File& settings)
{
    juce::StringArray names;

    for (const auto& preset : juce::File (MORVANE_SOURCE_DIR).getChildFile ("resources/presets").findChildFiles (juce::File::findFiles, false, "*.mrvp"))
        names.add (preset.getFileNameWithoutExtension());

    names.sortNatural();
    settings.getParentDirectory().createDirectory();
    return settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name=\"factory_presets\" val=\""
                                     + names.joinIntoString ("/") + "\"/>\r\n</PROPERTIES>\r\n");
}
} // namespace testsettings
