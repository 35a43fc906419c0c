#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/host/HostedLv2Module.h"
#include "tests/host/Lv2Instance.h"
#include "tests/host/Lv2UiHost.h"
#include "tests/host/X11ParentWindow.h"
#include "tests/support/FreshSettings.h"
#include "tests/support/IsolatedRun.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XTestMouse.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <thread>

// The built plug-in's LV2 UI in a parent window of the test's own on a virtual X display, driven as
// an LV2 host drives it (tests/host/Lv2UiHost.h): every edit the editor makes reaches the host
// through write_function on its parameter's port, framed by ui:touch; the host's port_event moves
// the parameter without coming back; and what a hostile host hands it (scale factors, a second UI,
// missing features, the resize interface's handle, failing X requests) ends no host. The plug-in's
// own JUCE runs inside the module: the test sees what a host sees, and the plug-in's state.

namespace
{
using hosttest::Lv2Instance;
using hosttest::Lv2UiHost;
using hosttest::UiCall;
using hosttest::lv2ParameterPort;

// The parent window's top-left corner on the screen (no window manager moves it).
constexpr int parentX = 20, parentY = 20;

// Design points of the editor (900 x 600): the output panel's AMP knob, and in the footer's presets
// bar (its middle third, columns 1, 1, 4, 1, 1) the randomize die and the preset name.
constexpr float ampKnobX = 854.0f, ampKnobY = 95.0f;
constexpr float presetsBarX = 2.0f + 896.0f / 3.0f, presetsBarWidth = 896.0f / 3.0f, footerMiddleY = 517.0f + 81.0f / 2.0f;
constexpr float dieX = presetsBarX + presetsBarWidth / 16.0f;
constexpr float nameButtonX = presetsBarX + presetsBarWidth / 2.0f;
constexpr float menuItemHeight = 18.0f, menuBorder = 2.0f;

juce::Point<int> onScreen (float designX, float designY)
{
    return { parentX + juce::roundToInt (designX), parentY + juce::roundToInt (designY) };
}

/** A host that is a plug-in instance, its UI and the window it shows the UI in. */
struct UiSession
{
    bool open (const hosttest::UiFeatures& features = {})
    {
        if (! dsp.getError().empty() || ! parent.isShown())
            return false;

        ui = std::make_unique<Lv2UiHost> (dsp, parent.nativeHandle(), features);
        return ui->getError().empty();
    }

