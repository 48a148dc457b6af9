/* A libjack.so.0 stand-in for the host under test: the four JACK metadata calls do nothing and
 * report success; every other JACK symbol comes from the system's library, which this one names
 * as its dependency by absolute path (see tests/daw/ardour.sh, which builds it).
 *
 * Why: the host tried here (Ardour 7.3) writes metadata requests from a second thread on the same
 * server socket as its process thread, and Debian's jackd2 1.9.21 then reads a torn request
 * ("CheckSize error") and drops the client within seconds, plugin or no plugin. With metadata
 * off, the host stays connected; nothing the tests check depends on port metadata. */
#include <stdint.h>

typedef uint64_t jack_uuid_t;
typedef struct _jack_client jack_client_t;

int jack_set_property (jack_client_t* client, jack_uuid_t subject, const char* key, const char* value,
                       const char* type)
{
    (void) client, (void) subject, (void) key, (void) value, (void) type;
    return 0;
}

int jack_remove_property (jack_client_t* client, jack_uuid_t subject, const char* key)
{
    (void) client, (void) subject, (void) key;
    return 0;
}

int jack_remove_properties (jack_client_t* client, jack_uuid_t subject)
{
    (void) client, (void) subject;
    return 0;
}

int jack_remove_all_properties (jack_client_t* client)
{
    (void) client;
    return 0;
}
