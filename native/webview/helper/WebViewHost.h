#pragma once

#include "../FrameChannel.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tamberlo::webview
{

/// The helper's side of the web view: a WebKitWebView inside a GtkPlug, the custom scheme, the
/// event bridge script and the navigation policy, all answered through the parent.
///
/// Every member runs on the GTK main thread. Requests waiting for the parent are kept by id and
/// finished when the parent answers; the parent answers each one exactly once, in any order and
/// possibly late (a proxied resource waits for the network while the page goes on).
class WebViewHost
{
public:
    /// `dataDir` holds local storage (persisting across runs) and caches; developer tools are
    /// enabled when `devTools` is set.
    WebViewHost (const std::string& dataDir, bool devTools);

    /// The channel frames go out on; must be set before `start`.
    void setChannel (FrameChannel* channelToUse) { channel = channelToUse; }

    /// Shows the plug and tells the parent its window id.
    void start();

    /// One frame from the parent.
    void handleFrame (Frame&& frame);

    /// Sends a line for the parent's log.
    void log (const std::string& text);

private:
    static void onSchemeRequest (WebKitURISchemeRequest* request, gpointer host);
    static gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer host);
    static void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer host);
    static void onWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason, gpointer host);

    void handleBridgeRequest (WebKitURISchemeRequest* request, const std::string& bridgePath);
    void readPostedRecord (WebKitURISchemeRequest* request,
                           const std::string& recordKey,
                           std::size_t part,
                           std::size_t parts);
    /// Keeps one part of a large page record; once all parts are in, sends the whole record.
    void addRecordPart (const std::string& recordKey, std::size_t part, std::size_t parts, std::string text);
    void deliverEvent (const std::string& eventId, GBytes* json);
    void finishResourceReply (Frame& frame);
    void finishNavigationReply (Frame& frame);
    void send (std::uint32_t type, const std::function<void (FrameBodyWriter&)>& fill);

    FrameChannel* channel = nullptr;
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;

    std::uint64_t nextRequestId = 1;
    std::map<std::uint64_t, WebKitURISchemeRequest*> pendingResources;
    std::map<std::uint64_t, WebKitPolicyDecision*> pendingNavigations;
    std::uint64_t nextPayloadId = 1;
    /// Parts of large native-to-page records by bridge path ("<record>/<part>"), each served once.
    std::map<std::string, GBytes*> pendingPayloads;
    /// Large page-to-native records being received, by record key, one slot per part.
    std::map<std::string, std::vector<std::optional<std::string>>> postedRecords;
};

/// Answers a scheme request with a status, a MIME type (may be empty) and a body (may be null).
void finishSchemeRequest (WebKitURISchemeRequest* request, unsigned status, const char* mimeType, GBytes* body);

} // namespace tamberlo::webview
