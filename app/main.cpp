// The program: the application "VELT" with its main window. An error that reaches this point is shown and
// the program ends.
#include "app/Application.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/WorkFolder.h"
#include "platform/system/ProcessMemory.h"
#include "report/designer/rpDesignerForm.h"


int main(int argc, char** argv)
{
    sys::KeepFreedMemoryForReuse();
    PrivateFilesFromNowOn();
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName("VELT");
    // The report designer exists hidden for the program's whole life, registered with the engine.
    rpDesignerStartup();
    const int code = RunProgram(QCoreApplication::applicationDirPath());
    rpDesignerShutdown();
    return code;
}
