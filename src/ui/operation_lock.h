#pragma once
// The start of the installer and the uninstaller: one install or removal at a
// time, and whatever a killed one left is finished before anything else.

#include "platform/instance_lock.h"

#include <memory>

namespace dln::ui {

// Takes the operation lock for the program's life, then finishes an
// operation a killed installer or uninstaller left (telling the player once).
// nullptr when another install or removal is running (messages 56 shown) or
// no lock can be taken (the error shown): the program then ends.
std::unique_ptr<platform::InstanceLock> BeginOperationProgram();

} // namespace dln::ui
