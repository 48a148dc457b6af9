/*
 * Shows a web page from a separate helper process, whose window is embedded in this component. The
 * helper's frames are decoded on the channel's reader thread and posted to the message thread,
 * which owns the helper, the embedded window and the replies. When the channel closes,
 * handleChannelClosed takes all of that down, and a timer starts a new helper while the restart
 * limit allows it; otherwise the view paints a message. helperGeneration ties a late resource
 * reply to the helper that asked for it.
 */
#include "SablewickWebView.h"

#include "BridgeJson.h"
#include "ForeignWindowErrors.h"
#include "FrameChannel.h"
#include "HelperProcess.h"
#include "Utf8.h"
#include "WebViewMessages.h"
#include "XdndDrops.h"
#include "desktop/ProductFonts.h"

#include <algorithm>

using namespace tamberlo::webview;

namespace
{
Frame makeFrame (std::uint32_t type, const std::function<void (FrameBodyWriter&)>& fill)
{
    Frame frame;
    frame.type = type;
    FrameBodyWriter writer (frame.body);
    fill (writer);
    return frame;
}
} // namespace

SablewickWebView::SablewickWebView (const Options& optionsToUse) : options (optionsToUse)
{
    setOpaque (true);
    startHelper();
}

SablewickWebView::~SablewickWebView()
{
    restartTimer.stopTimer();
    if (dropWindow != 0)
        XdndDrops::detach (dropWindow);
    if (embedded != nullptr)
        embedded->removeClient();
    // Destroying the channel joins its reader thread, whose frame handler uses a raw this, so it
    // has to happen before any member goes away.
    embedded.reset();
    channel.reset(); // the helper sees the end of its socket and leaves
    // Goes after the channel: HelperProcess's destructor polls for about half a second before it
    // kills, and the helper leaves by itself only when its socket has closed.
    helper.reset();
    exitedHelpers.clear(); // killed already: each is reaped within moments
    // Comes last because removing the embedded window and ending the helper can still raise errors
    // about this window id.
    if (embeddedWindowId != 0)
        ForeignWindowErrors::unwatch (embeddedWindowId);
}

bool SablewickWebView::startHelper()
{
    helper = std::make_unique<HelperProcess> (HelperProcess::findExecutable(), HelperProcess::dataDirectory());
    if (! helper->isRunning())
    {
        juce::Logger::writeToLog ("Web view: " + helper->getError());
        return false;
    }

    // Replies that workers finish late carry the generation they were asked under. A request made
    // under generation 4 and answered after a restart made it 5 is dropped by sendResourceReply.
    ++helperGeneration;
    channel = std::make_unique<FrameChannel> (
        helper->takeSocket(), [this] (Frame&& frame) { handleFrameOnReaderThread (std::move (frame)); },
        [weak = self] (bool broken)
        {
            // Posted rather than called directly: handleChannelClosed destroys the channel, which
            // joins the reader thread this handler runs on.
            juce::MessageManager::callAsync (
                [weak, broken]
                {
                    if (auto* view = weak.getComponent())
                        view->handleChannelClosed (broken);
                });
        });
    return true;
}

juce::String SablewickWebView::getResourceProviderRoot() { return schemeRoot; }

void SablewickWebView::goToURL (const juce::String& url)
{
    // Kept even when there is no channel, so that restartTimerFired can load the page in the next
    // helper.
    pageUrl = url;
    sendNavigate (url);
}

void SablewickWebView::sendNavigate (const juce::String& url)
{
    if (channel == nullptr)
        return;
    channel->send (makeFrame (message::navigate, [&] (FrameBodyWriter& w) { w.addString (url.toStdString()); }));
}

void SablewickWebView::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& record)
{
    // Events are dropped here, not kept for later. isVisible() tests this component's own flag, so
    // a hidden parent does not stop them.
    if (channel == nullptr || ! isVisible())
        return;
    // The copied var shares its objects with the caller's, and the writer thread reads them later,
    // so a record must not be changed after it is passed in.
    channel->sendLater (
        [id = eventId.toString(), record]
        {
            const auto json = bridgeJson::write (record);
            return makeFrame (message::emitEvent,
                              [&] (FrameBodyWriter& w)
                              {
                                  w.addString (id.toStdString());
                                  w.addString (json);
                              });
        });
}

