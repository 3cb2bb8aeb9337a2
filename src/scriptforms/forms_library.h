#pragma once
// The forms library offered to install scripts: TForm and the standard
// controls, TFont and TPicture, the application object and Self. Declaring
// them opens no window (kit_script check knows them); the Qt widgets behind
// them are made when a script creates a control.

#include "pascal/engine.h"

#include <functional>

class QWidget;

namespace dln::scriptforms {

// Registers the classes, types and constants, and binds Application and Self
// (declared by the host with the types TApplication and TForm) for its runs.
void RegisterFormsLibrary(pascal::Engine& engine);

// The program's window, which scripts know as Self; nullptr: none, and
// Self's properties then read as zero and change nothing.
void SetProgramWindow(QWidget* window);

// What Application.Terminate does besides setting Terminated; by default the
// application quits when its event loop next runs.
void SetTerminateHandler(std::function<void()> handler);

} // namespace dln::scriptforms
