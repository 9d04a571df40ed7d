// What the program asks of the system about itself and the machine: whether
// it runs with the administrator's rights, and whether the machine has a
// network connection to the outside.
#pragma once

// The process runs as root (effective user 0).
bool ProcessRunsAsRoot();
// An interface other than loopback is up with an address, and the system
// has a default route; false on any failure.
bool HasOutsideNetworkConnection();
