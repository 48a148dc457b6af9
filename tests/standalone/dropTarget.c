/* A drop target for the end-to-end tests: a small window at a given place that accepts
 * "text/uri-list", as a DAW's timeline or a file manager does. On a drop it prints the first URI
 * ("uri <uri>") and the file it names ("path <path>"), copies that file's bytes to <copy> at
 * once (the dragged file may be temporary), and prints "dropped"; a URI that names no readable
 * local file prints "refused <reason>". Prints "ready" once the window is up.
 * Usage: dropTarget <x> <y> <copy> */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static const char* copyPath;

static void say (const char* what, const char* text)
{
    printf ("%s %s\n", what, text);
    fflush (stdout);
}

static void takeUris (GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                      guint time, gpointer unused)
{
    gchar** uris = gtk_selection_data_get_uris (data);
    gboolean done = FALSE;
    if (uris == NULL || uris[0] == NULL)
    {
        say ("refused", "no text/uri-list in the drop");
    }
    else
    {
        say ("uri", uris[0]);
        GError* error = NULL;
        gchar* path = g_filename_from_uri (uris[0], NULL, &error);
        gchar* bytes = NULL;
        gsize size = 0;
        if (path == NULL)
            say ("refused", error->message);
        else if (! g_file_get_contents (path, &bytes, &size, &error))
            say ("refused", error->message);
        else if (! g_file_set_contents (copyPath, bytes, (gssize) size, &error))
            say ("refused", error->message);
        else
        {
            say ("path", path);
            say ("dropped", "");
            done = TRUE;
        }
        g_clear_error (&error);
        g_free (bytes);
        g_free (path);
    }
    g_strfreev (uris);
    gtk_drag_finish (context, done, FALSE, time);
}

int main (int argc, char** argv)
{
    gtk_init (&argc, &argv);
    if (argc != 4)
    {
        fprintf (stderr, "usage: dropTarget <x> <y> <copy>\n");
        return 2;
    }
    copyPath = argv[3];

    GtkWidget* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title (GTK_WINDOW (window), "Tamberlo test drop target");
    gtk_window_set_default_size (GTK_WINDOW (window), 300, 300);
    gtk_window_move (GTK_WINDOW (window), atoi (argv[1]), atoi (argv[2]));

    GtkWidget* area = gtk_event_box_new();
    gtk_container_add (GTK_CONTAINER (window), area);
    GtkTargetEntry target = { (gchar*) "text/uri-list", 0, 0 };
    gtk_drag_dest_set (area, GTK_DEST_DEFAULT_ALL, &target, 1, GDK_ACTION_COPY);
    g_signal_connect (area, "drag-data-received", G_CALLBACK (takeUris), NULL);
    g_signal_connect (window, "destroy", G_CALLBACK (gtk_main_quit), NULL);

    gtk_widget_show_all (window);
    say ("ready", "");
    gtk_main();
    return 0;
}
