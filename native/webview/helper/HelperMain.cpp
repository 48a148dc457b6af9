// tamberlo-webview: runs the editor's web view in its own process, embedded into the editor's
// window over XEmbed and driven through a frame channel on a socket inherited from the editor.
//
// Usage: tamberlo-webview --fd N --data-dir DIR --parent-pid PID
// Exits when the socket reaches its end, when the channel breaks, or when the parent dies.

#include "../FrameChannel.h"
#include "WebViewHost.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

using namespace tamberlo::webview;

namespace
{
struct Arguments
{
    int fd = -1;
    std::string dataDir;
    long parentPid = 0;
};

bool parseArguments (int argc, char** argv, Arguments& args)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string name = argv[i];
        if (name == "--fd")
            args.fd = std::atoi (argv[i + 1]);
        else if (name == "--data-dir")
            args.dataDir = argv[i + 1];
        else if (name == "--parent-pid")
            args.parentPid = std::atol (argv[i + 1]);
        else
            return false;
    }
    return args.fd >= 0 && ! args.dataDir.empty();
}

struct FrameDelivery
{
    WebViewHost* host;
    Frame frame;
};
} // namespace

int main (int argc, char** argv)
{
    Arguments args;
    if (! parseArguments (argc, argv, args))
    {
        std::fprintf (stderr, "usage: tamberlo-webview --fd N --data-dir DIR --parent-pid PID\n");
        return 2;
    }

    // Leave with the parent, even when it dies without closing the socket.
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (args.parentPid > 0 && getppid() != args.parentPid)
        return 0;

    // The editor's windows are X11 windows: the plug must be one too.
    setenv ("GDK_BACKEND", "x11", 1);
    if (! gtk_init_check (&argc, &argv))
    {
        std::fprintf (stderr, "tamberlo-webview: cannot open the X display\n");
        return 1;
    }

    const char* devTools = std::getenv ("TAMBERLO_WEBVIEW_DEVTOOLS");
    WebViewHost host (args.dataDir, devTools != nullptr && std::strcmp (devTools, "1") == 0);

    auto channel = std::make_unique<FrameChannel> (
        args.fd,
        [&host] (Frame&& frame)
        {
            auto* delivery = new FrameDelivery{ &host, std::move (frame) };
            // Always queued (never run on this thread), in arrival order.
            g_idle_add_full (
                G_PRIORITY_DEFAULT,
                [] (gpointer p) -> gboolean
                {
                    auto* d = static_cast<FrameDelivery*> (p);
                    d->host->handleFrame (std::move (d->frame));
                    return G_SOURCE_REMOVE;
                },
                delivery, [] (gpointer p) { delete static_cast<FrameDelivery*> (p); });
        },
        [] (bool)
        {
            g_idle_add (
                [] (gpointer) -> gboolean
                {
                    gtk_main_quit();
                    return G_SOURCE_REMOVE;
                },
                nullptr);
        });

    host.setChannel (channel.get());
    host.start();
    gtk_main();

    // The web view's own processes leave when their connection to this process closes.
    host.setChannel (nullptr);
    channel.reset();
    std::_Exit (0);
}
