#pragma once

namespace ovhl7 {

// The flags by which the one user-interface thread keeps a message, the
// socket events and the commands from overlapping. No locks: everything runs
// on that thread, and events that arrive at the wrong moment are ignored or
// deferred.
struct HostFlags
{
    // A message is being processed: connection requests and data arrivals
    // wait, the configuration command refuses, a close request is deferred.
    bool ImportBusy = false;
    // A close was requested while a message was processed: the program ends
    // as soon as that message has been acknowledged.
    bool ExitPending = false;
    // Listener events are served only while set; cleared while the socket is
    // being closed or reconfigured.
    bool ListenAllowed = false;
};

} // namespace ovhl7
