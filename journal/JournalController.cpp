/*
 * Opens a journal in start-up order: bind it, read its ini settings, then, only when controls are
 * given, take them and install the after-open handler.
 */
#include "journal/JournalController.h"

void OpenJournal(TJournalController& journal, const TJournalBinding& binding, rtl::TIniFile& ini,
                 const TJournalControls* controls)
{
    journal.InitJournal(binding);
    journal.ReadIni(ini);
    if (!controls)
        return;
    journal.SetControls(controls->Edit, controls->Delete, controls->CountPanel, controls->Add);
    journal.QueryAfterOpenInstall();
}