    // The editor opens at 900 x 600, whatever size an earlier test of the run stored; the bank stays
    // out of the tests' preset folder.
    const bool freshSettings = testsettings::writeFreshSettings (hosttest::settingsFile());
    Lv2Instance dsp { 512 };
    X11ParentWindow parent;
    std::unique_ptr<Lv2UiHost> ui;
};

/** The calls on one port, each write between a touch begin and its end. */
void expectWritesFramedByTouch (const std::vector<UiCall>& calls, uint32_t port)
{
    bool held = false;
    int writes = 0;

    for (const auto& call : calls)
    {
        if (call.port != port || call.kind == UiCall::Kind::resize)
            continue;

        switch (call.kind)
        {
            case UiCall::Kind::touchBegin: EXPECT_FALSE (held) << "port " << port << ": touched twice"; held = true; break;
            case UiCall::Kind::touchEnd:   EXPECT_TRUE (held) << "port " << port << ": released untouched"; held = false; break;
            case UiCall::Kind::write:      EXPECT_TRUE (held) << "port " << port << ": written untouched"; ++writes; break;
            case UiCall::Kind::resize:     break;
        }
    }

    EXPECT_FALSE (held) << "port " << port << ": still touched";
    EXPECT_GT (writes, 0) << "port " << port << ": not written";
}

/** The last value written to each port. */
std::map<uint32_t, float> lastWrites (const std::vector<UiCall>& calls)
{
    std::map<uint32_t, float> values;

    for (const auto& call : calls)
        if (call.kind == UiCall::Kind::write)
            values[call.port] = call.value;

    return values;
}

int countWrites (const std::vector<UiCall>& calls)
{
    return (int) std::count_if (calls.begin(), calls.end(), [] (const UiCall& c) { return c.kind == UiCall::Kind::write; });
}

/** Each port's last write is the value the plug-in holds. */
void expectWritesMatchTheState (const std::vector<UiCall>& calls, Lv2Instance& dsp)
{
    const auto state = hosttest::lv2StateValues (dsp);
    const auto rows = testdata::expectedParameters();

    for (const auto& [port, value] : lastWrites (calls))
    {
        ASSERT_GE (port, hosttest::lv2port::firstParameter);
        const auto& row = rows.at (port - hosttest::lv2port::firstParameter);
        EXPECT_NEAR (value, state.at (row.id), 1.0e-4f * (row.end - row.start)) << row.id;
    }
}

/** Every port written is written between a touch begin and its end, last with the value the plug-in holds. */
void expectFramedWritesOfTheState (const std::vector<UiCall>& calls, Lv2Instance& dsp)
{
    for (const auto& [port, value] : lastWrites (calls))
        expectWritesFramedByTouch (calls, port);

    expectWritesMatchTheState (calls, dsp);
}

/** The host sets its ports to what the UI wrote, as a host does, and runs a block with them. */
void applyWritesAndRun (const std::vector<UiCall>& calls, Lv2Instance& dsp)
{
    const auto rows = testdata::expectedParameters();

    for (const auto& [port, value] : lastWrites (calls))
        dsp.port (rows.at (port - hosttest::lv2port::firstParameter).id) = value;

    dsp.run (512);
}

/** The last size the UI asked the host for (0 x 0 when it asked none). */
UiCall lastResize (const std::vector<UiCall>& calls)
{
    UiCall last { UiCall::Kind::resize };

    for (const auto& call : calls)
        if (call.kind == UiCall::Kind::resize)
            last = call;

    return last;
}

/** The ports a touch begin left held at the end of the calls. */
std::set<uint32_t> heldPorts (const std::vector<UiCall>& calls)
{
    std::set<uint32_t> held;

    for (const auto& call : calls)
    {
        if (call.kind == UiCall::Kind::touchBegin)
            held.insert (call.port);
        else if (call.kind == UiCall::Kind::touchEnd)
            held.erase (call.port);
    }

    return held;
}

/** Idles until the UI has written something, holds no control and has told the host nothing for a
    while (or, on a slow machine, at most a few seconds); returns what it told the host. */
std::vector<UiCall> idleUntilWritten (Lv2UiHost& ui)
{
    std::vector<UiCall> calls;
    int quietRounds = 0;

    for (int i = 0; i < 100 && quietRounds < 3; ++i)
    {
        ui.idleFor (50);
        const auto taken = ui.takeCalls();
        calls.insert (calls.end(), taken.begin(), taken.end());

        const auto settled = countWrites (calls) > 0 && heldPorts (calls).empty() && taken.empty();
        quietRounds = settled ? quietRounds + 1 : 0;
    }

    return calls;
}

/** Opens the UI and lets the host take the values it writes at opening onto its ports. */
bool openWithPortsInLine (UiSession& session)
{
    if (! session.open())
        return false;

    session.ui->idleFor (300);
    applyWritesAndRun (session.ui->takeCalls(), session.dsp);
    return true;
}

/** A preset in the list Program Change reads (built when the plug-in is made): Buffer_Size 654. */
void writeRecalledPreset()
{
    statetest::removePresetFolders();
    statetest::writePresetBytes ("Recalled.mrvp", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Morvane>\r\n"
                                                  "  <PARAM id=\"Buffer_Size\" value=\"654.0\"/>\r\n</Morvane>\r\n");
}

/** The host takes what the UI wrote onto its ports: the plug-in keeps its values, and the UI writes
    nothing more. */
void expectPortsTakeTheWrites (const std::vector<UiCall>& calls, UiSession& session)
{
    const auto state = hosttest::lv2StateValues (session.dsp);
    applyWritesAndRun (calls, session.dsp);
    session.dsp.run (512);
    session.ui->idleFor (200);
    EXPECT_EQ (hosttest::lv2StateValues (session.dsp), state);
    EXPECT_EQ (countWrites (session.ui->takeCalls()), 0);
}

/** A left click that holds the button long enough for a menu's poll to see it, the host idling. */
void click (XTestMouse& mouse, Lv2UiHost& ui, juce::Point<int> p)
{
    mouse.moveTo (p.x, p.y);
    ui.idleFor (100);
    mouse.pressLeft();
    ui.idleFor (250);
    mouse.releaseLeft();
}

//==============================================================================
void knobDragIsWrittenFramedByTouch()
{
    XTestMouse mouse;
    ASSERT_TRUE (mouse.isAvailable()) << "no X display with the XTest extension";

    UiSession session;
    ASSERT_TRUE (session.open()) << session.ui->getError();
    auto& ui = *session.ui;
    ui.idleFor (500);
    ui.takeCalls();

    const auto port = lv2ParameterPort ("Output_Amplitude");
    const auto knob = onScreen (ampKnobX, ampKnobY);
    mouse.moveTo (knob.x, knob.y);
    ui.idleFor (100);
    mouse.pressLeft();
    ui.idleFor (100);

    for (int step = 1; step <= 8; ++step)
    {
        mouse.moveTo (knob.x, knob.y - 6 * step);
        ui.idleFor (40);
    }

    mouse.releaseLeft();

    const auto calls = idleUntilWritten (ui);
    expectWritesFramedByTouch (calls, port);

    for (const auto& call : calls)
        EXPECT_EQ (call.port, port) << "only the knob's port";

    ASSERT_GT (countWrites (calls), 0);
    const auto written = lastWrites (calls).at (port);
    EXPECT_GT (written, 0.5f) << "dragged up from 0 dB";
    expectWritesMatchTheState (calls, session.dsp);

    // The host takes the value onto the port: the plug-in keeps it.
    applyWritesAndRun (calls, session.dsp);
    EXPECT_NEAR (hosttest::lv2StateValues (session.dsp).at ("Output_Amplitude"), written, 1.0e-3f);

    // The host passes the UI's writes back, late and in order: the control stays where the user left it.
    for (const auto& call : calls)
        if (call.kind == UiCall::Kind::write)
            ui.portEvent (port, call.value);

    ui.idleFor (200);
    EXPECT_NEAR (hosttest::lv2StateValues (session.dsp).at ("Output_Amplitude"), written, 1.0e-3f);

    for (const auto& call : ui.takeCalls())
        EXPECT_TRUE (call.kind != UiCall::Kind::write || call.value == written) << "wrote " << call.value;
}

void presetLoadAndRandomizeAreWrittenFramedByTouch()
{
    XTestMouse mouse;
    ASSERT_TRUE (mouse.isAvailable()) << "no X display with the XTest extension";

    // One preset, so the menu reads "SAVE PRESET...", a separator and "Hosted".
    statetest::removePresetFolders();
    statetest::writePresetBytes ("Hosted.mrvp", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Morvane>\r\n"
                                                "  <PARAM id=\"Buffer_Size\" value=\"321.0\"/>\r\n"
                                                "  <PARAM id=\"Delay_Feedback\" value=\"33.0\"/>\r\n</Morvane>\r\n");

    UiSession session;
    ASSERT_TRUE (session.open()) << session.ui->getError();
    auto& ui = *session.ui;
    ui.idleFor (500);
    ui.takeCalls();

    XTestMouse::ScreenArea menu;
    ASSERT_FALSE (mouse.findPopupWindow (menu));
    click (mouse, ui, onScreen (nameButtonX, footerMiddleY));
    ASSERT_TRUE (ui.idleUntil ([&] { return mouse.findPopupWindow (menu); })) << "the name button opens the menu";
    ui.idleFor (200);
    click (mouse, ui, { menu.x + menu.width / 2, menu.y + menu.height - juce::roundToInt (menuBorder + menuItemHeight / 2.0f) });

    const auto sizePort = lv2ParameterPort ("Buffer_Size"), feedbackPort = lv2ParameterPort ("Delay_Feedback");
    std::vector<UiCall> calls;
    EXPECT_TRUE (ui.idleUntil ([&]
    {
        for (const auto& call : ui.takeCalls())
            calls.push_back (call);

        const auto written = lastWrites (calls);
        return written.count (sizePort) > 0 && written.count (feedbackPort) > 0;
    })) << "the preset's values reach the host";

    ui.idleFor (200);

    for (const auto& call : ui.takeCalls())
        calls.push_back (call);

    const auto written = lastWrites (calls);
    EXPECT_EQ (written.at (sizePort), 321.0f);
    EXPECT_EQ (written.at (feedbackPort), 33.0f);
    expectWritesFramedByTouch (calls, sizePort);
    expectWritesFramedByTouch (calls, feedbackPort);
    expectWritesMatchTheState (calls, session.dsp);

    // The die: random values for every group but the output, each one written and framed.
    click (mouse, ui, onScreen (dieX, footerMiddleY));
    calls = idleUntilWritten (ui);
    const auto randomized = lastWrites (calls);
    EXPECT_GE (randomized.size(), 20u) << "ports written by a randomize";

    EXPECT_EQ (randomized.count (lv2ParameterPort ("Output_Amplitude")), 0u) << "the output level is not randomized";
    expectFramedWritesOfTheState (calls, session.dsp);
}

void portEventsMoveTheParameterAndAreNotWrittenBack()
{
    UiSession session;
    ASSERT_TRUE (session.open()) << session.ui->getError();
    auto& ui = *session.ui;
    ui.idleFor (300);
    ui.takeCalls();

    // Values as the plug-in takes them: on its grid, between grid points (held as the nearest
    // one), and where a float's round trip through the parameter's range moves it.
    const struct Case
    {
        const char* id;
        float sent, held;
    } cases[] {
        { "Buffer_Size", 500.0f, 500.0f },
        { "Buffer_Repeats", 3.4f, 3.0f },
        { "Buffer_Speed", 0.1237f, 0.124f },
        { "Buffer_Filter_Cutoff", 1234.0f, 1234.0f },
        { "Output_Amplitude", -12.345f, -12.345f },
        { "Delay_Feedback", 77.77f, 77.77f },
    };

    for (const auto& c : cases)
        ui.portEvent (lv2ParameterPort (c.id), c.sent);

    ui.idleFor (300);
    const auto state = hosttest::lv2StateValues (session.dsp);

    for (const auto& c : cases)
        EXPECT_NEAR (state.at (c.id), c.held, 1.0e-3f) << c.id;

    const auto calls = ui.takeCalls();
    EXPECT_EQ (countWrites (calls), 0) << "a value the host set is not sent back";
    EXPECT_TRUE (calls.empty());
}

void portsTheHostLeftAloneKeepThePluginsValues()
{
    UiSession session;
    auto& dsp = session.dsp;
    ASSERT_EQ (dsp.getError(), "");

    // The plug-in's state moves away from the ports' values before the UI opens.
    ASSERT_EQ (dsp.retrieve (hosttest::modulatedState().toBase64Encoding().toStdString()), LV2_STATE_SUCCESS);
    dsp.run (512);
    const auto state = hosttest::lv2StateValues (dsp);
    ASSERT_EQ (state.at ("Buffer_Size"), 250.0f);

    ASSERT_TRUE (session.open()) << session.ui->getError();
    auto& ui = *session.ui;

    // A host tells a new UI every port's value: the ones it holds, which the plug-in did not take.
    for (const auto& row : testdata::expectedParameters())
        ui.portEvent (lv2ParameterPort (row.id), dsp.port (row.id));

    const auto calls = idleUntilWritten (ui);
    EXPECT_EQ (hosttest::lv2StateValues (dsp), state) << "the ports' values undo nothing";

    // Instead the host learns the plug-in's values.
    const auto written = lastWrites (calls);
    EXPECT_EQ (written.at (lv2ParameterPort ("Buffer_Size")), 250.0f);

    expectFramedWritesOfTheState (calls, dsp);
}

void changesThePluginMakesItselfAreWritten()
{
    writeRecalledPreset();

    UiSession session;
    ASSERT_TRUE (openWithPortsInLine (session)) << session.ui->getError();
    auto& ui = *session.ui;
    auto& dsp = session.dsp;
    ui.idleFor (100);
    EXPECT_EQ (countWrites (ui.takeCalls()), 0) << "the ports hold the plug-in's values";

    const struct Action
    {
        const char* name;
        std::function<void()> act;
        const char* changedId;
    } actions[] {
        { "state restore", [&] { dsp.retrieve (hosttest::modulatedState().toBase64Encoding().toStdString()); }, "Buffer_Size_Mod_Source" },
        { "Program Change", [&] { dsp.addMidi (0, { 0xc0, 0 }); dsp.run (512); }, "Buffer_Size" },
        { "CC 85", [&] { dsp.addMidi (0, { 0xb0, 85, 127 }); dsp.run (512); }, nullptr },
    };

    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.name);
        action.act();
        const auto calls = idleUntilWritten (ui);
        const auto written = lastWrites (calls);
        ASSERT_FALSE (written.empty());

