/*
 * Runs a WebKitGTK view inside an X11 plug and turns what passes between the page and the parent
 * process into frames. Frames from the parent enter at handleFrame, which loads a page, delivers
 * an event as a script call or completes a request parked earlier. In the other direction, scheme
 * requests and navigation decisions are parked with a reference under a new id, and the reply
 * frame carrying that id finishes them. Large records travel in parts over the scheme's bridge
 * path, which is answered here without asking the parent. The maps behind this have no lock, so
 * the methods belong on the GTK main loop thread, where HelperMain queues incoming frames.
 */
#include "WebViewHost.h"

#include "../WebViewMessages.h"
#include "BridgeScript.h"

#include <algorithm>
#include <cstring>
#include <gtk/gtkx.h>

namespace tamberlo::webview
{

namespace
{
    /// Native-to-page records up to this size are handed to the page inline in a script call;
    /// larger ones are fetched by the page from the bridge path.
    constexpr std::size_t inlineRecordBytes = 64 * 1024;
    /// Size of each read of a POSTed record body.
    constexpr gsize postReadChunkBytes = 4 * 1024 * 1024;
    /// Size of each part a large native-to-page record is fetched in.
    constexpr std::size_t payloadPartBytes = 4 * 1024 * 1024;
    /// More parts than this (the page posts 4 Mi characters a part) is not a record of ours.
    constexpr unsigned long maxRecordParts = 4096;

    // Searching backwards from position 0 can only match at the very start, so the rest of the
    // text is not scanned.
    bool startsWith (const std::string& text, const char* prefix) { return text.rfind (prefix, 0) == 0; }

    /// A JavaScript string literal for `text`.
    std::string quoted (const std::string& text)
    {
        std::string out = "\"";
        for (const unsigned char c : text)
        {
            // Quotes and backslashes would end or alter the literal, and raw control characters
            // may not stand in it. Bytes from 0x80 up are copied as they are, which keeps UTF-8
            // sequences whole.
            if (c == '"' || c == '\\')
                out += '\\', out += static_cast<char> (c);
            else if (c < 0x20)
            {
                char escaped[8];
                std::snprintf (escaped, sizeof (escaped), "\\u%04x", c);
                out += escaped;
            }
            else
                out += static_cast<char> (c);
        }
        return out + "\"";
    }

    /// A GBytes view of part of a frame body that keeps the whole body alive.
    GBytes* bytesOfFrame (Frame& frame, std::size_t offset, std::size_t size)
    {
        // The body is moved, not copied, so the frame is empty afterwards. Callers must have read
        // their strings and the offset and size before this call.
        auto* owned = new std::vector<std::uint8_t> (std::move (frame.body));
        auto* whole = g_bytes_new_with_free_func (
            owned->data(), owned->size(), [] (gpointer p) { delete static_cast<std::vector<std::uint8_t>*> (p); },
            owned);
        // The slice holds its own reference to the whole, so the unref below drops only the local
        // one. The vector is deleted when the last slice of it is released.
        auto* part = g_bytes_new_from_bytes (whole, offset, size);
        g_bytes_unref (whole);
        return part;
    }

    // State of one posted part while its body is read asynchronously. It owns a reference to the
    // request and one to the stream, both released in Reader::done just before the state deletes
    // itself. The host is a plain pointer and has to outlive the read.
    struct PostRead
    {
        WebViewHost* host;
        WebKitURISchemeRequest* request;
        GInputStream* stream;
        std::string recordKey;
        std::size_t part, parts;
        std::string text;
    };
} // namespace

// Answers a scheme request from memory. A null body is sent as an empty one. The caller keeps its
// own references to both the body and the request and must release them itself.
void finishSchemeRequest (WebKitURISchemeRequest* request, unsigned status, const char* mimeType, GBytes* body)
{
    GBytes* bytes = body != nullptr ? g_bytes_ref (body) : g_bytes_new (nullptr, 0);
    auto* stream = g_memory_input_stream_new_from_bytes (bytes);
    auto* response = webkit_uri_scheme_response_new (stream, static_cast<gint64> (g_bytes_get_size (bytes)));
    webkit_uri_scheme_response_set_status (response, status, status == 200 ? "OK" : nullptr);
    // Headers are stated explicitly: without them the page's fetch sees no Content-Type.
    auto* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_set_content_length (headers, static_cast<goffset> (g_bytes_get_size (bytes)));
    if (mimeType != nullptr && *mimeType != 0)
    {
        webkit_uri_scheme_response_set_content_type (response, mimeType);
        soup_message_headers_replace (headers, "Content-Type", mimeType);
    }
    // The response takes ownership of the headers, which is why they are not freed with the other
    // objects below.
    webkit_uri_scheme_response_set_http_headers (response, headers);
    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (stream);
    g_bytes_unref (bytes);
}

WebViewHost::WebViewHost (const std::string& dataDir, bool devTools)
{
    auto* dataManager = webkit_website_data_manager_new ("base-data-directory", dataDir.c_str(), "base-cache-directory",
                                                         (dataDir + "/cache").c_str(), nullptr);
    auto* context = webkit_web_context_new_with_website_data_manager (dataManager);
    // The callback gets a bare pointer to this host, with no destroy notification, so the host
    // must stay alive and in place as long as the context can issue requests.
    webkit_web_context_register_uri_scheme (context, schemeName, &WebViewHost::onSchemeRequest, this, nullptr);
    auto* security = webkit_web_context_get_security_manager (context);
    // Treating the scheme as secure and CORS-enabled lets pages served from it be handled like
    // secure origins and use fetch, on which the bridge script's large records depend.
    webkit_security_manager_register_uri_scheme_as_secure (security, schemeName);
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, schemeName);

