/*
 * Finds and opens the installed help page for a help file and topic, through a replaceable port.
 * HelpContext and HelpContents turn their arguments into a request for whichever port is in force.
 * The program's port finds the page with InstalledHelpPage and opens it with the system's program,
 * or tells the user in the request's language that no help is installed or the page did not open.
 * A scripted port is in force from its construction to its destruction and only records each
 * request in Asked.
 */
#include "platform/controls/Help.h"

#include "platform/rtl/CaseInsensitivePath.h"
#include "platform/system/SystemInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ctl {

namespace {

TProgramHelpPort g_programPort;
THelpPort* g_port = &g_programPort;

QString text(TLanguage language, const char* english, const char* russian)
{
    return language == TLanguage::English ? QString::fromUtf8(english) : QString::fromUtf8(russian);
}

QStringList helpFolders()
{
    // A set VELT_HELP_DIR replaces the standard data folders altogether, even when it holds no
    // book.
    const QString named = qEnvironmentVariable("VELT_HELP_DIR");
    if (!named.isEmpty())
        return {named};
    return QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("velt/help"),
                                     QStandardPaths::LocateDirectory);
}

// The first file of the folder whose name without extension is `name`, ignoring case.
QString pageNamed(const QDir& folder, const QString& name)
{
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : files)
        if (f.completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
            return f.absoluteFilePath();
    return {};
}

} // namespace

QString InstalledHelpPage(const THelpRequest& request)
{
    // Only the help file's base name counts: "Orders.hlp" and "/x/Orders.chm" both look in a
    // folder "Orders" under each root, matched whatever its case.
    const QString book = QFileInfo(request.HelpFile).completeBaseName();
    if (book.isEmpty())
        return {};
    for (const QString& root : helpFolders()) {
        const QFileInfo folder(rtl::resolveCaseInsensitive(root + QLatin1Char('/') + book));
        if (!folder.isDir())
            continue;
        const QDir dir(folder.absoluteFilePath());
        QString page;
        // A topic tries the page named by its number (context 42 finds "42.html"), then the book's
        // index; contents go straight to the index. The first root with either wins.
        if (!request.Contents)
            page = pageNamed(dir, QString::number(request.Context));
        if (page.isEmpty())
            page = pageNamed(dir, QStringLiteral("index"));
        if (!page.isEmpty())
            return page;
    }
    return {};
}

void HelpContext(const QString& helpFile, int context, TLanguage language)
{
    g_port->Show({helpFile, context, false, language});
}

void HelpContents(const QString& helpFile, TLanguage language)
{
    g_port->Show({helpFile, 0, true, language});
}

THelpPort* SetHelpPort(THelpPort* port)
{
    THelpPort* previous = g_port;
    // Null puts the program's port back; the one replaced is returned so that a caller can restore
    // it.
    g_port = port ? port : &g_programPort;
    return previous;
}

void TProgramHelpPort::Show(const THelpRequest& request)
{
    const TLanguage language = request.Language;
    const QString caption = text(language, "Help", "Справка");
    const QString page = InstalledHelpPage(request);
    if (page.isEmpty()) {
        const QString said =
            request.Contents
                ? text(language, "No help is installed.", "Справка не установлена.")
                : text(language, "No help is installed (help topic %1).", "Справка не установлена (раздел справки %1).")
                      .arg(request.Context);
        MessageBox(said, caption, MB_OK | MB_ICONINFORMATION, language);
        return;
    }
    const QString failed = text(language, "The help page %1 could not be opened.", "Не удалось открыть страницу справки %1.")
                               .arg(QDir::toNativeSeparators(page));
    // The same message is shown when OpenWithProgram returns false and whenever it calls the
    // callback.
    if (!sys::OpenWithProgram(page, [failed, caption, language](int) {
            MessageBox(failed, caption, MB_OK | MB_ICONERROR, language);
        }))
        MessageBox(failed, caption, MB_OK | MB_ICONERROR, language);
}

TScriptedHelpPort::TScriptedHelpPort() : previous_(SetHelpPort(this)) {}

TScriptedHelpPort::~TScriptedHelpPort()
{
    // Null where the program's port was replaced.
    SetHelpPort(previous_ == &g_programPort ? nullptr : previous_);
}

void TScriptedHelpPort::Show(const THelpRequest& request)
{
    Asked.push_back(request);
}

} // namespace ctl
