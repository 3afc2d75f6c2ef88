#pragma once
// Helpers of the db tests: a work folder with its DATABASE folder, and tables written by python3-dbf, a
// writer that is not ours.
#include "common/testutil.h"
#include "db/JournalConverter.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/ADOQuery.h"
#include "platform/data/DbfTable.h"
#include "platform/system/ChildProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

namespace dbfixture {

// A fresh work folder; the connection finds its tables in DATABASE (no connect.udl).
struct WorkFolder {
    testutil::TempDir dir;
    WorkFolder() { QDir(dir.path()).mkpath(QStringLiteral("DATABASE")); }
    QString path() const { return dir.path(); }
    QString database(const QString& file) const { return dir.path() + QStringLiteral("/DATABASE/") + file; }
};

// The main window's objects as start-up hands them to the converter: the engine, or its window.
template <class Converter>
struct MainWindowDbOf {
    TADOConnection connection;
    TADOQuery query{&connection};
    TADOQuery lookup{&connection};
    Converter converter;

    explicit MainWindowDbOf(const QString& workDir)
    {
        connection.SetConnectionString(QStringLiteral("FILE NAME=") + workDir + QStringLiteral("/connect.udl"));
        connection.SetLoginPrompt(false);
        connection.Open();
        query.SetSQL(QStringLiteral("SELECT * FROM BASE"));
        converter.WorkDir = workDir;
        converter.ADOQuery = &query;
        converter.ADOQueryP = &lookup;
        converter.ADOConnection = &connection;
        if constexpr (requires { converter.RollbackDelay; })
            converter.RollbackDelay = 0;
    }

    void exec(const QString& sql)
    {
        TADOQuery q(&connection);
        q.SetSQL(sql);
        q.ExecSQL();
    }
};

using MainWindowDb = MainWindowDbOf<db::TJournalConverter>;

// A table of text columns with these names, written by our storage.
inline void createWithNames(const QString& path, const QStringList& names)
{
    std::vector<dbf::Column> columns;
    for (const QString& n : names) {
        dbf::Column c;
        c.name = n;
        c.type = 'C';
        c.length = 10;
        columns.push_back(c);
    }
    dbf::Table::create(path, columns);
}

inline QStringList gen1Names()
{
    return {"ID", "PRIBOR", "DATA", "IZM", "STAT", "OPER", "FAM", "NAME", "PAT"};
}

// Damage done to a journal's file, as start-up meets it.
namespace spoil {

// The header's record length disagrees with its fields.
inline void recordLength(const QString& table)
{
    QByteArray b = testutil::readFile(table);
    b[10] = char(0xFF);
    b[11] = char(0xFF);
    testutil::writeFile(table, b);
}

// The header's count leaves records uncounted.
inline void recordCount(const QString& table)
{
    QByteArray b = testutil::readFile(table);
    b[4] = 0;
    testutil::writeFile(table, b);
}

// A column's name in the header, as damage would change it.
inline void columnName(const QString& table, const QByteArray& from, const QByteArray& to)
{
    QByteArray b = testutil::readFile(table);
    b.replace(from, to);
    testutil::writeFile(table, b);
}

} // namespace spoil

// Every file of a folder (names as they stand) with its bytes.
inline QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden); it.hasNext();) {
        it.next();
        files.insert(it.fileName(), testutil::readFile(it.filePath()));
    }
    return files;
}

inline bool havePythonDbf()
{
    return sys::RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbf")}).exitCode == 0;
}

// Writes a dBASE III table with python3-dbf: `fields` is its field list ("ID N(11,0); DATA C(19)"), `rows`
// a Python list of tuples. Returns false (with the script's errors added as a failure) when it did not.
inline bool writeWithPythonDbf(const QString& path, const QString& fields, const QString& rows = QStringLiteral("[]"))
{
    const QString script = QStringLiteral(
        "import dbf, sys\n"
        "t = dbf.Table(sys.argv[1], sys.argv[2], dbf_type='db3', codepage='cp1251')\n"
        "t.open(dbf.READ_WRITE)\n"
        "for r in %1:\n"
        "    t.append(r)\n"
        "t.close()\n").arg(rows);
    const sys::TRunResult run = sys::RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path, fields});
    if (run.exitCode != 0) {
        ADD_FAILURE() << "python3-dbf: " << run.errorText.toStdString() << run.errors.toStdString();
        return false;
    }
    return true;
}

using testutil::runPython;

// A column list with one more name, or with one taken out.
inline QStringList plus(QStringList names, const QString& extra)
{
    names << extra;
    return names;
}

inline QStringList minus(QStringList names, const QString& gone)
{
    names.removeAll(gone);
    return names;
}

} // namespace dbfixture
