/*
 * Compares the start of a URL with the resource root, less its trailing slashes.
 */
#include "PinnedWebView.h"

namespace tamberlo
{

bool PinnedWebView::isOwnPage (const juce::String& url)
{
    auto root = getResourceProviderRoot();
    while (root.endsWithChar ('/'))
        root = root.dropLastCharacters (1);
    return url.startsWith (root);
}

} // namespace tamberlo