    auto* contentManager = webkit_user_content_manager_new();
    // Only the top frame gets the script, so a sub-frame has no backend object of its own from it.
    auto* script = webkit_user_script_new (bridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script (contentManager, script);
    webkit_user_script_unref (script);
    // Connected before the handler is registered, so no message can arrive unheard. The part of
    // the signal name after the colons must equal the registered handler name.
    g_signal_connect (contentManager, "script-message-received::tamberloBridge",
                      G_CALLBACK (&WebViewHost::onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler (contentManager, "tamberloBridge");

    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras (settings, devTools);
    webkit_settings_set_javascript_can_open_windows_automatically (settings, FALSE);

    // The context and content manager can only be given to a view at construction, so both must be
    // fully set up by now.
    view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          contentManager, "settings", settings, nullptr));
    g_signal_connect (view, "decide-policy", G_CALLBACK (&WebViewHost::onDecidePolicy), this);
    g_signal_connect (view, "web-process-terminated", G_CALLBACK (&WebViewHost::onWebProcessTerminated), this);
    // The view holds its own references to what it uses; these calls drop only the ones created
    // here.
    g_object_unref (settings);
    g_object_unref (contentManager);
    g_object_unref (context);
    g_object_unref (dataManager);

    // Zero means no socket is known yet. The parent does the embedding later, using the window id
    // that start() sends.
    plug = gtk_plug_new (0);
    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (view));
    // When the plug is destroyed, the main loop ends, and with it the helper process.
    g_signal_connect (plug, "destroy", G_CALLBACK (gtk_main_quit), nullptr);
}

// Call this after setChannel: without a channel the frame with the window id is dropped, and the
// parent never learns which window to embed.
void WebViewHost::start()
{
    gtk_widget_show_all (plug);
    const auto windowId = static_cast<std::uint64_t> (gtk_plug_get_id (GTK_PLUG (plug)));
    send (message::plugReady, [&] (FrameBodyWriter& w) { w.addU64 (windowId); });
}

void WebViewHost::log (const std::string& text)
{
    send (message::log, [&] (FrameBodyWriter& w) { w.addString (text); });
}

// Builds a frame by letting the callback write its body. The callback runs even when there is no
// channel; the frame is then dropped silently. That is what lets main clear the channel pointer
// before destroying the channel.
void WebViewHost::send (std::uint32_t type, const std::function<void (FrameBodyWriter&)>& fill)
{
    Frame frame;
    frame.type = type;
    FrameBodyWriter writer (frame.body);
    fill (writer);
    if (channel != nullptr)
        channel->send (std::move (frame));
}

// Dispatches one frame from the parent. Unknown types and bodies that fail to parse are ignored
// without a reply. The two reply types are parsed by their own methods.
void WebViewHost::handleFrame (Frame&& frame)
{
    FrameBodyReader reader (frame.body);
    switch (frame.type)
    {
        case message::navigate:
        {
            std::string url;
            if (reader.readString (url))
                webkit_web_view_load_uri (view, url.c_str());
            break;
        }
        case message::emitEvent:
        {
            std::string eventId;
            std::size_t offset = 0, size = 0;
            if (reader.readString (eventId) && reader.readBytesRange (offset, size))
            {
                // This empties the frame's body; the event id is already a separate string and
                // stays valid.
                auto* json = bytesOfFrame (frame, offset, size);
                deliverEvent (eventId, json);
                g_bytes_unref (json);
            }
            break;
        }
        case message::resourceReply: finishResourceReply (frame); break;
        case message::navigationReply: finishNavigationReply (frame); break;
        default: break;
    }
}