        if (action.changedId != nullptr)
        {
            EXPECT_EQ (written.count (lv2ParameterPort (action.changedId)), 1u);
        }

        expectFramedWritesOfTheState (calls, dsp);
        expectPortsTakeTheWrites (calls, session);
    }
}

void editsBeyondTheQueueStillReachTheHost()
{
    // A preset for Program Change, whose changes come without gestures: the gestures after them do
    // not fall evenly into the queue.
    writeRecalledPreset();

    UiSession session;
    ASSERT_TRUE (openWithPortsInLine (session)) << session.ui->getError();
    auto& ui = *session.ui;
    auto& dsp = session.dsp;

    // A host's UI thread that stalls while CC 85 randomizes everything again and again: each time
    // a gesture, a change and its end for every parameter, far more than the queue holds.
    dsp.addMidi (0, { 0xc0, 0 });
    dsp.run (512);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    for (int i = 0; i < 40; ++i)
    {
        dsp.addMidi (0, { 0xb0, 85, 127 });
        dsp.run (512);
        std::this_thread::sleep_for (std::chrono::milliseconds (15));
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    ui.idle();
    const auto calls = ui.takeCalls();

    // Every value the plug-in holds reaches the host, and no control is left held.
    expectWritesMatchTheState (calls, dsp);
    EXPECT_TRUE (heldPorts (calls).empty()) << heldPorts (calls).size() << " ports left held";

    expectPortsTakeTheWrites (calls, session);
}

void resizeCornerAsksTheHostForTheSize()
{
    XTestMouse mouse;
    ASSERT_TRUE (mouse.isAvailable()) << "no X display with the XTest extension";

    UiSession session;
    ASSERT_TRUE (session.open()) << session.ui->getError();
    auto& ui = *session.ui;
    ui.idleFor (500);

    const auto opened = lastResize (ui.takeCalls());
    EXPECT_EQ (opened.width, 900);
    EXPECT_EQ (opened.height, 600);

    // The editor's resize corner, dragged 450 pixels right and down.
    const auto corner = onScreen (893.0f, 593.0f);
    mouse.moveTo (corner.x, corner.y);
    ui.idleFor (100);
    mouse.pressLeft();
    ui.idleFor (100);

    for (int step = 1; step <= 9; ++step)
    {
        mouse.moveTo (corner.x + 50 * step, corner.y + 50 * step);
        ui.idleFor (40);
    }

    mouse.releaseLeft();

    std::vector<UiCall> calls;
    EXPECT_TRUE (ui.idleUntil ([&]
    {
        const auto taken = ui.takeCalls();
        calls.insert (calls.end(), taken.begin(), taken.end());
        return lastResize (calls).width > 1200;
    })) << "the host is asked for the larger size";

    ui.idleFor (200);
    const auto taken = ui.takeCalls();
    calls.insert (calls.end(), taken.begin(), taken.end());
    const auto last = lastResize (calls);
    EXPECT_NEAR ((double) last.width / (double) last.height, 1.5, 0.01) << last.width << " x " << last.height;

    int width = 0, height = 0;
    ASSERT_TRUE (session.parent.childSize (width, height));
    EXPECT_EQ (width, last.width);
    EXPECT_EQ (height, last.height);
}

void opensAndClosesWhileBlocksRun()
{
    UiSession session;
    auto& dsp = session.dsp;
    ASSERT_EQ (dsp.getError(), "");
    ASSERT_TRUE (session.parent.isShown());

    // The audio thread applies the host's moves of a port while UIs open, work and close.
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        for (int i = 0; running; ++i)
        {
            dsp.port ("Buffer_Size") = (float) (100 + i % 500);
            dsp.run (512);
        }
    });

    for (int i = 0; i < 4; ++i)
    {
        Lv2UiHost ui (dsp, session.parent.nativeHandle());
        EXPECT_NE (ui.getHandle(), nullptr);
        ui.idleFor (150);
    }

    running = false;
    audio.join();
}

