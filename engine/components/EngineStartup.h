// The engine's start-up and shut-down.
//
// Start-up runs once, on the first use of the components (the session list,
// the default session, a database component), after the engine layers it
// uses have started:
//   1. the services the lower layers leave to be registered (the B-tree
//      indexes; the SQL layer's expression services join them there);
//   2. the shared memory database "MEMORY" and the temporary database
//      "TEMP" in the list of open database data;
//   3. the session list with the default session "Default", inactive.
// Shut-down runs at the end of the process, in this order:
//   1. the session list is freed: every session, the last first,
//      deactivates (freeing its temporary databases, disconnecting the
//      others) and goes;
//   2. every database data object still open is freed;
//   3. the cache manager thread is stopped, now that no cache is left;
//   4. the engine allocator reference of the unit is released.
#pragma once

// Runs the start-up unless it has run; safe from any thread.
void StartEngine();
// True from the start-up to the beginning of the shut-down.
bool EngineRunning() noexcept;