// Hands one event to the page. The JSON is pasted into the script unescaped as a JavaScript
// expression, so it must be valid JSON, while the id goes through quoted(). The guards at the
// front turn the call into a no-op on a page that has no backend.
void WebViewHost::deliverEvent (const std::string& eventId, GBytes* json)
{
    gsize size = 0;
    const auto* data = static_cast<const char*> (g_bytes_get_data (json, &size));
    std::string script = "window.__JUCE__ && window.__JUCE__.backend && window.__JUCE__.backend.";
    // The limit itself still goes inline: 65536 bytes are pasted into the script, 65537 are
    // fetched.
    if (size <= inlineRecordBytes)
    {
        script += "__deliver(" + quoted (eventId) + ", ";
        // Without a data pointer the literal null, 4 characters long, keeps the call's argument
        // valid.
        script.append (data != nullptr ? data : "null", data != nullptr ? size : 4);
        script += ");";
    }
    else
    {
        // Cut at UTF-8 character boundaries into parts the page fetches side by side: one huge
        // scheme response is slow to assemble in the web process.
        const auto payloadId = std::to_string (nextPayloadId++);
        // A plain ASCII record of 10 MiB yields parts 0, 1 and 2 of 4, 4 and 2 MiB.
        std::size_t partStart = 0, parts = 0;
        while (partStart < size)
        {
            auto partEnd = std::min (size, partStart + payloadPartBytes);
            // A byte of the form 10xxxxxx continues a character, so the cut steps back to that
            // character's first byte. The page decodes each part by itself, and a split character
            // would be garbled on both sides. The lower bound leaves at least one byte in the
            // part, so the outer loop advances even on malformed text.
            while (partEnd < size && partEnd > partStart + 1
                   && (static_cast<unsigned char> (data[partEnd]) & 0xc0) == 0x80)
                --partEnd;
            // The key, such as "7/0", is exactly the path tail the page fetches. Each slice keeps
            // the whole frame body in memory until it has been served. All parts are stored before
            // the script that asks for them is run.
            pendingPayloads[payloadId + "/" + std::to_string (parts++)] =
                g_bytes_new_from_bytes (json, partStart, partEnd - partStart);
            partStart = partEnd;
        }
        script += "__deliverLarge(" + quoted (eventId) + ", " + payloadId + ", " + std::to_string (parts) + ");";
    }
    webkit_web_view_evaluate_javascript (view, script.c_str(), static_cast<gssize> (script.size()), nullptr, nullptr,
                                         nullptr, nullptr, nullptr);
}

// Completes the scheme request that onSchemeRequest parked under this id. A reply with an unknown
// id is ignored.
void WebViewHost::finishResourceReply (Frame& frame)
{
    FrameBodyReader reader (frame.body);
    std::uint64_t requestId = 0, status = 0;
    std::string mimeType;
    std::size_t offset = 0, size = 0;
    if (! (reader.readU64 (requestId) && reader.readU64 (status) && reader.readString (mimeType)
           && reader.readBytesRange (offset, size)))
        return;

    const auto found = pendingResources.find (requestId);
    if (found == pendingResources.end())
        return;
    auto* request = found->second;
    // Erasing the entry first means a second reply with the same id finds nothing. The map's
    // reference now belongs to this method, which releases it at the end.
    pendingResources.erase (found);

    auto* body = bytesOfFrame (frame, offset, size);
    finishSchemeRequest (request, static_cast<unsigned> (status), mimeType.c_str(), body);
    g_bytes_unref (body);
    g_object_unref (request);
}

// Completes a navigation parked by onDecidePolicy: any nonzero value lets it proceed, zero cancels
// it. Until this reply comes, the navigation stays undecided.
void WebViewHost::finishNavigationReply (Frame& frame)
{
    FrameBodyReader reader (frame.body);
    std::uint64_t requestId = 0, allowed = 0;
    if (! (reader.readU64 (requestId) && reader.readU64 (allowed)))
        return;
    const auto found = pendingNavigations.find (requestId);
    if (found == pendingNavigations.end())
        return;
    auto* decision = found->second;
    pendingNavigations.erase (found);
    if (allowed != 0)
        webkit_policy_decision_use (decision);
    else
        webkit_policy_decision_ignore (decision);
    g_object_unref (decision);
}

