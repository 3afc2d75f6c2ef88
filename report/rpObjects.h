#pragma once
// The object factory: a report object made by its kind code, as the streams, the building and the designer
// make them.
#include <QString>
#include <memory>

class TrpView;

// 0 memo, 1 picture, 2 band, 3 sub-report, 4 line, 10 the registered add-in class named exactly
// className ("Не найден класс <name>" when there is none); other codes give null. Every object made
// gets the next ID of a process-wide counter starting at 0.
std::unique_ptr<TrpView> rpCreateObject(int typ, const QString& className);
// A new object of from's kind holding what from holds, under an ID of its own; null as rpCreateObject gives it.
std::unique_ptr<TrpView> rpCopyObject(const TrpView& from);
