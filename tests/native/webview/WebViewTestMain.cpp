// The web view tests need a running JUCE message loop: it runs on the main thread while the tests
// run on a second thread and reach the message thread through `WebViewTestSupport.h`.

#include "FreshMachine.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <cstdlib>
#include <thread>

namespace
{
/// Xvfb runs without a window manager, so the window-manager atoms that JUCE looks up without
/// creating them do not exist and its window set-up would fail with BadAtom. Creating them
/// first stands in for the window manager.
void createWindowManagerAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    for (const char* name : { "_NET_WM_WINDOW_TYPE",
                              "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_DIALOG",
                              "_NET_WM_WINDOW_TYPE_MENU",
                              "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                              "_NET_WM_WINDOW_TYPE_TOOLTIP",
                              "_NET_WM_WINDOW_TYPE_UTILITY",
                              "_NET_WM_STATE",
                              "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_STATE_ABOVE",
                              "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_FULLSCREEN",
                              "_NET_WM_STATE_MAXIMIZED_VERT",
                              "_NET_WM_STATE_MAXIMIZED_HORZ",
                              "_NET_WM_PID",
                              "_NET_WM_PING",
                              "_NET_WM_NAME",
                              "_NET_WM_ICON",
                              "_NET_WM_USER_TIME",
                              "_NET_ACTIVE_WINDOW",
                              "_NET_FRAME_EXTENTS",
                              "_NET_SUPPORTED",
                              "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                              "_MOTIF_WM_HINTS",
                              "WM_PROTOCOLS",
                              "WM_DELETE_WINDOW",
                              "WM_CHANGE_STATE",
                              "WM_STATE",
                              "WM_TAKE_FOCUS",
                              "UTF8_STRING",
                              "_XEMBED",
                              "_XEMBED_INFO",
                              "XdndAware" })
        XInternAtom (display, name, False);
    // Left open: the X server forgets its atoms when its last client disconnects.
}
} // namespace

int main (int argc, char** argv)
{
    const tamberlo::test::FreshMachine machine (TAMBERLO_FONT_DIR);
    ::testing::InitGoogleTest (&argc, argv);
    setenv ("TAMBERLO_WEBVIEW_HELPER", TAMBERLO_WEBVIEW_HELPER_PATH, 0);

    createWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;
    auto* messageManager = juce::MessageManager::getInstance();
    int result = 1;
    std::thread tests (
        [&]
        {
            result = RUN_ALL_TESTS();
            messageManager->stopDispatchLoop();
        });
    messageManager->runDispatchLoop();
    tests.join();
    return result;
}
