#pragma once

#include "WebViewTestSupport.h"
#include "editor/PluginEditor.h"

#include <functional>
#include <memory>

namespace tamberlo::test
{

/// Opens the processor's editor in a desktop window where the page harness puts its window, with
/// the direct output off. `serve`, when given, answers the page's resource requests before the
/// page's own resources do (a test page at the root, report paths). Test thread; the editor must
/// be destroyed on the message thread.
inline std::unique_ptr<SablewickEditor>
openEditorOnScreen (SablewickProcessor& processor,
                    std::function<std::optional<tamberlo::PageResources::Resource> (const juce::String&)> serve = {})
{
    return onMessageThread (
        [&]
        {
            auto editor = std::make_unique<SablewickEditor> (processor);
            editor->setDirectAllowedForTesting (false);
            editor->serveForTesting = std::move (serve);
            editor->setTopLeftPosition (PageHarness::windowX, PageHarness::windowY);
            editor->addToDesktop (0);
            editor->setVisible (true);
            return editor;
        });
}

} // namespace tamberlo::test
