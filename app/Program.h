#pragma once
// The program's run, from the main window's making to its end, with the session's ending signals heard by the
// event loop. main() runs it; so do the tests that end a program of their own with a signal.
#include "app/MainForm.h"

#include <QString>

// Runs the program whose file lies in appDir in the application object that exists; gives the exit code.
int RunProgram(const QString& appDir, TfmMainOptions options = TfmMainOptions());
