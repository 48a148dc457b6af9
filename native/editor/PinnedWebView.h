#pragma once

#include "webview/SablewickWebView.h"

namespace tamberlo
{

/// The editor's web view: it refuses to leave the page's own root. Message thread.
class PinnedWebView : public SablewickWebView
{
public:
    using SablewickWebView::SablewickWebView;
    bool pageAboutToLoad (const juce::String& url) override { return isOwnPage (url); }

    /// True for URLs under the resource root (its trailing "/" removed; case-sensitive).
    static bool isOwnPage (const juce::String& url);
};

} // namespace tamberlo
