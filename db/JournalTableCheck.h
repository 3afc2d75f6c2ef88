#pragma once
// What the journal table Base of the work folder is, and what start-up may do with it for an application
// type: open it, make it, convert it after a question, or refuse it and leave it as it is. It reads the
// table through the main window's connection, logs what it finds and shows nothing: the caller tells the
// verdict and asks its question.
#include <QString>
#include <QStringList>

class TADOConnection;

namespace db {

class TJournalTableCheck {
public:
    enum class Verdict {
        Create,         // no table: the journal makes one
        Open,           // the journal files into it as it is
        OpenNewer,      // a newer generation that holds every column the journal files into: told, then opened
        Convert,        // older than the application type needs: converted after a question
        ConvertLeaving, // the generation-6 journal under "default", which it cannot file into: converted after a
                        // question that says its place, vehicle and inspector stay behind in oldBASE.DBF
        Unopenable,     // the file cannot be opened (Reason)
        Damaged,        // its header disagrees with itself or with the file (Reason)
        ReadOnly,       // open for reading only: no measurement could be filed
        Unknown,        // columns of no generation, or damage hides a column only the required generation has
        Unfit,          // newer, but without columns the journal files into (Missing)
        OrphanMemo,     // no table, but the photo journal's memo file with entries: no table is made over it
    };

    // Examines the Base table as the connection finds it, for an application type code; a table it can open
    // stays open in the connection, as the journal will use it.
    static TJournalTableCheck Examine(TADOConnection& connection, int appTypeCode);
    Verdict verdict = Verdict::Create;
    int Required = 0;       // the generation the application type needs
    int Detected = 0;       // the table's generation; 0 for none
    QStringList Missing;    // Unfit: the journal's columns the table lacks
    QString Reason;         // Unopenable, Damaged: the data layer's own text, for the log
    QString TablePath;      // the table's file, as the connection names it
    QString MemoPath;       // OrphanMemo: the memo file
    quint32 MissingRecords = 0; // records a cut inside the table lost: told, the whole ones are opened
    quint32 WholeRecords = 0;

private:
    // The generation's verdict, for a table with these column names in table order.
    static TJournalTableCheck ofColumns(const QStringList& columns, int appTypeCode);
};

} // namespace db
