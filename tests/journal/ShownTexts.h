#pragma once
// The texts of the prepared pages a report's preview shows (kept apart from the grid's names).
#include <QString>
#include <QStringList>

class TrpReport;

// Page after page, in drawing order; empty when no preview shows the report's pages.
QStringList ShownTexts(TrpReport& report);

// The prepared pages the report's preview shows as text, under a title line: per page its paper, per object
// its kind, rectangle, frame, font and alignment (pictures their size), then each line of its text at the
// place the engine draws it (the engine's export of the pages).
QString ShownPagesText(TrpReport& report, const QString& title);