bool SablewickWebView::pageAboutToLoad (const juce::String&) { return true; }

bool SablewickWebView::isHelperRunning() const { return channel != nullptr && channel->isOpen(); }

// Still returns the id of a helper that has exited until handleChannelClosed has run, so it can be
// positive while isHelperRunning() is already false.
int SablewickWebView::getHelperProcessId() const
{
    return helper != nullptr && helper->isRunning() ? static_cast<int> (helper->getPid()) : -1;
}

void SablewickWebView::resized()
{
    followDropWindow();
    if (embedded != nullptr)
    {
        embedded->setBounds (getLocalBounds());
        embedded->updateEmbeddedBounds();
    }
}

void SablewickWebView::parentHierarchyChanged() { followDropWindow(); }

void SablewickWebView::visibilityChanged() { followDropWindow(); }

void SablewickWebView::followDropWindow()
{
    auto* peer = getPeer();
    const auto window = peer != nullptr ? reinterpret_cast<unsigned long> (peer->getNativeHandle()) : 0UL;
    // Size, parent and visibility changes all lead here, so an unchanged window must not be
    // detached and attached again. Without a peer the window is 0, which only detaches.
    if (window == dropWindow)
        return;
    if (dropWindow != 0)
        XdndDrops::detach (dropWindow);
    dropWindow = window;
    if (dropWindow != 0)
        XdndDrops::attach (dropWindow);
}

// The constructor declares the component opaque, so the fill has to cover all of it. The message's
// text height is a sixtieth of the width, held between 14 and 32: a width of 1200 gives 20, 600
// gives 14 and 2400 gives 32.
void SablewickWebView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    if (! stopped)
        return;
    // The product's own typeface: the machine may have no font the framework would pick.
    const auto height = juce::jlimit (14.0f, 32.0f, static_cast<float> (getWidth()) / 60.0f);
    g.setColour (juce::Colour (0xffd8d8d8));
    g.setFont (tamberlo::productFont (tamberlo::ProductFace::regular, height));
    g.drawFittedText (stoppedMessage, getLocalBounds().reduced (juce::roundToInt (height * 2.0f)),
                      juce::Justification::centred, 3, 1.0f);
}

// Reader thread: decode here (JSON of a large record is parsed off the message thread), then
// hand over to the message thread.
void SablewickWebView::handleFrameOnReaderThread (Frame&& frame)
{
    FrameBodyReader reader (frame.body);
    auto weak = self;
    // The view is looked up only when the action runs on the message thread; if it has been
    // destroyed by then, the action is skipped.
    auto post = [weak] (auto action)
    {
        juce::MessageManager::callAsync (
            [weak, action]
            {
                if (auto* view = weak.getComponent())
                    action (*view);
            });
    };

    switch (frame.type)
    {
        case message::plugReady:
        {
            std::uint64_t windowId = 0;
            if (reader.readU64 (windowId))
                post ([windowId] (SablewickWebView& v) { v.embedPlug (static_cast<unsigned long> (windowId)); });
            break;
        }
        case message::resourceRequest:
        case message::navigationRequest:
        {
            std::uint64_t requestId = 0;
            std::string text;
            // A request whose fields cannot be read is dropped without a reply.
            if (! (reader.readU64 (requestId) && reader.readString (text)))
                break;
            // Bytes that are not UTF-8 never become a juce::String (see isSafeUtf8): such a
            // resource is missing, such a navigation refused.
            if (! tamberlo::isSafeUtf8 (text.data(), text.size()))
            {
                if (frame.type == message::resourceRequest)
                    post ([requestId] (SablewickWebView& v)
                          { v.sendResourceReply (v.helperGeneration, requestId, std::nullopt); });
                else
                    post ([requestId] (SablewickWebView& v) { v.sendNavigationReply (requestId, false); });
                break;
            }
            const auto argument = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
            if (frame.type == message::resourceRequest)
                post ([requestId, argument] (SablewickWebView& v) { v.answerResourceRequest (requestId, argument); });
            else
                post ([requestId, argument] (SablewickWebView& v) { v.answerNavigationRequest (requestId, argument); });
            break;
        }
        case message::pageEvent:
        {
            std::size_t offset = 0, size = 0;
            if (reader.readBytesRange (offset, size))
            {
                auto parsed = bridgeJson::read (reinterpret_cast<const char*> (frame.body.data()) + offset, size);
                // The reader's ranges point into this body, so nothing may be read from it after
                // this.
                frame.body = {};
                post ([parsed] (SablewickWebView& v) { v.deliverPageEvent (parsed); });
            }
            break;
        }
        case message::log:
        {
            std::string text;
            if (reader.readString (text))
                juce::Logger::writeToLog ("Web view helper: " + juce::String::fromUTF8 (text.c_str()));
            break;
        }
        default: break; // an unknown frame type from a newer helper is ignored
    }
}

