/* A drag source for the end-to-end tests: a small window at a given place that offers one file
 * as "text/uri-list" when dragged with the first button, as a file manager does. Prints
 * "drag-begin" and "drag-end" lines as a drag starts and ends.
 * Usage: dragSource <file> <x> <y> */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static gchar* fileUri;

static void giveUris (GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                      gpointer unused)
{
    gchar* uris[] = { fileUri, NULL };
    gtk_selection_data_set_uris (data, uris);
}

static void tell (GtkWidget* widget, GdkDragContext* context, gpointer text)
{
    printf ("%s\n", (const char*) text);
    fflush (stdout);
}

int main (int argc, char** argv)
{
    gtk_init (&argc, &argv);
    if (argc != 4)
    {
        fprintf (stderr, "usage: dragSource <file> <x> <y>\n");
        return 2;
    }
    GFile* file = g_file_new_for_path (argv[1]);
    fileUri = g_file_get_uri (file);
    g_object_unref (file);

    GtkWidget* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title (GTK_WINDOW (window), "Tamberlo test drag source");
    gtk_window_set_default_size (GTK_WINDOW (window), 120, 120);
    gtk_window_move (GTK_WINDOW (window), atoi (argv[2]), atoi (argv[3]));

    GtkWidget* area = gtk_event_box_new();
    gtk_container_add (GTK_CONTAINER (window), area);
    GtkTargetEntry target = { (gchar*) "text/uri-list", 0, 0 };
    gtk_drag_source_set (area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect (area, "drag-data-get", G_CALLBACK (giveUris), NULL);
    g_signal_connect (area, "drag-begin", G_CALLBACK (tell), "drag-begin");
    g_signal_connect (area, "drag-end", G_CALLBACK (tell), "drag-end");
    g_signal_connect (window, "destroy", G_CALLBACK (gtk_main_quit), NULL);

    gtk_widget_show_all (window);
    printf ("ready\n");
    fflush (stdout);
    gtk_main();
    return 0;
}
