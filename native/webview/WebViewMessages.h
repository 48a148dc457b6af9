#pragma once

#include <cstdint>

/// The frame types spoken between the editor process ("parent") and the web-view helper, with
/// the fields of each body in order (u64 = FrameBodyWriter::addU64, str/bytes = addBytes).
namespace tamberlo::webview::message
{

// Parent to helper.

/// str url. Loads the URL in the web view (the navigation still passes the policy check).
constexpr std::uint32_t navigate = 1;
/// str event id, str JSON text of the record. Delivers one native-to-page event.
constexpr std::uint32_t emitEvent = 2;
/// u64 request id, u64 HTTP status (200 or 404), str MIME type, bytes body. Answers a
/// `resourceRequest`, once, possibly seconds later and out of order (a proxied resource is
/// fetched on a worker while other requests are answered).
constexpr std::uint32_t resourceReply = 3;
/// u64 request id, u64 1 to allow or 0 to refuse. Answers a `navigationRequest`.
constexpr std::uint32_t navigationReply = 4;

// Helper to parent.

/// u64 X11 window id of the helper's GtkPlug, ready to be embedded.
constexpr std::uint32_t plugReady = 100;
/// u64 request id, str path and query relative to the scheme root. Asks the resource provider.
constexpr std::uint32_t resourceRequest = 101;
/// str JSON text {"id": event id, "payload": record}. One page-to-native event.
constexpr std::uint32_t pageEvent = 102;
/// u64 request id, str URL. Asks whether the page may navigate there.
constexpr std::uint32_t navigationRequest = 103;
/// str text. A line for the parent's log.
constexpr std::uint32_t log = 104;

} // namespace tamberlo::webview::message

namespace tamberlo::webview
{
/// The custom scheme and host that serve the page; the root URL is "tamberlo://app/".
constexpr const char* schemeName = "tamberlo";
constexpr const char* schemeRoot = "tamberlo://app/";
/// Paths under the root that the helper answers itself (bridge payloads); never forwarded.
constexpr const char* bridgePathPrefix = "__bridge/";
} // namespace tamberlo::webview