void WebViewHost::onSchemeRequest (WebKitURISchemeRequest* request, gpointer hostPointer)
{
    auto& host = *static_cast<WebViewHost*> (hostPointer);
    const std::string uri = webkit_uri_scheme_request_get_uri (request);
    if (! startsWith (uri, schemeRoot))
    {
        finishSchemeRequest (request, 404, nullptr, nullptr);
        return;
    }
    // The fragment is cut off but the query is kept: a tail of "a?b=1#c" is passed on as "a?b=1".
    auto pathWithQuery = uri.substr (std::strlen (schemeRoot));
    if (const auto hash = pathWithQuery.find ('#'); hash != std::string::npos)
        pathWithQuery.resize (hash);

    if (startsWith (pathWithQuery, bridgePathPrefix))
    {
        host.handleBridgeRequest (request, pathWithQuery.substr (std::strlen (bridgePathPrefix)));
        return;
    }

    // Resources and navigations draw their ids from the same counter, so one id does not stand for
    // both kinds. The added reference keeps the request alive after this callback returns, until
    // the reply finishes it.
    const auto requestId = host.nextRequestId++;
    host.pendingResources[requestId] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));
    host.send (message::resourceRequest,
               [&] (FrameBodyWriter& w)
               {
                   w.addU64 (requestId);
                   w.addString (pathWithQuery);
               });
}

void WebViewHost::handleBridgeRequest (WebKitURISchemeRequest* request, const std::string& bridgePath)
{
    // "emit/<record>/<part>/<parts>": one part of a large page-to-native record.
    if (startsWith (bridgePath, "emit/"))
    {
        // Room for 63 characters and the NUL, matching the width in the format. A longer key
        // leaves the scan before a character that is not a slash, so fewer than three fields match
        // and the answer is 400. "emit/ab-1/0/3" gives record "ab-1", part 0 of 3. Requiring part
        // to be below parts also rejects a count of zero.
        char record[64] = {};
        unsigned long part = 0, parts = 0;
        if (std::sscanf (bridgePath.c_str() + 5, "%63[^/]/%lu/%lu", record, &part, &parts) != 3 || part >= parts
            || parts > maxRecordParts)
        {
            finishSchemeRequest (request, 400, nullptr, nullptr);
            return;
        }
        readPostedRecord (request, record, part, parts);
        return;
    }

    const auto found = pendingPayloads.find (bridgePath);
    if (found == pendingPayloads.end())
    {
        finishSchemeRequest (request, 404, nullptr, nullptr);
        return;
    }
    auto* payload = found->second;
    // Each part is served once: its reference moves out of the map here, and fetching the same
    // path again gives 404.
    pendingPayloads.erase (found);
    finishSchemeRequest (request, 200, "application/json", payload);
    g_bytes_unref (payload);
}

// The body is read in chunks on the main loop so that a record of hundreds of megabytes never
// stalls the view; the whole text then goes to the parent as one page event.
void WebViewHost::readPostedRecord (WebKitURISchemeRequest* request,
                                    const std::string& recordKey,
                                    std::size_t part,
                                    std::size_t parts)
{
    auto* stream = webkit_uri_scheme_request_get_http_body (request);
    if (stream == nullptr)
    {
        finishSchemeRequest (request, 400, nullptr, nullptr);
        return;
    }

    // The request is referenced because reading goes on after the scheme callback has returned.
    auto* read =
        new PostRead{ this, WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request)), stream, recordKey, part, parts, {} };
    struct Reader
    {
        // Starts one read; done() calls it again after each chunk, so at most one read per part is
        // outstanding.
        static void next (PostRead* state)
        {
            g_input_stream_read_bytes_async (state->stream, postReadChunkBytes, G_PRIORITY_DEFAULT, nullptr,
                                             &Reader::done, state);
        }

        static void done (GObject*, GAsyncResult* result, gpointer statePointer)
        {
            auto* state = static_cast<PostRead*> (statePointer);
            GError* error = nullptr;
            auto* chunk = g_input_stream_read_bytes_finish (state->stream, result, &error);
            // A chunk with data means there is more to read, an empty one marks the end of the
            // body, and a null one means the read failed.
            if (chunk != nullptr && g_bytes_get_size (chunk) > 0)
            {
                gsize size = 0;
                const auto* data = static_cast<const char*> (g_bytes_get_data (chunk, &size));
                state->text.append (data, size);
                g_bytes_unref (chunk);
                next (state);
                return;
            }
            if (chunk != nullptr)
                g_bytes_unref (chunk);

            if (error != nullptr)
            {
                state->host->log (std::string ("reading a posted record failed: ") + error->message);
                // The page's fetch sees a status that is not ok, and its script reports the record
                // as failed.
                finishSchemeRequest (state->request, 500, nullptr, nullptr);
                g_error_free (error);
            }
            else
            {
                // The part is added before the request is answered. The last part therefore sends
                // the joined record to the parent before the page's queue can move on, which keeps
                // later records behind this one.
                state->host->addRecordPart (state->recordKey, state->part, state->parts, std::move (state->text));
                finishSchemeRequest (state->request, 200, "text/plain", nullptr);
            }
            g_object_unref (state->stream);
            g_object_unref (state->request);
            delete state;
        }
    };
    Reader::next (read);
}

