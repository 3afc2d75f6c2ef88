// The help port: the installed help opened by the desktop's program at a topic or at its contents, and a
// plain word when none is installed.
#include "common/testutil.h"
#include "platform/controls/Help.h"
#include "platform/controls/MessageBox.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ctl;

namespace {

// A help folder, and a desktop opener that writes down what it was given.
class HelpTest : public ::testing::Test {
protected:
    // Saves both variables before they are changed, so the destructor can put them back; qgetenv
    // gives a null array for an unset variable, and the destructor tells that apart from an empty
    // one.
    HelpTest() : savedHelp_(qgetenv("VELT_HELP_DIR")), savedPath_(qgetenv("PATH"))
    {
        qputenv("VELT_HELP_DIR", help.path().toLocal8Bit());
        // The fake opener writes its first argument to a .tmp file and then renames it, so
        // opened() only appears once it is complete and Opened() never reads a half-written page.
        testutil::writeFile(bin.file("xdg-open"),
                            QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                                .arg(opened())
                                .toUtf8());
        ::chmod(QFile::encodeName(bin.file("xdg-open")).constData(), 0755);
        // The fake bin folder is put first on PATH, so it is found before any system xdg-open.
        qputenv("PATH", bin.path().toLocal8Bit() + ":" + savedPath_);
    }
    ~HelpTest() override
    {
        // A variable that was unset before is unset again rather than left set to an empty value.
        if (savedHelp_.isNull())
            qunsetenv("VELT_HELP_DIR");
        else
            qputenv("VELT_HELP_DIR", savedHelp_);
        qputenv("PATH", savedPath_);
    }
    QString opened() const { return bin.file("opened.txt"); }
    // What the opener was given, once it has run.
    QString Opened()
    {
        // The opener runs as its own process, so its file may appear only later; this waits for it
        // with the limit given.
        EXPECT_TRUE(testutil::PumpUntil([this] { return QFile::exists(opened()); }, 30000)) << "nothing was opened";
        const QString page = QString::fromUtf8(testutil::readFile(opened()));
        // Removing the file lets the next Opened() wait for a fresh one instead of reading this
        // page again.
        QFile::remove(opened());
        return page;
    }
    // Pages go in a folder named after the help file without its extension, here RPuser.
    void Install(const QString& page)
    {
        QDir().mkpath(help.file("RPuser"));
        testutil::writeFile(help.file("RPuser/" + page), "<html></html>");
    }

    // boxes is in force for the whole fixture, so every message the help port shows is recorded
    // and none is put on screen.
    testutil::TempDir help, bin;
    TScriptedMessageBoxPort boxes;

private:
    QByteArray savedHelp_, savedPath_;
};

} // namespace

TEST_F(HelpTest, WithoutHelpInstalledTheAuthorIsToldInTheWindowsLanguageNamingTheTopic)
{
    HelpContext(QStringLiteral("RPuser.hlp"), 430, TLanguage::English);
    HelpContents(QStringLiteral("RPuser.hlp"), TLanguage::English);
    HelpContext(QStringLiteral("RPuser.hlp"), 411, TLanguage::Russian);
    const auto asked = boxes.AskedSoFar();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].text, QStringLiteral("No help is installed (help topic 430)."));
    EXPECT_EQ(asked[0].caption, QStringLiteral("Help"));
    EXPECT_EQ(asked[0].language, TLanguage::English);
    EXPECT_EQ(asked[1].text, QStringLiteral("No help is installed."));
    EXPECT_EQ(asked[2].text, QString::fromUtf8("Справка не установлена (раздел справки 411)."));
    EXPECT_EQ(asked[2].language, TLanguage::Russian);
    // No opener ran, because no help folder exists.
    EXPECT_FALSE(QFile::exists(opened()));
}

TEST_F(HelpTest, InstalledHelpOpensAtTheTopicElseAtItsContents)
{
    Install(QStringLiteral("430.html"));
    Install(QStringLiteral("index.html"));
    // The folder of the help file, whatever the case of its name.
    HelpContext(QStringLiteral("rpuser.HLP"), 430, TLanguage::English);
    EXPECT_EQ(Opened(), help.file("RPuser/430.html"));
    // Topic 999 has no page of its own, so the folder's index.html is opened.
    HelpContext(QStringLiteral("RPuser.hlp"), 999, TLanguage::English);
    EXPECT_EQ(Opened(), help.file("RPuser/index.html"));
    HelpContents(QStringLiteral("RPuser.hlp"), TLanguage::English);
    EXPECT_EQ(Opened(), help.file("RPuser/index.html"));
    // While a page can be opened, no message is shown.
    EXPECT_EQ(boxes.Count(), 0);
    // Another help file has no help installed.
    HelpContext(QStringLiteral("Other.hlp"), 430, TLanguage::English);
    EXPECT_EQ(boxes.Count(), 1);
}

TEST_F(HelpTest, APageTheDesktopCannotOpenIsTold)
{
    Install(QStringLiteral("430.pdf"));
    // The opener is replaced by one that fails with exit code 3, so the page exists but cannot be
    // opened.
    testutil::writeFile(bin.file("xdg-open"), "#!/bin/sh\nexit 3\n");
    HelpContext(QStringLiteral("RPuser.hlp"), 430, TLanguage::English);
    // The failure is reported only after the opener has run, so the test waits for the message.
    ASSERT_TRUE(testutil::PumpUntil([this] { return boxes.Count() == 1; }, 30000));
    EXPECT_EQ(boxes.AskedSoFar()[0].text,
              QStringLiteral("The help page %1 could not be opened.").arg(help.file("RPuser/430.pdf")));
}

TEST(HelpPort, ScriptedPortRecordsTheRequestsAndRestoresTheProgramsOwn)
{
    TScriptedMessageBoxPort boxes;
    {
        TScriptedHelpPort help;
        HelpContext(QStringLiteral("RPuser.hlp"), 435, TLanguage::English);
        HelpContents(QStringLiteral("RPuser.hlp"), TLanguage::English);
        ASSERT_EQ(help.Asked.size(), 2u);
        EXPECT_EQ(help.Asked[0].Context, 435);
        EXPECT_FALSE(help.Asked[0].Contents);
        EXPECT_TRUE(help.Asked[1].Contents);
        EXPECT_EQ(help.Asked[1].HelpFile, QStringLiteral("RPuser.hlp"));
    }
    // No help is installed here, yet no message was shown, because the scripted help port recorded
    // both requests in its place.
    EXPECT_EQ(boxes.Count(), 0);
}
