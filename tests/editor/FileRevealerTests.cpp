#include <gtest/gtest.h>

#include "editor/FileRevealer.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/VirtualDisplay.h"

#include <memory>

// The file browser's opener on Linux: started with the folder as its one argument, never left defunct, and
// its failure reported on the message thread.

#if JUCE_LINUX || JUCE_BSD

using openertest::FakeOpener;
using virtualdisplay::pumpMessages;
using virtualdisplay::pumpUntil;

namespace
{
juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace

TEST (FileRevealer, OpensAFolderOrTheFolderOfAFileAndReportsOnlyWhatFailed)
{
    const auto folder = home().getChildFile ("reveal");
    const auto file = folder.getChildFile ("settings.prefs");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("x"));

    const struct
    {
        const char* name;
        juce::File target;
        int openerExit;
        bool programExists;
        const char* expectedCall; // nullptr: the opener never runs
        bool fails;
    } cases[] = {
        { "a folder", folder, 0, true, "folder", false },
        { "a file, by its folder", file, 0, true, "folder", false },
        { "an opener that fails", folder, 3, true, "folder", true },
        { "a file not written yet", folder.getChildFile ("later.prefs"), 0, true, "folder", false },
        { "nothing there", home().getChildFile ("gone/nothing"), 0, true, nullptr, true },
        { "no opener", folder, 0, false, nullptr, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const FakeOpener opener (c.openerExit);
        mrv::FileRevealer revealer (c.programExists ? opener.program().getFullPathName() : folder.getChildFile ("missing").getFullPathName());

        int failures = 0;
        revealer.reveal (c.target, [&failures] { ++failures; });

        if (c.expectedCall != nullptr)
        {
            ASSERT_TRUE (pumpUntil ([&] { return opener.calls().size() == 1; }));
            EXPECT_EQ (opener.calls()[0], "1|" + folder.getFullPathName());
        }

        EXPECT_TRUE (pumpUntil ([&] { return failures == (c.fails ? 1 : 0); }));
        pumpMessages (200);
        EXPECT_EQ (failures, c.fails ? 1 : 0);
        EXPECT_EQ (opener.calls().size(), c.expectedCall != nullptr ? 1 : 0);
    }

    folder.deleteRecursively();
}

TEST (FileRevealer, LeavesNoDefunctChildAndNothingRunsForARevealerThatIsGone)
{
    const auto before = openertest::countDefunctChildren();

    {
        const FakeOpener opener (0);
        mrv::FileRevealer revealer (opener.program().getFullPathName());

        for (int i = 0; i < 4; ++i)
            revealer.reveal (home(), [] { ADD_FAILURE() << "an opener that succeeded reported a failure"; });

        ASSERT_TRUE (pumpUntil ([&] { return opener.calls().size() == 4; }));
        pumpMessages (200);
        EXPECT_EQ (openertest::countDefunctChildren(), before);
    }

    // The revealer goes while its opener still runs: the opener ends alone, unreported and reaped by others.
    const FakeOpener slowFailure (3, 0.3);
    int failures = 0;
    auto revealer = std::make_unique<mrv::FileRevealer> (slowFailure.program().getFullPathName());
    revealer->reveal (home(), [&failures] { ++failures; });
    revealer.reset();

    ASSERT_TRUE (pumpUntil ([&] { return slowFailure.calls().size() == 1; }));
    pumpMessages (600);
    EXPECT_EQ (failures, 0);
    EXPECT_EQ (openertest::countDefunctChildren(), before);
}

#endif