//==============================================================================
/** In a child under the virtual display: a hostile case in a fresh process of its own. */
template <typename Body>
void hostileCase (Body body)
{
    EXPECT_COMPLETES_ISOLATED ([&body]
    {
        XTestMouse::ignoreXErrors();
        body();
    });
}

bool withinWindowLimits (int width, int height)
{
    return width >= 112 && height >= 75 && width <= 7200 && height <= 4800
        && std::abs ((double) width / (double) height - 1.5) < 0.02;
}

/** The window the X server shows and every size the UI asked the host for are sizes the editor can
    have; returns the window's width. */
int expectWindowWithinLimits (UiSession& session)
{
    int width = 0, height = 0;
    EXPECT_TRUE (session.parent.childSize (width, height));
    EXPECT_TRUE (withinWindowLimits (width, height)) << width << " x " << height;

    for (const auto& call : session.ui->takeCalls())
    {
        if (call.kind == UiCall::Kind::resize)
        {
            EXPECT_TRUE (withinWindowLimits (call.width, call.height)) << call.width << " x " << call.height;
        }
    }

    return width;
}

void hostileScaleFactors()
{
    const struct Case
    {
        const char* name;
        float factor, taken;
    } cases[] {
        { "0", 0.0f, 1.0f },
        { "-1", -1.0f, 1.0f },
        { "1e6", 1.0e6f, 4.0f },
        { "NaN", std::numeric_limits<float>::quiet_NaN(), 1.0f },
        { "inf", std::numeric_limits<float>::infinity(), 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        hostileCase ([&c]
        {
            UiSession session;
            hosttest::UiFeatures features;
            features.scaleFactor = c.factor;
            ASSERT_TRUE (session.open (features)) << session.ui->getError();
            auto& ui = *session.ui;
            ui.idleFor (500);

            EXPECT_EQ (ui.getScaleFactor(), c.taken);
            EXPECT_EQ (expectWindowWithinLimits (session), juce::roundToInt (900.0f * c.taken)) << "the editor opens at 900 x 600, scaled";

            // The same factor set later, after a sane one: a bad one changes nothing.
            EXPECT_EQ (ui.setScaleFactor (2.0f), (uint32_t) LV2_OPTIONS_SUCCESS);
            const auto status = ui.setScaleFactor (c.factor);
            EXPECT_EQ (ui.getScaleFactor(), c.taken == 4.0f ? 4.0f : 2.0f);
            EXPECT_EQ (status == LV2_OPTIONS_SUCCESS, c.taken == 4.0f);
            ui.idleFor (500);
            expectWindowWithinLimits (session);
        });
    }
}

void secondUiIsRefused()
{
    hostileCase ([]
    {
        UiSession session;
        ASSERT_TRUE (session.open()) << session.ui->getError();
        session.ui->idleFor (300);

        {
            Lv2UiHost second (session.dsp, session.parent.nativeHandle());
            EXPECT_EQ (second.getHandle(), nullptr) << "one editor per instance";
        }

        // The first goes on working.
        session.ui->takeCalls();
        session.ui->portEvent (lv2ParameterPort ("Buffer_Size"), 640.0f);
        session.ui->idleFor (200);
        EXPECT_EQ (hosttest::lv2StateValues (session.dsp).at ("Buffer_Size"), 640.0f);

        // Once it is closed, the instance takes a UI again.
        session.ui.reset();
        Lv2UiHost third (session.dsp, session.parent.nativeHandle());
        EXPECT_NE (third.getHandle(), nullptr);
        third.idleFor (300);
    });
}

void uiWithoutRequiredFeaturesIsRefused()
{
    const struct Case
    {
        const char* name;
        hosttest::UiFeatures features;
    } cases[] {
        { "no urid:map", { false, true, true, true, true, {} } },
        { "no instance-access", { true, false, true, true, true, {} } },
        { "no ui:parent", { true, true, false, true, true, {} } },
        { "only the required ones", { true, true, true, false, false, {} } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        hostileCase ([&c]
        {
            UiSession session;
            const auto required = c.features.map && c.features.instanceAccess && c.features.parent;
            EXPECT_EQ (session.open (c.features), required) << session.ui->getError();

            if (required)
            {
                session.ui->idleFor (300);
                session.ui->portEvent (lv2ParameterPort ("Buffer_Size"), 640.0f);
                session.ui->idleFor (200);
                EXPECT_EQ (hosttest::lv2StateValues (session.dsp).at ("Buffer_Size"), 640.0f);
            }
        });
    }

    hostileCase ([]
    {
        Lv2Instance dsp (512);
        ASSERT_EQ (dsp.getError(), "");
        Lv2UiHost ui (dsp, nullptr);
        auto* descriptor = ui.getDescriptor();
        ASSERT_NE (descriptor, nullptr);
        LV2UI_Widget widget = nullptr;
        EXPECT_EQ (descriptor->instantiate (descriptor, hosttest::lv2Uri, "", [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                            nullptr, &widget, nullptr),
                   nullptr) << "no features at all";
    });
}

void resizeInterfaceHasAUsableHandle()
{
    hostileCase ([]
    {
        UiSession session;
        ASSERT_TRUE (session.open()) << session.ui->getError();
        auto& ui = *session.ui;
        ui.idleFor (300);
        ui.takeCalls();

        const auto* resize = ui.getResizeInterface();
        ASSERT_NE (resize, nullptr);
        ASSERT_NE (resize->ui_resize, nullptr);
        EXPECT_NE (resize->handle, nullptr);

        // A host that passes the interface's own handle, or none, reaches no UI.
        EXPECT_NE (resize->ui_resize (resize->handle, 1350, 900), 0);
        EXPECT_NE (resize->ui_resize (nullptr, 1350, 900), 0);
        int width = 0, height = 0;
        ui.idleFor (200);
        ASSERT_TRUE (session.parent.childSize (width, height));
        EXPECT_EQ (width, 900);
        EXPECT_EQ (height, 600);

        // With the UI's handle, as LV2 has it: the window takes the size, at the editor's ratio.
        EXPECT_EQ (ui.resize (1350, 900), 0);
        ui.idleFor (300);
        ASSERT_TRUE (session.parent.childSize (width, height));
        EXPECT_EQ (width, 1350);
        EXPECT_EQ (height, 900);

        EXPECT_EQ (ui.resize (1200, 600), 0);
        ui.idleFor (300);
        ASSERT_TRUE (session.parent.childSize (width, height));
        EXPECT_TRUE (withinWindowLimits (width, height)) << width << " x " << height;
        const auto calls = ui.takeCalls();
        ASSERT_FALSE (calls.empty());
        EXPECT_EQ (calls.back().kind, UiCall::Kind::resize) << "the host is told the size the window took";
        EXPECT_EQ (calls.back().width, width);
        EXPECT_EQ (calls.back().height, height);

        for (const auto& [w, h] : { std::pair { 100000, 100000 }, { 1, 1 }, { 0, 0 }, { -5, 600 } })
        {
            ui.resize (w, h);
            ui.idleFor (100);
            ASSERT_TRUE (session.parent.childSize (width, height));
            EXPECT_TRUE (withinWindowLimits (width, height)) << w << " x " << h << " gave " << width << " x " << height;
        }
    });
}

void failingXRequestsEndNoHost()
{
    // Xlib's own handler ends the process at the first error: a parent that no longer exists
    // makes the plug-in's every request on its window fail.
    for (const auto destroyedParent : { false, true })
    {
        SCOPED_TRACE (destroyedParent ? "destroyed parent" : "parent without a window manager");

        EXPECT_COMPLETES_ISOLATED ([destroyedParent]
        {
            Lv2Instance dsp (512);
            ASSERT_EQ (dsp.getError(), "");
            X11ParentWindow parent (X11ParentWindow::ErrorHandling::leaveHandlerAlone);
            ASSERT_TRUE (parent.isShown());
            const auto window = destroyedParent ? parent.destroyedWindowHandle() : parent.nativeHandle();

            {
                Lv2UiHost ui (dsp, window);

                if (ui.getHandle() != nullptr)
                {
                    ui.idleFor (300);
                    ui.resize (1350, 900);
                    ui.idleFor (300);
                }
            }

            // A UI after it works as one does.
            Lv2UiHost ui (dsp, parent.nativeHandle());
            ASSERT_NE (ui.getHandle(), nullptr);
            ui.idleFor (300);
        });
    }

    // A host's own handler keeps the errors of its own connection while a UI lives, and is back in
    // place once the UI is gone.
    EXPECT_COMPLETES_ISOLATED ([]
    {
        Lv2Instance dsp (512);
        ASSERT_EQ (dsp.getError(), "");
        X11ParentWindow parent (X11ParentWindow::ErrorHandling::leaveHandlerAlone);
        ASSERT_TRUE (parent.isShown());
        X11ParentWindow::installCountingErrorHandler();

        {
            Lv2UiHost ui (dsp, parent.destroyedWindowHandle());
            ui.idleFor (300);
            parent.sendFailingRequest();
            EXPECT_EQ (X11ParentWindow::getCountedErrors(), 1) << "the host's error reaches the host's handler";
        }

        EXPECT_TRUE (X11ParentWindow::isCountingErrorHandlerInstalled());
        parent.sendFailingRequest();
        EXPECT_EQ (X11ParentWindow::getCountedErrors(), 2);
    });
}
} // namespace

TEST (Lv2Ui, KnobDragIsWrittenToItsPortFramedByTouch)
{
    virtualdisplay::runInVirtualDisplay (knobDragIsWrittenFramedByTouch, "1600x1200x24");
}

TEST (Lv2Ui, PresetLoadAndRandomizeAreWrittenToTheirPortsFramedByTouch)
{
    virtualdisplay::runInVirtualDisplay (presetLoadAndRandomizeAreWrittenFramedByTouch, "1600x1200x24");
}

TEST (Lv2Ui, PortEventsMoveTheParameterAndAreNotWrittenBack)
{
    virtualdisplay::runInVirtualDisplay (portEventsMoveTheParameterAndAreNotWrittenBack, "1600x1200x24");
}

TEST (Lv2Ui, PortEventsOfValuesTheHostAlreadyHeldMoveNothingAndTheHostLearnsThePluginsValues)
{
    virtualdisplay::runInVirtualDisplay (portsTheHostLeftAloneKeepThePluginsValues, "1600x1200x24");
}

TEST (Lv2Ui, EditsBeyondTheQueueStillReachTheHostAndLeaveNoControlHeld)
{
    virtualdisplay::runInVirtualDisplay (editsBeyondTheQueueStillReachTheHost, "1600x1200x24");
}

TEST (Lv2Ui, OpensAndClosesWhileTheAudioThreadAppliesTheHostsPortMoves)
{
    virtualdisplay::runInVirtualDisplay (opensAndClosesWhileBlocksRun, "1600x1200x24");
}

TEST (Lv2Ui, ResizeCornerAsksTheHostForTheEditorsSize)
{
    virtualdisplay::runInVirtualDisplay (resizeCornerAsksTheHostForTheSize, "1600x1200x24");
}

TEST (Lv2Ui, StateRestoreProgramChangeAndCc85AreWrittenToTheirPortsFramedByTouch)
{
    virtualdisplay::runInVirtualDisplay (changesThePluginMakesItselfAreWritten, "1600x1200x24");
}

TEST (Lv2UiHostile, ScaleFactorsAreLimitedAndTheWindowStaysWithinItsLimits)
{
    virtualdisplay::runInVirtualDisplay (hostileScaleFactors, "1600x1200x24");
}

TEST (Lv2UiHostile, SecondUiOnOneInstanceIsRefused)
{
    virtualdisplay::runInVirtualDisplay (secondUiIsRefused, "1600x1200x24");
}

TEST (Lv2UiHostile, UiWithoutARequiredFeatureIsRefused)
{
    virtualdisplay::runInVirtualDisplay (uiWithoutRequiredFeaturesIsRefused, "1600x1200x24");
}

TEST (Lv2UiHostile, ResizeInterfaceHandleReachesNoUiAndTheUisHandleResizes)
{
    virtualdisplay::runInVirtualDisplay (resizeInterfaceHasAUsableHandle, "1600x1200x24");
}

TEST (Lv2UiHostile, FailingXRequestsOfThePluginsWindowsEndNoHost)
{
    virtualdisplay::runInVirtualDisplay (failingXRequestsEndNoHost, "1600x1200x24");
}
