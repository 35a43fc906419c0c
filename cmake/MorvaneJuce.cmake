# JUCE settings shared by every target of ours that compiles JUCE code or JUCE headers. A program
# takes JUCE's module code from exactly one place, so every part of it must see the same settings.
add_library(MorvaneJuceSettings INTERFACE)

target_compile_definitions(MorvaneJuceSettings INTERFACE
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_link_libraries(MorvaneJuceSettings INTERFACE
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# Gives a target the headers and definitions of JUCE modules without their code, for a library
# whose programs get JUCE's code from elsewhere (the plug-in's shared code, a test's own copy).
function(morvane_use_juce_headers target visibility)
    foreach(module IN LISTS ARGN)
        target_include_directories(${target} ${visibility} $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} ${visibility} $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()
