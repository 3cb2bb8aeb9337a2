#pragma once
// Pictures of the manager's windows for a run without a display (the demo):
// when DLN_HUB_SNAPSHOTS names a folder, the splash, the main window and the
// first mod's information are saved there as PNG files once the main window
// is up, and the program ends as through its exit command.

namespace dln::manager {

struct ManagerWindows;

void SnapshotsOnStart(ManagerWindows& windows);

} // namespace dln::manager