// Collects the parts of a record and sends it once none is missing. Parts may arrive in any order:
// of three, parts 2 and 0 only fill their slots, and part 1 then triggers the join. The count must
// be at least 1, which handleBridgeRequest ensures.
void WebViewHost::addRecordPart (const std::string& recordKey, std::size_t part, std::size_t parts, std::string text)
{
    auto& record = postedRecords[recordKey];
    // This creates the empty slots on the first part and changes nothing on later ones with the
    // same count. An empty slot differs from a part with empty text, which counts as arrived.
    record.resize (parts);
    record[std::min (part, parts - 1)] = std::move (text);
    if (std::any_of (record.begin(), record.end(), [] (const std::optional<std::string>& p) { return ! p; }))
        return;

    std::string whole;
    std::size_t total = 0;
    for (const auto& p : record)
        total += p->size();
    whole.reserve (total);
    for (const auto& p : record)
        whole += *p;
    // The local reference points into the map and is invalid from here on; the joined text is a
    // separate copy.
    postedRecords.erase (recordKey);
    send (message::pageEvent, [&] (FrameBodyWriter& w) { w.addString (whole); });
}

// Returning TRUE tells WebKit that the decision is handled here, even if it is made later; FALSE
// leaves it to the default handling.
gboolean WebViewHost::onDecidePolicy (WebKitWebView*,
                                      WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type,
                                      gpointer hostPointer)
{
    auto& host = *static_cast<WebViewHost*> (hostPointer);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        // Requests for a new window are refused at once, without asking the parent.
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;

    auto* action =
        webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    const std::string url = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
    const auto requestId = host.nextRequestId++;
    // The reference keeps the decision open after this handler returns; finishNavigationReply
    // settles and releases it.
    host.pendingNavigations[requestId] = WEBKIT_POLICY_DECISION (g_object_ref (decision));
    host.send (message::navigationRequest,
               [&] (FrameBodyWriter& w)
               {
                   w.addU64 (requestId);
                   w.addString (url);
               });
    return TRUE;
}

// Receives the small records the page posts as JSON text. They go out as the same page event as a
// joined large record, so the parent cannot tell the two routes apart. Values that are not strings
// are ignored.
void WebViewHost::onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer hostPointer)
{
    auto& host = *static_cast<WebViewHost*> (hostPointer);
    auto* value = webkit_javascript_result_get_js_value (result);
    if (! jsc_value_is_string (value))
        return;
    auto* text = jsc_value_to_string (value);
    host.send (message::pageEvent, [&] (FrameBodyWriter& w) { w.addString (text); });
    // The converted string is a fresh allocation owned by this method, and the frame has been
    // written by now.
    g_free (text);
}

void WebViewHost::onWebProcessTerminated (WebKitWebView* webView,
                                          WebKitWebProcessTerminationReason reason,
                                          gpointer hostPointer)
{
    auto& host = *static_cast<WebViewHost*> (hostPointer);
    host.log (reason == WEBKIT_WEB_PROCESS_CRASHED ? "the page's web process crashed; reloading"
                                                   : "the page's web process ran out of memory; reloading");
    // Only the web process is gone, so this view and the plug remain. Reloading runs the bridge
    // script afresh with a new random session key, which keeps its record keys apart from those of
    // a half-posted record.
    webkit_web_view_reload (webView);
}

} // namespace tamberlo::webview