// Message thread. Every frame the dead helper sent was posted before this, so none of them can
// reach the helper that replaces it.
void SablewickWebView::handleChannelClosed (bool broken)
{
    if (embedded != nullptr)
    {
        embedded->removeClient();
        removeChildComponent (embedded.get());
        embedded.reset();
    }
    if (embeddedWindowId != 0)
    {
        // Done after the embedded component is gone, since its removal still makes requests about
        // the window. The zero id then lets embedPlug accept the next helper's window.
        ForeignWindowErrors::unwatch (embeddedWindowId);
        embeddedWindowId = 0;
    }
    // Actions that find no channel from here until the restart send nothing.
    channel.reset();
    if (helper != nullptr)
    {
        // A helper whose channel broke may still run (hung, or no longer reading): it is replaced
        // either way. Reaped here if already gone, else by the timer.
        helper->kill();
        // SIGKILL takes effect a little later, so the first reap can fail. Destroying the helper
        // now would make the message thread wait for it; parking it in exitedHelpers leaves the
        // collecting to the timer.
        if (! helper->reap())
            exitedHelpers.push_back (std::move (helper));
        helper.reset();
    }

    const auto what =
        juce::String (broken ? "Web view: the helper's channel broke; " : "Web view: the helper process exited; ");
    // Counts the restart now, even if starting the helper fails later. The high-resolution counter
    // is monotonic, as the limit requires.
    if (restartLimit.allow (juce::Time::getMillisecondCounterHiRes()))
    {
        juce::Logger::writeToLog (what + "starting it again");
        restartPending = true;
    }
    else
    {
        juce::Logger::writeToLog (what + "restarted " + juce::String (maxHelperRestarts) + " times within "
                                  + juce::String (helperRestartWindowMs / 1000.0, 0) + " s already; the page is gone");
        stopped = true;
    }
    // The timer is also needed when no restart is allowed, to reap the helper just killed.
    if (restartPending || ! exitedHelpers.empty())
        restartTimer.startTimer (helperRestartDelayMs);
    repaint();
}

void SablewickWebView::restartTimerFired()
{
    exitedHelpers.erase (std::remove_if (exitedHelpers.begin(), exitedHelpers.end(),
                                         [] (const std::unique_ptr<HelperProcess>& exited) { return exited->reap(); }),
                         exitedHelpers.end());
    if (restartPending)
    {
        // Cleared first, because the timer may go on ticking for unreaped helpers, and those ticks
        // must not start a second one.
        restartPending = false;
        if (startHelper())
        {
            if (pageUrl.isNotEmpty())
                sendNavigate (pageUrl);
            juce::Logger::writeToLog ("Web view: the helper started again; loading the page");
        }
        else
        {
            // A failed start is final: no further attempt is scheduled, and paint shows the
            // message.
            stopped = true;
            repaint();
        }
    }
    if (exitedHelpers.empty())
        restartTimer.stopTimer();
}

