#pragma once
// The one way a window opens its help: a topic of a help file by its context number, or the help's
// contents.
//
// Help is not part of the program; a packager or an administrator installs it. The help of a help file
// ("RPuser.hlp") is the folder of that name without its extension ("RPuser") in a help folder: the one
// VELT_HELP_DIR names, else velt/help in the XDG data folders (~/.local/share, /usr/local/share,
// /usr/share). A topic is the file named by its number with any extension ("430.html"), the contents the
// file named "index" ("index.html"); a topic without a file of its own opens the contents. The program's
// port opens the page with the desktop's program (xdg-open) and, with no help installed, says so naming the
// topic. Tests install a port that records what was asked.
#include "platform/controls/MessageBox.h"

#include <QString>
#include <vector>

namespace ctl {

struct THelpRequest {
    QString HelpFile;
    int Context = 0;       // the topic; none for the contents
    bool Contents = false; // the help's contents (its finder) rather than a topic
    TLanguage Language = TLanguage::Russian;
};

class THelpPort {
public:
    virtual ~THelpPort() = default;
    virtual void Show(const THelpRequest& request) = 0;
};

// The topic of the help file numbered context.
void HelpContext(const QString& helpFile, int context, TLanguage language);
// The contents of the help file.
void HelpContents(const QString& helpFile, TLanguage language);

// The page that shows the request in the installed help; empty when none is installed for its help file.
QString InstalledHelpPage(const THelpRequest& request);

// Installs a port (not owned); null puts the program's own back. Returns the previous one.
THelpPort* SetHelpPort(THelpPort* port);

// The program's port: the installed page opened by the desktop's program, or a box that says no help is
// installed.
class TProgramHelpPort : public THelpPort {
public:
    void Show(const THelpRequest& request) override;
};

// The test port: records every request; installs itself and puts the previous port back when it goes.
class TScriptedHelpPort : public THelpPort {
public:
    TScriptedHelpPort();
    ~TScriptedHelpPort() override;
    TScriptedHelpPort(const TScriptedHelpPort&) = delete;
    TScriptedHelpPort& operator=(const TScriptedHelpPort&) = delete;
    void Show(const THelpRequest& request) override;
    std::vector<THelpRequest> Asked;

private:
    THelpPort* previous_;
};

} // namespace ctl