void SablewickWebView::embedPlug (unsigned long windowId)
{
    // Takes one window per helper. The channel may have closed while this action waited in the
    // queue; embedding is then pointless, as handleChannelClosed is about to run.
    if (embedded != nullptr || embeddedWindowId != 0 || ! isHelperRunning())
        return;
    // The helper's window may vanish at any moment from here on.
    embeddedWindowId = windowId;
    // Must precede the component, whose constructor already makes requests about the window.
    ForeignWindowErrors::watch (windowId);
    // The flags let the component take keyboard focus and keep the foreign window from resizing
    // it, so sizes flow only from resized().
    embedded = std::make_unique<juce::XEmbedComponent> (windowId, true, false);
    addAndMakeVisible (*embedded);
    // Called directly because the view's own size has not changed, and the new child would
    // otherwise have no bounds.
    resized();
}

void SablewickWebView::answerResourceRequest (std::uint64_t requestId, const juce::String& pathWithQuery)
{
    const auto& provider = options.getResourceProvider();
    if (! provider)
    {
        sendResourceReply (helperGeneration, requestId, std::nullopt);
        return;
    }
    // The reply may come at once on this thread, or later from a worker: either way it is sent
    // from the message thread, to the helper that asked.
    provider (pathWithQuery,
              [weak = self, generation = helperGeneration, requestId] (std::optional<Resource> resource)
              {
                  // Shared so that copying the lambda into the message queue does not copy the
                  // resource's data.
                  auto answer = std::make_shared<std::optional<Resource>> (std::move (resource));
                  auto send = [weak, generation, requestId, answer]
                  {
                      if (auto* view = weak.getComponent())
                          view->sendResourceReply (generation, requestId, *answer);
                  };
                  if (juce::MessageManager::existsAndIsCurrentThread())
                      send();
                  else
                      juce::MessageManager::callAsync (std::move (send));
              });
}

void SablewickWebView::sendResourceReply (std::uint64_t generation,
                                          std::uint64_t requestId,
                                          const std::optional<Resource>& resource)
{
    if (channel == nullptr || generation != helperGeneration)
        return;
    channel->send (makeFrame (message::resourceReply,
                              [&] (FrameBodyWriter& w)
                              {
                                  w.addU64 (requestId);
                                  w.addU64 (resource ? 200 : 404);
                                  w.addString (resource ? resource->mimeType.toStdString() : std::string());
                                  // The bytes field is written even when empty, so both replies
                                  // have the same four fields: a missing resource sends its id,
                                  // 404, an empty type and zero bytes.
                                  if (resource)
                                      w.addBytes (resource->data.data(), resource->data.size());
                                  else
                                      w.addBytes (nullptr, 0);
                              }));
}

void SablewickWebView::answerNavigationRequest (std::uint64_t requestId, const juce::String& url)
{
    sendNavigationReply (requestId, pageAboutToLoad (url));
}

void SablewickWebView::sendNavigationReply (std::uint64_t requestId, bool allowed)
{
    // Needs no generation check, unlike resource replies: the answer is given in the same
    // message-thread step that takes up the request, before the channel can be replaced.
    if (channel == nullptr)
        return;
    channel->send (makeFrame (message::navigationReply,
                              [&] (FrameBodyWriter& w)
                              {
                                  w.addU64 (requestId);
                                  w.addU64 (allowed ? 1 : 0);
                              }));
}

void SablewickWebView::deliverPageEvent (const juce::var& message)
{
    // Anything without an id, such as a value that is not an object, is ignored. A missing payload
    // reaches listeners as a void var.
    const auto eventId = message.getProperty ("id", {}).toString();
    if (eventId.isEmpty())
        return;
    const auto record = message.getProperty ("payload", {});
    // Does not stop at the first match: two listeners registered under one id are both called, in
    // list order.
    for (const auto& [id, listener] : options.getEventListeners())
        if (id.toString() == eventId && listener)
            listener (record);
}
